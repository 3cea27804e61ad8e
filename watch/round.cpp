// One round of the owner: every page of the payments changed since the last
// good round, each unseen approved PIX payment announced once.
#include "store/log.h"
#include "watch/backoff.h"
#include "watch/decisions.h"
#include "watch/watcher.h"

namespace orvek {

void Vigia::rodada() {
  std::optional<Instante> proximo;
  // The margin reaches before watching began only once the history is all
  // in: until then an unseen payment approved just before may simply be on
  // a page the history has not read yet.
  const Instante limiar = historico_.pendente ? inicio_vigia_ : inicio_vigia_ - config_.margem;
  Relogio& relogio = *config_.relogio;
  Instante agora_provedor{};
  for (std::int64_t offset = 0;; offset += kTamanhoPagina) {
    // A later page waits for the next round when this minute's rounds have
    // had their share: that round reads from where this one began.
    const auto agora = relogio.monotonico();
    while (!pedidos_rodada_.empty() && agora - pedidos_rodada_.front() >= std::chrono::minutes(1))
      pedidos_rodada_.pop_front();
    if (offset > 0 && cabe_no_minuto(pedidos_rodada_, agora, config_.pedidos_por_minuto) > agora) return;
    pedidos_rodada_.push_back(agora);
    RespostaApi r = pedir(config_.provedor, alvo_rodada(desde_, offset), token_, cancelar());
    if (interrompido()) return;  // a command came: the round counts for nothing
    // The round's first reply tells the watching state; a later page only
    // when it fails.
    if (offset == 0 || r.desfecho != Desfecho::Ok) anotar_resposta(r);
    if (r.desfecho != Desfecho::Ok) {
      // Past the provider's row limit nothing more can be read: the round
      // ends with what it has. Any other failure leaves desde_ where it was,
      // so the next good round reads all that happened meanwhile.
      if (offset > 0 && r.status == 400) break;
      ritmo_ = apos_rodada(ritmo_, r, false, false, ritmo());
      return;
    }
    if (offset == 0) {
      agora_provedor = relogio_do_provedor(r);
      proximo = agora_provedor - config_.margem;
    }
    DecisaoRodada d;
    {
      // Only the owner changes the set; the lock is for its readers, and
      // none is judged once the exit has begun.
      std::lock_guard g(lock);
      if (encerrado_) return;
      d = decidir_rodada(r.corpo, ids_, limiar, offset);
      for (const auto& [id, alerta] : d.alertas) ids_.insert(id);
    }
    anotar_pix_abertos(abertos_, r.corpo, relogio_do_provedor(r));
    if (!d.alertas.empty()) {
      // Saved before the alerts reach the queue: a crash between the two can
      // cost an alert, but never announces a payment twice.
      gravar();
      for (auto& [id, alerta] : d.alertas) fila_alertas.colocar(std::move(alerta));
    }
    if (!d.lida) {
      // A page without its list read nothing: the next round starts where this one did.
      ritmo_ = apos_rodada(ritmo_, r, false, false, ritmo());
      return;
    }
    if (!d.mais) break;
  }
  if (proximo && *proximo > desde_) desde_ = *proximo;
  RespostaApi boa;
  boa.desfecho = Desfecho::Ok;
  ritmo_ = apos_rodada(ritmo_, boa, true, ha_pix_aberto(abertos_, agora_provedor), ritmo());
}

}  // namespace orvek
