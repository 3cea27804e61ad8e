/*
 * Feeds hand-built search replies, HTTP outcomes and fixed instants to the functions that decide
 * what a payment watcher remembers, announces and waits for, and compares the answers with tables
 * of expected ones. Replies are small JSON trees that start from one approved PIX payment and are
 * changed a field at a time, so each row shows what a single difference does. Time comes in as an
 * argument, so nothing sleeps or reads the network. Where a decision depends on earlier ones, as
 * with open PIX payments, recent requests or the brake on 429s, the test carries that state from
 * call to call. The test of the local day changes the process's TZ variable and puts it back at
 * the end.
 */
#include <cstdlib>
#include <ctime>
#include <deque>

#include <tuple>

#include <gtest/gtest.h>

#include "provider/requests.h"

#include "watch/decisions.h"
#include "tests/reading.h"
#include "watch/backoff.h"

namespace orvek {
namespace {

using nlohmann::json;

// The base payment carries no date on purpose: a round stays silent about it until a case adds
// one. The ID is a json value rather than an integer so that cases can also pass a string or a
// fraction.
json pix(json id, double valor = 10.0, const char* nome = "Ana") {
  return {{"id", id}, {"status", "approved"}, {"payment_method_id", "pix"},
          {"transaction_amount", valor}, {"payer", {{"first_name", nome}}}};
}

// Sets or replaces one field. The payment is taken by value, so the caller's base stays as it was
// and calls can be nested to change several fields.
json com(json p, const std::string& chave, json valor) {
  p[chave] = std::move(valor);
  return p;
}

// Removes one field from a copy. Erasing a key that is not there does nothing, so a case may drop
// a field without knowing whether its base had it.
json sem(json p, const std::string& chave) {
  p.erase(chave);
  return p;
}

// An entry without a usable integer ID is skipped and the page still goes on. An empty, null or
// absent list ends the history, while a list of another type, or a body that is not an object, is
// a failure, so a broken reply is not taken for the end.
TEST(Decisoes, PaginaDoHistorico) {
  using T = DecisaoPagina::Tipo;
  struct Caso {
    const char* corpo;
    T tipo;
    std::vector<IdPagamento> ids;
  };
  // For repeated keys the last one counts, as in the parsed tree: an entry with IDs 1 and then 2
  // yields 2, and a null list after a good one ends the history. Of the large numbers,
  // 9223372036854775807 is the greatest signed 64-bit value and is kept; one more no longer fits
  // and is dropped, as is 1.0, which is not an integer. IDs nested under payer or paging do not
  // count.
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
    // The IDs are compared for the failed and final pages too, which must yield none.
    EXPECT_EQ(d.tipo, c.tipo);
    EXPECT_EQ(d.ids, c.ids);
  }
  // Not history: what can still turn approved, and what was approved once
  // watching had begun (its approval is news for the rounds).
  const Instante inicio = *ler_instante("2026-12-16T12:00:00.000-03:00");
  // The start instant itself belongs to the watch: payment 4, approved exactly then, is left out,
  // and 5, approved a millisecond earlier, is history. Payment 6 was approved after the start but
  // is refunded now, so it counts as history, as do a rejected payment and one whose status is
  // null.
  const auto d = decidir_pagina(json::parse(R"({"results": [
      {"id": 1, "status": "pending"}, {"id": 2, "status": "in_process"}, {"id": 3, "status": "authorized"},
      {"id": 4, "status": "approved", "date_approved": "2026-12-16T12:00:00.000-03:00"},
      {"id": 5, "status": "approved", "date_approved": "2026-12-16T11:59:59.999-03:00"},
      {"id": 6, "status": "refunded", "date_approved": "2026-12-16T12:30:00.000-03:00"},
      {"id": 7, "status": "rejected"}, {"id": 8, "status": null}]})"), inicio);
  EXPECT_EQ(d.ids, (std::vector<IdPagamento>{5, 6, 7, 8}));
}

