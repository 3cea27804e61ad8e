/*
 * Overloads that let a test hand raw JSON to the decision functions, each parsing its argument and
 * forwarding the rest unchanged. They share the names of the functions they call, and overload
 * resolution on the parsed type picks the real one instead of recursing. Nothing is kept between
 * calls.
 */
#pragma once
// The decisions as a reply reaches them: the page read once by the reader,
// then judged. Tables write replies as JSON, as the provider sends them.
#include <nlohmann/json.hpp>

#include "provider/payment.h"
#include "watch/decisions.h"
#include "watch/refunds.h"

namespace orvek {

inline DecisaoPagina decidir_pagina(const nlohmann::json& corpo, Instante aprovados_desde = Instante::max()) {
  return decidir_pagina(ler_pagamentos(corpo), aprovados_desde);
}
// vistos is const, so a test playing several rounds must add the seen IDs itself between calls.
inline DecisaoRodada decidir_rodada(const nlohmann::json& corpo, const ConjuntoIds& vistos, Instante inicio,
                                    std::int64_t offset = 0, const std::string& id_conta = {},
                                    std::optional<Instante> adiar_desde = std::nullopt) {
  return decidir_rodada(ler_pagamentos(corpo), vistos, inicio, offset, id_conta, adiar_desde);
}
// id_conta comes after the bool here: a string literal passed third would compile, converting to
// com_devolvidos = true.
inline DecisaoRecebidos decidir_recebidos(const nlohmann::json& corpo, std::int64_t offset = 0,
                                          bool com_devolvidos = false, const std::string& id_conta = {}) {
  return decidir_recebidos(ler_pagamentos(corpo), offset, com_devolvidos, id_conta);
}
inline DecisaoDevolucoes decidir_devolucoes(const nlohmann::json& corpo, const DevolucoesConhecidas& conhecidas,
                                            Instante inicio, const std::string& id_conta = {},
                                            bool so_historico = false) {
  return decidir_devolucoes(ler_pagamentos(corpo), conhecidas, inicio, id_conta, so_historico);
}
// Changes abertos in place, so one object can be carried across successive replies.
inline void anotar_pix_abertos(PixAbertos& abertos, const nlohmann::json& corpo, Instante agora) {
  anotar_pix_abertos(abertos, ler_pagamentos(corpo), agora);
}
// Takes a single payment object, not a whole search reply, hence ler_pagamento.
inline bool recebido_por_outra_conta(const nlohmann::json& pagamento, const std::string& id_conta) {
  return recebido_por_outra_conta(ler_pagamento(pagamento), id_conta);
}
inline Alerta alerta_de(const nlohmann::json& pagamento) { return alerta_de(ler_pagamento(pagamento)); }

}  // namespace orvek
