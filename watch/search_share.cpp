/*
 * Paces requests over a sliding minute: each caller loops, dropping expired times, then records
 * its own or sleeps and tries again.
 */
#include "watch/search_share.h"

#include <algorithm>
#include <chrono>

#include "watch/backoff.h"

namespace orvek {

bool CotaBuscas::aguardar_vez(Relogio& relogio, const Cancelar& cancelado, const std::function<void()>& ao_esperar) {
  bool avisou = false;
  for (;;) {
    if (cancelado && cancelado()) return false;
    std::unique_lock g(m_);
    const auto agora = relogio.monotonico();
    while (!feitos_.empty() && agora - feitos_.front() >= std::chrono::minutes(1)) feitos_.pop_front();
    const auto vez = cabe_no_minuto(feitos_, agora, por_minuto_);
    if (vez <= agora) {
      // Counted under the lock that made the check, so two threads cannot both take the last
      // place.
      feitos_.push_back(agora);
      return true;
    }
    if (!avisou) {
      avisou = true;
      // The callback runs unlocked; the times are then read afresh.
      g.unlock();
      if (ao_esperar) ao_esperar();
      continue;
    }
    // In short steps, so an exit asked meanwhile is heard at once.
    relogio.esperar_ate(g, cv_, std::min(vez, agora + std::chrono::milliseconds(200)), [] { return false; });
  }
}

}  // namespace orvek
