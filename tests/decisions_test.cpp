#include <gtest/gtest.h>

#include "watch/decisions.h"
#include "watch/page_reader.h"

namespace orvek {
namespace {

using nlohmann::json;

json pix(json id, double valor = 10.0, const char* nome = "Ana") {
  return {{"id", id}, {"status", "approved"}, {"payment_method_id", "pix"},
          {"transaction_amount", valor}, {"payer", {{"first_name", nome}}}};
}

json com(json p, const std::string& chave, json valor) {
  p[chave] = std::move(valor);
  return p;
}

json sem(json p, const std::string& chave) {
  p.erase(chave);
  return p;
}

TEST(Decisoes, IdEhInteiroDe64Bits) {
  EXPECT_EQ(id_de(json::parse(R"({"id": 123})")), 123);
  EXPECT_EQ(id_de(json::parse(R"({"id": 9223372036854775807})")), 9223372036854775807LL);
  for (const char* ruim : {R"({"id": "123"})", R"({"id": 1.5})", R"({"id": 2.0})", R"({"id": null})", R"({})",
                           R"({"id": 9223372036854775808})", R"({"id": [1]})", R"([1])", R"(7)"}) {
    EXPECT_FALSE(id_de(json::parse(ruim))) << ruim;
  }
}

TEST(Decisoes, PaginaDoHistorico) {
  using T = DecisaoPagina::Tipo;
  struct Caso {
    const char* corpo;
    T tipo;
    std::vector<IdPagamento> ids;
  };
  const Caso casos[] = {
      {R"({"results": [{"id": 1, "status": "rejected"}, {"id": 2}]})", T::Continuar, {1, 2}},
      {R"({"results": [{"id": 1}, {"id": "x"}, {}, 5, null, {"id": 3}]})", T::Continuar, {1, 3}},
      {R"({"results": [{"id": "x"}]})", T::Continuar, {}},
      {R"({"results": []})", T::Fim, {}},
      {R"({"results": null})", T::Fim, {}},
      {R"({"paging": {}})", T::Fim, {}},
      {R"({"results": {"id": 1}})", T::Falha, {}},
      {R"({"results": "1"})", T::Falha, {}},
      {R"([{"id": 1}])", T::Falha, {}},
      // Shapes the reader of bytes must see as the parsed tree does.
      {R"({"results": [{"id": 1}], "results": null})", T::Fim, {}},
      {R"({"results": null, "results": [{"id": 4}]})", T::Continuar, {4}},
      {R"({"results": [{"id": 1, "id": 2}, {"id": {"id": 3}}, {"payer": {"id": 9}}]})", T::Continuar, {2}},
      {R"({"results": [{"id": 9223372036854775807}, {"id": 9223372036854775808}, {"id": -7}, {"id": 1.0}]})",
       T::Continuar, {9223372036854775807LL, -7}},
      {R"({"paging": {"results": [{"id": 1}]}, "results": [[{"id": 2}], {"id": 3}]})", T::Continuar, {3}},
      {R"({"results": [null]})", T::Continuar, {}},
      {R"("results")", T::Falha, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.corpo);
    auto d = decidir_pagina(json::parse(c.corpo));
    EXPECT_EQ(d.tipo, c.tipo);
    EXPECT_EQ(d.ids, c.ids);
    bool valido = false;
    auto texto = decidir_pagina_texto(c.corpo, valido);
    EXPECT_TRUE(valido);
    EXPECT_EQ(texto.tipo, c.tipo) << "read from the bytes";
    EXPECT_EQ(texto.ids, c.ids) << "read from the bytes";
  }
  {
    // A NUL byte ends the text, as the JSON library reads it; a number too
    // large to be finite is no JSON, one too small reads as zero.
    bool valido = false;
    const std::string com_nul("{\"results\": [{\"id\": 5}]}\0lixo", 29);
    EXPECT_EQ(decidir_pagina_texto(com_nul, valido).ids, std::vector<IdPagamento>{5});
    EXPECT_TRUE(valido);
    auto minusculo = decidir_pagina_texto(R"({"results": [{"id": 1e-400}, {"id": 6}]})", valido);
    EXPECT_TRUE(valido);
    EXPECT_EQ(minusculo.ids, std::vector<IdPagamento>{6});
  }
  for (const char* ruim : {"", "{", R"({"results": [{"id": 1}]})" "x", R"({"results": [{"id": 1},]})", "nul",
                           R"({"results": [{"id": 1, "transaction_amount": 1e400}]})", "-1E999",
                           "\"\xED\xA0\x80\"", "\"\\ud800\"", "[\"\x01\"]", "\xEF\xBB{}"}) {
    bool valido = true;
    EXPECT_EQ(decidir_pagina_texto(ruim, valido).tipo, T::Falha) << ruim;
    EXPECT_FALSE(valido) << ruim;
  }
}

TEST(Decisoes, RodadaDosCincoMaisRecentes) {
  using V = std::optional<double>;
  struct Caso {
    const char* nome;
    json results;  // the reply's `results`; absent when discarded
    ConjuntoIds vistos;
    std::vector<std::pair<IdPagamento, Alerta>> esperado;
  };
  const Caso casos[] = {
      {"approved pix", json::array({pix(1, 12.5, "Bia")}), {}, {{1, {V(12.5), "Bia"}}}},
      {"already seen", json::array({pix(1)}), {1}, {}},
      {"other method", json::array({com(pix(1), "payment_method_id", "visa")}), {}, {}},
      {"method absent", json::array({sem(pix(1), "payment_method_id")}), {}, {}},
      {"method null", json::array({com(pix(1), "payment_method_id", nullptr)}), {}, {}},
      {"pending", json::array({com(pix(1), "status", "pending")}), {}, {}},
      {"status absent", json::array({sem(pix(1), "status")}), {}, {}},
      {"status null", json::array({com(pix(1), "status", nullptr)}), {}, {}},
      {"id absent", json::array({sem(pix(1), "id")}), {}, {}},
      {"id a string", json::array({pix("1")}), {}, {}},
      {"id a fraction", json::array({pix(1.5)}), {}, {}},
      {"amount absent", json::array({sem(pix(1), "transaction_amount")}), {}, {}},
      {"amount null", json::array({com(pix(1), "transaction_amount", nullptr)}), {}, {{1, {V(), "Ana"}}}},
      {"amount a string", json::array({com(pix(1), "transaction_amount", "10")}), {}, {{1, {V(), "Ana"}}}},
      {"payer null", json::array({com(pix(1), "payer", nullptr)}), {}, {{1, {V(10), "Cliente"}}}},
      {"payer a number", json::array({com(pix(1), "payer", 7)}), {}, {{1, {V(10), "Cliente"}}}},
      {"payer absent", json::array({sem(pix(1), "payer")}), {}, {{1, {V(10), "Cliente"}}}},
      {"first name null", json::array({com(pix(1), "payer", {{"first_name", nullptr}})}), {}, {{1, {V(10), "Cliente"}}}},
      {"first name blank", json::array({pix(1, 10, "  \t")}), {}, {{1, {V(10), "Cliente"}}}},
      {"first name empty", json::array({pix(1, 10, "")}), {}, {{1, {V(10), "Cliente"}}}},
      {"same payment twice", json::array({pix(1), pix(1)}), {}, {{1, {V(10), "Ana"}}}},
      {"a malformed one does not stop the rest",
       json::array({pix(5, 5), sem(pix(4), "status"), sem(pix(3), "id"), sem(pix(2), "transaction_amount"), pix(1, 1)}),
       {},
       {{5, {V(5), "Ana"}}, {1, {V(1), "Ana"}}}},
      {"results empty", json::array(), {}, {}},
      {"results null", nullptr, {}, {}},
      {"results an object", json::object({{"id", 1}}), {}, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    auto d = decidir_rodada(json{{"results", c.results}}, c.vistos);
    EXPECT_EQ(d.alertas, c.esperado);
  }
  EXPECT_TRUE(decidir_rodada(json{{"paging", 1}}, {}).alertas.empty()) << "results absent";
  EXPECT_TRUE(decidir_rodada(json::array({pix(1)}), {}).alertas.empty()) << "body not an object";
}

}  // namespace
}  // namespace orvek
