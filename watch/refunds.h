#pragma once
// Money taken back from a PIX payment: what a reply says was given back of
// it, and which change of it is news. A merchant who handed over the goods
// must hear of it; a change older than watching is history, never news.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "provider/provider_time.h"
#include "store/payment_id.h"
#include "watch/alert_queue.h"
#include "watch/decisions.h"

namespace orvek {

// What one reply says of a payment's money taken back.
struct DinheiroDevolvido {
  // Given back so far, in centavos: the whole `transaction_amount` when
  // `status` is refunded or charged_back, else `transaction_amount_refunded`
  // when it is a number above zero, else nothing.
  std::int64_t centavos = 0;
  bool contestado = false;  // `status` in_mediation
  // Why the reply cannot be believed (a returned amount that is not a
  // number, negative or above the payment's, or no amount to take it from);
  // empty when it can.
  std::string erro;
};
DinheiroDevolvido devolvido_de(const nlohmann::json& pagamento);

// An amount in whole centavos, rounded as the windows show it (0 when not finite).
std::int64_t em_centavos(double valor);

// What this run knows of a payment's money taken back: from the history,
// from rounds, and from what it announced.
struct DevolucaoConhecida {
  std::int64_t centavos = 0;
  bool contestado = false;  // shown or known as disputed: never shown again in this run
  bool operator==(const DevolucaoConhecida&) const = default;
};
using DevolucoesConhecidas = std::unordered_map<IdPagamento, DevolucaoConhecida>;

struct DecisaoDevolucoes {
  std::vector<Alerta> avisos;  // Devolvido and Contestado, in reply order
  std::vector<Ignorado> ignorados;  // replies whose returned amount cannot be believed
  DevolucoesConhecidas conhecer;    // what is known from now on, of the payments that changed
};
// One page of payments. A PIX payment (not one another account received)
// changed (`date_last_updated`) at or after `inicio` is news when more of
// it was given back than `conhecidas` says, for the difference, and when it
// is disputed and was not known so. One changed before `inicio` is what the
// account held when watching began: only known. `so_historico`: a history
// page, whose changed-since payments are left to the rounds.
DecisaoDevolucoes decidir_devolucoes(const nlohmann::json& corpo, const DevolucoesConhecidas& conhecidas,
                                     Instante inicio, const std::string& id_conta = {}, bool so_historico = false);

// The money of a payment as the day's list and the check show it: what was
// given back (a reply that cannot be believed counts only a status of
// refunded or charged back, as the whole amount) and whether it is disputed.
void anotar_devolucao(Alerta& a, const nlohmann::json& pagamento);

}  // namespace orvek
