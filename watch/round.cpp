// One round of the owner: every page of the payments changed since the last
// good round, each unseen approved PIX payment announced once.
#include "store/log.h"
#include "watch/backoff.h"
#include "watch/decisions.h"
#include "watch/watcher.h"

namespace orvek {

void Vigia::rodada() {
  // The margin reaches before watching began only once the history is all
  // in: until then an unseen payment approved just before may simply be on
  // a page the history has not read yet.
  const Instante limiar = historico_.pendente ? inicio_vigia_ : inicio_vigia_ - config_.margem;
  Relogio& relogio = *config_.relogio;
  // Newest first: what changes meanwhile moves to the first page, so a round
  // that goes on later from its next page misses nothing (the next round
  // reads from before this one's first page) and at worst reads a payment twice.
  const std::int64_t primeiro = em_curso_ ? em_curso_->offset : 0;
  std::optional<Instante> desde_depois;
  if (em_curso_) desde_depois = em_curso_->desde_depois;
  em_curso_.reset();
  Instante agora_provedor{};
  for (std::int64_t offset = primeiro;; offset += kTamanhoPagina) {
    // The round stops at this page; the next step goes on from it.
    const auto parar_aqui = [&] {
      if (offset > 0 && desde_depois) em_curso_ = RodadaEmCurso{offset, *desde_depois};
    };
    // A later page waits for the next round when this minute's rounds have
    // had their share.
    const auto agora = relogio.monotonico();
    while (!pedidos_rodada_.empty() && agora - pedidos_rodada_.front() >= std::chrono::minutes(1))
      pedidos_rodada_.pop_front();
    if (offset > primeiro && cabe_no_minuto(pedidos_rodada_, agora, config_.pedidos_por_minuto) > agora) {
      parar_aqui();
      return;
    }
    pedidos_rodada_.push_back(agora);
    RespostaApi r = pedir(config_.provedor, alvo_rodada(desde_, offset), token_, cancelar());
    if (interrompido()) {
      // A command came: this page counts for nothing. After a stop the next
      // owner goes on from it; another account clears it.
      parar_aqui();
      return;
    }
    // This step's first reply tells the watching state; a later page only
    // when it fails.
    if (offset == primeiro || r.desfecho != Desfecho::Ok) anotar_resposta(r);
    if (r.desfecho != Desfecho::Ok) {
      // Past the provider's row limit nothing more can be read: the round
      // ends with what it has. Any other failure, a 400 of another kind
      // included, leaves desde_ where it was and the round goes on from this
      // page, so nothing that happened meanwhile is skipped.
      if (alem_do_limite_de_linhas(r, offset)) break;
      parar_aqui();
      ritmo_ = apos_rodada(ritmo_, r, false, false, ritmo());
      return;
    }
    agora_provedor = relogio_do_provedor(r);
    if (offset == 0) desde_depois = agora_provedor - config_.margem;
    DecisaoRodada d;
    {
      // Only the owner changes the set; the lock is for its readers, and
      // none is judged once the exit has begun.
      std::lock_guard g(estado_lock_);
      if (encerrado_) return;
      d = decidir_rodada(r.corpo, ids_, limiar, offset);
      for (const auto& [id, alerta] : d.alertas) ids_.insert(id);
    }
    anotar_ignorados(d.ignorados);
    anotar_pix_abertos(abertos_, r.corpo, agora_provedor);
    if (!d.alertas.empty()) {
      // Saved before the alerts reach the queue: a crash between the two can
      // cost an alert, but never announces a payment twice.
      gravar();
      for (auto& [id, alerta] : d.alertas) fila_alertas.colocar(std::move(alerta));
    }
    if (!d.lida) {
      // A page without its list read nothing: it is read again next time.
      parar_aqui();
      ritmo_ = apos_rodada(ritmo_, r, false, false, ritmo());
      return;
    }
    if (!d.mais) break;
  }
  if (desde_depois && *desde_depois > desde_) desde_ = *desde_depois;
  RespostaApi boa;
  boa.desfecho = Desfecho::Ok;
  ritmo_ = apos_rodada(ritmo_, boa, true, ha_pix_aberto(abertos_, agora_provedor), ritmo());
}

}  // namespace orvek
