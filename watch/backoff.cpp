#include "watch/backoff.h"

#include <algorithm>

namespace orvek {

std::chrono::milliseconds proxima_espera(std::chrono::milliseconds atual, std::chrono::milliseconds base,
                                         const RespostaApi& r, std::chrono::milliseconds teto) {
  using std::chrono::milliseconds;
  if (r.desfecho == Desfecho::Ok) return base;
  const bool sobrecarga = r.desfecho == Desfecho::StatusNao200 && (r.status == 429 || (r.status >= 500 && r.status < 600));
  if (!sobrecarga) return std::max(atual, base);  // a time-out or a refusal keeps the pace it had
  if (r.retry_after) return std::clamp<milliseconds>(*r.retry_after, base, kRetryAfterMaximo);
  return std::min<milliseconds>(std::max(atual, base) * 2, std::max<milliseconds>(teto, base));
}

}  // namespace orvek
