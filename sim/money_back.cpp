// Money taken back from a payment, as the provider shows it afterwards.
#include <cmath>

#include "sim/substitute.h"

using nlohmann::json;

namespace orvek::sim {

namespace {
double em_reais(std::int64_t centavos) { return static_cast<double>(centavos) / 100.0; }
std::int64_t centavos(double v) { return std::llround(v * 100.0); }
}  // namespace

bool Substituto::devolver(std::int64_t id, double valor) {
  std::lock_guard g(m_);
  json* p = achar(id);
  if (!p || !(*p)["transaction_amount"].is_number()) return false;
  const std::int64_t total = centavos((*p)["transaction_amount"].get<double>());
  const json& ja = (*p)["transaction_amount_refunded"];
  const std::int64_t antes = ja.is_number() ? centavos(ja.get<double>()) : 0;
  const std::int64_t agora_c = valor > 0 ? centavos(valor) : total - antes;
  if (agora_c <= 0 || antes + agora_c > total) return false;
  guardar_versao_listada(*p);
  const std::int64_t agora = agora_ms();
  json item = {{"id", proximo_reembolso_++},
               {"payment_id", (*p)["id"]},
               {"amount", em_reais(agora_c)},
               {"status", "approved"},
               {"source", {{"type", "collector"}}}};
  carimbar(item, "date_created", agora);
  item.erase("_sim_date_created");
  if (!(*p)["refunds"].is_array()) (*p)["refunds"] = json::array();
  (*p)["refunds"].push_back(std::move(item));
  (*p)["transaction_amount_refunded"] = em_reais(antes + agora_c);
  const bool tudo = antes + agora_c == total;
  (*p)["status"] = tudo ? "refunded" : "approved";
  (*p)["status_detail"] = tudo ? "refunded" : "partially_refunded";
  p->erase("_sim_date_last_updated");
  p->erase("date_last_updated");
  carimbar(*p, "date_last_updated", agora);
  devolucoes_.push_back({id, agora, "devolvido", em_reais(agora_c), /*datado=*/true});
  return true;
}

bool Substituto::contestar(std::int64_t id) {
  std::lock_guard g(m_);
  json* p = achar(id);
  if (!p || (*p)["status"] == "in_mediation") return false;
  guardar_versao_listada(*p);
  (*p)["status"] = "in_mediation";
  (*p)["status_detail"] = nullptr;
  const std::int64_t agora = agora_ms();
  p->erase("_sim_date_last_updated");
  p->erase("date_last_updated");
  carimbar(*p, "date_last_updated", agora);
  devolucoes_.push_back({id, agora, "contestado", (*p)["transaction_amount"].is_number()
                                                      ? (*p)["transaction_amount"].get<double>()
                                                      : 0.0});
  return true;
}

bool Substituto::estornar(std::int64_t id) {
  std::lock_guard g(m_);
  json* p = achar(id);
  if (!p || (*p)["status"] == "charged_back" || !(*p)["transaction_amount"].is_number()) return false;
  const std::int64_t total = centavos((*p)["transaction_amount"].get<double>());
  const json& ja = (*p)["transaction_amount_refunded"];
  const std::int64_t antes = ja.is_number() ? centavos(ja.get<double>()) : 0;
  guardar_versao_listada(*p);
  (*p)["status"] = "charged_back";
  (*p)["status_detail"] = "settled";
  const std::int64_t agora = agora_ms();
  p->erase("_sim_date_last_updated");
  p->erase("date_last_updated");
  carimbar(*p, "date_last_updated", agora);
  devolucoes_.push_back({id, agora, "devolvido", em_reais(total - antes)});
  return true;
}

bool Substituto::reverter(std::int64_t id) {
  std::lock_guard g(m_);
  json* p = achar(id);
  if (!p || !(*p)["transaction_amount"].is_number()) return false;
  const std::int64_t total = centavos((*p)["transaction_amount"].get<double>());
  const json& ja = (*p)["transaction_amount_refunded"];
  std::int64_t devolvido = ja.is_number() ? centavos(ja.get<double>()) : 0;
  const std::string status = (*p)["status"].is_string() ? (*p)["status"].get<std::string>() : "";
  const bool retomado = status == "in_mediation" || status == "charged_back";
  if (!retomado && (!(*p)["refunds"].is_array() || (*p)["refunds"].empty())) return false;
  guardar_versao_listada(*p);
  std::int64_t voltou = total - devolvido;
  if (!retomado) {
    json& refunds = (*p)["refunds"];
    voltou = centavos(refunds.back()["amount"].get<double>());
    refunds.erase(refunds.size() - 1);
    devolvido -= voltou;
  }
  (*p)["status"] = "approved";
  (*p)["status_detail"] = devolvido > 0 ? "partially_refunded" : "accredited";
  (*p)["transaction_amount_refunded"] = em_reais(devolvido);
  const std::int64_t agora = agora_ms();
  p->erase("_sim_date_last_updated");
  p->erase("date_last_updated");
  carimbar(*p, "date_last_updated", agora);
  devolucoes_.push_back({id, agora, "liberado", em_reais(voltou)});
  return true;
}

std::vector<DevolucaoRegistrada> Substituto::devolucoes() const {
  std::lock_guard g(m_);
  return devolucoes_;
}

}  // namespace orvek::sim
