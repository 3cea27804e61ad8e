#pragma once
// Money taken back from a PIX payment: what a reply says was given back of
// it, and which change of it is news. A merchant who handed over the goods
// must hear of it, and of money that comes back; a change older than
// watching is history, never news.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "provider/payment.h"
#include "provider/provider_time.h"
#include "store/payment_id.h"
#include "watch/alert_queue.h"
#include "watch/decisions.h"

namespace orvek {

// What one reply says of a payment's money taken back.
struct DinheiroDevolvido {
  // Given back so far, in centavos: the whole amount when `status` is
  // refunded or charged_back (a charge-back after a partial refund leaves
  // the returned amount at the part), else the returned amount.
  std::int64_t centavos = 0;
  bool contestado = false;  // `status` in_mediation
  // The reply says how much was given back (its status, or a returned
  // amount it writes): only then can less be back than before. A reply
  // that leaves it out says nothing of money coming back.
  bool dito = false;
  // Why the reply cannot be believed (a returned amount the reader did not
  // believe, or none to take it from); empty when it can.
  std::string erro;
};
DinheiroDevolvido devolvido_de(const Pagamento& pagamento);

// The last state this run knows of a payment's money taken back, and the
// change of the payment it was read from: a copy of an older change (a
// search index lagging behind) is no news.
struct DevolucaoConhecida {
  std::int64_t centavos = 0;
  bool contestado = false;
  std::optional<Instante> atualizado;
  bool operator==(const DevolucaoConhecida&) const = default;
};
using DevolucoesConhecidas = std::unordered_map<IdPagamento, DevolucaoConhecida>;

struct DecisaoDevolucoes {
  std::vector<Alerta> avisos;       // Devolvido, Contestado and Liberado, in reply order
  std::vector<Ignorado> ignorados;  // replies whose money taken back cannot be believed
  DevolucoesConhecidas conhecer;    // what is known from now on, of the payments that changed
};
// One page of payments. A PIX payment (not one another account received,
// its status one of the four a PIX can hold once approved) changed
// (`date_last_updated`) at or after `inicio` is compared with what
// `conhecidas` says of it, and each change is told once: more given back
// (Devolvido, for the increase), a dispute opened (Contestado), and money
// that came back (Liberado: a refund or charge-back undone, for the
// decrease; a dispute ended without the money going). A copy of the
// payment no newer than what is known may add to what was taken back, never
// free it: the search may hand two copies of one change. A payment not known
// yet is compared with what it held at `inicio`: refunds dated before it,
// and, on a payment approved before it, whatever the reply does not date.
// One changed before `inicio` is what the account held when watching
// began: only known. `so_historico`: a history page, whose changed-since
// payments are left to the rounds.
DecisaoDevolucoes decidir_devolucoes(const PaginaPagamentos& pagina, const DevolucoesConhecidas& conhecidas,
                                     Instante inicio, const std::string& id_conta = {}, bool so_historico = false);

// The money of a payment as the day's list and the check show it: what was
// given back (a reply that cannot be believed counts only a status of
// refunded or charged back, as the whole amount) and whether it is disputed.
void anotar_devolucao(Alerta& a, const Pagamento& pagamento);

}  // namespace orvek
