#include "watch/reading_share.h"

#include <algorithm>

#include "watch/backoff.h"

namespace orvek {

namespace {
template <class D>
void esquecer_em(D& d, CotaLeitura::Monotonico agora) {
  while (!d.empty() && agora - d.front() >= std::chrono::minutes(1)) d.pop_front();
}
}  // namespace

std::size_t CotaLeitura::teto_primeiras() const {
  if (por_minuto_ <= 1) return por_minuto_;
  return por_minuto_ - std::max<std::size_t>(1, por_minuto_ / 2);
}

std::size_t CotaLeitura::teto_janelas(std::chrono::milliseconds pausa) const {
  if (por_minuto_ <= 1) return por_minuto_;
  const auto por_pausa = pausa.count() > 0 ? static_cast<std::size_t>(std::chrono::milliseconds(std::chrono::minutes(1)) / pausa) : por_minuto_;
  return por_minuto_ - std::clamp<std::size_t>(por_pausa, 1, teto_primeiras());
}

CotaLeitura::Monotonico CotaLeitura::vez_da_primeira(Monotonico t, bool janelas_esperam) const {
  if (por_minuto_ == 0) return t;
  Monotonico vez = cabe_no_minuto(todas_, t, por_minuto_);
  if (janelas_esperam && por_minuto_ > 1) {
    // ... and a window page fits right after it: first pages come the moment
    // a request of the minute frees, and would take every one.
    vez = std::max({vez, cabe_no_minuto(primeiras_, t, teto_primeiras()), cabe_no_minuto(todas_, t, por_minuto_ - 1)});
  }
  return vez;
}

bool CotaLeitura::cabe_janela(Monotonico agora, std::chrono::milliseconds pausa) const {
  if (por_minuto_ == 0) return true;
  const std::size_t teto = teto_janelas(pausa);
  if (teto == 0) return false;
  return cabe_no_minuto(todas_, agora, por_minuto_) <= agora && cabe_no_minuto(janelas_, agora, teto) <= agora;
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
