#pragma once
// Past a round's first page, everything left to read is a closed window of
// time, read newest first: each good page narrows the window to the oldest
// change it held, so nothing rests on an offset that a refused page, the
// provider's row limit or rows leaving the window could throw off. A window
// whose page the provider keeps refusing is halved until each half reads;
// only a window too narrow to halve is given up.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "provider/provider_time.h"
#include "provider/requests.h"

namespace orvek {

// Why a window is to be read. The re-read's kinds ask for PIX payments
// alone; the others for every payment, as a round's first page does.
enum class MotivoFaixa {
  Resto,      // the rest of a round whose first page was full
  AposQueda,  // what the search may have listed late while it did not answer
  Releitura,  // the half hour's PIX payments, read again for what was listed late
  Margem,     // the same, below what the last first pages read of a round's two minutes
};


struct FaixaPendente {
  Instante de{};   // every payment last changed at or after this...
  Instante ate{};  // ... and at or before this
  std::int64_t offset = 0;  // beyond 0 only within rows tied at `ate`
  unsigned recusas = 0;     // refusals in a row of its current page
  MotivoFaixa motivo = MotivoFaixa::Resto;
  bool operator==(const FaixaPendente&) const = default;
};

// The re-read's kinds: PIX payments alone, read on the re-read's turns.
inline bool e_releitura(const FaixaPendente& f) {
  return f.motivo == MotivoFaixa::Releitura || f.motivo == MotivoFaixa::Margem;
}

// The page of a window at its offset.
std::string alvo_da_faixa(const FaixaPendente& f);

// Refusals in a row of one page, while the provider answers the same step's
// first page, before the window is halved: one refusal can be a passing
// fault of one node; three at the backoff's growing waits are the page.
inline constexpr unsigned kRecusasAntesDeDividir = 3;

// What one page of a window left. `lida`: the page had its list; `mais`:
// a next page may hold more; `mais_antigo`: the oldest change it held.
// `provedor_respondeu`: the step's first page was answered, so a refusal
// here is the page's own and counts (a 429 never counts: it is a pace).
struct PaginaDaFaixa {
  bool lida = false;
  bool mais = false;
  std::optional<Instante> mais_antigo;
  const RespostaApi* falha = nullptr;  // when not read: the reply
  bool provedor_respondeu = false;
  // Not read because the provider serves no row past its limit: only rows
  // tied at the window's top can be there, and no narrower window reaches them.
  bool alem_do_limite = false;
};
struct RestoDaFaixa {
  std::vector<FaixaPendente> faixas;  // newest first; empty: nothing left
  bool dividida = false;
  bool abandonada = false;  // given up: too narrow to halve, or rows tied past the row limit
};
RestoDaFaixa apos_pagina_da_faixa(const FaixaPendente& f, const PaginaDaFaixa& p);

// Adds to the windows to read (newest first) what of `nova` none of them
// holds. A window for every payment takes over the part of a re-read's
// window it covers: its search lists what the re-read's does, and more.
void juntar_faixa(std::vector<FaixaPendente>& faixas, FaixaPendente nova);

}  // namespace orvek
