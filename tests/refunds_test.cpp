// Which change of a PIX payment's money is news: the decision by table, on
// payments shaped as the provider lists real PIX (no payer's name, the
// receipt's end-to-end ID, the payer's bank).
#include <limits>

#include <gtest/gtest.h>

#include "watch/refunds.h"

namespace orvek {
namespace {

using nlohmann::json;

constexpr const char* kInicio = "2026-12-17T12:00:00.000-03:00";
constexpr const char* kAntes = "2026-12-17T11:00:00.000-03:00";
constexpr const char* kDepois = "2026-12-17T12:05:00.000-03:00";

json pix(std::int64_t id, double valor, const char* status, const char* mudou = kDepois) {
  return {{"id", id},
          {"status", status},
          {"status_detail", nullptr},
          {"payment_method_id", "pix"},
          {"transaction_amount", valor},
          {"date_approved", "2026-12-15T09:00:00.000-03:00"},
          {"date_last_updated", mudou},
          {"payer", {{"first_name", nullptr}, {"last_name", nullptr}}},
          {"point_of_interaction",
           {{"transaction_data",
             {{"transaction_id", "PIXE18236120202612151200Ab3De5Fg7Hk"},
              {"bank_info", {{"payer", {{"long_name", "NU PAGAMENTOS S.A."}}}}}}}}}};
}

json com(json p, const std::string& chave, json valor) {
  p[chave] = std::move(valor);
  return p;
}

json pagina(std::initializer_list<json> ps) {
  json r = json::array();
  for (const json& p : ps) r.push_back(p);
  return {{"results", r}};
}

struct Aviso {
  TipoAlerta tipo;
  IdPagamento id;
  std::int64_t centavos;  // what the window's "Valor" says
  bool operator==(const Aviso&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Aviso& a) {
  return o << (a.tipo == TipoAlerta::Devolvido ? "devolvido " : "contestado ") << a.id << " " << a.centavos;
}

TEST(Devolucoes, QualMudancaEhNovidade) {
  const Instante inicio = *ler_instante(kInicio);
  const json parcial = com(com(pix(1, 70, "approved"), "status_detail", "partially_refunded"),
                           "transaction_amount_refunded", 25);
  struct Caso {
    const char* nome;
    json corpo;
    DevolucoesConhecidas conhecidas;
    std::vector<Aviso> avisos;
    std::vector<std::string> ignorados = {};
    DevolucoesConhecidas conhecer = {};
    const char* id_conta = "";
  };
  using T = TipoAlerta;
  const std::vector<Caso> casos = {
      {"given back in full", pagina({com(pix(1, 70, "refunded"), "transaction_amount_refunded", 70)}), {},
       {{T::Devolvido, 1, 7000}}, {}, {{1, {7000, false}}}},
      {"in full, as older replies have it (no returned amount)", pagina({pix(1, 70, "refunded")}), {},
       {{T::Devolvido, 1, 7000}}, {}, {{1, {7000, false}}}},
      {"in part: it stays approved", pagina({parcial}), {}, {{T::Devolvido, 1, 2500}}, {}, {{1, {2500, false}}}},
      {"a second part: only the increase", pagina({com(parcial, "transaction_amount_refunded", 40)}),
       {{1, {2500, false}}}, {{T::Devolvido, 1, 1500}}, {}, {{1, {4000, false}}}},
      {"the same part again: nothing", pagina({parcial}), {{1, {2500, false}}}, {}},
      {"the rest after a part: the status says all", pagina({com(pix(1, 70, "refunded"), "transaction_amount_refunded", 70)}),
       {{1, {2500, false}}}, {{T::Devolvido, 1, 4500}}, {}, {{1, {7000, false}}}},
      {"charged back, no returned amount written",
       pagina({com(pix(1, 70, "charged_back"), "transaction_amount_refunded", 0)}), {}, {{T::Devolvido, 1, 7000}}, {},
       {{1, {7000, false}}}},
      {"a dispute", pagina({pix(2, 45, "in_mediation")}), {}, {{T::Contestado, 2, 4500}}, {}, {{2, {0, true}}}},
      {"a dispute seen twice", pagina({pix(2, 45, "in_mediation")}), {{2, {0, true}}}, {}},
      {"charged back after a part given back: the status says all",
       pagina({com(com(pix(1, 70, "charged_back"), "transaction_amount_refunded", 10), "status_detail", nullptr)}),
       {{1, {1000, false}}}, {{T::Devolvido, 1, 6000}}, {}, {{1, {7000, false}}}},
      {"charged back after its dispute", pagina({pix(2, 45, "charged_back")}), {{2, {0, true}}},
       {{T::Devolvido, 2, 4500}}, {}, {{2, {4500, true}}}},
      {"a dispute over a PIX given back in part",
       pagina({com(com(pix(1, 70, "in_mediation"), "transaction_amount_refunded", 10), "status_detail", nullptr)}),
       {}, {{T::Devolvido, 1, 1000}, {T::Contestado, 1, 7000}}, {}, {{1, {1000, true}}}},
      {"a card payment refunded", pagina({com(pix(3, 70, "refunded"), "payment_method_id", "visa")}), {}, {}},
      {"given back before watching began: known, not news", pagina({pix(4, 70, "refunded", kAntes)}), {}, {}, {},
       {{4, {7000, false}}}},
      {"disputed before watching began", pagina({pix(4, 45, "in_mediation", kAntes)}), {}, {}, {}, {{4, {0, true}}}},
      {"part given back before watching, part since (no page of this run showed it)",
       pagina({com(com(parcial, "transaction_amount_refunded", 15),
                   "refunds", json::array({{{"amount", 10}, {"status", "approved"}, {"date_created", kAntes}},
                                           {{"amount", 5}, {"status", "approved"}, {"date_created", kDepois}}}))}),
       {}, {{T::Devolvido, 1, 500}}, {}, {{1, {1500, false}}}},
      {"returned amount null and approved: nothing given back",
       pagina({com(pix(1, 70, "approved"), "transaction_amount_refunded", nullptr)}), {}, {}},
      {"listed twice on one page: once", pagina({pix(1, 70, "refunded"), pix(1, 70, "refunded")}), {},
       {{T::Devolvido, 1, 7000}}, {}, {{1, {7000, false}}}},
      {"no date of its last change", pagina({com(pix(1, 70, "refunded"), "date_last_updated", nullptr)}), {}, {}},
      {"received by another account", pagina({com(pix(1, 70, "refunded"), "collector_id", 999)}), {}, {}, {}, {},
       "52000901"},
      // What cannot be believed is not announced, and nothing is learnt of it.
      {"returned amount a string", pagina({com(parcial, "transaction_amount_refunded", "25.00")}), {}, {},
       {"valor devolvido não numérico"}},
      {"returned amount negative", pagina({com(parcial, "transaction_amount_refunded", -5)}), {{1, {1000, false}}}, {},
       {"valor devolvido negativo"}},
      {"returned amount above the payment's", pagina({com(parcial, "transaction_amount_refunded", 70.01)}), {}, {},
       {"valor devolvido acima do valor do pagamento"}},
      {"given back in full with no amount", pagina({com(pix(1, 70, "refunded"), "transaction_amount", nullptr)}), {},
       {}, {"devolvido sem valor"}},
      {"a dispute with no amount", pagina({com(pix(2, 45, "in_mediation"), "transaction_amount", "45")}), {}, {},
       {"contestado sem valor"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const DecisaoDevolucoes d = decidir_devolucoes(c.corpo, c.conhecidas, inicio, c.id_conta);
    std::vector<Aviso> avisos;
    for (const Alerta& a : d.avisos) {
      avisos.push_back({a.tipo, a.id, em_centavos(a.valor.value_or(-1))});
      // The window's other lines: the payment's own amount, when it was approved, the receipt's ID.
      EXPECT_EQ(a.centavos_pix, std::optional<std::int64_t>(std::llround(c.corpo["results"][0]["transaction_amount"].get<double>() * 100)));
      EXPECT_EQ(a.aprovado, ler_instante("2026-12-15T09:00:00.000-03:00"));
      EXPECT_EQ(a.id_pix, "E18236120202612151200Ab3De5Fg7Hk");
      EXPECT_EQ(a.nome, "Cliente");
    }
    EXPECT_EQ(avisos, c.avisos);
    std::vector<std::string> ignorados;
    for (const auto& i : d.ignorados) ignorados.push_back(i.motivo);
    EXPECT_EQ(ignorados, c.ignorados);
    EXPECT_EQ(d.conhecer, c.conhecer);
  }
}

// A history page only teaches: what changed since watching began is the rounds'.
TEST(Devolucoes, PaginaDoHistoricoSoEnsina) {
  const Instante inicio = *ler_instante(kInicio);
  const json corpo = pagina({pix(1, 70, "refunded", kAntes), pix(2, 45, "in_mediation")});
  const DecisaoDevolucoes d = decidir_devolucoes(corpo, {}, inicio, "", /*so_historico=*/true);
  EXPECT_TRUE(d.avisos.empty());
  EXPECT_EQ(d.conhecer, (DevolucoesConhecidas{{1, {7000, false}}}));
}

TEST(Devolucoes, CentavosComoAJanelaMostra) {
  for (auto [valor, centavos] : {std::pair{2.675, 268LL}, {0.1 + 0.2, 30LL}, {70.0, 7000LL}, {-1.005, -101LL},
                                 {1e15, 100000000000000000LL}}) {
    EXPECT_EQ(em_centavos(valor), centavos) << valor;
  }
  EXPECT_EQ(em_centavos(std::numeric_limits<double>::quiet_NaN()), 0);
}

}  // namespace
}  // namespace orvek
