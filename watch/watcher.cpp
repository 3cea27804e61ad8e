// The owner thread: its start and end, the commands it takes, its schedule
// of rounds and history pages, and the watching state it keeps.
#include "watch/watcher.h"

#include <algorithm>

#include "provider/account_name.h"
#include "store/log.h"
#include "watch/backoff.h"

namespace orvek {

Vigia::Vigia(ConfigVigia config)
    : config_(std::move(config)),
      livro_(config_.pedidos_por_minuto,
             {config_.margem, config_.intervalo_releitura,
              std::chrono::duration_cast<std::chrono::milliseconds>(config_.alcance_releitura),
              // the clocks apart, and a reply as slow as the read time limit
              config_.folga_inicio + std::chrono::seconds(10)}) {
  if (!config_.relogio) config_.relogio = relogio_do_sistema();
  espera_ = config_.pausa;
  ritmo_.espera = config_.pausa;
}

// The short pauses never lengthen a pause set shorter (tests, benchmarks);
// the overload brake widens them all.
RitmoRodadas Vigia::ritmo() const {
  const int f = fator_do_freio(freio_);
  return {config_.pausa * f, std::min(config_.pausa_curta, config_.pausa) * f, config_.espera_maxima,
          std::min(config_.pausa_media, config_.pausa) * f};
}

void Vigia::anotar_freio(const RespostaApi& r) {
  const Freio antes = freio_;
  freio_ = apos_resposta(freio_, r, config_.relogio->monotonico());
  if (freio_.nivel == antes.nivel) return;
  livro_.frear(fator_do_freio(freio_));
  if (antes.nivel == 0)
    registrar(Categoria::Vigia, "o Mercado Pago pediu de novo menos pedidos (429) em poucos minutos: a vigia espaça as "
                                "rodadas e lê com menos pedidos por minuto até passarem 10 minutos sem esse aviso");
  else if (freio_.nivel == 0)
    registrar(Categoria::Vigia, "10 minutos sem aviso de excesso de pedidos: a vigia volta ao ritmo de sempre");
}

Vigia::~Vigia() {
  parar_worker();
  if (gravador_saida_.joinable()) gravador_saida_.join();
}

void Vigia::enviar(Comando c) {
  const bool interromper = c.tipo == Comando::Tipo::Parar || c.tipo == Comando::Tipo::NovaConta;
  std::optional<CopiaIds> copia;
  unsigned numero = 0;
  bool ao_dono = false;
  {
    FilaComandos::Trava g(estado_lock_);
    if ((ao_dono = dono_rodando_)) {
      comandos_.enviar(std::move(c), interromper, g);
    } else {
      // Nobody else touches the owner's state now: taken here, in order.
      if (c.tipo == Comando::Tipo::NovaConta) comandos_.nova_conta(c, g);
      aplicar_sem_dono(c, copia, numero);
    }
  }
  if (copia) {
    gravar_copia(*copia);
    comandos_.marcar([numero](Marcos& m) { m.gravacao_feita = std::max(m.gravacao_feita, numero); });
  }
  if (interromper && ao_dono) acordar_pedidos();  // the request in flight ends now, not at its next network event
}

void Vigia::aplicar_sem_dono(const Comando& c, std::optional<CopiaIds>& gravar, unsigned& numero) {
  if (c.tipo == Comando::Tipo::SalvarAgora) {
    gravar = tirar_copia();  // the latest copy holds what every earlier save asked for
    numero = std::max(numero, c.numero);
  } else {
    aplicar(c);
  }
}

// Under `estado_lock_` when no owner runs (a save aside: aplicar_sem_dono);
// on the owner's thread otherwise.
void Vigia::aplicar(const Comando& c) {
  switch (c.tipo) {
    case Comando::Tipo::NovaConta:
      token_ = c.token;
      id_conta_ = c.id_conta;
      base_desde_ = c.desde;
      limpar_de_outra_conta();
      proxima_reconferencia_ = {};
      conta_publica_ = {c.id_conta, std::nullopt};
      if (!c.manter_vistos) ids_.clear();
      estado_ = {};
      primeira_pagina_ = false;
      inicio_vigia_ = desde_ = {};
      livro_.recomecar(config_.relogio->monotonico());
      espera_ = config_.pausa;
      ritmo_ = {config_.pausa, 0};
      abertos_.clear();
      historico_ = {};
      proxima_rodada_ = {};
      ignorados_registrados_.clear();
      adiados_.clear();
      devolucoes_.clear();
      devolucoes_ignoradas_.clear();
      conta_a_confirmar_.reset();
      conta_ = c.conta;  // its milestones were reset when it was sent
      break;
    case Comando::Tipo::TokenRenovado:
      token_ = c.token;
      conta_a_confirmar_.reset();
      conta_publica_.a_confirmar.reset();
      break;
    case Comando::Tipo::ConfirmarConta:
      // The same token given again while its account is still to be named
      // was given when it was first saved.
      if (!conta_a_confirmar_ || c.token != token_) {
        conta_a_confirmar_ = c.id_conta;
        token_dado_em_ = *c.desde;
        token_dado_mono_ = c.desde_mono;
      }
      token_ = c.token;
      // Whose the token is, only the provider can say: until it has, no
      // payment is another account's.
      id_conta_.clear();
      limpar_de_outra_conta();
      conta_publica_ = {"", conta_a_confirmar_};
      espera_confirmacao_ = config_.pausa;
      proxima_confirmacao_ = {};
      break;
    case Comando::Tipo::IdConta:
      if (!c.id_conta.empty() && !conta_a_confirmar_) conta_publica_.id = id_conta_ = c.id_conta;
      break;
    case Comando::Tipo::SalvarAgora:
      gravar();
      comandos_.marcar([n = c.numero](Marcos& m) { m.gravacao_feita = std::max(m.gravacao_feita, n); });
      break;
    case Comando::Tipo::Parar:
      break;
  }
}

bool Vigia::atender_comandos() {
  bool seguir = true;
  for (const Comando& c : comandos_.tirar_todos()) {
    if (c.tipo == Comando::Tipo::Parar) seguir = false;
    if (c.tipo == Comando::Tipo::NovaConta || c.tipo == Comando::Tipo::TokenRenovado ||
        c.tipo == Comando::Tipo::ConfirmarConta || c.tipo == Comando::Tipo::IdConta) {
      std::lock_guard g(estado_lock_);  // token_, ids_, estado_ and conta_publica_ have readers
      aplicar(c);
    } else {
      aplicar(c);
    }
  }
  return seguir;
}

bool Vigia::iniciar_worker() {
  std::thread antes;  // an earlier owner that has ended, awaited without the lock it takes to end
  {
    std::lock_guard g(estado_lock_);
    if (encerrado_ || dono_rodando_) return false;
    antes = std::move(worker_);
  }
  if (antes.joinable()) antes.join();
  std::string falhou;
  {
    FilaComandos::Trava g(estado_lock_);
    if (encerrado_ || dono_rodando_) return false;  // another start came first
    dono_rodando_ = true;
    monitorando_ = true;
    comandos_.tirar_todos(g);  // nothing is queued while no owner runs
    comandos_.marcar([](Marcos& m) { m.terminou = false; }, g);
    try {
      worker_ = std::thread([this] { monitorar_pagamentos(); });
      return true;
    } catch (const std::exception& e) {
      dono_rodando_ = false;
      monitorando_ = false;
      comandos_.marcar([](Marcos& m) { m.terminou = true; }, g);
      falhou = e.what();
    }
  }
  registrar(Categoria::Vigia, "a vigia não pôde começar: " + falhou);
  return false;
}

void Vigia::parar_worker() {
  std::thread t;
  {
    FilaComandos::Trava g(estado_lock_);
    monitorando_ = false;
    if (dono_rodando_) comandos_.enviar({Comando::Tipo::Parar, {}}, true, g);
    t = std::move(worker_);
  }
  acordar_pedidos();
  if (t.joinable()) t.join();
}

bool Vigia::worker_ativo() {
  std::lock_guard g(estado_lock_);
  return dono_rodando_;
}

void Vigia::encerrar() {
  {
    // Under `estado_lock_`, so a round being judged finishes first and none after.
    std::lock_guard g(estado_lock_);
    encerrado_ = true;
  }
  monitorando_ = false;
  enviar({Comando::Tipo::Parar, {}});
}

void Vigia::nova_conta(const std::string& novo_token, const std::string& id_conta, std::optional<Instante> desde) {
  Comando c{Comando::Tipo::NovaConta, novo_token};
  c.id_conta = id_conta;
  c.desde = desde;
  c.manter_vistos = desde.has_value();
  enviar(std::move(c));
}

Vigia::ContaVigiada Vigia::conta_vigiada() {
  std::lock_guard g(estado_lock_);
  return conta_publica_;
}

void Vigia::definir_id_conta(const std::string& id) {
  if (id.empty()) return;
  Comando c{Comando::Tipo::IdConta, {}};
  c.id_conta = id;
  enviar(std::move(c));
}

void Vigia::definir_token(const std::string& novo) { enviar({Comando::Tipo::TokenRenovado, novo}); }

Instante Vigia::confirmar_conta(const std::string& novo, const std::string& id_conhecido,
                                std::optional<Instante> dado_em, std::optional<Relogio::Monotonico> dado_mono) {
  Comando c{Comando::Tipo::ConfirmarConta, novo};
  c.id_conta = id_conhecido;
  c.desde = dado_em.value_or(agora_no_provedor());
  c.desde_mono = dado_em ? dado_mono : std::optional<Relogio::Monotonico>(config_.relogio->monotonico());
  const Instante desde = *c.desde;
  enviar(std::move(c));
  return desde;
}

void Vigia::confirmar_conta_do_token() {
  const ConsultaConta c = consultar_conta(config_.provedor, token_, cancelar());
  if (interrompido()) return;
  anotar_resposta(c.resposta);  // the lookup tells whether watching can work, like a poll
  // A reply that names no account tells nothing against a known one: a guess
  // could announce another's history.
  const bool sem_id = c.resposta.desfecho == Desfecho::Ok && c.id.empty() && !conta_a_confirmar_->empty();
  if (c.resposta.desfecho != Desfecho::Ok || sem_id) {
    // Asked again after a pause, longer while the provider is in trouble; a
    // refused token waits for the person's next one.
    espera_confirmacao_ = proxima_espera(espera_confirmacao_, config_.pausa, c.resposta, config_.espera_maxima);
    if (sem_id) {
      registrar(Categoria::Vigia, "o Mercado Pago respondeu sem o número da conta do token; a vigia pergunta de novo");
      espera_confirmacao_ = std::max(espera_confirmacao_, std::chrono::milliseconds(std::chrono::minutes(1)));
    }
    proxima_confirmacao_ = config_.relogio->monotonico() + espera_confirmacao_;
    return;
  }
  const bool outra = conta_do_token(*conta_a_confirmar_, c.id) == ContaDoToken::Outra;
  // Given in this run: this reply's Date less the time since dates it,
  // whatever the PC's clock said then.
  Instante desde = token_dado_em_;
  if (token_dado_mono_ && c.resposta.data)
    desde = *c.resposta.data -
            std::chrono::duration_cast<std::chrono::milliseconds>(config_.relogio->monotonico() - *token_dado_mono_);
  {
    std::lock_guard g(estado_lock_);
    conta_a_confirmar_.reset();
    id_conta_ = c.id;
    conta_publica_ = {c.id, std::nullopt};
  }
  if (outra) {
    // Another account after all: what it was paid since its token was given
    // is news, its history before is not, and nothing of the old account's
    // is announced. The seen set stays: a restart before the program stored
    // this finds the same again, and what it announced is in it.
    registrar(Categoria::Vigia, "o novo token é de outra conta; a vigia dessa conta começa de quando o token foi dado");
    Comando nova{Comando::Tipo::NovaConta, token_};
    nova.id_conta = c.id;
    nova.desde = desde;
    nova.manter_vistos = true;
    FilaComandos::Trava g(estado_lock_);
    comandos_.nova_conta(nova, g);
    aplicar(nova);
  } else {
    registrar(Categoria::Vigia, "o novo token é da mesma conta; a vigia segue de onde estava");
  }
  if (config_.ao_confirmar_conta) config_.ao_confirmar_conta(c, outra);
}

namespace {
// PIX in a row elsewhere, none for the account, that make a warning.
constexpr unsigned kSeguidosParaAvisar = 3;
}  // namespace

void Vigia::limpar_de_outra_conta() {
  de_outra_conta_.clear();
  de_outra_contados_.clear();
  de_outra_seguidos_ = 0;
  reconferir_conta_ = false;
  pix_para_outra_conta_ = false;
}

void Vigia::anotar_de_outra_conta(const DecisaoRodada& d) {
  if (!d.alertas.empty()) {
    // The watched account is paid: its id is right, and those were others'
    // (counted already, should the re-read list them again).
    de_outra_seguidos_ = 0;
    de_outra_conta_.clear();
    avisar_pix_para_outra_conta(false);
  }
  // What the re-read lists again is counted once: a few others' PIX must
  // not look like a stream of them.
  if (de_outra_contados_.size() > 10'000) de_outra_contados_.clear();
  constexpr std::size_t kGuardados = 200;  // more than a busy till's hour
  bool novo = false;
  for (const PixDeOutraConta& p : d.de_outra_conta) {
    if (!de_outra_contados_.insert(p.id).second) continue;
    ++de_outra_seguidos_;
    novo = true;
    if (de_outra_conta_.size() < kGuardados) de_outra_conta_.emplace(p.id, p);
    else registrar(Categoria::Vigia, "pagamento " + std::to_string(p.id) + " recebido por outra conta: não guardado");
  }
  // Whose the token is, asked after the round (at most once a minute).
  if (novo) reconferir_conta_ = true;
}

void Vigia::reconferir_conta() {
  proxima_reconferencia_ = config_.relogio->monotonico() + std::chrono::minutes(1);
  const ConsultaConta c = consultar_conta(config_.provedor, token_, cancelar());
  if (interrompido()) return;  // asked again when due
  if (c.resposta.desfecho != Desfecho::Ok || c.id.empty()) {
    // Whose it is cannot be told now: asked again in a minute, and PIX that
    // keep going elsewhere are a warning meanwhile.
    if (de_outra_seguidos_ >= kSeguidosParaAvisar) avisar_pix_para_outra_conta(true);
    return;
  }
  reconferir_conta_ = false;
  if (c.id == id_conta_) {
    // The provider names the account watched: those PIX were another's. A
    // few in a row and none of its own is a token the merchant should check.
    de_outra_conta_.clear();
    if (de_outra_seguidos_ >= kSeguidosParaAvisar) avisar_pix_para_outra_conta(true);
    return;
  }
  // The id in use was not this token's account: what was left out for the
  // one the provider names is news after all, once.
  registrar(Categoria::Vigia, "o Mercado Pago diz que o token é da conta " + c.id + ", não da " +
                                  (id_conta_.empty() ? std::string("guardada") : id_conta_) +
                                  ": a vigia passa a seguir essa conta");
  // What was approved more than the re-read's half hour ago did not just
  // happen: logged, not announced.
  const Instante limite =
      (c.resposta.data ? *c.resposta.data : agora_no_provedor()) -
      std::chrono::duration_cast<std::chrono::milliseconds>(config_.alcance_releitura);
  std::vector<std::pair<IdPagamento, Alerta>> novos;
  std::vector<IdPagamento> velhos;
  {
    std::lock_guard g(estado_lock_);
    if (encerrado_) return;
    id_conta_ = c.id;
    conta_publica_.id = c.id;
    for (auto& [id, p] : de_outra_conta_) {
      // Seen either way: a later change of an old one must not announce it as new.
      if (p.recebedor != c.id || !ids_.insert(id)) continue;
      if (!p.alerta.aprovado || *p.alerta.aprovado < limite) velhos.push_back(id);
      else if (anunciados_.primeira_vez(id)) novos.emplace_back(id, std::move(p.alerta));
    }
  }
  for (IdPagamento id : velhos)
    registrar(Categoria::Vigia, "pagamento " + std::to_string(id) +
                                    " recebido pela conta do token há mais de meia hora, quando a vigia seguia outra conta: não anunciado");
  de_outra_conta_.clear();
  de_outra_contados_.clear();
  de_outra_seguidos_ = 0;
  avisar_pix_para_outra_conta(false);
  if (!novos.empty() || !velhos.empty()) {
    gravar();  // saved before queued, as every round's news
    for (auto& [id, alerta] : novos) {
      registrar(Categoria::Vigia, "pagamento " + std::to_string(id) + " recebido pela conta do token: anunciado agora");
      fila_alertas.colocar(std::move(alerta));
    }
  }
  if (config_.ao_confirmar_conta) config_.ao_confirmar_conta(c, false);
}

void Vigia::avisar_pix_para_outra_conta(bool sim) {
  {
    std::lock_guard g(estado_lock_);
    if (pix_para_outra_conta_ == sim) return;
    pix_para_outra_conta_ = sim;
  }
  registrar(Categoria::Vigia, sim ? "os Pix chegam para outra conta, não para a do token: confira o token"
                                  : "os Pix voltaram a chegar para a conta do token");
  if (config_.ao_mudar_estado) config_.ao_mudar_estado();
}

bool Vigia::pix_chegam_para_outra_conta() {
  std::lock_guard g(estado_lock_);
  return pix_para_outra_conta_;
}

std::string Vigia::token_atual() {
  std::lock_guard g(estado_lock_);
  return token_;
}

std::size_t Vigia::quantos_vistos() {
  std::lock_guard g(estado_lock_);
  return ids_.size();
}

bool Vigia::esperar_primeira_pagina(std::chrono::milliseconds prazo) {
  comandos_.aguardar([](const Marcos& m) { return m.tentativas > 0 || m.primeira_pagina || m.terminou; }, prazo);
  return comandos_.marcos().primeira_pagina;
}

bool Vigia::esperar_historico(std::chrono::milliseconds prazo) {
  return comandos_.aguardar([](const Marcos& m) { return m.historico_completo; }, prazo);
}

EstadoVigia Vigia::estado() {
  std::lock_guard g(estado_lock_);
  if (token_.empty()) return EstadoVigia{Situacao::SemToken};
  return estado_;
}

void Vigia::anotar_resposta(const RespostaApi& r) {
  Resposta tipo = Resposta::Inutil;
  if (r.desfecho == Desfecho::Ok) tipo = Resposta::Boa;
  else if (token_recusado(r)) tipo = Resposta::Recusada;
  // A status the provider sent (a 5xx, a 429) is its own; only a transfer
  // that failed can tell another cause.
  const CausaFalha causa = r.desfecho == Desfecho::Falha ? r.causa : CausaFalha::SemResposta;
  const auto agora = config_.relogio->parede();
  EstadoVigia antes, depois;
  bool desvio_mudou = false;
  std::chrono::seconds desvio{0};
  {
    std::lock_guard g(estado_lock_);
    antes = estado_;
    estado_ = apos_resposta(estado_, tipo, agora, causa);
    depois = estado_;
    if (tipo == Resposta::Boa && r.data) {
      // The provider's clock at its reply, against the PC's: what the views
      // need to say that the PC's clock is off, and to take "now" from.
      desvio = std::chrono::duration_cast<std::chrono::seconds>(agora - *r.data);
      desvio_mudou = relogio_desviado(desvio) != relogio_desviado(desvio_relogio_);
      desvio_relogio_ = desvio;
    }
  }
  if (desvio_mudou) {
    registrar(Categoria::Vigia, relogio_desviado(desvio)
                                    ? "o relógio do computador difere " + std::to_string(desvio.count()) +
                                          " s do relógio do Mercado Pago"
                                    : "o relógio do computador voltou a concordar com o do Mercado Pago");
  }
  const bool mudou = antes.situacao != depois.situacao ||
                     (depois.situacao == Situacao::SemResposta && antes.causa != depois.causa);
  if (!mudou) {
    if (desvio_mudou && config_.ao_mudar_estado) config_.ao_mudar_estado();
    return;
  }
  switch (depois.situacao) {
    case Situacao::Ok:
      registrar(Categoria::Vigia, "o Mercado Pago respondeu de novo; vigiando");
      break;
    case Situacao::TokenRecusado:
      registrar(Categoria::Vigia, "token recusado pelo Mercado Pago (" + r.motivo + ")");
      break;
    case Situacao::SemResposta:
      registrar(Categoria::Vigia, std::string(nome_da_causa(depois.causa)) + " desde " + hora_local(depois.desde) +
                                      " (" + r.motivo + ")");
      break;
    case Situacao::SemToken:
      break;
  }
  if (config_.ao_mudar_estado) config_.ao_mudar_estado();
}

std::chrono::seconds Vigia::desvio_relogio() {
  std::lock_guard g(estado_lock_);
  return desvio_relogio_;
}

Instante Vigia::agora_no_provedor() {
  return std::chrono::time_point_cast<std::chrono::milliseconds>(config_.relogio->parede()) -
         std::chrono::milliseconds(desvio_relogio());
}

void Vigia::anotar_ignorados(const std::vector<Ignorado>& ignorados) {
  for (const Ignorado& i : ignorados)
    if (ignorados_registrados_.insert(i.id).second)
      registrar(Categoria::Vigia, "pagamento " + std::to_string(i.id) + " não anunciado (" + i.motivo + ")");
}

void Vigia::julgar_devolucoes(const PaginaPagamentos& pagina, bool so_historico, std::optional<Instante> ate) {
  DecisaoDevolucoes d = decidir_devolucoes(pagina, devolucoes_, ate.value_or(inicio_vigia_), id_conta_, so_historico);
  for (auto& [id, c] : d.conhecer) devolucoes_[id] = c;
  for (const Ignorado& i : d.ignorados)
    if (devolucoes_ignoradas_.insert({i.id, i.motivo}).second)
      registrar(Categoria::Vigia, "pagamento " + std::to_string(i.id) + ": devolução não anunciada (" + i.motivo + ")");
  for (Alerta& a : d.avisos) fila_alertas.colocar(std::move(a));
}

void Vigia::marcar_historico_completo() {
  // What the rounds put aside while the history came in, and it did not list:
  // approved as watching began, news.
  std::vector<std::pair<IdPagamento, Alerta>> novos;
  {
    std::lock_guard g(estado_lock_);
    for (auto& [id, alerta] : adiados_)
      if (!ids_.count(id) && !encerrado_) {
        ids_.insert(id);
        if (anunciados_.primeira_vez(id)) novos.emplace_back(id, std::move(alerta));
      }
  }
  adiados_.clear();
  gravar();
  for (auto& [id, alerta] : novos) {
    registrar(Categoria::Vigia, "pagamento " + std::to_string(id) +
                                    " aprovado no começo da vigia, fora do histórico: anunciado agora");
    fila_alertas.colocar(std::move(alerta));
  }
  comandos_.marcar(conta_, [](Marcos& m) { m.historico_completo = true; });
}

bool Vigia::carregar_pagamentos_antigos() {
  if (token_.empty()) return false;
  // A first page that did not load is no history: nothing is saved, and it
  // is tried again before any round is judged.
  PaginaHistorico p = ler_pagina_historico(config_.provedor, token_, 0, std::nullopt, cancelar());
  if (interrompido()) return false;
  anotar_resposta(p.resposta);
  anotar_freio(p.resposta);
  espera_ = proxima_espera(espera_, config_.pausa, p.resposta, config_.espera_maxima);
  if (p.tipo != PaginaHistorico::Tipo::Mais && p.tipo != PaginaHistorico::Tipo::Fim) return false;
  // A QR code shown at the till when watching begins is on the newest page.
  anotar_pix_abertos(abertos_, p.pagina, relogio_do_provedor(p.resposta));
  // Watching begins now, by the provider's clock (its Date to the second,
  // so up to a second after it): what was approved before is history, and
  // the first round reaches back by the margin.
  const Instante agora = relogio_do_provedor(p.resposta) + std::chrono::seconds(1);
  if (!base_desde_) {
    inicio_vigia_ = agora - config_.folga_inicio;
  } else {
    // A new account whose token was given earlier (its account named late)
    // began then, as the PC's clock set by the Date header says, so the
    // same margin before it: what it was paid since is news even when this
    // page lists it, what the page lists as paid before is history. Past
    // the re-read's reach an approval is no longer news at the till.
    // Never after now: a PC's clock that was ahead when the token was given
    // must not put watching in the future.
    inicio_vigia_ = std::clamp(*base_desde_,
                               agora - std::chrono::duration_cast<std::chrono::milliseconds>(config_.alcance_releitura),
                               agora) -
                    config_.folga_inicio;
    p.ids = decidir_pagina(p.pagina, inicio_vigia_).ids;
  }
  {
    std::lock_guard g(estado_lock_);
    if (encerrado_) return false;
    ids_.insert(p.ids.begin(), p.ids.end());
  }
  desde_ = inicio_vigia_ - config_.margem;
  livro_.recomecar(config_.relogio->monotonico());
  // Read before any round: all it shows of money taken back is history (for
  // a new account named late, all before its token; the rest the rounds tell).
  julgar_devolucoes(p.pagina, /*so_historico=*/true, base_desde_ ? inicio_vigia_ : Instante::max());
  primeira_pagina_ = true;
  historico_ = {};
  historico_.pendente = p.tipo == PaginaHistorico::Tipo::Mais;
  historico_.offset = p.proximo_offset;
  historico_.espera = config_.pausa;
  historico_.proxima = config_.relogio->monotonico();
  comandos_.marcar(conta_, [](Marcos& m) { m.primeira_pagina = true; });
  if (!historico_.pendente) marcar_historico_completo();
  return true;
}

void Vigia::pagina_do_historico() {
  PaginaHistorico p = ler_pagina_historico(config_.provedor, token_, historico_.offset, inicio_vigia_, cancelar());
  if (interrompido()) return;  // the cursor stays: the page is read again
  anotar_freio(p.resposta);
  // A later page that fails leaves watching as it was: it does not count.
  if (p.tipo == PaginaHistorico::Tipo::Mais) {
    {
      std::lock_guard g(estado_lock_);
      if (encerrado_) return;
      ids_.insert(p.ids.begin(), p.ids.end());
    }
    julgar_devolucoes(p.pagina, /*so_historico=*/true);
  }
  bool completo = false;
  historico_ = apos_pagina(historico_, p, config_.pausa, config_.espera_maxima, config_.relogio->monotonico(), completo);
  if (completo) marcar_historico_completo();
}

void Vigia::passo() {
  Relogio& relogio = *config_.relogio;
  const auto agora = relogio.monotonico();
  if (token_.empty()) {
    comandos_.esperar(relogio, agora + std::chrono::hours(1));  // no account: only a command moves it
    return;
  }
  if (conta_a_confirmar_) {
    // No round before the provider says whose the token is.
    if (agora >= proxima_confirmacao_) confirmar_conta_do_token();
    else comandos_.esperar(relogio, proxima_confirmacao_);
    return;
  }
  // No round goes while the last minute's rounds have had their share
  // (reading_share.h).
  const auto vez_da_rodada = primeira_pagina_ ? livro_.vez_da_primeira(proxima_rodada_) : proxima_rodada_;
  if (agora >= vez_da_rodada) {
    bool de_novo = false;
    Relogio::Monotonico desde_quando = agora;
    if (!primeira_pagina_) {
      // Nothing is judged before the history's newest page is seen: what
      // happened while we could not reach the provider is history too.
      de_novo = carregar_pagamentos_antigos();  // the first round follows at once
      comandos_.marcar(conta_, [](Marcos& m) { ++m.tentativas; });
    } else {
      desde_quando = rodada();
      // PIX left out as another account's: whose the token is, asked now,
      // so a wrong id costs the till a second, not a payment.
      if (reconferir_conta_ && !interrompido() && relogio.monotonico() >= proxima_reconferencia_) reconferir_conta();
    }
    const auto espera = de_novo ? std::chrono::milliseconds(0) : primeira_pagina_ ? ritmo_.espera : espera_;
    proxima_rodada_ = (primeira_pagina_ && !de_novo ? desde_quando : relogio.monotonico()) + espera;
    if (config_.a_cada_rodada) config_.a_cada_rodada();
    return;
  }
  if (historico_.pendente && agora >= historico_.proxima) {
    pagina_do_historico();
    return;
  }
  comandos_.esperar(relogio, historico_.pendente ? std::min(vez_da_rodada, historico_.proxima) : vez_da_rodada);
}

void Vigia::monitorar_pagamentos() {
  proxima_rodada_ = config_.relogio->monotonico();
  while (atender_comandos()) {
    try {
      passo();
    } catch (const std::exception& e) {
      // A step that threw counts as a round without a usable reply.
      registrar(Categoria::Vigia, std::string("falha na vigia: ") + e.what());
      proxima_rodada_ = config_.relogio->monotonico() + std::max(ritmo_.espera, config_.pausa);
    }
  }
  // What came after the stop is taken under `estado_lock_`, and the owner's state
  // is handed over with it: from now on commands are taken at once.
  std::optional<CopiaIds> copia;
  unsigned numero = 0;
  {
    FilaComandos::Trava g(estado_lock_);
    dono_rodando_ = false;
    for (const Comando& c : comandos_.tirar_todos(g)) aplicar_sem_dono(c, copia, numero);
    // With the hand-over: an owner started after it is never told ended.
    comandos_.marcar([](Marcos& m) { m.terminou = true; }, g);
  }
  if (copia) {
    gravar_copia(*copia);  // outside the lock, as every write
    comandos_.marcar([numero](Marcos& m) { m.gravacao_feita = std::max(m.gravacao_feita, numero); });
  }
}

}  // namespace orvek
