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

Vigia::Pagina Vigia::carregar_pagina(const std::string& t, std::int64_t offset, const Cancelar& cancelado) {
  RespostaApi r = pedir(config_.provedor, alvo_pagina_historico(offset), t, cancelado);
  if (r.desfecho == Desfecho::Falha) return Pagina::Falha;
  if (r.desfecho == Desfecho::StatusNao200) return Pagina::Recusada;
  DecisaoPagina d = decidir_pagina(r.corpo);
  if (d.tipo == DecisaoPagina::Tipo::Falha) return Pagina::Falha;
  if (d.tipo == DecisaoPagina::Tipo::Fim) return Pagina::Fim;
  std::lock_guard g(lock);
  if (token != t) return Pagina::Falha;  // another account by now: its set is not ours to fill
  ids.insert(d.ids.begin(), d.ids.end());
  return Pagina::Mais;
}

// An empty page or a refused one ends the history and saves the set; a
// failure keeps what was added in memory only.
void Vigia::carregar_historico_desde(const std::string& t, std::int64_t offset, const Cancelar& cancelado) {
  for (;; offset += kTamanhoPagina) {
    if (cancelado && cancelado()) return;
    switch (carregar_pagina(t, offset, cancelado)) {
      case Pagina::Mais:
        continue;
      case Pagina::Fim:
      case Pagina::Recusada:
        salvar_ids();
        return;
      case Pagina::Falha:
        return;
    }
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
    // A first page that did not load is no history: nothing is saved, and
    // the worker tries it again before it judges any round.
    switch (carregar_pagina(t, 0, {})) {
      case Pagina::Mais:
        primeira_pagina_ = true;
        carregar_historico_desde(t, kTamanhoPagina, {});
        break;
      case Pagina::Fim:
        primeira_pagina_ = true;
        salvar_ids();
        break;
      default:
        break;
    }
  } catch (...) {
  }
}

void Vigia::iniciar_historico(const std::string& t) {
  std::lock_guard g(historico_lock_);
  if (historico_.joinable()) historico_.join();  // an earlier one, already ended
  historico_ = std::thread([this, t] {
    try {
      carregar_historico_desde(t, kTamanhoPagina, [this] { return !monitorando; });
    } catch (...) {
    }
  });
}

bool Vigia::definir_monitorando(bool valor) {
  {
    std::lock_guard g(pausa_lock_);
    if (valor && encerrado_) return false;
    monitorando = valor;
  }
  if (!valor) pausa_cv_.notify_all();
  { std::lock_guard t(tentativa_lock_); }  // a waiter is either before its check or asleep
  tentativa_cv_.notify_all();
  return true;
}

void Vigia::encerrar() {
  // Under `lock`, so a round being judged finishes first and none starts after.
  std::lock_guard g(lock);
  {
    std::lock_guard p(pausa_lock_);
    encerrado_ = true;
  }
  definir_monitorando(false);
}

bool Vigia::iniciar_worker() {
  std::lock_guard g(worker_lock_);
  if (worker_.joinable()) return false;  // the old one must be stopped and awaited first
  if (!definir_monitorando(true)) return false;
  worker_ = std::thread([this] { monitorar_pagamentos(); });
  return true;
}

void Vigia::parar_worker() {
  std::lock_guard g(worker_lock_);
  definir_monitorando(false);
  if (worker_.joinable()) worker_.join();
  std::lock_guard h(historico_lock_);
  if (historico_.joinable()) historico_.join();
}

bool Vigia::worker_ativo() {
  std::lock_guard g(worker_lock_);
  return worker_.joinable();
}

void Vigia::nova_conta(const std::string& novo_token) {
  {
    std::lock_guard g(lock);
    token = novo_token;
    ids.clear();
    primeira_pagina_ = false;
  }
  std::lock_guard t(tentativa_lock_);
  tentativas_ = 0;
}

void Vigia::anotar_tentativa() {
  {
    std::lock_guard t(tentativa_lock_);
    ++tentativas_;
  }
  tentativa_cv_.notify_all();
}

bool Vigia::esperar_primeira_pagina(std::chrono::milliseconds prazo) {
  std::unique_lock t(tentativa_lock_);
  tentativa_cv_.wait_for(t, prazo, [this] { return tentativas_ > 0 || primeira_pagina_ || !monitorando; });
  return primeira_pagina_;
}

void Vigia::monitorar_pagamentos() {
  const Cancelar cancelado = [this] { return !monitorando; };
  while (monitorando) {
    bool pausar = true;
    try {
      std::string t;
      {
        std::lock_guard g(lock);
        t = token;
      }
      if (!primeira_pagina_) {
        // Nothing is judged before the history's newest page is seen: what
        // happened while we could not reach the provider is history too.
        const Pagina p = carregar_pagina(t, 0, cancelado);
        if (monitorando && (p == Pagina::Mais || p == Pagina::Fim)) {
          primeira_pagina_ = true;
          if (p == Pagina::Mais) iniciar_historico(t);
          else salvar_ids();
          pausar = false;  // the first poll follows at once
        }
        anotar_tentativa();
      } else {
        RespostaApi r = pedir(config_.provedor, alvo_mais_recentes(), t, cancelado);
        if (r.desfecho == Desfecho::Ok) {
          DecisaoRodada d;
          {
            // Test and insert form one critical section, and none is judged
            // once the run flag is down (exit, token change).
            std::lock_guard g(lock);
            if (!monitorando || token != t) break;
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
      }
    } catch (...) {
    }
    if (!pausar) continue;
    std::unique_lock g(pausa_lock_);
    pausa_cv_.wait_for(g, config_.pausa, [this] { return !monitorando; });
  }
}

}  // namespace orvek
