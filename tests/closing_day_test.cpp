// The day's closing at the till: which PIX came in and which money went back
// on a day of the PC's calendar, by table, on payments shaped as the provider
// lists real PIX (no payer's name, any member may be null).
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "provider/payment.h"
#include "watch/closing_day.h"

namespace orvek {
namespace {

using nlohmann::json;

// The shop's zone for these cases, whatever the machine's.
class FusoDaLoja {
 public:
  // The old value is copied into a string before setenv, because the pointer getenv returns may
  // stop being valid once the variable changes. tzset then makes the C library take up the new
  // zone. Build this object before any call to dia_local, which is given no zone and so works in
  // the process's own.
  FusoDaLoja() {
    if (const char* tz = std::getenv("TZ")) antes_ = tz;
    setenv("TZ", "America/Sao_Paulo", 1);
    tzset();
  }
  // Puts TZ back as it was, so that tests run later in the same process see the machine's zone. A
  // variable that was absent is removed rather than set to something, and tzset is needed again
  // for the C library to notice.
  ~FusoDaLoja() {
    if (antes_) setenv("TZ", antes_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  // Empty when TZ was not set at all, which the destructor must tell apart from a TZ that was set.
  std::optional<std::string> antes_;
};

// The payment is created and approved at the same instant, and last changed then too unless mudou
// is given. The status alone moves no money here: a "refunded" payment still says 0 refunded until
// com() changes it. The collector_id must stay equal to the "4242" the tests pass to fechar_dia,
// or no payment would count as the merchant's.
json pix(std::int64_t id, double valor, const char* aprovado, const char* mudou = nullptr, const char* status = "approved") {
  return {{"id", id},
          {"status", status},
          {"payment_method_id", "pix"},
          {"transaction_amount", valor},
          {"transaction_amount_refunded", 0},
          {"date_created", aprovado},
          {"date_approved", aprovado},
          {"date_last_updated", mudou ? mudou : aprovado},
          {"collector_id", 4242},
          {"payer", {{"first_name", nullptr}, {"last_name", nullptr}, {"email", nullptr}}},
          {"point_of_interaction",
           {{"transaction_data",
             {{"transaction_id", "PIXE18236120202603101200Ab3De5Fg7Hk"},
              {"bank_info", {{"payer", {{"long_name", "NU PAGAMENTOS S.A."}}}}}}}}}};
}
// Works on its own copy and returns it, so calls can be nested to change several top-level members
// of one payment. Passing nullptr stores a JSON null under the key; it doesn't remove the member.
json com(json p, const std::string& chave, json valor) {
  p[chave] = std::move(valor);
  return p;
}
// An approved refund for a payment's "refunds" list. The ID is the same for each one, which is
// enough here because no payment in these tests lists more than one refund.
json reembolso(double valor, const char* quando) {
  return {{"id", 7000001}, {"amount", valor}, {"status", "approved"}, {"date_created", quando}};
}

// The figures of a day reduced to numbers that can be compared at once. Money is in whole
// centavos, so 50.00 is 5000. The last member has a default so that rows with six values mean
// "nothing left out".
struct Figuras {
  std::size_t pix;
  std::int64_t recebido;
  std::size_t devolucoes;
  std::int64_t devolvido;
  std::size_t contestados;
  std::int64_t centavos_contestados;
  std::size_t ignorados = 0;  // the day's PIX that could not be read: the figures are not whole
  bool operator==(const Figuras&) const = default;
};
// GoogleTest prints both sides of a failed EXPECT_EQ through this operator; without it a failure
// would show raw bytes.
std::ostream& operator<<(std::ostream& o, const Figuras& f) {
  return o << "{pix " << f.pix << ", R " << f.recebido << ", dev " << f.devolucoes << ", D " << f.devolvido
           << ", cont " << f.contestados << ", C " << f.centavos_contestados << ", ign " << f.ignorados << "}";
}

// Runs each row through the JSON reader and then the closing, as one list of payments. A PIX
// counts as received by its approval date, a return by its own date, so one payment can appear in
// either figure, in both or in neither.
TEST(FechamentoDoDia, FigurasDoDia) {
  FusoDaLoja fuso;
  // The day is 10 March 2026 in São Paulo (UTC-3, no daylight saving then).
  const DiaLocal dia = dia_local({2026, 3, 10});
  // esperado follows the order of Figuras: PIX count, received, return count, returned, disputed
  // count, disputed money, and optionally the payments left out.
  struct Caso {
    const char* nome;
    std::vector<json> pagamentos;
    Figuras esperado;
  };
  // In the charge-back rows what comes back is the amount less earlier refunds: 100.00 less 25.00
  // refunded yesterday gives 7500 today, while with both today there are two returns, 2500 and
  // 7500. In the edges row each amount is a power of two, so the total shows which payments got
  // in: 2 + 4 + 8 + 32 = 46.00. 02:59:59.999Z is still the 10th in São Paulo and 03:00Z is its
  // first instant.
  const std::vector<Caso> casos = {
      {"a PIX of the day, nothing else", {pix(1, 50.00, "2026-03-10T12:00:00.000-03:00")}, {1, 5000, 0, 0, 0, 0}},
      {"a refund today of a PIX received yesterday: today's return, not today's PIX",
       {com(com(pix(2, 80.00, "2026-03-09T18:00:00.000-03:00", "2026-03-10T09:30:00.000-03:00", "refunded"),
                "transaction_amount_refunded", 80.00),
            "refunds", json::array({reembolso(80.00, "2026-03-10T09:30:00.000-03:00")}))},
       {0, 0, 1, 8000, 0, 0}},
      {"a refund yesterday of yesterday's PIX, changed again today: not today's",
       {com(com(pix(3, 30.00, "2026-03-09T10:00:00.000-03:00", "2026-03-10T11:00:00.000-03:00"),
                "transaction_amount_refunded", 10.00),
            "refunds", json::array({reembolso(10.00, "2026-03-09T15:00:00.000-03:00")}))},
       {0, 0, 0, 0, 0, 0}},
      {"a part refunded yesterday, the rest charged back today: the rest is today's",
       {com(com(pix(4, 100.00, "2026-03-09T10:00:00.000-03:00", "2026-03-10T16:00:00.000-03:00", "charged_back"),
                "transaction_amount_refunded", 25.00),
            "refunds", json::array({reembolso(25.00, "2026-03-09T12:00:00.000-03:00")}))},
       {0, 0, 1, 7500, 0, 0}},
      {"a part refunded and the rest charged back, both today",
       {com(com(pix(5, 100.00, "2026-03-10T08:00:00.000-03:00", "2026-03-10T16:00:00.000-03:00", "charged_back"),
                "transaction_amount_refunded", 25.00),
            "refunds", json::array({reembolso(25.00, "2026-03-10T09:00:00.000-03:00")}))},
       {1, 10000, 2, 10000, 0, 0}},
      {"a dispute opened and closed within the day: nothing in dispute, nothing back",
       {pix(6, 45.00, "2026-03-10T10:00:00.000-03:00", "2026-03-10T17:00:00.000-03:00")}, {1, 4500, 0, 0, 0, 0}},
      {"a dispute still open on a PIX of the day: received, and in dispute",
       {pix(7, 45.00, "2026-03-10T10:00:00.000-03:00", "2026-03-10T17:00:00.000-03:00", "in_mediation")},
       {1, 4500, 0, 0, 1, 4500}},
      {"a dispute open on yesterday's PIX: not the day's",
       {pix(8, 45.00, "2026-03-09T10:00:00.000-03:00", "2026-03-10T17:00:00.000-03:00", "in_mediation")},
       {0, 0, 0, 0, 0, 0}},
      {"the day's edges in the PC's zone",
       {pix(10, 1.00, "2026-03-09T23:59:59.999-03:00"), pix(11, 2.00, "2026-03-10T00:00:00.000-03:00"),
        pix(12, 4.00, "2026-03-10T23:59:59.000-03:00"), pix(13, 8.00, "2026-03-11T02:59:59.999Z"),
        pix(14, 16.00, "2026-03-11T00:00:00.000-03:00"), pix(15, 32.00, "2026-03-10T03:00:00.000Z")},
       {4, 4600, 0, 0, 0, 0}},
      {"another account's payment and a card payment",
       {com(pix(20, 90.00, "2026-03-10T12:00:00.000-03:00"), "collector_id", 9999),
        com(pix(21, 70.00, "2026-03-10T12:00:00.000-03:00"), "payment_method_id", "visa"),
        pix(22, 10.00, "2026-03-10T12:00:00.000-03:00")},
       {1, 1000, 0, 0, 0, 0}},
      {"payments never approved",
       {pix(30, 10.00, "2026-03-10T12:00:00.000-03:00", nullptr, "pending"),
        com(pix(31, 10.00, "2026-03-10T12:00:00.000-03:00", nullptr, "rejected"), "date_approved", nullptr)},
       {0, 0, 0, 0, 0, 0}},
      {"a refund the reply leaves undated: by the payment's last change",
       {com(com(pix(40, 60.00, "2026-03-08T12:00:00.000-03:00", "2026-03-10T13:00:00.000-03:00"),
                "transaction_amount_refunded", 20.00),
            "refunds", json::array({{{"amount", 20.00}, {"status", "approved"}, {"date_created", nullptr}}}))},
       {0, 0, 1, 2000, 0, 0}},
      {"given back in full with no refunds listed, a change of today",
       {pix(41, 60.00, "2026-03-08T12:00:00.000-03:00", "2026-03-10T13:00:00.000-03:00", "refunded")},
       {0, 0, 1, 6000, 0, 0}},
      {"a refund still waiting for the payer's bank: nothing back yet",
       {com(pix(42, 60.00, "2026-03-10T12:00:00.000-03:00", "2026-03-10T13:00:00.000-03:00"), "refunds",
            json::array({{{"amount", 60.00}, {"status", "in_process"}, {"date_created", "2026-03-10T13:00:00.000-03:00"}}}))},
       {1, 6000, 0, 0, 0, 0}},
      {"a PIX of the day whose amount is null: left out, and named",
       {com(pix(43, 60.00, "2026-03-10T12:00:00.000-03:00"), "transaction_amount", nullptr)}, {0, 0, 0, 0, 0, 0, 1}},
      {"a PIX of the day refunded today beyond its amount: received, its refund not believed, and named",
       {com(com(pix(44, 30.00, "2026-03-10T12:00:00.000-03:00", "2026-03-10T13:00:00.000-03:00"),
                "transaction_amount_refunded", 40.00),
            "refunds", json::array({reembolso(40.00, "2026-03-10T13:00:00.000-03:00")}))},
       {1, 3000, 0, 0, 0, 0, 1}},
      {"an earlier day's PIX refunded today beyond its amount: no return counted, and named",
       {com(com(pix(45, 30.00, "2026-03-08T12:00:00.000-03:00", "2026-03-10T13:00:00.000-03:00"),
                "transaction_amount_refunded", 40.00),
            "refunds", json::array({reembolso(40.00, "2026-03-10T13:00:00.000-03:00")}))},
       {0, 0, 0, 0, 0, 0, 1}},
      {"one normal PIX, one refunded beyond its amount, one with a null amount: two named",
       {pix(46, 50.00, "2026-03-10T09:00:00.000-03:00"),
        com(pix(47, 30.00, "2026-03-10T10:00:00.000-03:00"), "transaction_amount_refunded", 40.00),
        com(pix(48, 20.00, "2026-03-10T11:00:00.000-03:00"), "transaction_amount", nullptr)},
       {2, 8000, 0, 0, 0, 0, 2}},
      {"an earlier day's PIX with a null amount, untouched today: not the day's, nothing named",
       {com(pix(49, 20.00, "2026-03-08T11:00:00.000-03:00"), "transaction_amount", nullptr)}, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : casos) {
    std::vector<Pagamento> ps;
    for (const auto& j : c.pagamentos) ps.push_back(ler_pagamento(j));
    // "4242" is the merchant's account. The payment collected by 9999 is dropped on this
    // comparison, and without being named in ignorados.
    const FechamentoDia f = fechar_dia(ps, dia, "4242");
    // Filled by position, so the order must match Figuras; two swapped members of the same type
    // would still compile. Lists are compared by length only here; their contents are checked in
    // HorasDoGraficoEDatasDasDevolucoes.
    const Figuras obtido{f.pix.size(),     f.recebido,           f.devolucoes.size(), f.devolvido,
                         f.contestados,    f.centavos_contestados, f.ignorados.size()};
    EXPECT_EQ(obtido, c.esperado) << c.nome;
    // The net may be negative: yesterday's 80.00 refunded today gives 0 - 8000 = -8000. Money in
    // dispute is not taken off, so the open dispute of 45.00 still leaves 4500.
    EXPECT_EQ(f.liquido(), c.esperado.recebido - c.esperado.devolvido) << c.nome;
  }
}

// "Recebidos hoje"'s total line takes its "devolvido hoje" from the day's
// figures: money taken back that day by each return's own date, and of it
// what was of PIX approved on other days (the list's rows hold the rest).
TEST(FechamentoDoDia, DevolvidoNoDiaDeQualquerDia) {
  FusoDaLoja fuso;
  const DiaLocal dia = dia_local({2026, 3, 10});
  // de_outros_dias is a part of devolvido, not an addition to it. With a single payment per row it
  // is either zero or the whole sum.
  struct Caso {
    const char* nome;
    json pagamento;
    std::int64_t devolvido, de_outros_dias;
  };
  // Sets the refunded total and the refund list together; valor should equal the sum of the listed
  // refunds, so that a row tests dates and not a mismatch.
  auto devolvido = [](json p, double valor, json reembolsos) {
    return com(com(std::move(p), "transaction_amount_refunded", valor), "refunds", std::move(reembolsos));
  };
  // The refund rows set the refund's date against the payment's last change, and the refund's date
  // decides: 23:59:59 on the 10th counts though the payment changed on the 12th, and 23:59:59 on
  // the 9th doesn't though it changed on the 10th. A charge-back carries no date of its own, so
  // the last change stands in: midnight opening the 10th is in, midnight opening the 11th is out.
  const std::vector<Caso> casos = {
      {"a refund today of today's PIX", devolvido(pix(1, 50.00, "2026-03-10T08:00:00.000-03:00", "2026-03-10T09:00:00.000-03:00"), 20.00,
                                                   json::array({reembolso(20.00, "2026-03-10T09:00:00.000-03:00")})),
       2000, 0},
      {"a refund today of a PIX of three days ago",
       devolvido(pix(2, 50.00, "2026-03-07T08:00:00.000-03:00", "2026-03-10T09:00:00.000-03:00"), 20.00,
                 json::array({reembolso(20.00, "2026-03-10T09:00:00.000-03:00")})),
       2000, 2000},
      {"... whose payment changed again after the day (a dispute): still the day's, by the refund's date",
       devolvido(pix(3, 50.00, "2026-03-07T08:00:00.000-03:00", "2026-03-12T10:00:00.000-03:00", "in_mediation"), 20.00,
                 json::array({reembolso(20.00, "2026-03-10T23:59:59.000-03:00")})),
       2000, 2000},
      {"a refund of the day before, changed again today: not the day's",
       devolvido(pix(4, 50.00, "2026-03-07T08:00:00.000-03:00", "2026-03-10T09:00:00.000-03:00"), 20.00,
                 json::array({reembolso(20.00, "2026-03-09T23:59:59.000-03:00")})),
       0, 0},
      {"a charge-back of last week's PIX: by its last change, today",
       pix(5, 70.00, "2026-03-03T08:00:00.000-03:00", "2026-03-10T00:00:00.000-03:00", "charged_back"), 7000, 7000},
      {"a charge-back whose last change is tomorrow: not the day's",
       pix(6, 70.00, "2026-03-03T08:00:00.000-03:00", "2026-03-11T00:00:00.000-03:00", "charged_back"), 0, 0},
      {"a part refunded today, the rest charged back today, of yesterday's PIX",
       devolvido(pix(7, 100.00, "2026-03-09T20:00:00.000-03:00", "2026-03-10T16:00:00.000-03:00", "charged_back"), 25.00,
                 json::array({reembolso(25.00, "2026-03-10T09:00:00.000-03:00")})),
       10000, 10000},
      {"another account's PIX refunded today: none of the merchant's money",
       com(devolvido(pix(8, 50.00, "2026-03-07T08:00:00.000-03:00", "2026-03-10T09:00:00.000-03:00"), 20.00,
                     json::array({reembolso(20.00, "2026-03-10T09:00:00.000-03:00")})),
           "collector_id", 9999),
       0, 0},
  };
  for (const auto& c : casos) {
    const FechamentoDia f = fechar_dia({ler_pagamento(c.pagamento)}, dia, "4242");
    EXPECT_EQ(f.devolvido, c.devolvido) << c.nome;
    EXPECT_EQ(f.devolvido_de_outros_dias, c.de_outros_dias) << c.nome;
  }
}

TEST(FechamentoDoDia, HorasDoGraficoEDatasDasDevolucoes) {
  FusoDaLoja fuso;
  const DiaLocal dia = dia_local({2026, 3, 10});
  std::vector<Pagamento> ps;
  // The payments are deliberately out of time order: the one of 23:59:59 comes second, so the
  // order checks below fail if the closing merely keeps the order of its input.
  for (const json& j :
       {pix(1, 10.00, "2026-03-10T00:00:00.000-03:00"), pix(2, 20.00, "2026-03-10T23:59:59.000-03:00"),
        pix(3, 5.50, "2026-03-10T14:10:00.000-03:00"), pix(4, 4.50, "2026-03-10T17:59:00.000Z"),
        com(com(pix(5, 40.00, "2026-03-02T12:00:00.000-03:00", "2026-03-10T15:00:00.000-03:00"),
                "transaction_amount_refunded", 12.34),
            "refunds", json::array({reembolso(12.34, "2026-03-10T15:00:00.000-03:00")}))})
    ps.push_back(ler_pagamento(j));
  const FechamentoDia f = fechar_dia(ps, dia, "4242");
  // Starts at zero, and the comparison covers all 24 slots. The refund made at 15:00 must
  // therefore leave slot 15 empty: the chart holds money received, by hour of approval.
  std::array<std::int64_t, 24> horas{};
  horas[0] = 1000;
  horas[23] = 2000;
  // 5.50 + 4.50 = 10.00, hence 1000.
  horas[14] = 1000;  // 14:10 and 17:59 UTC, which is 14:59 there
  EXPECT_EQ(f.por_hora, horas);
  // ASSERT rather than EXPECT, since the lines below index the list and must not run on an empty
  // one.
  ASSERT_EQ(f.devolucoes.size(), 1u);
  EXPECT_EQ(f.devolucoes[0].centavos, 1234);
  EXPECT_EQ(f.devolucoes[0].aprovado_pix, ler_instante("2026-03-02T12:00:00.000-03:00"));  // the PIX's own day
  EXPECT_EQ(f.devolucoes[0].tipo, DevolucaoDoDia::Tipo::Reembolso);
  // Earliest first, the bank and the receipt's ID kept for the list.
  ASSERT_EQ(f.pix.size(), 4u);
  EXPECT_EQ(f.pix.front().id, 1);
  EXPECT_EQ(f.pix.back().id, 2);
  EXPECT_EQ(f.pix.front().banco, "NU PAGAMENTOS S.A.");
  // The payment's transaction_id is this same text with "PIX" in front; the reader drops that
  // prefix.
  EXPECT_EQ(f.pix.front().id_pix, "E18236120202603101200Ab3De5Fg7Hk");
}

// A day of 23 hours: the clocks went forward at midnight (São Paulo, 4
// November 2018), so the day begins at 01:00 and ends at the next midnight.
TEST(FechamentoDoDia, DiaDeHorarioDeVerao) {
  FusoDaLoja fuso;
  const DiaLocal dia = dia_local({2018, 11, 4});
  // 00:00 at -03:00 and 01:00 at -02:00 are the same instant, 03:00Z. The end is 02:00Z of the
  // next day, 23 hours later, so adding 24 hours to the start would run an hour into the 5th.
  EXPECT_EQ(dia.inicio.texto(), "2018-11-04T01:00:00.000-02:00");
  EXPECT_EQ(dia.fim, ler_instante("2018-11-05T00:00:00.000-02:00"));
}

// Today is passed in, so the result depends neither on the clock nor on the zone, and no
// FusoDaLoja is needed.
TEST(FechamentoDoDia, DataPedida) {
  const DataDia hoje{2026, 3, 10};
  struct Caso {
    const char* texto;
    bool aceita;
    // A fragment that the error must contain, which leaves the rest of the message free to change.
    const char* erro_contem;
  };
  // The 90 days back to 10 December are 21 + 31 + 28 + 10. Three refusals are told apart: wrong
  // shape, no such day, and out of range. 2026-13-01 and 2026-04-31 would also lie ahead of today,
  // yet the answer must be that they are not days, so the calendar is checked before the range.
  const Caso casos[] = {
      {"2026-03-10", true, ""},
      {"2026-03-09", true, ""},
      {"2025-12-10", true, ""},  // exactly 90 days back
      {"2025-12-09", false, "mais de 90 dias"},
      {"2026-03-11", false, "ainda não chegou"},
      {"2026-02-29", false, "não é um dia"},  // 2026 is no leap year
      {"2026-13-01", false, "não é um dia"},
      {"2026-04-31", false, "não é um dia"},
      {"2026-3-10", false, "AAAA-MM-DD"},
      {"10/03/2026", false, "AAAA-MM-DD"},
      {"2026-03-10x", false, "AAAA-MM-DD"},
      {"", false, "AAAA-MM-DD"},
  };
  for (const auto& c : casos) {
    const DataPedida d = ler_data_fechamento(c.texto, hoje);
    EXPECT_EQ(d.data.has_value(), c.aceita) << c.texto;
    EXPECT_NE(d.erro.find(c.erro_contem), std::string::npos) << c.texto << ": " << d.erro;
  }
  // The table checks only whether a date came back; this checks its value, on a real 29 February.
  // The parentheses keep the macro from splitting its arguments at the commas inside the braces.
  EXPECT_EQ(ler_data_fechamento("2024-02-29", {2024, 3, 1}).data, (DataDia{2024, 2, 29}));
}

}  // namespace
}  // namespace orvek
