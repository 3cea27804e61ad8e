#pragma once
// The day's approved PIX payments, asked of the provider page by page: one
// search by approval date from the PC's midnight to now, newest first.
#include <string>
#include <vector>

#include "provider/https_get.h"
#include "provider/provider_time.h"
#include "provider/requests.h"
#include "provider/settings.h"
#include "watch/alert_queue.h"
#include "watch/search_pages.h"

namespace orvek {

struct RecebidosHoje {
  std::vector<Alerta> itens;  // as the provider listed them, no ID twice
  bool completo = false;      // every page was read
  RespostaApi falha;          // when not complete: the reply that stopped it
  bool cortada = false;       // ... which was the provider's row limit
};

// Blocks the calling thread for as many requests as the day has pages.
// `id_conta`: the watched account's id (empty: not known), so what another
// account received is left out.
RecebidosHoje buscar_recebidos_hoje(const ConfigProvedor& cfg, const std::string& token, const std::string& id_conta,
                                    const InicioDia& dia, const Cancelar& cancelado = {}, const AguardarVez& vez = {});

}  // namespace orvek