// A payment is announced when it is an approved PIX, not yet seen, with an integer ID, a plausible
// amount and a date at or after the start. Each row breaks or bends one of these conditions.
TEST(Decisoes, RodadaDoQueMudou) {
  using V = std::optional<double>;
  const Instante inicio = *ler_instante("2026-12-16T12:00:00.000-03:00");
  const json depois = "2026-12-16T12:00:05.000-03:00";
  // Approved five seconds after the start, so this payment would be announced as it stands; when a
  // row expects silence, the field it changes is the cause.
  auto novo = [&](json id, double valor = 10.0, const char* nome = "Ana") {
    return com(pix(id, valor, nome), "date_approved", depois);
  };
  struct Caso {
    const char* nome;
    json results;  // the reply's `results`; absent when discarded
    ConjuntoIds vistos;
    std::vector<std::pair<IdPagamento, Alerta>> esperado;
  };
  // IDs 12 down to 1, each with its ID as the amount, so a lost, repeated or reordered alert shows
  // up in the comparison. Alerts are expected in the order of the page.
  json rajada = json::array();
  std::vector<std::pair<IdPagamento, Alerta>> rajada_esperada;
  for (int i = 12; i >= 1; --i) {
    rajada.push_back(novo(i, i));
    rajada_esperada.push_back({i, {V(i), "Ana"}});
  }
  // A missing or unusable amount silences a payment, but a missing or blank payer name does not:
  // the alert then says "Cliente". Dates are compared as instants, so 15:00Z equals 12:00 at
  // -03:00 and counts as the start itself. The last change stands in when the approval date is
  // absent, not when it is present but old. A payment listed twice on one page yields one alert,
  // even though the seen set passed in is empty.
  const Caso casos[] = {
      {"approved pix", json::array({novo(1, 12.5, "Bia")}), {}, {{1, {V(12.5), "Bia"}}}},
      {"a burst of 12 in one page", rajada, {}, rajada_esperada},
      {"late approval behind six newer card payments",
       json::array({novo(7), com(com(novo(6), "payment_method_id", "visa"), "status", "approved"),
                    com(novo(5), "payment_method_id", "master")}),
       {},
       {{7, {V(10), "Ana"}}}},
      {"pending at start, approved now (not in the seen set)", json::array({novo(3)}), {1, 2}, {{3, {V(10), "Ana"}}}},
      {"an old approved pix that changes now, seen", json::array({com(pix(1), "date_approved", "2026-12-01T10:00:00.000-03:00")}), {1}, {}},
      {"an old approved pix that changes now, never seen (past the history)",
       json::array({com(pix(1), "date_approved", "2026-12-01T10:00:00.000-03:00")}), {}, {}},
      {"approved just before watching began", json::array({com(pix(1), "date_approved", "2026-12-16T11:59:59.999-03:00")}), {}, {}},
      {"approved the moment watching began", json::array({com(pix(1), "date_approved", "2026-12-16T12:00:00.000-03:00")}), {}, {{1, {V(10), "Ana"}}}},
      {"the same instant in another zone", json::array({com(pix(1), "date_approved", "2026-12-16T15:00:00.000Z")}), {}, {{1, {V(10), "Ana"}}}},
      {"no approval date: its last change decides", json::array({com(pix(1), "date_last_updated", depois)}), {}, {{1, {V(10), "Ana"}}}},
      {"no date at all", json::array({pix(1)}), {}, {}},
      {"a date that is no date", json::array({com(pix(1), "date_approved", "ontem")}), {}, {}},
      {"approved card", json::array({com(novo(1), "payment_method_id", "visa")}), {}, {}},
      {"refunded", json::array({com(novo(1), "status", "refunded")}), {}, {}},
      {"already seen", json::array({novo(1)}), {1}, {}},
      {"method absent", json::array({sem(novo(1), "payment_method_id")}), {}, {}},
      {"method null", json::array({com(novo(1), "payment_method_id", nullptr)}), {}, {}},
      {"pending", json::array({com(novo(1), "status", "pending")}), {}, {}},
      {"status absent", json::array({sem(novo(1), "status")}), {}, {}},
      {"status null", json::array({com(novo(1), "status", nullptr)}), {}, {}},
      {"id absent", json::array({sem(novo(1), "id")}), {}, {}},
      {"id a string", json::array({novo("1")}), {}, {}},
      {"id a fraction", json::array({novo(1.5)}), {}, {}},
      {"amount absent", json::array({sem(novo(1), "transaction_amount")}), {}, {}},
      {"amount null", json::array({com(novo(1), "transaction_amount", nullptr)}), {}, {}},
      {"amount a string", json::array({com(novo(1), "transaction_amount", "10")}), {}, {}},
      {"amount beyond any PIX", json::array({com(novo(1), "transaction_amount", 1e19)}), {}, {}},
      {"amount negative", json::array({com(novo(1), "transaction_amount", -10)}), {}, {}},
      {"payer null", json::array({com(novo(1), "payer", nullptr)}), {}, {{1, {V(10), "Cliente"}}}},
      {"payer a number", json::array({com(novo(1), "payer", 7)}), {}, {{1, {V(10), "Cliente"}}}},
      {"payer absent", json::array({sem(novo(1), "payer")}), {}, {{1, {V(10), "Cliente"}}}},
      {"first name null", json::array({com(novo(1), "payer", {{"first_name", nullptr}})}), {}, {{1, {V(10), "Cliente"}}}},
      {"first name blank", json::array({novo(1, 10, "  \t")}), {}, {{1, {V(10), "Cliente"}}}},
      {"same payment twice", json::array({novo(1), novo(1)}), {}, {{1, {V(10), "Ana"}}}},
      {"a malformed one does not stop the rest",
       json::array({novo(5, 5), sem(novo(4), "status"), sem(novo(3), "id"), sem(novo(2), "transaction_amount"), novo(1, 1)}),
       {},
       {{5, {V(5), "Ana"}}, {1, {V(1), "Ana"}}}},
      {"results empty", json::array(), {}, {}},
      {"results null", nullptr, {}, {}},
      {"results an object", json::object({{"id", 1}}), {}, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // The list is wrapped as given, so the rows with null or an object reach the function as
    // replies whose results field has the wrong type.
    auto d = decidir_rodada(json{{"results", c.results}}, c.vistos, inicio);
    // A copy, because the loop below clears fields that the expected pairs leave at their
    // defaults.
    auto anunciado = d.alertas;  // amount and name; the ID and approval ride along
    for (auto& [id, a] : anunciado) {
      // Checked before the next line resets it: the ID inside the alert must match the one it is
      // paired with.
      EXPECT_EQ(a.id, id);
      // Builds a new alert from the amount and the name alone, so the ID and the approval instant
      // fall back to their defaults and compare equal to the short form in the table.
      a = {a.valor, a.nome};
    }
    EXPECT_EQ(anunciado, c.esperado);
  }
  // What a round leaves out on purpose is named, with why (for the log).
  const auto ignorada = decidir_rodada(
      json{{"results",
            {sem(novo(2), "transaction_amount"), pix(3), com(pix(4), "date_approved", "2026-12-16T11:59:59.999-03:00"),
             com(novo(5), "payment_method_id", "visa"), com(novo(6), "status", "pending"), novo(7)}}},
      {7}, inicio);
  // Three of the six payments are named, in page order. The card payment 5, the pending 6 and the
  // already seen 7 leave no entry, so the log is not filled with what is routinely passed over.
  EXPECT_EQ(ignorada.ignorados, (std::vector<Ignorado>{{2, "sem valor"},
                                                       {3, "sem data de aprovação"},
                                                       {4, "aprovado antes de a vigia começar"}}));
  // First listed with its money already taken back: seen, never a payment later.
  const auto de_volta = decidir_rodada(
      json{{"results", {com(novo(8), "status", "in_mediation"), com(novo(9), "status", "refunded"),
                        com(com(novo(10), "status", "charged_back"), "payment_method_id", "visa"),
                        sem(com(novo(11), "status", "in_mediation"), "transaction_amount")}}},
      {}, inicio);
  // In mediation and refunded PIX payments are handed back to be marked as seen, without an alert.
  // Number 10 is left out because it was paid by card, and 11 because it has no amount.
  EXPECT_EQ(de_volta.vistos_sem_alerta, (std::vector<IdPagamento>{8, 9}));
  EXPECT_TRUE(de_volta.alertas.empty());
  EXPECT_TRUE(decidir_rodada(json{{"paging", 1}}, {}, inicio).alertas.empty()) << "results absent";
  EXPECT_TRUE(decidir_rodada(json::array({novo(1)}), {}, inicio).alertas.empty()) << "body not an object";

  // Whether another page follows: a full page does, unless the total says
  // it was the last.
  json cheia = json::array();
  // Fifty entries make a full page. They carry no dates and raise no alerts, which does not matter
  // here: the size of the page decides, not what is announced from it.
  for (int i = 0; i < 50; ++i) cheia.push_back(pix(i));
  EXPECT_TRUE(decidir_rodada(json{{"results", cheia}}, {}, inicio).mais);
  // The last argument is the offset of the page. Rows 50 to 99 have been read, so a total of 101
  // leaves one more to fetch, while a total of 100 in the next check leaves none.
  EXPECT_TRUE(decidir_rodada(json{{"results", cheia}, {"paging", {{"total", 101}}}}, {}, inicio, 50).mais);
  EXPECT_FALSE(decidir_rodada(json{{"results", cheia}, {"paging", {{"total", 100}}}}, {}, inicio, 50).mais);
  EXPECT_FALSE(decidir_rodada(json{{"results", json::array({pix(1)})}}, {}, inicio).mais);
  EXPECT_FALSE(decidir_rodada(json{{"results", json::array()}}, {}, inicio).mais);
  // An empty list is still a list that was read. This differs from the replies below, which hold
  // no list at all and must not pass for a quiet round.
  EXPECT_TRUE(decidir_rodada(json{{"results", json::array()}}, {}, inicio).lida);
  for (const json& ruim : {json{{"paging", 1}}, json{{"results", nullptr}}, json{{"results", json::object()}}, json::array()})
    EXPECT_FALSE(decidir_rodada(ruim, {}, inicio).lida) << ruim.dump() << ": the next round must read it again";
}

// Only the provider's row limit ends a search early; any other 400 on a
// later page is a failed page, read again.
TEST(Decisoes, LimiteDeLinhasDoProvedor) {
  // Derives the outcome from the status so that the two cannot disagree: 200 is Ok and anything
  // else is StatusNao200.
  auto resposta = [](long status, json corpo) {
    RespostaApi r;
    r.desfecho = status == 200 ? Desfecho::Ok : Desfecho::StatusNao200;
    r.status = status;
    r.corpo = std::move(corpo);
    return r;
  };
  // In nlohmann::json a braced list of string-keyed pairs becomes an object, and one more pair of
  // braces around it an array. Here cause is therefore an array holding one object; a later row
  // gives the bare object, and both must be understood.
  const json limite = {{"message", "Number of rows exceeded the limits"},
                       {"error", "bad_request"},
                       {"status", 400},
                       {"cause", {{{"code", 1000}, {"description", "Number of rows exceeded the limits"}}}}};
  // The message says nothing of rows, so a match can come from the cause code alone.
  const json so_causa = {{"message", "bad request"}, {"cause", {{{"code", 1000}}}}};
  const json outro = {{"message", "simulated failure"}, {"error", "simulated failure"}, {"status", 400}};
  // Either the words, in whatever case, or cause code 1000 marks the limit. Without them, a 400
  // still counts when the page would end past 10,000: offset 9960 plus 50 rows is 10,010, but 9950
  // plus 50 is exactly 10,000 and does not. Offset 0 never ends the search here, even with the
  // limit's own words, and neither does a 500 or a 401 at offset 10,000.
  struct Caso {
    const char* nome;
    RespostaApi r;
    std::int64_t offset;
    bool fim;
  } casos[] = {
      {"a plain 400 on the second page", resposta(400, outro), 50, false},
      {"a 400 without a body", resposta(400, nullptr), 50, false},
      {"another cause code", resposta(400, {{"cause", {{{"code", 1001}}}}}), 50, false},
      {"the row limit's words on the second page", resposta(400, limite), 50, true},
      {"its cause code alone", resposta(400, so_causa), 50, true},
      {"its words, in other case", resposta(400, {{"message", "NUMBER OF ROWS EXCEEDED THE LIMITS"}}), 50, true},
      {"a plain 400 whose page ends past 10,000", resposta(400, outro), 9960, true},
      {"a plain 400 whose page ends at 10,000", resposta(400, outro), 9950, false},
      {"the row limit's words on the first page", resposta(400, limite), 0, false},
      {"a 500 past 10,000", resposta(500, nullptr), 10000, false},
      {"a 401 past 10,000", resposta(401, nullptr), 10000, false},
      {"a good reply", resposta(200, json{{"results", json::array()}}), 50, false},
      {"its cause as one object", resposta(400, {{"cause", {{"code", 1000}, {"description", "x"}}}}), 50, true},
  };
  for (const auto& c : casos) EXPECT_EQ(alem_do_limite_de_linhas(c.r, c.offset), c.fim) << c.nome;

  // The token refused, in each shape the provider uses for it.
  const json causa_5 = {{"code", 5}, {"description", "Must provide your access_token to proceed"}};
  // A 403 is a refusal even without a body. A 400 needs cause code 5, which may be a number or a
  // string, in an array or as a bare object. The same cause under a 500 is not a refusal, so a
  // failing server does not make a token look invalid.
  const std::pair<RespostaApi, bool> recusas[] = {
      {resposta(401, {{"message", "invalid_token"}}), true},
      {resposta(403, nullptr), true},
      {resposta(400, {{"message", "Must provide your access_token to proceed"}, {"cause", json::array({causa_5})}}), true},
      {resposta(400, {{"cause", causa_5}}), true},
      {resposta(400, {{"cause", {{{"code", "5"}}}}}), true},
      {resposta(400, limite), false},
      {resposta(400, {{"cause", json::array()}}), false},
      {resposta(400, nullptr), false},
      {resposta(429, nullptr), false},
      {resposta(500, {{"cause", causa_5}}), false},
  };
  for (const auto& [r, recusado] : recusas) EXPECT_EQ(token_recusado(r), recusado) << r.status << " " << r.corpo.dump();
}

// Who received a payment, as the provider names it, against the watched account.
TEST(Decisoes, RecebidoPorOutraConta) {
  // Each row holds the payment, the watched account's ID and whether the payment went to somebody
  // else. Numeric and string IDs compare alike. A null collector_id falls through to collector.id,
  // and when no usable ID is found, or the account's own is empty, the answer is false: a payment
  // is set aside only on proof.
  const std::tuple<json, std::string, bool> casos[] = {
      {{{"collector_id", 123}}, "123", false},
      {{{"collector_id", 456}}, "123", true},
      {{{"collector_id", "456"}}, "123", true},
      {{{"collector_id", nullptr}, {"collector", {{"id", 456}}}}, "123", true},
      {{{"collector", {{"id", 123}}}}, "123", false},
      {{{"collector_id", 123}, {"collector", {{"id", 456}}}}, "123", false},  // collector_id speaks first
      {{{"collector_id", nullptr}}, "123", false},                             // names nobody: received
      {{{"collector_id", true}}, "123", false},
      {json::object(), "123", false},
      {{{"collector_id", 456}}, "", false},  // the account's id not known: nothing proved
  };
  for (const auto& [p, conta, outra] : casos) EXPECT_EQ(recebido_por_outra_conta(p, conta), outra) << p.dump();
  // The next page backs up by the rows tied at this one's end, unless all tie.
  EXPECT_EQ(proximo_offset(0, 50, 1), 49);
  // Rows tied at the end of a page may come back in another order, so they are read again: 0 + 50
  // - 12 = 38.
  EXPECT_EQ(proximo_offset(0, 50, 12), 38);
  // With all 50 rows tied, backing up would give 100 again and the same page would be read without
  // end, so the offset moves on by the full page to 150.
  EXPECT_EQ(proximo_offset(100, 50, 50), 150);
  // A short page advances by the rows it really had: 50 + 20 - 3 = 67.
  EXPECT_EQ(proximo_offset(50, 20, 3), 67);
}

TEST(Decisoes, InstantesDoProvedor) {
  using namespace std::chrono;
  // 15:40:00.123 UTC, the instant that all the texts below must give.
  const Instante t{sys_days{2026y / December / 16} + hours{15} + minutes{40} + milliseconds{123}};
  // The offset may be written with or without its colon, or as Z. Digits past the millisecond are
  // dropped: .123456 reads as .123.
  for (const char* texto : {"2026-12-16T12:40:00.123-03:00", "2026-12-16T12:40:00.123-0300", "2026-12-16T15:40:00.123Z",
                            "2026-12-16T15:40:00.123+00:00", "2026-12-16T16:40:00.123456+01:00"}) {
    EXPECT_EQ(ler_instante(texto), t) << texto;
  }
  // The fraction may be left out altogether, which gives the whole second, 123 ms before t.
  EXPECT_EQ(ler_instante("2026-12-16T15:40:00Z"), t - milliseconds{123});
  // A text without a zone is refused rather than read as local time. So are days that do not
  // exist, such as February 30, a dot with no digits after it, anything left over after the zone,
  // and a space in place of the T.
  for (const char* ruim : {"", "2026-12-16", "2026-12-16T15:40:00", "2026-13-01T00:00:00Z", "2026-02-30T00:00:00Z",
                           "2026-12-16T15:40:00.Z", "2026-12-16T15:40:00Zx", "2026-12-16 15:40:00Z", "NOW"}) {
    EXPECT_FALSE(ler_instante(ruim)) << ruim;
  }
  // Without an offset the text is in UTC and ends in +00:00, not in Z.
  EXPECT_EQ(escrever_instante(t), "2026-12-16T15:40:00.123+00:00");
  // The offset is in minutes: -180 is three hours behind UTC, so 15:40 is written as 12:40.
  EXPECT_EQ(escrever_instante(t, -180), "2026-12-16T12:40:00.123-03:00");
  // At +05:30 the text differs but must read back as the same instant, milliseconds included.
  EXPECT_EQ(ler_instante(escrever_instante(t, 330)), t);
}

// The history's pages: a failed one is tried again, later while the
// provider is overloaded.
TEST(Decisoes, EsperaEntrePaginasDoHistorico) {
  using namespace std::chrono;
  using ms = milliseconds;
  const ms base{3000};
  // The Retry-After is optional and empty by default, so a row that omits it stands for a reply
  // without that header.
  auto resposta = [](Desfecho d, long status, std::optional<seconds> retry = {}) {
    RespostaApi r;
    r.desfecho = d;
    r.status = status;
    r.retry_after = retry;
    return r;
  };
  struct Caso {
    const char* nome;
    ms atual;
    RespostaApi r;
    ms esperado;
  };
  // Overload is a 429 or a 5xx, and it doubles the current wait up to a minute: 48 s would become
  // 96 s and is held at 60 s. A positive Retry-After replaces the doubling and has its own
  // ceiling, so 3600 s becomes 300 s. A good reply returns to the base at once, even from 60 s,
  // while a time-out leaves 12 s at 12 s.
  const Caso casos[] = {
      {"good reply", ms{3000}, resposta(Desfecho::Ok, 200), base},
      {"good reply after a long wait", ms{60000}, resposta(Desfecho::Ok, 200), base},
      {"429 doubles", ms{3000}, resposta(Desfecho::StatusNao200, 429), ms{6000}},
      {"503 doubles", ms{6000}, resposta(Desfecho::StatusNao200, 503), ms{12000}},
      {"500 doubles", ms{24000}, resposta(Desfecho::StatusNao200, 500), ms{48000}},
      {"up to 60 s", ms{48000}, resposta(Desfecho::StatusNao200, 429), ms{60000}},
      {"and no further", ms{60000}, resposta(Desfecho::StatusNao200, 502), ms{60000}},
      {"Retry-After", ms{3000}, resposta(Desfecho::StatusNao200, 429, seconds{20}), ms{20000}},
      {"Retry-After at most 5 min", ms{3000}, resposta(Desfecho::StatusNao200, 429, seconds{3600}), ms{300000}},
      {"Retry-After 0: the usual pause", ms{3000}, resposta(Desfecho::StatusNao200, 503, seconds{0}), base},
      {"a refusal keeps the pace", ms{3000}, resposta(Desfecho::StatusNao200, 401), base},
      {"a time-out keeps the pace", ms{12000}, resposta(Desfecho::Falha, 0), ms{12000}},
      {"404 is no overload", ms{3000}, resposta(Desfecho::StatusNao200, 404), base},
  };
  for (const auto& c : casos) EXPECT_EQ(proxima_espera(c.atual, base, c.r), c.esperado) << c.nome;
}

// The rounds' pace: 1.5 s while a young QR code is open, 3 s otherwise; a single
// failure costs one pause; a 429 follows its Retry-After or doubles.
TEST(Decisoes, PausaEntreRodadas) {
  using namespace std::chrono;
  using ms = milliseconds;
  // Default values, on which the numbers in the table depend; a change to the defaults must be
  // followed there.
  const RitmoRodadas ritmo;  // 3 s, 1.5 s, up to 60 s
  auto r = [](Desfecho d, long status, std::optional<seconds> retry = {}) {
    RespostaApi x;
    x.desfecho = d;
    x.status = status;
    x.retry_after = retry;
    return x;
  };
  // The time-out has the outcome Falha and status 0, since no HTTP status came back. It also
  // serves the row about a body that is not JSON.
  const RespostaApi ok = r(Desfecho::Ok, 200), e500 = r(Desfecho::StatusNao200, 500),
                    e503 = r(Desfecho::StatusNao200, 503), e429 = r(Desfecho::StatusNao200, 429),
                    tempo = r(Desfecho::Falha, 0), e401 = r(Desfecho::StatusNao200, 401);
  // An Espera pairs the pause with the number of failures in a row. The flag lida tells whether
  // the page held a readable list, and aberto whether an open QR code asks for the short pause.
  struct Caso {
    const char* nome;
    Espera antes;
    RespostaApi resposta;
    bool lida, aberto;
    Espera depois;
  };
  // The first failure resets the pause to the usual 3 s and counts one; from the second on it
  // doubles, 3 s to 6 s to 12 s. A 429 doubles at the first, and from the usual pause rather than
  // the short one: 1.5 s becomes 6 s, not 3 s. A 200 without its list counts as a failure, since
  // the round learned nothing. A 401 changes neither the pause nor the count, and a good round
  // clears both.
  const Caso casos[] = {
      {"none open", {ms{3000}, 0}, ok, true, false, {ms{3000}, 0}},
      {"one open", {ms{3000}, 0}, ok, true, true, {ms{1500}, 0}},
      {"open, after a long wait", {ms{48000}, 4}, ok, true, true, {ms{1500}, 0}},
      {"first 5xx: one pause", {ms{3000}, 0}, e500, false, false, {ms{3000}, 1}},
      {"first 5xx while open: the pause, not the short one", {ms{1500}, 0}, e500, false, true, {ms{3000}, 1}},
      {"second 5xx: doubles", {ms{3000}, 1}, e503, false, false, {ms{6000}, 2}},
      {"third 5xx", {ms{6000}, 2}, e500, false, false, {ms{12000}, 3}},
      {"up to 60 s", {ms{48000}, 5}, e503, false, false, {ms{60000}, 6}},
      {"a time-out counts as one", {ms{3000}, 0}, tempo, false, false, {ms{3000}, 1}},
      {"not JSON after a 500", {ms{3000}, 1}, tempo, false, false, {ms{6000}, 2}},
      {"a reply without its list", {ms{3000}, 1}, ok, false, false, {ms{6000}, 2}},
      {"429 without Retry-After: doubles at once", {ms{3000}, 0}, e429, false, false, {ms{6000}, 1}},
      {"429 while open", {ms{1500}, 0}, e429, false, true, {ms{6000}, 1}},
      {"429 with Retry-After", {ms{3000}, 0}, r(Desfecho::StatusNao200, 429, seconds{20}), false, false, {ms{20000}, 1}},
      {"Retry-After at most 5 min", {ms{3000}, 0}, r(Desfecho::StatusNao200, 429, seconds{3600}), false, false,
       {ms{300000}, 1}},
      {"a refusal keeps the pace", {ms{6000}, 1}, e401, false, false, {ms{6000}, 1}},
      {"good again", {ms{60000}, 7}, ok, true, false, {ms{3000}, 0}},
  };
  // The pause to return to after a good round is chosen by the caller, here from the flag of the
  // row.
  for (const auto& c : casos)
    EXPECT_EQ(apos_rodada(c.antes, c.resposta, c.lida, c.aberto ? ritmo.pausa_curta : ritmo.pausa, ritmo), c.depois)
        << c.nome;
}

// Rounds stay at or under 60 requests a minute.
TEST(Decisoes, SessentaPedidosPorMinuto) {
  using namespace std::chrono;
  // The clock's epoch serves as a fixed origin. A steady clock is used, so the limit does not
  // depend on the wall clock being set.
  const steady_clock::time_point t0{};
  std::deque<steady_clock::time_point> feitos;
  // With no earlier requests the answer is the present moment, which means no wait.
  EXPECT_EQ(cabe_no_minuto(feitos, t0), t0);
  // One request every half second, the last of them 29 s after t0.
  for (int i = 0; i < 59; ++i) feitos.push_back(t0 + milliseconds(500) * i);  // 59 in 29.5 s
  const auto agora = t0 + seconds(30);
  EXPECT_EQ(cabe_no_minuto(feitos, agora), agora) << "the 60th fits";
  feitos.push_back(agora);
  // All 60 requests lie within the past minute, so the next may go when the oldest, made at t0, is
  // a full minute old.
  EXPECT_EQ(cabe_no_minuto(feitos, agora + milliseconds(1)), t0 + minutes(1)) << "the 61st waits for the first to age";
  // By 70 s the requests of the first 10 s have left the window, so fewer than 60 remain and there
  // is nothing to wait for.
  EXPECT_EQ(cabe_no_minuto(feitos, t0 + seconds(70)), t0 + seconds(70)) << "already old enough";
}

// Open PIX payments: pending or in process, made less than 5 minutes ago.
TEST(Decisoes, PixAberto) {
  const Instante agora = *ler_instante("2026-12-17T12:00:00.000Z");
  auto pagamento = [](std::int64_t id, const char* status, const char* metodo, const char* criado) {
    return nlohmann::json{{"id", id}, {"status", status}, {"payment_method_id", metodo}, {"date_created", criado}};
  };
  struct Caso {
    const char* nome;
    nlohmann::json pagamento;
    bool aberto;
  };
  // The limit is strict: a payment made at 11:55:01 is 4:59 old and open, one made at 11:55:00 is
  // exactly five minutes old and closed. A payment without a creation date has no known age and is
  // not taken as open, or it could hold the short pause for good.
  const Caso casos[] = {
      {"pending PIX, just made", pagamento(1, "pending", "pix", "2026-12-17T11:59:55.000Z"), true},
      {"in process", pagamento(1, "in_process", "pix", "2026-12-17T11:57:00.000Z"), true},
      {"4:59 old", pagamento(1, "pending", "pix", "2026-12-17T11:55:01.000Z"), true},
      {"5 minutes old", pagamento(1, "pending", "pix", "2026-12-17T11:55:00.000Z"), false},
      {"10 minutes old", pagamento(1, "pending", "pix", "2026-12-17T11:50:00.000Z"), false},
      {"an hour old", pagamento(1, "pending", "pix", "2026-12-17T11:00:00.000Z"), false},
      {"a pending card payment", pagamento(1, "pending", "visa", "2026-12-17T11:59:55.000Z"), false},
      {"approved", pagamento(1, "approved", "pix", "2026-12-17T11:59:55.000Z"), false},
      {"rejected", pagamento(1, "rejected", "pix", "2026-12-17T11:59:55.000Z"), false},
      {"no creation date", nlohmann::json{{"id", 1}, {"status", "pending"}, {"payment_method_id", "pix"}}, false},
  };
  for (const auto& c : casos) {
    // A fresh set for each row, because notes from one page last into the next.
    PixAbertos abertos;
    anotar_pix_abertos(abertos, {{"results", {c.pagamento}}}, agora);
    EXPECT_EQ(ha_pix_aberto(abertos, agora), c.aberto) << c.nome;
  }
  // Open until it changes or ages: a later page that lists it approved,
  // cancelled or expired closes it; five minutes close it by themselves.
  for (const char* fim : {"approved", "cancelled", "rejected"}) {
    PixAbertos abertos;
    anotar_pix_abertos(abertos, {{"results", {pagamento(7, "pending", "pix", "2026-12-17T11:59:00.000Z")}}}, agora);
    // An empty page must not clear the set: the search may simply not list this payment again
    // while it waits to be paid.
    anotar_pix_abertos(abertos, {{"results", nlohmann::json::array()}}, agora);
    EXPECT_TRUE(ha_pix_aberto(abertos, agora)) << "a page without it leaves it open";
    // The same ID with a final status takes the payment out of the set, well before its five
    // minutes are over.
    anotar_pix_abertos(abertos, {{"results", {pagamento(7, fim, "pix", "2026-12-17T11:59:00.000Z")}}}, agora);
    EXPECT_FALSE(ha_pix_aberto(abertos, agora)) << fim;
  }
  PixAbertos abertos;
  anotar_pix_abertos(abertos, {{"results", {pagamento(8, "pending", "pix", "2026-12-17T11:59:00.000Z")}}}, agora);
  // Made at 11:59, the payment is four minutes old at 12:03 and five at 12:04. No page is noted in
  // between, so its age is worked out when the question is asked.
  EXPECT_TRUE(ha_pix_aberto(abertos, agora + std::chrono::minutes(3)));
  EXPECT_FALSE(ha_pix_aberto(abertos, agora + std::chrono::minutes(4)));
}

// The pace a QR code sets: the short pause for its first 2 minutes, the
// middle one until 5, the youngest of several deciding; none after.
TEST(Decisoes, PausaComQrCode) {
  using std::chrono::milliseconds;
  const Instante agora = *ler_instante("2026-12-17T12:00:00.000Z");
  const RitmoRodadas ritmo;  // 3 s, 1.5 s, 2 s
  // Always a pending PIX payment, so in this table the creation time alone sets the pace.
  auto qr = [](std::int64_t id, const char* criado) {
    return nlohmann::json{{"id", id}, {"status", "pending"}, {"payment_method_id", "pix"}, {"date_created", criado}};
  };
  struct Caso {
    const char* nome;
    std::vector<nlohmann::json> pagamentos;
    milliseconds pausa;
  };
  // Both limits are strict: 1:59 still gets the short pause and exactly 2:00 the middle one; 4:59
  // still gets the middle one and exactly 5:00 the usual. In the last row a code four minutes old
  // would give 2 s, but the one 30 s old decides and gives 1.5 s.
  const std::vector<Caso> casos{
      {"none", {}, milliseconds(3000)},
      {"just made", {qr(1, "2026-12-17T11:59:50.000Z")}, milliseconds(1500)},
      {"1:59 old", {qr(1, "2026-12-17T11:58:01.000Z")}, milliseconds(1500)},
      {"2 minutes old", {qr(1, "2026-12-17T11:58:00.000Z")}, milliseconds(2000)},
      {"4:59 old", {qr(1, "2026-12-17T11:55:01.000Z")}, milliseconds(2000)},
      {"5 minutes old", {qr(1, "2026-12-17T11:55:00.000Z")}, milliseconds(3000)},
      {"an old one and a young one", {qr(1, "2026-12-17T11:56:00.000Z"), qr(2, "2026-12-17T11:59:30.000Z")},
       milliseconds(1500)},
  };
  for (const auto& c : casos) {
    PixAbertos abertos;
    anotar_pix_abertos(abertos, {{"results", c.pagamentos}}, agora);
    EXPECT_EQ(pausa_com_pix(abertos, agora, ritmo), c.pausa) << c.nome;
  }
}

// 429s again and again widen the pace; ten quiet minutes
// bring it back; a lone one, and other failures, change nothing.
TEST(Decisoes, FreioDeExcesso) {
  using namespace std::chrono;
  const steady_clock::time_point t0{};
  // Three replies are enough: a 429, a good one, and a 503 standing for a failure that must not
  // move the brake.
  RespostaApi muitos, ok, erro;
  muitos.desfecho = erro.desfecho = Desfecho::StatusNao200;
  muitos.status = 429;
  erro.status = 503;
  ok.desfecho = Desfecho::Ok;
  struct Passo {
    seconds em;
    const RespostaApi* r;
    int nivel;
  };
  // The 429 at 299 s comes less than 300 s after the one at 0 s and raises the level; those at 500
  // s and 520 s raise it no further. The quiet time runs from the last 429: 1119 s is 599 s after
  // it and keeps the level, 1120 s is 600 s after and releases it. The 429s at 1500 s and 1801 s
  // are 301 s apart, so neither counts as a repeat.
  const std::vector<Passo> passos{
      {seconds(0), &muitos, 0},    {seconds(30), &ok, 0},      {seconds(299), &muitos, 1},  // again within 5 min
      {seconds(400), &erro, 1},    {seconds(500), &muitos, 1}, {seconds(520), &muitos, 1},  // one step
      {seconds(1119), &ok, 1},     {seconds(1120), &ok, 0},                                 // 10 min since the last
      {seconds(1500), &muitos, 0}, {seconds(1801), &muitos, 0},                             // 5 min apart: lone ones
  };
  // Carried from step to step, as the brake needs to remember earlier 429s. The steps must
  // therefore stay in order of time.
  Freio f;
  for (const auto& p : passos) {
    f = apos_resposta(f, *p.r, t0 + p.em);
    EXPECT_EQ(f.nivel, p.nivel) << "at " << p.em.count() << " s";
  }
  // At level 1 the factor is 2, so pauses become twice as long.
  EXPECT_EQ(fator_do_freio(Freio{1, {}}), 2);
}

TEST(Decisoes, RespostaAninhadaDemaisNaoEhJson) {
  // Nesting up to the limit is ordinary JSON. Past it the reader returns a discarded value, which
  // callers can test for, and throws nothing.
  EXPECT_FALSE(ler_json(std::string(kProfundidadeMaxima, '[') + std::string(kProfundidadeMaxima, ']')).is_discarded());
  EXPECT_TRUE(ler_json(std::string(kProfundidadeMaxima + 2, '[') + std::string(kProfundidadeMaxima + 2, ']')).is_discarded());
  // 16 MiB of opening brackets, over sixteen million levels, must be given up in the same way
  // instead of using memory or stack for each level.
  EXPECT_TRUE(ler_json(std::string(16u << 20, '[')).is_discarded());
  // A reply cut off in the middle is discarded as well; no partial tree comes back.
  EXPECT_TRUE(ler_json("{\"results\": [").is_discarded());
  EXPECT_EQ(ler_json(R"({"results": [{"id": 1}]})")["results"][0]["id"], 1);
}

#ifndef _WIN32  // time zones by name, through TZ
// The PC's day begins at its midnight in its own offset, or where the
// clocks skip midnight, at the first instant that is on the day.
TEST(RecebidosHoje, InicioDoDiaNoFusoDoPc) {
  struct Caso {
    const char* fuso;
    const char* agora;
    const char* inicio;
  };
  // The UTC date is not enough: 02:59:59Z on the 16th is 23:59:59 on the 15th in São Paulo, and
  // one second later the day changes. The offset written is the one in force at the start of the
  // day, so Lisbon shows +00:00 even though by noon its clocks are an hour ahead.
  const Caso casos[] = {
      {"America/Sao_Paulo", "2026-12-16T15:00:00Z", "2026-12-16T00:00:00.000-03:00"},
      {"America/Sao_Paulo", "2026-12-16T02:59:59Z", "2026-12-15T00:00:00.000-03:00"},  // still the 15th there
      {"America/Sao_Paulo", "2026-12-16T03:00:00Z", "2026-12-16T00:00:00.000-03:00"},
      // Daylight saving began at midnight: the 4th began at 01:00, two hours behind UTC.
      {"America/Sao_Paulo", "2018-11-04T12:00:00Z", "2018-11-04T01:00:00.000-02:00"},
      // It ended at midnight: the clocks went back to 23:00 of the 16th.
      {"America/Sao_Paulo", "2019-02-17T12:00:00Z", "2019-02-17T00:00:00.000-03:00"},
      {"Asia/Kolkata", "2026-12-16T12:00:00Z", "2026-12-16T00:00:00.000+05:30"},
      {"UTC", "2026-12-16T00:00:00Z", "2026-12-16T00:00:00.000+00:00"},
      {"Europe/Lisbon", "2026-03-29T12:00:00Z", "2026-03-29T00:00:00.000+00:00"},  // changes at 01:00, not midnight
  };
  const char* antes = std::getenv("TZ");
  // Copied into a string because setenv may invalidate the text that getenv pointed to. The
  // pointer is used afterwards only to tell whether the variable was set.
  const std::string fuso_antes = antes ? antes : "";
  for (const auto& c : casos) {
    // The zone belongs to the whole process, and tzset makes the C library take up the new value
    // before the local day is worked out.
    setenv("TZ", c.fuso, 1);
    tzset();
    const auto agora = ler_instante(c.agora);
    ASSERT_TRUE(agora);
    EXPECT_EQ(inicio_do_dia_local(*agora).texto(), c.inicio) << c.fuso << " " << c.agora;
  }
  // Unset and empty are different states: without TZ the system's own zone applies, so a variable
  // that was absent has to be removed, not set to an empty text.
  if (antes) setenv("TZ", fuso_antes.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  // The colons of the start are percent-encoded because it travels in a query string. The second
  // argument becomes the offset, and the end stays open as NOW.
  EXPECT_EQ(alvo_recebidos("2026-12-16T00:00:00.000-03:00", 50),
            "/v1/payments/search?sort=date_approved&criteria=desc&range=date_approved"
            "&begin_date=2026-12-16T00%3A00%3A00.000-03%3A00&end_date=NOW&payment_method_id=pix"
            "&limit=50&offset=50");
}
#endif

TEST(RecebidosHoje, PaginaDaBusca) {
  // Complete in every field the list needs; each row takes one away or changes it.
  const json aprovado = com(pix(7, 12.5, "Bia"), "date_approved", "2026-12-16T09:30:00.000-03:00");
  struct Caso {
    const char* nome;
    json corpo;
    std::vector<IdPagamento> ids;
    bool lida;
  };
  // There is no start instant and no seen set here: the search itself bounds the day. A payment
  // refunded since is dropped, entries that are not objects are skipped, and the page still counts
  // as read. Both dates are removed in the undated row, so that the last change cannot stand in
  // for the approval.
  const Caso casos[] = {
      {"an approved PIX payment", {{"results", {aprovado}}}, {7}, true},
      {"refunded since", {{"results", {com(aprovado, "status", "refunded")}}}, {}, true},
      {"by card", {{"results", {com(aprovado, "payment_method_id", "visa")}}}, {}, true},
      {"no approval date", {{"results", {sem(sem(aprovado, "date_approved"), "date_last_updated")}}}, {}, true},
      {"no amount", {{"results", {sem(aprovado, "transaction_amount")}}}, {}, true},
      {"no ID", {{"results", {sem(aprovado, "id")}}}, {}, true},
      {"amid others", {{"results", {com(aprovado, "id", 1), "x", nullptr, com(aprovado, "id", 2)}}}, {1, 2}, true},
      {"no results", json::object(), {}, false},
      {"results an object", {{"results", json::object()}}, {}, false},
  };
  for (const auto& c : casos) {
    const DecisaoRecebidos d = decidir_recebidos(c.corpo);
    std::vector<IdPagamento> ids;
    for (const auto& a : d.itens) ids.push_back(a.id);
    EXPECT_EQ(ids, c.ids) << c.nome;
    EXPECT_EQ(d.lida, c.lida) << c.nome;
  }
  // An amount given as the string "1" is treated like a missing one. Each omission keeps its ID
  // and reason, so a total that looks short can be explained.
  EXPECT_EQ(decidir_recebidos({{"results",
                                {sem(aprovado, "transaction_amount"), com(com(aprovado, "id", 8), "transaction_amount", "1"),
                                 com(sem(sem(aprovado, "date_approved"), "date_last_updated"), "id", 9)}}})
                .ignorados,
            (std::vector<Ignorado>{{7, "sem valor"}, {8, "sem valor"}, {9, "sem data de aprovação"}}));
  const auto a = decidir_recebidos({{"results", {aprovado}}}).itens.at(0);
  // Compares the whole alert, with the ID and the approval instant that the rounds' table leaves
  // aside.
  EXPECT_EQ(a, (Alerta{12.5, "Bia", 7, ler_instante("2026-12-16T09:30:00.000-03:00")}));
  json cheia = json::array();
  for (int i = 1; i <= 50; ++i) cheia.push_back(com(aprovado, "id", i));
  // Without a total, a full page of 50 is taken to have a successor; at worst that costs one
  // request for an empty page.
  EXPECT_TRUE(decidir_recebidos({{"results", cheia}}).mais);
  EXPECT_FALSE(decidir_recebidos({{"results", cheia}, {"paging", {{"total", 50}}}}).mais);
  // The 50 rows from offset 0 leave one of 51 unread, whereas the total of 50 above is used up
  // exactly.
  EXPECT_TRUE(decidir_recebidos({{"results", cheia}, {"paging", {{"total", 51}}}}, 0).mais);
}

}  // namespace
}  // namespace orvek
