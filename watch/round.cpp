// One round of the owner: the first page of what changed since the last good
// round, every time, then the later pages of the round in course and the
// windows earlier rounds could not read by offset, within the minute's
// share; each unseen approved PIX payment announced once, and each PIX
// whose money was taken back since watching began.
#include "store/log.h"
#include "watch/backoff.h"
#include "watch/decisions.h"
#include "watch/watcher.h"

namespace orvek {

namespace {
std::string faixa_texto(const FaixaPendente& f) {
  return escrever_instante(f.de) + " a " + escrever_instante(f.ate);
}

// A page that came back without its list counts as a failed one.
void sem_lista(RespostaApi& r) {
  if (r.desfecho != Desfecho::Ok) return;
  r.desfecho = Desfecho::Falha;
  r.motivo = "resposta sem lista de pagamentos";
}
}  // namespace

bool Vigia::cabe_mais_um_pedido() {
  const auto agora = config_.relogio->monotonico();
  while (!pedidos_rodada_.empty() && agora - pedidos_rodada_.front() >= std::chrono::minutes(1))
    pedidos_rodada_.pop_front();
  if (cabe_no_minuto(pedidos_rodada_, agora, config_.pedidos_por_minuto) > agora) return false;
  pedidos_rodada_.push_back(agora);
  return true;
}

std::optional<DecisaoRodada> Vigia::julgar_pagina(const RespostaApi& r, Instante limiar, std::int64_t offset) {
  const PaginaPagamentos pagina = ler_pagamentos(r.corpo);
  DecisaoRodada d;
  {
    // Only the owner changes the set; the lock is for its readers, and
    // none is judged once the exit has begun.
    std::lock_guard g(estado_lock_);
    if (encerrado_) return std::nullopt;
    // While the history comes in, what was approved just before the start
    // waits for it.
    const std::optional<Instante> adiar =
        historico_.pendente ? std::optional<Instante>(inicio_vigia_ - config_.margem) : std::nullopt;
    d = decidir_rodada(pagina, ids_, limiar, offset, id_conta_, adiar);
    for (const auto& [id, alerta] : d.alertas) ids_.insert(id);
    ids_.insert(d.vistos_sem_alerta.begin(), d.vistos_sem_alerta.end());
  }
  for (auto& [id, alerta] : d.adiados) adiados_.emplace(id, std::move(alerta));
  anotar_ignorados(d.ignorados);
  anotar_de_outra_conta(d);
  anotar_pix_abertos(abertos_, pagina, relogio_do_provedor(r));
  const bool vistos = !d.alertas.empty() || !d.vistos_sem_alerta.empty();
  std::erase_if(d.alertas, [&](const auto& par) { return !anunciados_.primeira_vez(par.first); });
  if (vistos) {
    // Saved before the alerts reach the queue: a crash between the two can
    // cost an alert, but never announces a payment twice.
    gravar();
    for (auto& [id, alerta] : d.alertas) fila_alertas.colocar(std::move(alerta));
  }
  julgar_devolucoes(pagina, /*so_historico=*/false);
  return d;
}

void Vigia::rodada() {
  // The margin reaches before watching began only once the history is all
  // in: until then an unseen payment approved just before may simply be on
  // a page the history has not read yet.
  const Instante limiar = historico_.pendente ? inicio_vigia_ : inicio_vigia_ - config_.margem;
  // The first page, always: news lands there (newest change first), so no
  // later page, however long it is refused, holds an alert back. (The
  // step's turn in the minute's share was awaited before it began.)
  cabe_mais_um_pedido();
  // After the provider was out of reach for longer than the margin, what
  // its search listed late meanwhile lies behind the last good round, where
  // no re-read could look: the next round reaches back as far as the re-read.
  const bool apos_queda = config_.relogio->monotonico() - ultima_resposta_rodada_ > config_.margem;
  // A round cut short before it is begun again: more than a page may have
  // changed meanwhile, and those past the first page would sit above where
  // it stopped, unread until it ended. desde_ is where it was, so nothing
  // it had left is lost; what it had read is read again, once an outage.
  if (apos_queda) em_curso_.reset();
  if (!em_curso_ && !desde_estendido_ && config_.intervalo_releitura.count() > 0 && apos_queda) {
    desde_ -= config_.alcance_releitura;
    desde_estendido_ = true;
  }
  RespostaApi primeira = pedir(config_.provedor, alvo_rodada(desde_, 0), token_, cancelar());
  if (interrompido()) return;  // a command came: this page counts for nothing
  std::optional<DecisaoRodada> d0;
  if (primeira.desfecho == Desfecho::Ok && !(d0 = julgar_pagina(primeira, limiar, 0))) return;
  if (!d0 || !d0->lida) {
    // Nothing was read: the next round reads from the same place.
    anotar_resposta(primeira);
    ritmo_ = apos_rodada(ritmo_, primeira, false, false, ritmo());
    return;
  }
  const Instante agora_provedor = relogio_do_provedor(primeira);
  ultima_resposta_rodada_ = config_.relogio->monotonico();
  // A re-read kept waiting by busy rounds goes before their later pages;
  // not right after an outage, whose backlog holds the newer news.
  const bool releitura_antes = !apos_queda && releitura_sem_vez(config_.relogio->monotonico());
  if (releitura_antes) reler_atrasados(limiar, agora_provedor);

  // Then the later pages: those of a round cut short earlier, from where it
  // stopped (what changed meanwhile moved to the first page, so going on by
  // offset misses nothing and at worst reads a payment twice), or else this
  // round's own. A round in course keeps desde_ where it was until it ends.
  const bool continuando = em_curso_.has_value();
  RodadaEmCurso cadeia =
      continuando ? *em_curso_
                  : RodadaEmCurso{proximo_offset(0, d0->linhas, d0->empatados_no_fim), agora_provedor - config_.margem,
                                  d0->mais_antigo, 0};
  em_curso_.reset();
  bool terminou = !continuando && !d0->mais;
  bool lida_ate_o_fim = terminou;  // ended on its last page, not read apart
  std::optional<RespostaApi> falha;
  while (!terminou) {
    if (!cabe_mais_um_pedido()) {
      em_curso_ = cadeia;  // this minute's share is spent: the next round goes on
      break;
    }
    RespostaApi r = pedir(config_.provedor, alvo_rodada(desde_, cadeia.offset), token_, cancelar());
    if (interrompido()) {
      em_curso_ = cadeia;  // after a stop the next owner goes on from this page
      return;
    }
    std::optional<DecisaoRodada> d;
    if (r.desfecho == Desfecho::Ok && !(d = julgar_pagina(r, limiar, cadeia.offset))) return;
    if (d && d->lida) {
      cadeia.recusas = 0;
      if (d->mais_antigo && (!cadeia.mais_antigo || *d->mais_antigo < *cadeia.mais_antigo))
        cadeia.mais_antigo = d->mais_antigo;
      if (!d->mais) terminou = lida_ate_o_fim = true;
      cadeia.offset = proximo_offset(cadeia.offset, d->linhas, d->empatados_no_fim);
      continue;
    }
    sem_lista(r);
    // Past the provider's row limit, or refused again and again while the
    // first page answers: the rest is read as a window of time instead.
    const bool limite = alem_do_limite_de_linhas(r, cadeia.offset);
    if (!limite) {
      falha = r;
      if (r.status != 429) ++cadeia.recusas;
    }
    if (limite || cadeia.recusas >= kRecusasAntesDeDividir) {
      const FaixaPendente resto{desde_, cadeia.mais_antigo.value_or(cadeia.desde_depois + config_.margem), 0, 0};
      // Once per kind of refusal while it lasts: every round meets it again.
      const std::string aviso = (limite ? "limite" : r.motivo) + "@" + std::to_string(cadeia.offset);
      if (aviso != aviso_resto_)
        registrar(Categoria::Vigia,
                (limite ? "limite de linhas do Mercado Pago na página de offset " + std::to_string(cadeia.offset)
                        : "a página de offset " + std::to_string(cadeia.offset) + " da rodada foi recusada " +
                              std::to_string(cadeia.recusas) + " vezes (" + r.motivo + ")") +
                    ": os pagamentos alterados de " + faixa_texto(resto) + " são lidos à parte");
      aviso_resto_ = aviso;
      juntar_faixa(faixas_, resto);
      terminou = true;
      break;
    }
    em_curso_ = cadeia;  // tried again next round, after the first page
    break;
  }
  // A round that ended moves desde_: everything changed since its first
  // page went out is the next round's.
  if (terminou && cadeia.desde_depois > desde_) {
    desde_ = cadeia.desde_depois;
    desde_estendido_ = false;
  }
  if (lida_ate_o_fim) aviso_resto_.clear();
  // The windows are read even when the round's own page failed: a page
  // refused for good must not keep them waiting too.
  if (auto f = ler_faixas(limiar); f && !falha) falha = f;
  if (!releitura_antes) reler_atrasados(limiar, agora_provedor);
  if (falha) {
    // A page refused while the first answered: watching is not whole until it reads.
    anotar_resposta(*falha);
    ritmo_ = apos_rodada(ritmo_, *falha, false, false, ritmo());
    return;
  }
  anotar_resposta(primeira);
  ritmo_ = apos_rodada(ritmo_, primeira, true, ha_pix_aberto(abertos_, agora_provedor), ritmo());
}

bool Vigia::releitura_sem_vez(Relogio::Monotonico agora) const {
  // One page every few seconds: a shop's busiest hour, whose rounds alone
  // would spend the whole share, still re-reads its last half hour.
  constexpr auto kVez = std::chrono::seconds(5);
  // A round in course (the backlog after an outage) comes first: its news
  // is the newer.
  return !em_curso_ && config_.intervalo_releitura.count() > 0 && (releitura_ || agora >= proxima_releitura_) &&
         agora - ultima_releitura_ >= kVez;
}

void Vigia::reler_atrasados(Instante limiar, Instante agora_provedor) {
  if (config_.intervalo_releitura.count() <= 0) return;
  const auto agora = config_.relogio->monotonico();
  if (!releitura_ && agora < proxima_releitura_) return;
  // A pass still in course when the next is due begins again from the
  // newest change: what the search lists late is most often minutes late,
  // and a busy half hour's pages would otherwise keep it waiting for the
  // whole pass.
  if (releitura_ && agora >= proxima_releitura_) releitura_.reset();
  if (!cabe_mais_um_pedido()) return;  // the rounds' own pages come first
  if (!releitura_) {
    // The last two minutes are the rounds' own overlap.
    releitura_ = Releitura{agora_provedor - config_.alcance_releitura, agora_provedor - config_.margem, 0};
    proxima_releitura_ = agora + config_.intervalo_releitura;
  }
  const Releitura r = *releitura_;
  ultima_releitura_ = agora;
  RespostaApi resposta = pedir(config_.provedor, alvo_releitura(r.de, r.ate, r.offset), token_, cancelar());
  if (interrompido()) return;  // the same page next time
  std::optional<DecisaoRodada> d;
  if (resposta.desfecho == Desfecho::Ok && !(d = julgar_pagina(resposta, limiar, r.offset))) return;
  if (!d || !d->lida) {
    // Not judged: the next pass reads the half hour again. The rounds say
    // how the provider is doing; this page does not.
    releitura_.reset();
    return;
  }
  if (!d->alertas.empty()) {
    std::string ids;
    for (const auto& [id, _] : d->alertas) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
    registrar(Categoria::Vigia, "a busca do Mercado Pago listou tarde o pagamento " + ids + "; anunciado agora");
  }
  if (d->mais) releitura_->offset = proximo_offset(r.offset, d->linhas, d->empatados_no_fim);
  else releitura_.reset();
}

std::optional<RespostaApi> Vigia::ler_faixas(Instante limiar) {
  while (!faixas_.empty() && cabe_mais_um_pedido()) {
    const FaixaPendente f = faixas_.front();
    RespostaApi r = pedir(config_.provedor, alvo_rodada(f.de, f.offset, f.ate), token_, cancelar());
    if (interrompido()) return std::nullopt;  // the window stays as it was
    std::optional<DecisaoRodada> d;
    if (r.desfecho == Desfecho::Ok && !(d = julgar_pagina(r, limiar, f.offset))) return std::nullopt;
    PaginaDaFaixa p;
    p.provedor_respondeu = true;  // this step's first page was answered
    if (d && d->lida) {
      p.lida = true;
      p.mais = d->mais;
      p.mais_antigo = d->mais_antigo;
    } else {
      sem_lista(r);
      p.falha = &r;
      p.alem_do_limite = alem_do_limite_de_linhas(r, f.offset);
    }
    RestoDaFaixa resto = apos_pagina_da_faixa(f, p);
    faixas_.erase(faixas_.begin());
    faixas_.insert(faixas_.begin(), resto.faixas.begin(), resto.faixas.end());
    if (p.alem_do_limite) {
      registrar(Categoria::Vigia, "limite de linhas do Mercado Pago na página de offset " + std::to_string(f.offset) +
                                      ": os pagamentos alterados às " + escrever_instante(f.ate) +
                                      " além dela não puderam ser lidos e foram deixados de lado");
      continue;
    }
    if (resto.dividida || resto.abandonada) {
      registrar(Categoria::Vigia, "a página de offset " + std::to_string(f.offset) + " dos pagamentos alterados de " +
                                      faixa_texto(f) + " foi recusada " + std::to_string(kRecusasAntesDeDividir) +
                                      " vezes (" + r.motivo + ")" +
                                      (resto.dividida ? ": lida em duas metades"
                                                      : ": não pôde ser lida e foi deixada de lado"));
    }
    // One refused page ends the step; the next tries it again after its pause.
    if (!p.lida) return r;
  }
  return std::nullopt;
}

}  // namespace orvek
