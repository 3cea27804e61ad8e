#include "watch/reading_ledger.h"

#include <algorithm>

namespace orvek {

namespace {
constexpr std::chrono::milliseconds kUm{1};
}  // namespace

void LivroLeitura::recomecar(Monotonico agora) {
  faixas_.clear();
  proxima_releitura_.reset();
  ultima_agora_ = {};
  topo_releitura_ = {};
  inicio_passe_ = {};
  ultima_margem_ = {};
  velho_antes_ = noticia_velha_antes_ = false;
  ultima_foi_releitura_ = false;
  ultima_primeira_ = agora;
}

Instante LivroLeitura::apos_primeira_pagina(const PrimeiraPagina& p, Monotonico agora) {
  ultima_primeira_ = agora;
  const bool releitura = alcance_.intervalo_releitura.count() > 0;
  if (p.mais) {
    // What changed since the last first page went out and did not fit on
    // this one is news: the rest of the round, from this page's oldest
    // change down (the rows tied with it read again rather than skipped;
    // a page without dates walks on by offset).
    const Instante fundo = p.mais_antigo.value_or(p.agora);
    // After an outage the whole round is news: what the search listed
    // late while it did not answer lies anywhere in it. The last page's
    // clock is its Date header's, a few seconds off the payments' own.
    const Instante de = p.apos_queda ? p.desde : std::max(p.desde, ultima_agora_ - alcance_.folga_relogios);
    // Without dates the window is not the page's own search (its top is
    // the Date header, not now): it begins again from its first row.
    if (de <= fundo) juntar_faixa(faixas_, {de, fundo, 0, 0, MotivoFaixa::Resto});
    // Below it, what the last first pages read: only what the search
    // listed late can be new there, the re-read's work, read on its turns:
    // once the last such window is read, and at most every kVezMargem (a
    // round a second would spend the re-read's turns on it alone).
    const Instante ate = std::min(fundo, de - kUm);
    const bool lendo = std::any_of(faixas_.begin(), faixas_.end(),
                                   [&](const FaixaPendente& f) { return f.motivo == MotivoFaixa::Margem && f.ate >= p.desde; });
    if (releitura && !lendo && agora - ultima_margem_ >= kVezMargem && p.desde <= ate) {
      juntar_faixa(faixas_, {p.desde, ate, 0, 0, MotivoFaixa::Margem});
      ultima_margem_ = agora;
    }
  }
  ultima_agora_ = p.agora;
  if (p.apos_queda && releitura) {
    // What the search listed late while it did not answer lies behind the
    // last good round, where no pass reaches: as far back as the re-read.
    juntar_faixa(faixas_, {p.desde - alcance_.alcance_releitura, p.desde - kUm, 0, 0, MotivoFaixa::AposQueda});
  }
  if (releitura && (!proxima_releitura_ || agora >= *proxima_releitura_)) {
    // The last two minutes are the rounds' own overlap. A pass still
    // unread keeps its place: only what aged into the half hour since its
    // top is added, with the few minutes below it where what the search
    // lists late mostly lands, so a pass never begins again from the top
    // and never leaves the half hour's end unread. A pass open for kPasseMaximo (a
    // window refused again and again, a busy hour) has the whole half hour
    // added again all the same, what it holds keeping its place.
    Instante de = p.agora - alcance_.alcance_releitura;
    const Instante ate = p.agora - alcance_.margem;
    const bool aberto =
        std::any_of(faixas_.begin(), faixas_.end(), [](const FaixaPendente& f) { return f.motivo == MotivoFaixa::Releitura; });
    if (aberto && agora - inicio_passe_ < kPasseMaximo)
      de = std::max(de, std::min(topo_releitura_ + kUm, ate - kTopoReleitura));
    else inicio_passe_ = agora;
    if (de <= ate) {
      juntar_faixa(faixas_, {de, ate, 0, 0, MotivoFaixa::Releitura});
      topo_releitura_ = ate;
    }
    proxima_releitura_ = agora + alcance_.intervalo_releitura;
  }
  // A provider that refuses windows for hours would have them halved into
  // ever more: the re-read's, mere repeats, go first, oldest first.
  while (faixas_.size() > kMaximoFaixas) {
    const auto r = std::find_if(faixas_.rbegin(), faixas_.rend(), e_releitura);
    if (r == faixas_.rend()) break;
    faixas_.erase(std::next(r).base());
  }
  return std::max(p.desde, p.agora - alcance_.margem);
}

std::optional<FaixaPendente> LivroLeitura::proxima(Monotonico agora, bool so_noticia) const {
  // News first: the rest of a round, what an outage held back. The re-read has every other page when it has had none for
  // kVezReleitura, and what they leave.
  // The rounds' rests first, their newest and oldest taking turns (each
  // round adds what changed since the last, and that alone would keep an
  // outage's backlog waiting); then the reach-back after an outage.
  auto e_resto = [](const FaixaPendente& f) { return f.motivo == MotivoFaixa::Resto; };
  auto noticia = std::find_if(faixas_.begin(), faixas_.end(), e_resto);
  if (noticia != faixas_.end() && noticia_velha_antes_)
    noticia = std::find_if(faixas_.rbegin(), faixas_.rend(), e_resto).base() - 1;
  if (noticia == faixas_.end())
    noticia = std::find_if(faixas_.begin(), faixas_.end(), [](const FaixaPendente& f) { return !e_releitura(f); });
  if (so_noticia) return noticia == faixas_.end() ? std::nullopt : std::optional<FaixaPendente>(*noticia);
  const bool vez = !ultima_foi_releitura_ && agora - ultima_releitura_ >= kVezReleitura;
  if (noticia != faixas_.end() && !vez) return *noticia;
  // The re-read's pages take turns: its newest window, where what the
  // search lists late is most often found, and its oldest, so the newest
  // never keep a pass from the half hour's end.
  const auto novo = std::find_if(faixas_.begin(), faixas_.end(), e_releitura);
  if (novo == faixas_.end()) {
    if (noticia == faixas_.end()) return std::nullopt;
    return *noticia;
  }
  if (!velho_antes_) return *novo;
  return *std::find_if(faixas_.rbegin(), faixas_.rend(), e_releitura);
}

RestoDaFaixa LivroLeitura::apos_pagina(const FaixaPendente& lida, const PaginaDaFaixa& p, Monotonico agora) {
  ultima_foi_releitura_ = e_releitura(lida);
  if (ultima_foi_releitura_) {
    ultima_releitura_ = agora;
    velho_antes_ = !velho_antes_;
  } else if (lida.motivo == MotivoFaixa::Resto) {
    noticia_velha_antes_ = !noticia_velha_antes_;
  }
  RestoDaFaixa resto = apos_pagina_da_faixa(lida, p);
  // The window may have changed meanwhile (a wider window took part of a
  // re-read's): only what is still there is replaced.
  const auto lugar = std::find(faixas_.begin(), faixas_.end(), lida);
  if (lugar == faixas_.end()) return resto;
  const auto i = faixas_.erase(lugar);
  faixas_.insert(i, resto.faixas.begin(), resto.faixas.end());
  return resto;
}

}  // namespace orvek
