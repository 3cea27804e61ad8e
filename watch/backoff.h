#pragma once
// How long the next round waits: the usual pause, longer while the provider
// says it is overloaded (429) or in trouble (5xx).
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

#include "provider/requests.h"

namespace orvek {

inline constexpr std::chrono::seconds kEsperaMaxima{60};       // doubling stops here
inline constexpr std::chrono::seconds kRetryAfterMaximo{300};  // a Retry-After longer than this is cut

// For the history's pages. `atual`: the wait after the previous attempt;
// `base`: the usual pause. `teto`: where doubling stops.
std::chrono::milliseconds proxima_espera(std::chrono::milliseconds atual, std::chrono::milliseconds base,
                                         const RespostaApi& r, std::chrono::milliseconds teto = kEsperaMaxima);

// The rounds' pace.
struct RitmoRodadas {
  std::chrono::milliseconds pausa{3000};        // between two rounds
  std::chrono::milliseconds pausa_curta{1500};  // while a QR code is young (decisions.h)
  std::chrono::milliseconds teto{kEsperaMaxima};
  std::chrono::milliseconds pausa_media{2000};  // while the youngest open one is older
};
struct Espera {
  std::chrono::milliseconds espera{3000};  // before the next round
  int falhas = 0;                          // rounds in a row that failed
  bool operator==(const Espera&) const = default;
};
// The wait after a round whose reply (its failing one, or its first) was
// `r`; `lida`: a good reply had its list. A good round: `pausa_boa` (the
// pace an open QR code sets, else the pause). A 5xx, a time-out, a connection
// failure, a reply that is not JSON or has no list: the pause, doubling from
// the second failure in a row. A 429: its Retry-After, or doubling at once.
// A Retry-After is followed (up to 5 minutes) on any status. A refusal or
// another status keeps the pace it had.
Espera apos_rodada(Espera antes, const RespostaApi& r, bool lida, std::chrono::milliseconds pausa_boa,
                   const RitmoRodadas& ritmo);

// The provider refusing for overload (429) again and again (the till's own
// system may share the account's budget): a 429 within kFreioEntre of the
// last widens the pace (the rounds' pauses doubled, the minute's share
// halved but for windows of news), and kFreioDura without one bring it
// back. A lone 429 only waits its Retry-After.
inline constexpr std::chrono::minutes kFreioEntre{5};
inline constexpr std::chrono::minutes kFreioDura{10};
inline constexpr int kFreioMaximo = 1;
struct Freio {
  int nivel = 0;  // 0: the usual pace
  std::optional<std::chrono::steady_clock::time_point> ultimo_429;
  bool operator==(const Freio&) const = default;
};
// After a reply at `agora` (`r` its reply: a 429 or any other).
Freio apos_resposta(Freio antes, const RespostaApi& r, std::chrono::steady_clock::time_point agora);
inline int fator_do_freio(const Freio& f) { return 1 << f.nivel; }

// Rounds stay at or under `maximo` requests a minute: the earliest a round's
// request may go, at `t` or later, given when the last ones went (oldest first).
inline constexpr std::size_t kPedidosPorMinuto = 60;
std::chrono::steady_clock::time_point cabe_no_minuto(const std::deque<std::chrono::steady_clock::time_point>& feitos,
                                                     std::chrono::steady_clock::time_point t,
                                                     std::size_t maximo = kPedidosPorMinuto);

}  // namespace orvek
