/*
 * Turns the provider's replies into waiting times. The functions keep no state: the caller holds
 * the last wait, the Freio and the times of past requests, and passes them in again. One paces the
 * history's pages, another the rounds, a third tracks repeated 429s, and the last holds requests
 * to a number per minute.
 */
#include "watch/backoff.h"

#include <algorithm>

namespace orvek {

std::chrono::milliseconds proxima_espera(std::chrono::milliseconds atual, std::chrono::milliseconds base,
                                         const RespostaApi& r, std::chrono::milliseconds teto) {
  using std::chrono::milliseconds;
  if (r.desfecho == Desfecho::Ok) return base;
  const bool sobrecarga = r.desfecho == Desfecho::StatusNao200 && (r.status == 429 || (r.status >= 500 && r.status < 600));
  if (!sobrecarga) return std::max(atual, base);  // a time-out or a refusal keeps the pace it had
  // With a 3 s base, a Retry-After of 1 s becomes 3 s and one of 900 s becomes 300 s.
  if (r.retry_after) return std::clamp<milliseconds>(*r.retry_after, base, kRetryAfterMaximo);
  return std::min<milliseconds>(std::max(atual, base) * 2, std::max<milliseconds>(teto, base));
}

Espera apos_rodada(Espera antes, const RespostaApi& r, bool lida, std::chrono::milliseconds pausa_boa,
                   const RitmoRodadas& ritmo) {
  using std::chrono::milliseconds;
  if (r.desfecho == Desfecho::Ok && lida) return {pausa_boa, 0};
  const bool status = r.desfecho == Desfecho::StatusNao200;
  const bool muitos = status && r.status == 429;
  const bool falha = !status || (r.status >= 500 && r.status < 600);  // Ok without its list counts here too
  // A refusal neither adds to the failures nor clears them; a shorter wait is raised to the pause.
  if (!muitos && !falha) return {std::max(antes.espera, ritmo.pausa), antes.falhas};
  Espera e{ritmo.pausa, antes.falhas + 1};
  if (r.retry_after) {
    e.espera = std::clamp<milliseconds>(*r.retry_after, ritmo.pausa, kRetryAfterMaximo);
  } else if (muitos || e.falhas > 1) {
    // With a 3 s pause and a 60 s ceiling, 5xx replies in a row wait 3, 6, 12, 24, 48, then 60 s;
    // a first 429 already waits 6 s.
    e.espera = std::min<milliseconds>(std::max(antes.espera, ritmo.pausa) * 2, std::max(ritmo.teto, ritmo.pausa));
  }
  return e;
}

Freio apos_resposta(Freio f, const RespostaApi& r, std::chrono::steady_clock::time_point agora) {
  if (r.desfecho == Desfecho::StatusNao200 && r.status == 429) {
    // 429s at minutes 0 and 4 raise the level; another reply at minute 14 or later clears it.
    if (f.ultimo_429 && agora - *f.ultimo_429 < kFreioEntre) f.nivel = std::min(f.nivel + 1, kFreioMaximo);
    f.ultimo_429 = agora;
  } else if (f.nivel > 0 && f.ultimo_429 && agora - *f.ultimo_429 >= kFreioDura) {
    f.nivel = 0;
  }
  return f;
}

std::chrono::steady_clock::time_point cabe_no_minuto(const std::deque<std::chrono::steady_clock::time_point>& feitos,
                                                     std::chrono::steady_clock::time_point t, std::size_t maximo) {
  // A `maximo` of 0 means no limit. With 75 times and a limit of 60, the one at index 15 decides.
  if (maximo == 0 || feitos.size() < maximo) return t;
  // The `maximo`-th most recent must be a minute old by then.
  return std::max(t, feitos[feitos.size() - maximo] + std::chrono::minutes(1));
}

}  // namespace orvek
