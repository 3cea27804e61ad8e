#pragma once
#include <chrono>

#include "provider/provider_time.h"
#include "ui/received_text.h"
#include "watch/alert_queue.h"
#include "watch/closing_day.h"

namespace orvek {
// The day the open list shows after a look at the clock (`agora`: the PC's,
// set to the provider's when off): the local day `agora` falls on. It
// `recomeca` when that is not the day the list showed (`mostrado`: that
// day's first instant; none for a new window): the rows shown were another
// day's, and go.
struct DiaDaLista {
  InicioDia dia;
  bool recomeca = false;
};
DiaDaLista dia_da_lista(Instante mostrado, std::chrono::system_clock::time_point agora);
// Whether a PIX approved at `aprovado` belongs to the list of the local day
// that starts at `dia`.
bool do_dia(Instante dia, Instante aprovado);

// An alert as a row of the day's list: its approval on the PC's clock (the
// moment it is shown when the reply gave none).
LinhaRecebido linha_recebido(const Alerta& a);
// A PIX of the day, as the closing's search found it, as a row.
LinhaRecebido linha_recebido(const PixDoDia& p);
}  // namespace orvek
