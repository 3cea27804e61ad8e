#include "watch/watcher.h"

#include "provider/requests.h"
#include "store/atomic_file.h"
#include "store/log.h"
#include "store/stored_files.h"
#include "watch/decisions.h"
#include "watch/page_reader.h"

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
  std::string erro;
  try {
    std::lock_guard g(lock);
    if (gravar_atomico(config_.arquivo_ids, escrever_ids(ids), &erro)) return;
  } catch (const std::exception& e) {
    erro = e.what();
  }
  registrar(Categoria::Arquivos, "não foi possível gravar " + config_.arquivo_ids.filename().string() + ": " + erro);
}

Vigia::Pagina Vigia::carregar_pagina(const std::string& t, std::int64_t offset, const Cancelar& cancelado,
                                     bool conta) {
  std::string corpo;
  RespostaApi r = pedir_corpo(config_.provedor, alvo_pagina_historico(offset), t, corpo, cancelado);
  DecisaoPagina d;
  if (r.desfecho == Desfecho::Ok) {
    bool json_valido = false;
    d = decidir_pagina_texto(corpo, json_valido);  // 50 IDs, read without building a tree
    if (!json_valido) {
      r.desfecho = Desfecho::Falha;
      r.motivo = "reply body is not JSON";
    }
  }
  if (conta && !(cancelado && cancelado())) anotar_resposta(r);
  if (r.desfecho == Desfecho::Falha) return Pagina::Falha;
  if (r.desfecho == Desfecho::StatusNao200) return Pagina::Recusada;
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
    // A later page that fails leaves watching as it was: it only ends the history.
    switch (carregar_pagina(t, offset, cancelado, false)) {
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
    switch (carregar_pagina(t, 0, {}, true)) {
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
  if (!valor) {
    pausa_cv_.notify_all();
    acordar_pedidos();  // a request in flight ends now, not at its next network event
  }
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
  worker_rodando_ = true;
  worker_ = std::thread([this] {
    monitorar_pagamentos();
    worker_rodando_ = false;
  });
  return true;
}

void Vigia::parar_worker() {
  std::lock_guard g(worker_lock_);
  definir_monitorando(false);
  if (worker_.joinable()) worker_.join();
  std::lock_guard h(historico_lock_);
  if (historico_.joinable()) historico_.join();
}

bool Vigia::worker_ativo() { return worker_rodando_; }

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

EstadoVigia Vigia::estado() {
  {
    std::lock_guard g(lock);
    if (token.empty()) return EstadoVigia{Situacao::SemToken, {}, 0, {}};
  }
  std::lock_guard e(estado_lock_);
  return estado_;
}

void Vigia::anotar_resposta(const RespostaApi& r) {
  Resposta tipo = Resposta::Inutil;
  if (r.desfecho == Desfecho::Ok) tipo = Resposta::Boa;
  else if (token_recusado(r)) tipo = Resposta::Recusada;
  EstadoVigia antes, depois;
  {
    std::lock_guard e(estado_lock_);
    antes = estado_;
    estado_ = apos_resposta(estado_, tipo, std::chrono::system_clock::now());
    depois = estado_;
  }
  if (antes.situacao == depois.situacao) return;
  switch (depois.situacao) {
    case Situacao::Ok:
      registrar(Categoria::Vigia, "o Mercado Pago respondeu de novo; vigiando");
      break;
    case Situacao::TokenRecusado:
      registrar(Categoria::Vigia, "token recusado pelo Mercado Pago (" + r.motivo + ")");
      break;
    case Situacao::SemResposta:
      registrar(Categoria::Vigia, "sem resposta do Mercado Pago desde " + hora_local(depois.desde) + " (" + r.motivo + ")");
      break;
    case Situacao::SemToken:
      break;
  }
  if (config_.ao_mudar_estado) config_.ao_mudar_estado();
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
        const Pagina p = carregar_pagina(t, 0, cancelado, true);
        if (monitorando && (p == Pagina::Mais || p == Pagina::Fim)) {
          primeira_pagina_ = true;
          if (p == Pagina::Mais) iniciar_historico(t);
          else salvar_ids();
          pausar = false;  // the first poll follows at once
        }
        anotar_tentativa();
      } else {
        RespostaApi r = pedir(config_.provedor, alvo_mais_recentes(), t, cancelado);
        if (!monitorando) break;
        anotar_resposta(r);
        if (r.desfecho == Desfecho::Ok) {
          DecisaoRodada d;
          {
            // Test and insert form one critical section, and none is judged
            // once the run flag is down (exit, token change).
            std::lock_guard g(lock);
            if (!monitorando) break;
            if (token == t) {  // a reply for another account is never judged against this set
              d = decidir_rodada(r.corpo, ids);
              for (const auto& [id, alerta] : d.alertas) ids.insert(id);
            }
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
