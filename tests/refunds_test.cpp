// Which change of a PIX payment's money is news: the decision by table, on
// payments shaped as the provider lists real PIX (no payer's name, the
// receipt's end-to-end ID, the payer's bank).
#include <cmath>

#include <gtest/gtest.h>

#include "watch/refunds.h"
#include "tests/reading.h"

namespace orvek {
namespace {

using nlohmann::json;

// The dates below stand in a fixed order that the cases lean on: approved on the 15th, changed at
// 11:00, watching began at 12:00, approved at 12:01, read at 12:03, changed at 12:05. Moving one
// past its neighbour changes what a case tests.
constexpr const char* kInicio = "2026-12-17T12:00:00.000-03:00";
constexpr const char* kAntes = "2026-12-17T11:00:00.000-03:00";
constexpr const char* kAprovado = "2026-12-17T12:01:00.000-03:00";  // after watching began
constexpr const char* kAprovadoAntes = "2026-12-15T09:00:00.000-03:00";
constexpr const char* kVisto = "2026-12-17T12:03:00.000-03:00";  // when the run last read it
// The default last change in pix(). It is later than kVisto, so a page's copy counts as newer than
// what conhecida() says was known, unless a case gives other dates.
constexpr const char* kDepois = "2026-12-17T12:05:00.000-03:00";

// Builds a payment approved and last changed after watching began, so a case spells out only what
// differs. Amounts are in reais here and in centavos in the expectations: 70 becomes 7000.
json pix(std::int64_t id, double valor, const char* status, const char* mudou = kDepois,
         const char* aprovado = kAprovado) {
  // The doubled braces matter: nlohmann::json makes an object from a list of key and value pairs,
  // while a lone {"long_name", "x"} would become an array of two strings.
  return {{"id", id},
          {"status", status},
          {"status_detail", nullptr},
          {"payment_method_id", "pix"},
          {"transaction_amount", valor},
          {"transaction_amount_refunded", 0},
          {"date_approved", aprovado},
          {"date_last_updated", mudou},
          {"payer", {{"first_name", nullptr}, {"last_name", nullptr}}},
          {"point_of_interaction",
           {{"transaction_data",
             {{"transaction_id", "PIXE18236120202612151200Ab3De5Fg7Hk"},
              {"bank_info", {{"payer", {{"long_name", "NU PAGAMENTOS S.A."}}}}}}}}}};
}

// Takes the payment by value, so a shared one such as `parcial` stays as it was. A key not there
// yet, such as "refunds" or "collector_id", is added, and calls nest to change several fields.
json com(json p, const std::string& chave, json valor) {
  p[chave] = std::move(valor);
  return p;
}

// Keeps the payments in the order given, which matters to the cases that list differing copies of
// one payment on a page.
json pagina(std::initializer_list<json> ps) {
  json r = json::array();
  for (const json& p : ps) r.push_back(p);
  return {{"results", r}};
}

// One entry of a payment's "refunds" list. Its own date can place a return before or after the
// start when the payment's last change cannot.
json reembolso(double valor, const char* quando) {
  return {{"amount", valor}, {"status", "approved"}, {"date_created", quando}};
}

// The state held of a payment before the page is read: centavos already returned, whether it was
// disputed, and the date of the change it was learnt from.
DevolucaoConhecida conhecida(std::int64_t centavos, bool contestado, const char* quando = kVisto) {
  return {centavos, contestado, ler_instante(quando)};
}

// The fields of an alert that differ from case to case. The others are checked straight from the
// payment in the loop that runs the table.
struct Aviso {
  TipoAlerta tipo;
  IdPagamento id;
  std::int64_t centavos;  // what the window's amount says
  // Rows for returned or disputed money leave this out, and so also check that those alerts carry
  // no reason for freeing.
  MotivoLiberacao motivo = MotivoLiberacao::Nenhum;
  // Comparing vectors of Aviso needs this; being defaulted, it takes in a field added later
  // without further work.
  bool operator==(const Aviso&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints readable alerts when a comparison
// fails, instead of raw bytes.
std::ostream& operator<<(std::ostream& o, const Aviso& a) {
  // Indexed by the numeric value of TipoAlerta, so the words must keep the enum's order, and a new
  // kind needs its word here.
  const char* tipos[] = {"pagamento ", "devolvido ", "contestado ", "liberado "};
  return o << tipos[static_cast<int>(a.tipo)] << a.id << " " << a.centavos << " motivo " << static_cast<int>(a.motivo);
}

TEST(Devolucoes, CadaMudancaContadaUmaVez) {
  // Changes from before this moment are learnt without an alert. When nothing was known of a
  // payment and its return or dispute has no date, the approval decides: a charge-back touched at
  // 12:05 on a PIX approved on the 15th stays silent, while a refund dated 12:05 on the same PIX
  // is announced.
  const Instante inicio = *ler_instante(kInicio);
  // 25 of 70 given back while the status stays approved, so only the returned amount shows that
  // money has left.
  const json parcial = com(com(pix(1, 70, "approved"), "status_detail", "partially_refunded"),
                           "transaction_amount_refunded", 25);
  // One row: a page and what was known before it, then the alerts, the reasons for ignoring and
  // the state expected from it. A field left out is still checked: a row without `conhecer`
  // expects that nothing is learnt.
  struct Caso {
    const char* nome;
    json corpo;
    DevolucoesConhecidas conhecidas;
    std::vector<Aviso> avisos;
    std::vector<std::string> ignorados = {};
    DevolucoesConhecidas conhecer = {};
    // Set by one row alone, where the payment's collector_id is 999 and the account is another:
    // neither an alert nor any state may come of it.
    const char* id_conta = "";
  };
  using T = TipoAlerta;
  using M = MotivoLiberacao;
  // What is learnt carries the payment's own last change, not the time of reading, hence the same
  // date as the default in pix().
  const auto depois = [](std::int64_t c, bool contestado) { return conhecida(c, contestado, kDepois); };
  // Alerts tell the difference from what was known. With 2500 known and 40 reais now returned,
  // 4000 - 2500 = 1500 is announced and 4000 learnt. A status of refunded or charged_back counts
  // as the whole amount whatever the returned field says: 7000 - 1000 = 6000. When a dispute ends
  // with 10 of 70 returned, 1000 is told as returned and 7000 - 1000 = 6000 as freed.
  const std::vector<Caso> casos = {
      {"given back in full", pagina({com(pix(1, 70, "refunded"), "transaction_amount_refunded", 70)}), {},
       {{T::Devolvido, 1, 7000}}, {}, {{1, depois(7000, false)}}},
      {"in part: it stays approved", pagina({parcial}), {}, {{T::Devolvido, 1, 2500}}, {}, {{1, depois(2500, false)}}},
      {"a second part: only the increase", pagina({com(parcial, "transaction_amount_refunded", 40)}),
       {{1, conhecida(2500, false)}}, {{T::Devolvido, 1, 1500}}, {}, {{1, depois(4000, false)}}},
      {"the same part again: nothing new", pagina({parcial}), {{1, conhecida(2500, false)}}, {}, {},
       {{1, depois(2500, false)}}},
      {"the rest after a part: the status says all", pagina({com(pix(1, 70, "refunded"), "transaction_amount_refunded", 25)}),
       {{1, conhecida(2500, false)}}, {{T::Devolvido, 1, 4500}}, {}, {{1, depois(7000, false)}}},
      {"charged back after a part given back: the status says all",
       pagina({com(pix(1, 70, "charged_back"), "transaction_amount_refunded", 10)}), {{1, conhecida(1000, false)}},
       {{T::Devolvido, 1, 6000}}, {}, {{1, depois(7000, false)}}},
      {"a dispute", pagina({pix(2, 45, "in_mediation")}), {}, {{T::Contestado, 2, 4500}}, {}, {{2, depois(0, true)}}},
      {"a dispute seen again", pagina({pix(2, 45, "in_mediation")}), {{2, conhecida(0, true)}}, {}, {},
       {{2, depois(0, true)}}},
      {"a dispute lost: charged back, no freeing", pagina({pix(2, 45, "charged_back")}), {{2, conhecida(0, true)}},
       {{T::Devolvido, 2, 4500}}, {}, {{2, depois(4500, false)}}},
      {"a dispute over a PIX given back in part",
       pagina({com(pix(1, 70, "in_mediation"), "transaction_amount_refunded", 10)}), {},
       {{T::Devolvido, 1, 1000}, {T::Contestado, 1, 7000}}, {}, {{1, depois(1000, true)}}},
      // Money that comes back is news too, as often as it comes.
      {"a dispute dropped: the money stays", pagina({pix(2, 45, "approved")}), {{2, conhecida(0, true)}},
       {{T::Liberado, 2, 4500, M::ContestacaoTerminou}}, {}, {{2, depois(0, false)}}},
      {"a dispute opened again after one ended", pagina({pix(2, 45, "in_mediation")}), {{2, conhecida(0, false)}},
       {{T::Contestado, 2, 4500}}, {}, {{2, depois(0, true)}}},
      {"a charge-back reversed", pagina({pix(2, 45, "approved")}), {{2, conhecida(4500, false)}},
       {{T::Liberado, 2, 4500, M::EstornoDesfeito}}, {}, {{2, depois(0, false)}}},
      {"a refund withdrawn", pagina({com(pix(1, 70, "approved"), "transaction_amount_refunded", 0)}),
       {{1, conhecida(2500, false)}}, {{T::Liberado, 1, 2500, M::EstornoDesfeito}}, {}, {{1, depois(0, false)}}},
      {"a dispute ended in part: what went back, and what stays",
       pagina({com(pix(1, 70, "approved"), "transaction_amount_refunded", 10)}), {{1, conhecida(0, true)}},
       {{T::Devolvido, 1, 1000}, {T::Liberado, 1, 6000, M::ContestacaoTerminou}}, {}, {{1, depois(1000, false)}}},
      {"a copy silent on the returned amount frees nothing",
       pagina({com(pix(1, 70, "approved"), "transaction_amount_refunded", nullptr)}), {{1, conhecida(2500, false)}}, {},
       {}, {{1, depois(2500, false)}}},
      {"a copy without its amount frees nothing",
       pagina({com(com(pix(1, 70, "approved"), "transaction_amount_refunded", 0), "transaction_amount", "70")}),
       {{1, conhecida(2500, false)}}, {}, {}, {{1, depois(2500, false)}}},
      {"two copies of one change that disagree: only what adds is told",
       pagina({com(pix(1, 70, "approved"), "transaction_amount_refunded", 0)}), {{1, conhecida(2500, false, kDepois)}},
       {}},
      {"two copies on one page, then the first again: once",
       pagina({parcial, com(pix(1, 70, "approved"), "transaction_amount_refunded", 0), parcial}), {},
       {{T::Devolvido, 1, 2500}}, {}, {{1, depois(2500, false)}}},
      {"a copy of the same change without its dispute: still disputed",
       pagina({pix(2, 45, "approved")}), {{2, conhecida(0, true, kDepois)}}, {}},
      {"a reply without a status says nothing of a dispute", pagina({com(pix(2, 45, "approved"), "status", nullptr)}),
       {{2, conhecida(0, true)}}, {}},
      {"refunds that add up past the amount are not believed",
       pagina({com(com(pix(1, 70, "approved"), "transaction_amount_refunded", 25), "refunds",
                   json::array({reembolso(60, kDepois), reembolso(60, kDepois)}))}),
       {}, {}, {"valor devolvido em que não se pode crer"}},
      {"an older copy of the payment, listed late: nothing",
       pagina({pix(2, 45, "approved")}), {{2, conhecida(4500, false, "2026-12-17T12:10:00.000-03:00")}}, {}},
      // Before the start: judged from the change's own date.
      {"given back before watching began: known, not news", pagina({pix(4, 70, "refunded", kAntes, kAprovadoAntes)}),
       {}, {}, {}, {{4, conhecida(7000, false, kAntes)}}},
      {"disputed before watching began", pagina({pix(4, 45, "in_mediation", kAntes, kAprovadoAntes)}), {}, {}, {},
       {{4, conhecida(0, true, kAntes)}}},
      {"a part before watching, a part since (no page of this run showed it)",
       pagina({com(com(pix(1, 70, "approved", kDepois, kAprovadoAntes), "transaction_amount_refunded", 15), "refunds",
                   json::array({reembolso(10, kAntes), reembolso(5, kDepois)}))}),
       {}, {{T::Devolvido, 1, 500}}, {}, {{1, depois(1500, false)}}},
      {"charged back, undated, on a PIX approved before watching: history, though touched since",
       pagina({pix(5, 45, "charged_back", kDepois, kAprovadoAntes)}), {}, {}, {}, {{5, depois(4500, false)}}},
      {"a dispute, undated, on a PIX approved before watching: history",
       pagina({pix(5, 45, "in_mediation", kDepois, kAprovadoAntes)}), {}, {}, {}, {{5, depois(0, true)}}},
      {"refunded before watching, its refund dated, touched since",
       pagina({com(pix(5, 45, "refunded", kDepois, kAprovadoAntes), "refunds", json::array({reembolso(45, kAntes)}))}),
       {}, {}, {}, {{5, depois(4500, false)}}},
      {"refunded since, its refund dated, on a PIX approved before",
       pagina({com(pix(5, 45, "refunded", kDepois, kAprovadoAntes), "refunds", json::array({reembolso(45, kDepois)}))}),
       {}, {{T::Devolvido, 5, 4500}}, {}, {{5, depois(4500, false)}}},
      // What the rest of a page does not change.
      {"a card payment refunded", pagina({com(pix(3, 70, "refunded"), "payment_method_id", "visa")}), {}, {}},
      {"returned amount null and approved: nothing given back, and known so",
       pagina({com(pix(1, 70, "approved"), "transaction_amount_refunded", nullptr)}), {}, {}, {}, {{1, depois(0, false)}}},
      {"listed twice on one page: once", pagina({pix(1, 70, "refunded"), pix(1, 70, "refunded")}), {},
       {{T::Devolvido, 1, 7000}}, {}, {{1, depois(7000, false)}}},
      {"no date of its last change", pagina({com(pix(1, 70, "refunded"), "date_last_updated", nullptr)}), {}, {}},
      {"received by another account", pagina({com(pix(1, 70, "refunded"), "collector_id", 999)}), {}, {}, {}, {},
       "52000901"},
      // What cannot be believed is not announced, and nothing is learnt of it.
      {"returned amount a string", pagina({com(parcial, "transaction_amount_refunded", "25.00")}), {}, {},
       {"valor devolvido em que não se pode crer"}},
      {"returned amount negative", pagina({com(parcial, "transaction_amount_refunded", -5)}),
       {{1, conhecida(1000, false)}}, {}, {"valor devolvido em que não se pode crer"}},
      {"returned amount above the payment's", pagina({com(parcial, "transaction_amount_refunded", 70.01)}), {}, {},
       {"valor devolvido em que não se pode crer"}},
      {"given back in full with no amount", pagina({com(pix(1, 70, "refunded"), "transaction_amount", nullptr)}), {},
       {}, {"devolvido sem valor"}},
      {"given back in full, an amount beyond any PIX", pagina({com(pix(1, 70, "refunded"), "transaction_amount", 1e19)}),
       {}, {}, {"devolvido sem valor"}},
      {"a dispute with no amount: told once it has one", pagina({com(pix(2, 45, "in_mediation"), "transaction_amount", "45")}),
       {}, {}, {"contestado sem valor"}, {{2, depois(0, false)}}},
  };
  for (const auto& c : casos) {
    // Names the row in each failure below, since all rows share the same lines of code.
    SCOPED_TRACE(c.nome);
    // The known state goes in as a constant, so whatever the decision learns can be seen only in
    // the returned `conhecer`.
    const DecisaoDevolucoes d = decidir_devolucoes(c.corpo, c.conhecidas, inicio, c.id_conta);
    std::vector<Aviso> avisos;
    // The payment's fields can be read as a number and a string here because rows with an amount
    // that is null or text expect no alert. Should one come, get<double>() throws and the test
    // fails. The first result will do, as each page in the table holds copies of a single payment.
    for (const Alerta& a : d.avisos) {
      // No row expects -1, so an alert without an amount fails the comparison instead of reading
      // an empty optional.
      avisos.push_back({a.tipo, a.id, centavos_de(a).value_or(-1), a.motivo});
      // The window's other lines: the payment's own amount, when it was approved, the receipt's ID.
      EXPECT_EQ(a.centavos_pix, std::llround(c.corpo["results"][0]["transaction_amount"].get<double>() * 100));
      // The approval is the payment's own, not the date of the change: a part returned at 12:05 on
      // a PIX approved on the 15th still shows the 15th.
      EXPECT_EQ(a.aprovado, ler_instante(c.corpo["results"][0]["date_approved"].get<std::string>()));
      // The provider's transaction_id has "PIX" in front of the end-to-end ID; the alert must
      // carry the ID without it.
      EXPECT_EQ(a.id_pix, "E18236120202612151200Ab3De5Fg7Hk");
      // Both of the payer's names are null in pix(), so this is the fallback name.
      EXPECT_EQ(a.nome, "Cliente");
    }
    // Order counts too: where one page gives two alerts, the returned money comes before the
    // dispute or the freed remainder.
    EXPECT_EQ(avisos, c.avisos);
    std::vector<std::string> ignorados;
    for (const auto& i : d.ignorados) ignorados.push_back(i.motivo);
    EXPECT_EQ(ignorados, c.ignorados);
    // Compared whole, dates included. A dispute without a usable amount is learnt as not disputed,
    // so that a later copy with its amount still counts as a new dispute; learning it as disputed
    // would silence that alert for good.
    EXPECT_EQ(d.conhecer, c.conhecer);
  }
}

// A history page only teaches: what changed since watching began is the rounds'.
TEST(Devolucoes, PaginaDoHistoricoSoEnsina) {
  const Instante inicio = *ler_instante(kInicio);
  // Payments 1 and 3 last changed at 11:00, before the start; payment 2 went into dispute at
  // 12:05, after it.
  const json corpo = pagina({pix(1, 70, "refunded", kAntes), pix(2, 45, "in_mediation"),
                             pix(3, 20, "approved", kAntes, kAprovadoAntes)});
  const DecisaoDevolucoes d = decidir_devolucoes(corpo, {}, inicio, "", /*so_historico=*/true);
  EXPECT_TRUE(d.avisos.empty());
  // Payment 2 is absent on purpose: learnt here, its dispute would look already known to the
  // rounds and never be announced. Payment 3 is learnt although nothing was returned, and that
  // entry is what turns its later undated dispute into news; with nothing known, the table above
  // expects the same kind of dispute to pass as history.
  EXPECT_EQ(d.conhecer,
            (DevolucoesConhecidas{{1, conhecida(7000, false, kAntes)}, {3, conhecida(0, false, kAntes)}}));
  // What the history read is what a later change is judged against, even
  // one the reply leaves undated.
  const DecisaoDevolucoes contestado =
      decidir_devolucoes(pagina({pix(3, 20, "in_mediation", kDepois, kAprovadoAntes)}), d.conhecer, inicio);
  // Stops the test when there is no alert, since the next line reads the first one.
  ASSERT_EQ(contestado.avisos.size(), 1u);
  EXPECT_EQ(contestado.avisos[0].tipo, TipoAlerta::Contestado);
}

}  // namespace
}  // namespace orvek
