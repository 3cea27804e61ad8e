#include "watch/reading_share.h"

#include <algorithm>
#include <cstdint>

#include "watch/backoff.h"

namespace orvek {

namespace {
template <class D>
void esquecer_em(D& d, CotaLeitura::Monotonico agora) {
  while (!d.empty() && agora - d.front() >= std::chrono::minutes(1)) d.pop_front();
}
}  // namespace

std::size_t CotaLeitura::n() const {
  if (por_minuto_ == 0) return 0;
  return std::max<std::size_t>(1, por_minuto_ / fator_);
}

std::size_t CotaLeitura::teto_primeiras(std::size_t n) {
  if (n <= 1) return n;
  return n - std::max<std::size_t>(1, n / 2);
}

std::size_t CotaLeitura::teto_janelas(std::chrono::milliseconds pausa, std::size_t n) {
  if (n <= 1) return n;
  const auto por_pausa = pausa.count() > 0 ? static_cast<std::size_t>(std::chrono::milliseconds(std::chrono::minutes(1)) / pausa) : n;
  return n - std::clamp<std::size_t>(por_pausa, 1, teto_primeiras(n));
}

CotaLeitura::Monotonico CotaLeitura::vez_da_primeira(Monotonico t, bool janelas_esperam) const {
  const std::size_t n = this->n();
  if (n == 0) return t;
  Monotonico vez = cabe_no_minuto(todas_, t, n);
  if (n <= 1 || primeiras_.empty()) return vez;
  // Spread over what the minute's windows left: after a burst of window
  // pages, rounds a second would take the rest within seconds and then
  // wait for the burst's minute to pass. While windows wait, half the
  // minute at most, so they read.
  const auto janelas = static_cast<std::size_t>(
      std::count_if(janelas_.begin(), janelas_.end(), [&](Monotonico j) { return t - j < std::chrono::minutes(1); }));
  std::size_t teto = n > janelas ? n - janelas : 1;
  if (janelas_esperam) teto = std::min(teto, teto_primeiras());
  // Only once the minute's first pages are half of that: a start's few
  // rounds, and rounds far apart, are never held back.
  const auto primeiras = static_cast<std::size_t>(
      std::count_if(primeiras_.begin(), primeiras_.end(), [&](Monotonico p) { return t - p < std::chrono::minutes(1); }));
  if (2 * primeiras >= teto)
    vez = std::max(vez, primeiras_.back() + std::chrono::duration_cast<Monotonico::duration>(
                                                std::chrono::milliseconds(60000 / static_cast<std::int64_t>(teto))));
  // ... and, while windows wait, a window page fits right after it: first
  // pages come the moment a request of the minute frees, and would take
  // every one.
  if (janelas_esperam) vez = std::max(vez, cabe_no_minuto(todas_, t, n - 1));
  return vez;
}

bool CotaLeitura::cabe_janela(Monotonico agora, std::chrono::milliseconds pausa, bool noticia) const {
  const std::size_t n = noticia ? por_minuto_ : this->n();
  if (n == 0) return true;
  const std::size_t teto = teto_janelas(pausa, n);
  if (teto == 0) return false;
  return cabe_no_minuto(todas_, agora, n) <= agora && cabe_no_minuto(janelas_, agora, teto) <= agora;
}

void CotaLeitura::esquecer(Monotonico agora) {
  esquecer_em(todas_, agora);
  esquecer_em(primeiras_, agora);
  esquecer_em(janelas_, agora);
}

void CotaLeitura::contar_primeira(Monotonico agora) {
  esquecer(agora);
  todas_.push_back(agora);
  primeiras_.push_back(agora);
}

void CotaLeitura::contar_janela(Monotonico agora) {
  esquecer(agora);
  todas_.push_back(agora);
  janelas_.push_back(agora);
}

}  // namespace orvek
