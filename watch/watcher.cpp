#include "watch/watcher.h"

#include "provider/requests.h"
#include "store/atomic_file.h"
#include "store/log.h"
#include "store/stored_files.h"
#include "watch/backoff.h"
#include "watch/decisions.h"

namespace orvek {

namespace {
// The provider's clock at a reply: its Date header, or else the newest
// instant the reply carries; the PC's clock only when it gives neither.
Instante relogio_do_provedor(const RespostaApi& r) {
  if (r.data) return *r.data;
  if (auto t = instante_mais_novo(r.corpo)) return *t;
  return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}
}  // namespace

Vigia::Vigia(ConfigVigia config) : config_(std::move(config)) { espera_ = config_.pausa; }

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
    // The copy is taken under `lock`; the write and its fsyncs, up to
    // megabytes, run without it, so the worker and the alert pump go on.
    ConjuntoIds copia;
    unsigned long long n;
    {
      std::lock_guard g(lock);
      copia = ids;
      n = ++copias_;
    }
    const std::string texto = escrever_ids(copia);
    std::lock_guard s(gravacao_lock_);
    if (n < gravada_) return;  // a later copy is on disk already
    if (gravar_atomico(config_.arquivo_ids, texto, &erro)) {
      gravada_ = n;
      return;
    }
  } catch (const std::exception& e) {
    erro = e.what();
  }
  registrar(Categoria::Arquivos, "não foi possível gravar " + config_.arquivo_ids.filename().string() + ": " + erro);
}

Vigia::Pagina Vigia::carregar_pagina(const std::string& t, std::int64_t offset, const Cancelar& cancelado,
                                     bool conta, RespostaApi& r) {
  r = pedir(config_.provedor, alvo_pagina_historico(offset), t, cancelado);
  if (conta && !(cancelado && cancelado())) anotar_resposta(r);
  if (r.desfecho == Desfecho::Falha) return Pagina::Falha;
  if (r.desfecho == Desfecho::StatusNao200) return Pagina::Recusada;
  // The first page sets when watching began; a later one is judged by it.
  const Instante aprovados_desde = offset == 0 ? relogio_do_provedor(r) + std::chrono::seconds(1) : inicio_vigia_;
  DecisaoPagina d = decidir_pagina(r.corpo, aprovados_desde);
  if (d.tipo == DecisaoPagina::Tipo::Falha) return Pagina::Falha;
  std::lock_guard g(lock);
  if (token != t) return Pagina::OutraConta;  // its set is not ours to fill
  if (d.tipo == DecisaoPagina::Tipo::Fim) return Pagina::Fim;
  ids.insert(d.ids.begin(), d.ids.end());
  return Pagina::Mais;
}

bool Vigia::dormir(std::chrono::milliseconds quanto) {
  std::unique_lock g(pausa_lock_);
  return !pausa_cv_.wait_for(g, quanto, [this] { return !monitorando; });
}

void Vigia::marcar_historico_completo() {
  {
    std::lock_guard g(historico_fim_lock_);
    historico_completo_ = true;
  }
  historico_fim_cv_.notify_all();
}

bool Vigia::esperar_historico(std::chrono::milliseconds prazo) {
  std::unique_lock g(historico_fim_lock_);
  return historico_fim_cv_.wait_for(g, prazo, [this] { return historico_completo_; });
}

// The history ends on an empty page or on the provider's 400 at its row
// limit, and the set is saved then. Any other failure is retried, waiting
// longer while the provider is overloaded, until the run flag goes down.
void Vigia::carregar_historico_desde(const std::string& t, std::int64_t offset, const Cancelar& cancelado) {
  auto espera = config_.pausa;
  for (;;) {
    if (cancelado && cancelado()) return;
    RespostaApi r;
    // A later page that fails leaves watching as it was: it does not count.
    const Pagina p = carregar_pagina(t, offset, cancelado, false, r);
    if (p == Pagina::Mais) {
      offset += kTamanhoPagina;
      espera = config_.pausa;
      continue;
    }
    if (p == Pagina::Fim || (p == Pagina::Recusada && r.status == 400)) {
      salvar_ids();
      marcar_historico_completo();
      return;
    }
    if (p == Pagina::OutraConta) return;
    espera = proxima_espera(espera, config_.pausa, r, config_.espera_maxima);
    if (!dormir(espera)) return;
  }
}

