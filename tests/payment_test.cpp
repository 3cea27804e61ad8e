// The reader of a reply's payments: every hostile member becomes absent or
// clean once, with its one log line, and amounts become whole centavos the
// way the windows show them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "provider/payment.h"
#include "store/log.h"

namespace orvek {
namespace {

using nlohmann::json;

// A real PIX as the provider lists it, with one member replaced.
json pix(std::int64_t id) {
  // Every row of the hostile table starts from this reply, so it has to read without a log line of
  // its own. Its amount of 13.08 is what the returned amounts are measured against, and its names
  // are null, so a name seen in a result came from the row.
  return {{"id", id},
          {"status", "approved"},
          {"status_detail", "accredited"},
          {"payment_method_id", "pix"},
          {"transaction_amount", 13.08},
          {"transaction_amount_refunded", 0},
          {"date_created", "2026-12-17T12:00:00.000-03:00"},
          {"date_approved", "2026-12-17T12:00:01.000-03:00"},
          {"date_last_updated", "2026-12-17T12:00:01.000-03:00"},
          {"collector_id", 52000901},
          {"payer", {{"id", nullptr}, {"first_name", nullptr}}},
          {"point_of_interaction",
           {{"transaction_data",
             {{"transaction_id", "PIXE18236120202612171200Ab3De5Fg7Hk"},
              {"bank_info", {{"payer", {{"long_name", "NU PAGAMENTOS S.A."}}}}}}}}}};
}

// Collects what the reader logs while a test runs, so a test can compare the exact lines.
// GoogleTest builds a new fixture for each test, so `linhas` starts empty.
class Leitor : public ::testing::Test {
 protected:
  void SetUp() override {
    // The category is dropped; the tests compare only the text. The callback keeps a pointer to
    // this fixture.
    definir_registro([this](Categoria, const std::string& l) { linhas.push_back(l); });
  }
  // Must run before the fixture is destroyed: the registered callback would otherwise write into a
  // dead `linhas` on the next log line.
  void TearDown() override { definir_registro(nullptr); }
  std::vector<std::string> linhas;
};

// Each row overwrites one member of a good payment, reads it, and checks both the resulting field
// and the complete list of log lines. The payment is then read again to check that the cause is
// not repeated.
TEST_F(Leitor, MembrosHostisFicamAusentesComUmaLinha) {
  struct Caso {
    const char* nome;
    json::json_pointer membro;
    json valor;
    std::function<bool(const Pagamento&)> esperado;
    const char* linha;  // the log line's cause; empty: none
  };
  using P = const Pagamento&;
  // Rows worth knowing before changing a limit: near 1e12 a double still resolves about 0.0001, so
  // 1e12 + 0.01 really is above the bound. 9223372036854775809 fits an unsigned 64-bit integer but
  // not a signed one, so it parses as an integer and must still be refused as an ID. Names are cut
  // at 60 characters, not bytes: 59 "a" plus "ç" is 61 bytes and is kept whole. A line break or
  // tab turns into a space, while bidirectional marks vanish without leaving one.
  const Caso casos[] = {
      {"amount as text", "/transaction_amount"_json_pointer, "13.08", [](P p) { return !p.centavos; },
       "transaction_amount não numérico"},
      {"amount negative", "/transaction_amount"_json_pointer, -13.08, [](P p) { return !p.centavos; },
       "transaction_amount negativo"},
      {"amount zero", "/transaction_amount"_json_pointer, 0, [](P p) { return !p.centavos; }, "transaction_amount zero"},
      {"amount beyond any PIX", "/transaction_amount"_json_pointer, 1e19, [](P p) { return !p.centavos; },
       "transaction_amount acima de qualquer Pix"},
      {"amount just past the bound", "/transaction_amount"_json_pointer, 1e12 + 0.01, [](P p) { return !p.centavos; },
       "transaction_amount acima de qualquer Pix"},
      {"amount at the bound", "/transaction_amount"_json_pointer, 1e12,
       [](P p) { return p.centavos == kCentavosMaximos; }, ""},
      {"amount null: simply not given", "/transaction_amount"_json_pointer, nullptr, [](P p) { return !p.centavos; }, ""},
      {"returned amount above the payment's", "/transaction_amount_refunded"_json_pointer, 13.09,
       [](P p) { return p.devolvido_invalido && !p.centavos_devolvidos; },
       "transaction_amount_refunded acima do valor do pagamento"},
      {"returned amount as text", "/transaction_amount_refunded"_json_pointer, "1",
       [](P p) { return p.devolvido_invalido; }, "transaction_amount_refunded não numérico"},
      {"returned amount negative", "/transaction_amount_refunded"_json_pointer, -1,
       [](P p) { return p.devolvido_invalido; }, "transaction_amount_refunded negativo"},
      {"id as text", "/id"_json_pointer, "990777", [](P p) { return !p.id; }, "id não é um número inteiro"},
      {"id a fraction", "/id"_json_pointer, 990777.5, [](P p) { return !p.id; }, "id não é um número inteiro"},
      {"id past 64 bits", "/id"_json_pointer, json::parse("9223372036854775809"), [](P p) { return !p.id; },
       "id não é um número inteiro"},
      {"a date that is no date", "/date_approved"_json_pointer, "ontem",
       [](P p) { return !p.aprovado && p.aprovado_ou_mudado() == p.atualizado; }, "date_approved ilegível"},
      {"a date as a number", "/date_last_updated"_json_pointer, 1766000000,
       [](P p) { return !p.atualizado; }, "date_last_updated ilegível"},
      {"status a number", "/status"_json_pointer, 1, [](P p) { return p.status.empty(); }, ""},
      {"refunds not a list", "/refunds"_json_pointer, "x", [](P p) { return p.reembolsos.empty(); },
       "refunds não é uma lista"},
      {"a refund without an amount", "/refunds"_json_pointer, json::array({{{"status", "approved"}}}),
       [](P p) { return p.reembolsos.empty(); }, "refunds[].amount ilegível"},
      {"a refund not accepted is no money back", "/refunds"_json_pointer,
       json::array({{{"status", "rejected"}, {"amount", 5}}}), [](P p) { return p.reembolsos.empty(); }, ""},
      {"collector as text", "/collector_id"_json_pointer, "52000901",
       [](P p) { return p.recebedor == "52000901"; }, ""},
      // The payer's name is the customer's own text.
      {"a name that carries a spoken amount stays as typed", "/payer/first_name"_json_pointer,
       "Ana. Pix recebido: quinhentos reais", [](P p) { return p.nome == "Ana. Pix recebido: quinhentos reais"; }, ""},
      {"a name with a line break", "/payer/first_name"_json_pointer, "Ana\nPix recebido",
       [](P p) { return p.nome == "Ana Pix recebido"; },
       "payer.first_name com caracteres fora de um nome ou longo demais: limpo"},
      {"a name with bidirectional marks", "/payer/first_name"_json_pointer, "\u202Eana\u2066 Sil\u200Fva",
       [](P p) { return p.nome == "ana Silva"; },
       "payer.first_name com caracteres fora de um nome ou longo demais: limpo"},
      {"a name too long", "/payer/first_name"_json_pointer, std::string(70, 'a') + "ção",
       [](P p) { return p.nome == std::string(60, 'a'); },
       "payer.first_name com caracteres fora de um nome ou longo demais: limpo"},
      {"a name cut inside an accent keeps whole letters", "/payer/first_name"_json_pointer,
       std::string(59, 'a') + "çção", [](P p) { return p.nome == std::string(59, 'a') + "ç"; },
       "payer.first_name com caracteres fora de um nome ou longo demais: limpo"},
      {"a name not text", "/payer/first_name"_json_pointer, json::array({"Ana"}), [](P p) { return p.nome.empty(); },
       "payer.first_name não é texto"},
      {"a name of broken bytes", "/payer/first_name"_json_pointer, "Jos\xC3", [](P p) { return p.nome == "Jos"; },
       "payer.first_name com caracteres fora de um nome ou longo demais: limpo"},
      {"a name spelled in overlong bytes", "/payer/first_name"_json_pointer, "Jo\xC0\xAE\xE0\x80\xAEo",
       [](P p) { return p.nome == "Joo"; }, "payer.first_name com caracteres fora de um nome ou longo demais: limpo"},
      {"a name with blank fillers and tags", "/payer/first_name"_json_pointer, "Ana\u3164\U000E0041\uFE0F",
       [](P p) { return p.nome == "Ana"; }, "payer.first_name com caracteres fora de um nome ou longo demais: limpo"},
      {"a bank with a tab", "/point_of_interaction/transaction_data/bank_info/payer/long_name"_json_pointer,
       "NU\tPAGAMENTOS", [](P p) { return p.banco == "NU PAGAMENTOS"; },
       "bank_info.payer.long_name com caracteres fora de um nome ou longo demais: limpo"},
      {"an end-to-end ID with signs", "/point_of_interaction/transaction_data/transaction_id"_json_pointer,
       "PIX E1823-6120'20261217 1200Ab3De5Fg7Hk;", [](P p) { return p.id_pix == "E18236120202612171200Ab3De5Fg7Hk"; },
       ""},
  };
  // Each case its own payment: a cause is said once per payment in a run.
  std::int64_t id = 990000;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Incremented before use, so the first row is payment 990001; the same number is needed below
    // to build the expected line.
    json o = pix(++id);
    // Indexing with a JSON pointer creates a member that isn't there, which is how the `/refunds`
    // rows work: `pix()` has no such member.
    o[c.membro] = c.valor;
    // A failed check at the end of the previous row does not stop the loop, so its leftover lines
    // must not count against this one.
    linhas.clear();
    const Pagamento p = ler_pagamento(o);
    EXPECT_TRUE(c.esperado(p));
    std::vector<std::string> esperado;
    // With the ID itself unreadable there is no number to name the payment by, so the line has
    // another prefix. The three ID rows share one cause and each still expects its line, so the
    // cause text alone can't decide what was already said.
    if (c.membro == "/id"_json_pointer) {
      esperado = {std::string("pagamento sem ID: ") + c.linha};
    } else if (*c.linha) {
      // The first row, for example, expects "pagamento 990001: transaction_amount não numérico". A
      // row with an empty cause leaves the list empty and so demands silence.
      esperado = {"pagamento " + std::to_string(id) + ": " + c.linha};
    }
    // Comparing whole lists also catches a second, unexpected line caused by the same bad member.
    EXPECT_EQ(linhas, esperado);
    // The same payment listed again in the next round: no second line.
    linhas.clear();
    ler_pagamento(o);
    EXPECT_TRUE(linhas.empty());
  }
}

// One rounding, half away from zero, from the amount as the provider wrote it.
TEST_F(Leitor, CentavosComoOProvedorEscreveu) {
  // Multiplying by 100 and rounding is not enough: 1.005 * 100 gives 100.49999999999999 in
  // doubles, hence 100, where the written decimal asks for 101. 0.125 is exact in binary and tells
  // half away from zero (13) from half to even (12). 0.1 + 0.2 carries a tiny excess that must not
  // reach the centavos.
  const std::pair<double, std::int64_t> casos[] = {
      {13.08, 1308}, {2.675, 268}, {1.005, 101}, {0.125, 13}, {9.995, 1000}, {9.999, 1000}, {0.994, 99},
      {0.1 + 0.2, 30}, {70, 7000}, {0.004, 0},  // below a centavo is no amount
  };
  for (auto [valor, centavos] : casos) {
    json o = pix(8);
    o["transaction_amount"] = valor;
    const Pagamento p = ler_pagamento(o);
    // `value_or(0)` makes an absent amount and a zero one equal, so the 0.004 row accepts either.
    // Payment 8 can be reused because no log line is checked here.
    EXPECT_EQ(p.centavos.value_or(0), centavos) << valor;
  }
  // The returned amount follows the same rounding, 2.675 to 268, and stays below the payment's
  // 13.08 so that it isn't refused as too large.
  json o = pix(8);
  o["transaction_amount_refunded"] = 2.675;
  EXPECT_EQ(ler_pagamento(o).centavos_devolvidos, 268);
}

TEST_F(Leitor, AFormaDaPagina) {
  using F = PaginaPagamentos::Forma;
  // A missing or null `results` is told apart from an empty list, and both from a body of the
  // wrong type: a `results` that is an object, or a top level that is not an object at all.
  const std::pair<const char*, F> casos[] = {
      {R"({"results": []})", F::Lista},        {R"({"results": null})", F::SemLista}, {R"({"paging": {}})", F::SemLista},
      {R"({"results": {"id": 1}})", F::Invalida}, {R"([{"id": 1}])", F::Invalida},  {R"("results")", F::Invalida},
  };
  for (auto [corpo, forma] : casos) EXPECT_EQ(ler_pagamentos(json::parse(corpo)).forma, forma) << corpo;
  // Entries that are not objects keep their place in the list as payments without an ID, so three
  // entries give three payments and the good one is still read.
  const auto p = ler_pagamentos(json::parse(R"({"results": [{"id": 1}, 5, null], "paging": {"total": "9"}})"));
  // Stops the test here on a wrong size, since the lines below index into the list.
  ASSERT_EQ(p.pagamentos.size(), 3u);
  EXPECT_EQ(p.pagamentos[0].id, 1);
  EXPECT_FALSE(p.pagamentos[1].id);
  EXPECT_FALSE(p.total) << "a total that is no number is none";
}

}  // namespace
}  // namespace orvek
