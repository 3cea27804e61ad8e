#pragma once
// The rounds' requests a minute, shared by a round's first page and the
// windows left to read. The rule:
// - never more than `por_minuto` in any minute, all of them together;
// - while a window waits, first pages leave it half of the minute (at
//   least one), and a first page goes only when a window page fits after
//   it, so a till whose rounds come every second still reads what is
//   left: an outage's backlog, the re-read's half hour;
// - windows leave first pages what the rounds' pace asks for in a minute
//   (a round every 3 s: 20), so news never waits for a share spent on
//   older changes.
// With 60 a minute and a QR code open (a round a second): 30 first pages
// and 30 window pages at most while windows wait; at 3 s rounds: 20 and 40.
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
  bool cabe_janela(Monotonico agora, std::chrono::milliseconds pausa) const;
  void contar_primeira(Monotonico agora);
  void contar_janela(Monotonico agora);

  // Of the minute's share: first pages' at most while windows wait, and
  // windows' at most at the rounds' `pausa`.
  std::size_t teto_primeiras() const;
  std::size_t teto_janelas(std::chrono::milliseconds pausa) const;

 private:
  void esquecer(Monotonico agora);
  std::size_t por_minuto_;  // 0: no bound
  std::deque<Monotonico> todas_, primeiras_, janelas_;  // the last minute's, oldest first
};

}  // namespace orvek
