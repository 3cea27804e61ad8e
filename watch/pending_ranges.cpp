#include "watch/pending_ranges.h"

#include <algorithm>

namespace orvek {

std::string alvo_da_faixa(const FaixaPendente& f) {
  return e_releitura(f) ? alvo_releitura(f.de, f.ate, f.offset) : alvo_rodada(f.de, f.offset, f.ate);
}

RestoDaFaixa apos_pagina_da_faixa(const FaixaPendente& f, const PaginaDaFaixa& p) {
  RestoDaFaixa r;
  if (p.lida) {
    if (!p.mais) return r;
    FaixaPendente resto = f;
    resto.recusas = 0;
    if (p.mais_antigo && *p.mais_antigo < f.ate) {
      // The oldest change read becomes the window's top, itself included:
      // rows tied with it are read again rather than skipped.
      resto.ate = std::max(*p.mais_antigo, f.de);
      resto.offset = 0;
    } else {
      resto.offset += kTamanhoPagina;  // a whole page tied at the top: walk through the tie
    }
    r.faixas.push_back(resto);
    return r;
  }
  if (p.alem_do_limite) {
    r.abandonada = true;
    if (f.ate - f.de >= std::chrono::milliseconds(1))
      r.faixas.push_back({f.de, f.ate - std::chrono::milliseconds(1), 0, 0, f.motivo});
    return r;
  }
  FaixaPendente resto = f;
  const bool conta = p.provedor_respondeu && !(p.falha && p.falha->status == 429);
  if (conta) ++resto.recusas;
  if (resto.recusas < kRecusasAntesDeDividir) {
    r.faixas.push_back(resto);
    return r;
  }
  if (f.ate - f.de < std::chrono::milliseconds(1)) {
    r.abandonada = true;
    return r;
  }
  const Instante meio = f.de + (f.ate - f.de) / 2;
  r.dividida = true;
  r.faixas.push_back({meio + std::chrono::milliseconds(1), f.ate, 0, 0, f.motivo});
  r.faixas.push_back({f.de, meio, 0, 0, f.motivo});
  return r;
}

void juntar_faixa(std::vector<FaixaPendente>& faixas, FaixaPendente nova) {
  // Only what no window holds yet is added: a window being read, or halved,
  // keeps its place, and a round that meets the same refusal again adds
  // nothing but what changed since.
  constexpr std::chrono::milliseconds um{1};
  if (nova.de > nova.ate) return;
  if (!e_releitura(nova)) {
    std::vector<FaixaPendente> restam;
    for (const FaixaPendente& e : faixas) {
      if (!e_releitura(e) || e.ate < nova.de || nova.ate < e.de) {
        restam.push_back(e);
        continue;
      }
      // Its top keeps the walk through a tie there; its bottom starts afresh.
      if (e.ate > nova.ate) restam.push_back({nova.ate + um, e.ate, e.offset, e.recusas, e.motivo});
      if (e.de < nova.de) restam.push_back({e.de, nova.de - um, 0, 0, e.motivo});
    }
    faixas = std::move(restam);
  }
  std::vector<FaixaPendente> partes{nova};
  for (const FaixaPendente& e : faixas) {
    std::vector<FaixaPendente> restam;
    for (const FaixaPendente& p : partes) {
      if (p.ate < e.de || e.ate < p.de) {
        restam.push_back(p);
        continue;
      }
      // The top keeps a walk through a tie there.
      if (p.ate > e.ate) restam.push_back({e.ate + um, p.ate, p.offset, p.recusas, p.motivo});
      if (p.de < e.de) restam.push_back({p.de, e.de - um, 0, 0, p.motivo});
    }
    partes = std::move(restam);
  }
  for (const FaixaPendente& p : partes) {
    const auto lugar = std::find_if(faixas.begin(), faixas.end(), [&](const FaixaPendente& f) { return f.ate < p.ate; });
    faixas.insert(lugar, p);
  }
}

}  // namespace orvek
