#pragma once
// The rounds' requests a minute, shared by a round's first page and the
// windows left to read. The rule:
// - never more than `por_minuto` in any minute, all of them together;
// - first pages are spread over what the last minute's window pages left
//   of it (60 a minute with none: rounds a second), never spent in a burst
//   and then a wait; while a window waits, half of the minute at most (one
//   every 2 s), and only when a window page fits after it, so a till whose
//   rounds come every second still reads what is left: an outage's
//   backlog, the re-read's half hour;
// - windows leave first pages what the rounds' pace asks for in a minute
//   (a round every 3 s: 20), so news never waits for a share spent on
//   older changes.
// With 60 a minute and a QR code open (a round a second): 30 first pages
// and 30 window pages while windows wait; at 3 s rounds: 20 and 40. Under
// the overload brake the minute holds half of it (frear), but for windows
// of news.
#include <chrono>
#include <cstddef>
#include <deque>

namespace orvek {

class CotaLeitura {
 public:
  using Monotonico = std::chrono::steady_clock::time_point;
  explicit CotaLeitura(std::size_t por_minuto) : por_minuto_(por_minuto) {}

  // The earliest a round's first page may go, at `t` or later.
  Monotonico vez_da_primeira(Monotonico t, bool janelas_esperam) const;
  // One window page may go at `agora`, the rounds coming every `pausa`.
  // `noticia`: a window of news (a round's rest, what an outage held back),
  // which the overload brake leaves its whole share: what it holds may be a
  // payment the till is waiting for.
  bool cabe_janela(Monotonico agora, std::chrono::milliseconds pausa, bool noticia = false) const;
  void contar_primeira(Monotonico agora);
  void contar_janela(Monotonico agora);

  // Of the minute's share: first pages' while windows wait (spread over it),
  // and windows' at most at the rounds' `pausa`.
  std::size_t teto_primeiras() const { return teto_primeiras(n()); }
  std::size_t teto_janelas(std::chrono::milliseconds pausa) const { return teto_janelas(pausa, n()); }
  // The minute holds por_minuto / `fator` (the overload brake; 1: all of
  // it), but for windows of news.
  void frear(int fator) { fator_ = fator < 1 ? 1 : static_cast<std::size_t>(fator); }

 private:
  void esquecer(Monotonico agora);
  std::size_t n() const;  // the minute's share now
  static std::size_t teto_primeiras(std::size_t n);
  static std::size_t teto_janelas(std::chrono::milliseconds pausa, std::size_t n);
  std::size_t por_minuto_;  // 0: no bound
  std::size_t fator_ = 1;
  std::deque<Monotonico> todas_, primeiras_, janelas_;  // the last minute's, oldest first
};

}  // namespace orvek
