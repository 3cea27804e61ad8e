#pragma once
// The search behind "📄 Fechamento do dia": every PIX changed from the day's
// start to now, page by page. A PIX approved in the day changed then or
// later, and a return made in the day moved its payment's last change to
// that day or later: one search finds both, also when the payment changed
// again after the day.
#include <string>

#include "provider/https_get.h"
#include "provider/requests.h"
#include "provider/settings.h"
#include "watch/closing_day.h"
#include "watch/search_pages.h"

namespace orvek {

struct BuscaFechamento {
  FechamentoDia figuras;
  bool completo = false;  // every page was read
  RespostaApi falha;      // when not complete: the reply that stopped it
  bool cortada = false;   // ... which was the provider's row limit
  std::size_t paginas = 0;
  // Whole only when every page was read and every PIX of the day in them
  // could be judged (figuras.ignorados holds those that could not).
  bool inteira() const { return completo && figuras.ignorados.empty(); }
};

// Blocks for as many requests as pages; `vez` is awaited before each one.
BuscaFechamento buscar_fechamento(const ConfigProvedor& cfg, const std::string& token, const std::string& id_conta,
                                  const DiaLocal& dia, const Cancelar& cancelado = {}, const AguardarVez& vez = {});

}  // namespace orvek
