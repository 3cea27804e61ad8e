#include "watch/watcher.h"

#include "provider/requests.h"
#include "store/atomic_file.h"
#include "store/stored_files.h"
#include "watch/decisions.h"

namespace orvek {

namespace {
constexpr std::int64_t kTamanhoPagina = 50;
}

Vigia::Vigia(ConfigVigia config) : config_(std::move(config)) {}

Vigia::~Vigia() { parar_worker(); }

void Vigia::carregar_ids() {
  try {
    auto texto = ler_arquivo(config_.arquivo_ids);
    if (!texto) return;
    if (auto lidos = ler_ids(*texto)) {
      std::lock_guard g(lock);
      ids = std::move(*lidos);
    }
  } catch (...) {
  }
}

void Vigia::salvar_ids() {
  try {
    std::lock_guard g(lock);
    gravar_atomico(config_.arquivo_ids, escrever_ids(ids));
  } catch (...) {
  }
}

void Vigia::carregar_pagamentos_antigos() {
  try {
    std::string t;
    {
      std::lock_guard g(lock);
      t = token;
    }
    if (t.empty()) return;
    for (std::int64_t offset = 0;; offset += kTamanhoPagina) {
      RespostaApi r = pedir(config_.provedor, alvo_pagina_historico(offset), t);
      if (r.desfecho == Desfecho::Falha) return;  // keep what was added, write nothing
      if (r.desfecho == Desfecho::StatusNao200) break;
      DecisaoPagina d = decidir_pagina(r.corpo);
      if (d.tipo == DecisaoPagina::Tipo::Falha) return;
      if (d.tipo == DecisaoPagina::Tipo::Fim) break;
      std::lock_guard g(lock);
      ids.insert(d.ids.begin(), d.ids.end());
    }
    salvar_ids();
  } catch (...) {
  }
}

void Vigia::definir_monitorando(bool valor) {
  {
    std::lock_guard g(pausa_lock_);
    monitorando = valor;
  }
  if (!valor) pausa_cv_.notify_all();
}

bool Vigia::iniciar_worker() {
  std::lock_guard g(worker_lock_);
  if (worker_.joinable()) return false;  // the old one must be stopped and awaited first
  worker_ = std::thread([this] { monitorar_pagamentos(); });
  return true;
}

void Vigia::parar_worker() {
  std::lock_guard g(worker_lock_);
  definir_monitorando(false);
  if (worker_.joinable()) worker_.join();
}

bool Vigia::worker_ativo() {
  std::lock_guard g(worker_lock_);
  return worker_.joinable();
}

void Vigia::monitorar_pagamentos() {
  const Cancelar cancelado = [this] { return !monitorando; };
  while (monitorando) {
    try {
      std::string t;
      {
        std::lock_guard g(lock);
        t = token;
      }
      RespostaApi r = pedir(config_.provedor, alvo_mais_recentes(), t, cancelado);
      if (r.desfecho == Desfecho::Ok) {
        DecisaoRodada d;
        {
          // Test and insert form one critical section.
          std::lock_guard g(lock);
          d = decidir_rodada(r.corpo, ids);
          for (const auto& [id, alerta] : d.alertas) ids.insert(id);
        }
        if (!d.alertas.empty()) {
          // Saved before the alerts reach the queue: a crash between the two
          // can cost an alert, but never announces a payment twice.
          salvar_ids();
          for (auto& [id, alerta] : d.alertas) fila_alertas.colocar(std::move(alerta));
        }
      }
    } catch (...) {
    }
    std::unique_lock g(pausa_lock_);
    pausa_cv_.wait_for(g, config_.pausa, [this] { return !monitorando; });
  }
}

}  // namespace orvek
