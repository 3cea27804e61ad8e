#pragma once
// What the owner still has to read past each round's first page, in one
// place: the windows of time (newest first, none overlapping, each with its
// reason), when the re-read is next due, and the minute's share they and
// the first pages draw on. Decisions only: the owner asks the provider and
// tells the ledger what each page taught.
#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

#include "provider/provider_time.h"
#include "watch/pending_ranges.h"
#include "watch/reading_share.h"

namespace orvek {

struct AlcanceLeitura {
  std::chrono::milliseconds margem{std::chrono::minutes(2)};  // the rounds' own overlap
  std::chrono::milliseconds intervalo_releitura{std::chrono::seconds(45)};  // 0: no re-read
  std::chrono::milliseconds alcance_releitura{std::chrono::minutes(30)};
  // How far before its Date header a reply's search may have been made: the
  // provider's clocks a few seconds apart, and the reply's own time.
  std::chrono::milliseconds folga_relogios{std::chrono::seconds(15)};
};

// A round's first page, read: where it began, the provider's clock at its
// reply, and what it held.
struct PrimeiraPagina {
  Instante desde{};
  Instante agora{};
  bool mais = false;  // full: older changes are left
  std::optional<Instante> mais_antigo;
  bool apos_queda = false;  // the first good one after the provider was away longer than the margin
};

class LivroLeitura {
 public:
  using Monotonico = CotaLeitura::Monotonico;
  LivroLeitura(std::size_t por_minuto, AlcanceLeitura alcance) : cota_(por_minuto), alcance_(alcance) {}

  // A new watching (another account, or its history's first page): no
  // window, the re-read due at the next first page. The share stays: the
  // provider counts the requests, not the accounts.
  void recomecar(Monotonico agora);
  // No round's first page was read for longer than the margin: the first
  // good one reaches back.
  bool apos_queda(Monotonico agora) const { return agora - ultima_primeira_ > alcance_.margem; }

  // What a first page leaves to read: the rest of its round, the reach-back
  // after an outage, the re-read's half hour when due (only what aged into
  // it since, while a pass is unread). Returns where the next round begins.
  Instante apos_primeira_pagina(const PrimeiraPagina& p, Monotonico agora);
  // The window to read next, if any: news first, the re-read's when it has
  // had no page for kVezReleitura and the last page was another's. Within
  // each, pages alternate the newest window and the oldest.
  std::optional<FaixaPendente> proxima(Monotonico agora) const;
  // What a page of that window taught.
  RestoDaFaixa apos_pagina(const FaixaPendente& lida, const PaginaDaFaixa& p, Monotonico agora);

  bool vazio() const { return faixas_.empty(); }
  const std::vector<FaixaPendente>& faixas() const { return faixas_; }

  // The share, see reading_share.h.
  Monotonico vez_da_primeira(Monotonico t) const { return cota_.vez_da_primeira(t, !faixas_.empty()); }
  void frear(int fator) { cota_.frear(fator); }
  bool cabe_janela(Monotonico agora, std::chrono::milliseconds pausa, bool noticia) const {
    return cota_.cabe_janela(agora, pausa, noticia);
  }
  void contar_primeira(Monotonico agora) { cota_.contar_primeira(agora); }
  void contar_janela(Monotonico agora) { cota_.contar_janela(agora); }

  // The re-read has a page at least this often while a pass is open, so a
  // busy till's rests never keep it from its half hour.
  static constexpr std::chrono::seconds kVezReleitura{5};
  // A round's two minutes below its first page are read again at most this often.
  static constexpr std::chrono::seconds kVezMargem{15};
  // While a pass is open, each one due reads again this much below the
  // rounds' two minutes.
  static constexpr std::chrono::minutes kTopoReleitura{3};
  // The longest a re-read pass keeps the half hour from being added again.
  static constexpr std::chrono::minutes kPasseMaximo{5};
  // Windows kept at most; past it the re-read's oldest are dropped.
  static constexpr std::size_t kMaximoFaixas = 1000;

 private:
  CotaLeitura cota_;
  AlcanceLeitura alcance_;
  std::vector<FaixaPendente> faixas_;
  std::optional<Monotonico> proxima_releitura_;  // none: due at the next first page
  Monotonico ultima_releitura_{};                // the re-read's last page
  bool ultima_foi_releitura_ = false;            // ... and it was the last window page
  bool velho_antes_ = false;                     // the re-read's next page is its oldest window's
  bool noticia_velha_antes_ = false;             // ... and the next page of news the oldest's
  Monotonico ultima_primeira_{};                 // a round's first page last read
  Instante ultima_agora_{};                      // ... and the provider's clock at its reply
  Instante topo_releitura_{};                    // the top of the re-read's last pass or part
  Monotonico inicio_passe_{};                    // when the re-read's open pass began
  Monotonico ultima_margem_{};                   // when a round's margin was last added
};

}  // namespace orvek
