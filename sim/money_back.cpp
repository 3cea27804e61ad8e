// Money taken back from a payment, as the provider shows it afterwards.
#include <cmath>
#include <optional>

#include "sim/substitute.h"

using nlohmann::json;

namespace orvek::sim {

namespace {
double em_reais(std::int64_t centavos) { return static_cast<double>(centavos) / 100.0; }
// Sums and comparisons are done in whole centavos, since reais held as doubles do not add exactly.
// Rounding matters: 19.99 * 100.0 comes out just under 1999, and truncation would give 1998.
std::int64_t centavos(double v) { return std::llround(v * 100.0); }
}  // namespace

namespace {
// What the refunds waiting for the payer's bank hold back of the amount.
std::int64_t em_processo(const json& p) {
  // Stays 0 when refunds is missing or is no array. A refund without a status compares as null and
  // is passed over.
  std::int64_t c = 0;
  const auto rs = p.find("refunds");
  if (rs != p.end() && rs->is_array())
    for (const json& r : *rs)
      if (r.value("status", json()) == "in_process") c += centavos(r.at("amount").get<double>());
  return c;
}
}  // namespace

// The callers hold m_, which also protects the id counter. The refund goes at the end of the
// array, so the array's order is the order of the refunds, and reverter counts on that.
std::int64_t Substituto::acrescentar_reembolso(json& p, std::int64_t centavos_item, const char* status, std::int64_t agora) {
  const std::int64_t reembolso = proximo_reembolso_++;
  json item = {{"id", reembolso},
               {"payment_id", p["id"]},
               {"amount", em_reais(centavos_item)},
               {"status", status},
               {"source", {{"type", "collector"}}}};
  carimbar(item, "date_created", agora);
  // The search strips _sim_ members from the top level of a payment only, so one left inside a
  // refund would reach the client.
  item.erase("_sim_date_created");
  // Indexing a missing member creates it as null, so this covers a payment with no refunds as well
  // as one where the member is something else.
  if (!p["refunds"].is_array()) p["refunds"] = json::array();
  p["refunds"].push_back(std::move(item));
  return reembolso;
}

// Asks for a refund that the payer's bank has yet to settle, and returns its id, or 0 when
// refused. A valor of zero or less means all that is left. With 100.00 paid, 30.00 refunded and
// 20.00 waiting, antes is 5000: a valor of 0 takes the other 5000, while 60.00 makes 11000 and is
// refused.
std::int64_t Substituto::devolver_em_processo(std::int64_t id, double valor) {
  std::lock_guard g(m_);
  json* p = achar(id);
  if (!p || !(*p)["transaction_amount"].is_number()) return 0;
  const std::int64_t total = centavos((*p)["transaction_amount"].get<double>());
  const json& ja = (*p)["transaction_amount_refunded"];
  const std::int64_t antes = (ja.is_number() ? centavos(ja.get<double>()) : 0) + em_processo(*p);
  const std::int64_t agora_c = valor > 0 ? centavos(valor) : total - antes;
  if (agora_c <= 0 || antes + agora_c > total) return 0;
  // Must come before the first change to the payment, because the search goes on listing this
  // earlier version until its index catches up.
  guardar_versao_listada(*p);
  const std::int64_t agora = agora_ms();
  const std::int64_t reembolso = acrescentar_reembolso(*p, agora_c, "in_process", agora);
  // Kept for concluir_devolucao, which records when the refund was asked as well as when it ended.
  pedidas_[reembolso] = agora;
  p->erase("_sim_date_last_updated");
  p->erase("date_last_updated");
  carimbar(*p, "date_last_updated", agora);
  // The payment's status and refunded amount are untouched and devolucoes_ gets no entry, as no
  // money has gone back yet.
  return reembolso;
}

// Settles a waiting refund once: a second call finds it no longer in_process and returns false. A
// rejected one adds nothing to devolucoes_, but em_processo stops counting it, so its amount can
// be refunded again.
bool Substituto::concluir_devolucao(std::int64_t id, std::int64_t reembolso, bool aprovada) {
  std::lock_guard g(m_);
  json* p = achar(id);
  if (!p || !p->contains("refunds") || !(*p)["refunds"].is_array() || !(*p)["transaction_amount"].is_number())
    return false;
  json* item = nullptr;
  for (json& r : (*p)["refunds"])
    if (r.value("id", json()) == reembolso && r.value("status", json()) == "in_process") item = &r;
  if (!item) return false;
  const std::int64_t valor = centavos((*item)["amount"].get<double>());
  const std::int64_t pedida = pedidas_[reembolso];
  const std::int64_t listada = guardar_versao_listada(*p);
  for (json& r : (*p)["refunds"])  // the copy kept may have moved them
    if (r.value("id", json()) == reembolso) item = &r;
  (*item)["status"] = aprovada ? "approved" : "rejected";
  const std::int64_t agora = agora_ms();
  if (aprovada) {
    const std::int64_t total = centavos((*p)["transaction_amount"].get<double>());
    const json& ja = (*p)["transaction_amount_refunded"];
    const std::int64_t devolvido = (ja.is_number() ? centavos(ja.get<double>()) : 0) + valor;
    (*p)["transaction_amount_refunded"] = em_reais(devolvido);
    // With 100.00 paid and 30.00 already back, approving 70.00 gives 3000 + 7000 = 10000 and tudo
    // is true; approving 20.00 gives 5000 and a partial refund.
    const bool tudo = devolvido == total;
    // A payment disputed or charged back while the refund waited keeps that status.
    if ((*p)["status"] == "approved") {
      (*p)["status"] = tudo ? "refunded" : "approved";
      (*p)["status_detail"] = tudo ? "refunded" : "partially_refunded";
    }
    devolucoes_.push_back({id, agora, "devolvido", em_reais(valor), /*datado=*/true, listada, pedida});
  }
  p->erase("_sim_date_last_updated");
  p->erase("date_last_updated");
  carimbar(*p, "date_last_updated", agora);
  return true;
}

// Refunds at once. Waiting refunds limit what may go back but do not count as returned: with
// 100.00 paid and 40.00 waiting, a valor of 0 refunds 60.00 and the payment becomes
// partially_refunded, as 6000 is not 10000.
bool Substituto::devolver(std::int64_t id, double valor) {
  std::lock_guard g(m_);
  json* p = achar(id);
  if (!p || !(*p)["transaction_amount"].is_number()) return false;
  const std::int64_t total = centavos((*p)["transaction_amount"].get<double>());
  const json& ja = (*p)["transaction_amount_refunded"];
  const std::int64_t antes = ja.is_number() ? centavos(ja.get<double>()) : 0;
  const std::int64_t agora_c = valor > 0 ? centavos(valor) : total - antes - em_processo(*p);
  // Also refuses a valor that rounds to nothing, such as 0.004.
  if (agora_c <= 0 || antes + em_processo(*p) + agora_c > total) return false;
  const std::int64_t listada = guardar_versao_listada(*p);
  const std::int64_t agora = agora_ms();
  acrescentar_reembolso(*p, agora_c, "approved", agora);
  (*p)["transaction_amount_refunded"] = em_reais(antes + agora_c);
  const bool tudo = antes + agora_c == total;
  (*p)["status"] = tudo ? "refunded" : "approved";
  (*p)["status_detail"] = tudo ? "refunded" : "partially_refunded";
  p->erase("_sim_date_last_updated");
  p->erase("date_last_updated");
  carimbar(*p, "date_last_updated", agora);
  devolucoes_.push_back({id, agora, "devolvido", em_reais(agora_c), /*datado=*/true, listada, agora});
  return true;
}

bool Substituto::contestar(std::int64_t id) {
  std::lock_guard g(m_);
  json* p = achar(id);
  if (!p || (*p)["status"] == "in_mediation") return false;
  const std::int64_t listada = guardar_versao_listada(*p);
  (*p)["status"] = "in_mediation";
  (*p)["status_detail"] = nullptr;
  const std::int64_t agora = agora_ms();
  p->erase("_sim_date_last_updated");
  p->erase("date_last_updated");
  carimbar(*p, "date_last_updated", agora);
  // Records the whole amount, with earlier refunds not taken off, and 0.0 when the payment has no
  // numeric amount.
  devolucoes_.push_back({id, agora, "contestado", (*p)["transaction_amount"].is_number()
                                                      ? (*p)["transaction_amount"].get<double>()
                                                      : 0.0,
                         false, listada, agora});
  return true;
}

bool Substituto::estornar(std::int64_t id) {
  std::lock_guard g(m_);
  json* p = achar(id);
  if (!p || (*p)["status"] == "charged_back" || !(*p)["transaction_amount"].is_number()) return false;
  const std::int64_t total = centavos((*p)["transaction_amount"].get<double>());
  const json& ja = (*p)["transaction_amount_refunded"];
  const std::int64_t antes = ja.is_number() ? centavos(ja.get<double>()) : 0;
  const std::int64_t listada = guardar_versao_listada(*p);
  (*p)["status"] = "charged_back";
  (*p)["status_detail"] = "settled";
  const std::int64_t agora = agora_ms();
  p->erase("_sim_date_last_updated");
  p->erase("date_last_updated");
  carimbar(*p, "date_last_updated", agora);
  // Records only what had not gone back: 70.00 for a payment of 100.00 with 30.00 refunded. The
  // refunded amount in the payment stays as it was, so reverter can work out the same 70.00.
  devolucoes_.push_back({id, agora, "devolvido", em_reais(total - antes), false, listada, agora});
  return true;
}

// Undoes a dispute or chargeback if there is one, leaving refunds alone; otherwise it undoes the
// last approved refund. With 100.00 paid and refunds of 30.00 and 20.00, the 20.00 comes back,
// devolvido drops from 5000 to 3000 and the payment stays partially_refunded.
bool Substituto::reverter(std::int64_t id) {
  std::lock_guard g(m_);
  json* p = achar(id);
  if (!p || !(*p)["transaction_amount"].is_number()) return false;
  const std::int64_t total = centavos((*p)["transaction_amount"].get<double>());
  const json& ja = (*p)["transaction_amount_refunded"];
  std::int64_t devolvido = ja.is_number() ? centavos(ja.get<double>()) : 0;
  const std::string status = (*p)["status"].is_string() ? (*p)["status"].get<std::string>() : "";
  const bool retomado = status == "in_mediation" || status == "charged_back";
  // The last refund given back (one still waiting, or rejected, gave nothing).
  std::optional<std::size_t> ultimo;
  if ((*p)["refunds"].is_array())
    for (std::size_t i = 0; i < (*p)["refunds"].size(); ++i)
      if ((*p)["refunds"][i].value("status", json()) == "approved") ultimo = i;
  if (!retomado && !ultimo) return false;
  const std::int64_t listada = guardar_versao_listada(*p);
  std::int64_t voltou = total - devolvido;
  if (!retomado) {
    // Taken after guardar_versao_listada, which may move the array; the index in ultimo survives
    // that where a pointer would not.
    json& refunds = (*p)["refunds"];
    voltou = centavos(refunds[*ultimo]["amount"].get<double>());
    refunds.erase(*ultimo);
    devolvido -= voltou;
  }
  (*p)["status"] = "approved";
  (*p)["status_detail"] = devolvido > 0 ? "partially_refunded" : "accredited";
  (*p)["transaction_amount_refunded"] = em_reais(devolvido);
  const std::int64_t agora = agora_ms();
  p->erase("_sim_date_last_updated");
  p->erase("date_last_updated");
  carimbar(*p, "date_last_updated", agora);
  devolucoes_.push_back({id, agora, "liberado", em_reais(voltou), false, listada, agora});
  return true;
}

std::vector<DevolucaoRegistrada> Substituto::devolucoes() const {
  // The copy is made under the lock, so the caller holds a snapshot that later refunds do not
  // change.
  std::lock_guard g(m_);
  return devolucoes_;
}

}  // namespace orvek::sim