bool Vigia::carregar_pagamentos_antigos() {
  try {
    std::string t;
    {
      std::lock_guard g(lock);
      t = token;
    }
    if (t.empty()) return false;
    const Cancelar cancelado = [this] { return !monitorando; };
    RespostaApi r;
    // A first page that did not load is no history: nothing is saved, and
    // it is tried again before any round is judged.
    const Pagina p = carregar_pagina(t, 0, cancelado, true, r);
    espera_ = proxima_espera(espera_, config_.pausa, r, config_.espera_maxima);
    if (!monitorando || (p != Pagina::Mais && p != Pagina::Fim)) return false;
    // Watching begins now, by the provider's clock: what was approved
    // before is history, and the first round reaches back by the margin.
    // The Date header counts whole seconds: what the page shows approved
    // within its second happened before the reply.
    inicio_vigia_ = relogio_do_provedor(r) + std::chrono::seconds(1);
    desde_ = inicio_vigia_ - config_.margem;
    primeira_pagina_ = true;
    if (p == Pagina::Mais) {
      iniciar_historico(t);
    } else {
      salvar_ids();
      marcar_historico_completo();
    }
    return true;
  } catch (...) {
    return false;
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

std::string Vigia::token_atual() {
  std::lock_guard g(lock);
  return token;
}

std::size_t Vigia::quantos_vistos() {
  std::lock_guard g(lock);
  return ids.size();
}

void Vigia::definir_token(const std::string& novo) {
  std::lock_guard g(lock);
  token = novo;
}

void Vigia::nova_conta(const std::string& novo_token) {
  {
    std::lock_guard g(lock);
    token = novo_token;
    ids.clear();
    primeira_pagina_ = false;
    espera_ = config_.pausa;
  }
  {
    std::lock_guard h(historico_fim_lock_);
    historico_completo_ = false;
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

void Vigia::rodada(const std::string& t, const Cancelar& cancelado) {
  std::optional<Instante> proximo;
  // The margin reaches before watching began only once the history is all
  // in: until then an unseen payment approved just before may simply be on
  // a page the history has not read yet.
  bool completo;
  {
    std::lock_guard h(historico_fim_lock_);
    completo = historico_completo_;
  }
  const Instante limiar = completo ? inicio_vigia_ - config_.margem : inicio_vigia_;
  for (std::int64_t offset = 0;; offset += kTamanhoPagina) {
    RespostaApi r = pedir(config_.provedor, alvo_rodada(desde_, offset), t, cancelado);
    if (!monitorando) return;
    // The round's first reply tells the watching state; a later page only
    // when it fails.
    if (offset == 0 || r.desfecho != Desfecho::Ok) anotar_resposta(r);
    if (r.desfecho != Desfecho::Ok) {
      // Past the provider's row limit nothing more can be read: the round
      // ends with what it has. Any other failure leaves desde_ where it was,
      // so the next good round reads all that happened meanwhile.
      if (offset > 0 && r.status == 400) break;
      espera_ = proxima_espera(espera_, config_.pausa, r, config_.espera_maxima);
      return;
    }
    if (offset == 0) proximo = relogio_do_provedor(r) - config_.margem;
    DecisaoRodada d;
    {
      // Test and insert form one critical section, and none is judged once
      // the run flag is down (exit, token change).
      std::lock_guard g(lock);
      if (!monitorando) return;
      if (token != t) return;  // a reply for another account is never judged against this set
      d = decidir_rodada(r.corpo, ids, limiar, offset);
      for (const auto& [id, alerta] : d.alertas) ids.insert(id);
    }
    if (!d.alertas.empty()) {
      // Saved before the alerts reach the queue: a crash between the two can
      // cost an alert, but never announces a payment twice.
      salvar_ids();
      for (auto& [id, alerta] : d.alertas) fila_alertas.colocar(std::move(alerta));
    }
    if (!d.lida) return;  // a page without its list read nothing: the next round starts where this one did
    if (!d.mais) break;
  }
  if (proximo && *proximo > desde_) desde_ = *proximo;
  espera_ = config_.pausa;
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
        if (carregar_pagamentos_antigos()) pausar = false;  // the first round follows at once
        anotar_tentativa();
      } else {
        rodada(t, cancelado);
      }
      if (config_.a_cada_rodada) config_.a_cada_rodada();
    } catch (...) {
    }
    if (!pausar) continue;
    if (!dormir(espera_)) break;
  }
}

}  // namespace orvek
