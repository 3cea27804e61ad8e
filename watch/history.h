#pragma once
// The account's history, page by page: what one page adds to the seen set,
// and where the cursor goes after it. Every payment in it is history, except
// one that can still turn approved or was approved after watching began:
// those are the rounds' to judge.
#include <chrono>
#include <cstdint>
#include <vector>

#include "provider/payment.h"
#include "provider/provider_time.h"
#include "provider/requests.h"
#include "provider/settings.h"
#include "store/payment_id.h"
#include "watch/clock.h"

namespace orvek {

struct PaginaHistorico {
  enum class Tipo {
    Mais,      // its IDs are to be added; the next page follows
    Fim,       // an empty page: the history is all in
    Recusada,  // another status than 200
    Falha,     // no usable reply
  };
  Tipo tipo = Tipo::Falha;
  std::vector<IdPagamento> ids;
  RespostaApi resposta;
  PaginaPagamentos pagina;  // its payments, read once
  std::int64_t proximo_offset = 0;  // for Mais: where the next page begins
};

// The page at `offset`. `aprovados_desde`: when watching began (for the
// newest page, none yet: the reply's own clock sets it).
PaginaHistorico ler_pagina_historico(const ConfigProvedor& provedor, const std::string& token, std::int64_t offset,
                                     std::optional<Instante> aprovados_desde, const Cancelar& cancelado);

// The provider's clock at a reply: its Date header, or else the newest
// instant the reply carries; the PC's clock only when it gives neither.
Instante relogio_do_provedor(const RespostaApi& r);

// Where the history's later pages stand, between two of them.
struct CursorHistorico {
  bool pendente = false;  // pages remain
  std::int64_t offset = 0;
  std::chrono::milliseconds espera{0};  // the wait after the last failure
  Relogio::Monotonico proxima{};       // the next page not before this
};

// The cursor after the page at its offset came back as `p`: the next page
// at once after a good one; a failure waits, longer while the provider is
// overloaded. `completo` is set when the history ends: on an empty page, or
// on the provider's 400 at its row limit (any other 400 is a failed page).
CursorHistorico apos_pagina(CursorHistorico c, const PaginaHistorico& p, std::chrono::milliseconds pausa,
                            std::chrono::milliseconds espera_maxima, Relogio::Monotonico agora, bool& completo);

}  // namespace orvek
