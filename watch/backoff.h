#pragma once
// How long the next round waits: the usual pause, longer while the provider
// says it is overloaded (429) or in trouble (5xx).
#include <chrono>

#include "provider/requests.h"

namespace orvek {

inline constexpr std::chrono::seconds kEsperaMaxima{60};       // doubling stops here
inline constexpr std::chrono::seconds kRetryAfterMaximo{300};  // a Retry-After longer than this is cut

// `atual`: the wait after the previous round; `base`: the usual pause.
// `teto`: where doubling stops.
std::chrono::milliseconds proxima_espera(std::chrono::milliseconds atual, std::chrono::milliseconds base,
                                         const RespostaApi& r, std::chrono::milliseconds teto = kEsperaMaxima);

}  // namespace orvek
