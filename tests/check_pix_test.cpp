// "🔎 Conferir um Pix" and "🔁 Repetir o último Pix": what the person types,
// and the window's answer against the substitute's record of the payments.
#include <cmath>
#include <filesystem>
#include <future>

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <gtest/gtest.h>

#include "sim/substitute.h"
#include "system/single_instance.h"
#include "tests/support/app_setup.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/waiting.h"
#include "ui/check_text.h"
#include "ui/status_text.h"
#include "watch/check_pix.h"
#include "tests/reading.h"
#include "watch/decisions.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;
using sim::Substituto;
using Tipo = ConsultaPix::Tipo;

TEST(ConsultaPix, ValorOuIdComoSeLe) {
  struct Caso {
    const char* texto;
    std::optional<ConsultaPix> esperado;
  };
  auto valor = [](std::int64_t c) { return ConsultaPix{Tipo::Valor, c, {}}; };
  auto id = [](const char* t) { return ConsultaPix{Tipo::Id, 0, t}; };
  auto ambos = [](std::int64_t c, const char* t) { return ConsultaPix{Tipo::ValorOuId, c, t}; };
  const Caso casos[] = {
      {"12,50", valor(1250)},
      {"12.50", valor(1250)},
      {"R$ 12,50", valor(1250)},
      {"r$12,5", valor(1250)},
      {"  R$  12,50 ", valor(1250)},
      {"1.234,56", valor(123456)},
      {"1,234.56", valor(123456)},
      {"1.234", valor(123400)},
      {"1.234.567,89", valor(123456789)},
      {"12", valor(1200)},
      {"0,99", valor(99)},
      {"12,", valor(1200)},
      {"E18236120202612171903aB3dE5fG7h", id("E18236120202612171903AB3DE5FG7H")},
      {"e1823 6120 2026", id("E182361202026")},
      {"PIXE18236120202612171903", id("E18236120202612171903")},  // as the provider's pages copy it
      {"ab3de5", id("AB3DE5")},
      {"abc12", std::nullopt},  // too short for an ID
      {"ab cd", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"0,00", std::nullopt},
      {"12,505", std::nullopt},
      {"1.23.4", std::nullopt},
      {"12,50,1", std::nullopt},
      {"R$", std::nullopt},
      {"E1823-6120-2026", std::nullopt},  // other signs: neither
      {"'; DROP TABLE", std::nullopt},
      // Digits alone: an amount while they are too few for an ID's end; 6 to
      // 8 are either (a receipt's ID may end in digits); 9 or more an ID.
      {"12345", valor(1234500)},
      {"123456", ambos(12345600, "123456")},
      {" 12345678 ", ambos(1234567800, "12345678")},
      {"00123456", ambos(12345600, "00123456")},
      {"000000", id("000000")},  // no amount
      {"R$ 123456", valor(12345600)},
      {"123456,00", valor(12345600)},
      {"123 456", id("123456")},
      {"123456789", id("123456789")},
      {"202612171903", id("202612171903")},  // the date and minute of an end-to-end ID
      // Spaces of any kind, as web pages and apps write them.
      {"R$\u00A012,50", valor(1250)},
      {"R$\u202F12,50", valor(1250)},
      {"12,50\u00A0", valor(1250)},
      {"\u00A0 12,50  ", valor(1250)},
      {"e1823\u00A06120 2026", id("E182361202026")},
  };
  for (const auto& c : casos) EXPECT_EQ(ler_consulta(c.texto), c.esperado) << c.texto;
}

// A typed part of an ID names a PIX only by the ID's end or the whole ID:
// its start (bank, date and minute) is shared by every PIX of that bank in
// that minute, and by a fake receipt.
TEST(ConsultaPix, SoOFimOuOIdInteiroNomeiamUmPix) {
  const std::string id = "E00360305202612181045Xy7Kp2Qm9Ta";
  struct Caso {
    const char* digitado;
    TrechoNoId esperado;
  };
  const Caso casos[] = {
      {"E00360", TrechoNoId::ComecoOuMeio},                 // the start, 6
      {"E00360305202612181045", TrechoNoId::ComecoOuMeio},  // bank, date and minute
      {"0305202612", TrechoNoId::ComecoOuMeio},             // the middle, 10
      {"Qm9Ta", TrechoNoId::Nada},                          // too short to be asked at all
      {"Kp2Qm9Ta", TrechoNoId::Fim},
      {"Xy7Kp2Qm9Ta", TrechoNoId::Fim},                     // the 11 random ones
      {"xy7kp2 qm9ta", TrechoNoId::Fim},                    // lower case, a space
      {"e00360305202612181045xy7kp2qm9ta", TrechoNoId::Fim},  // the whole ID, either case
      {"PIXE00360305202612181045Xy7Kp2Qm9Ta", TrechoNoId::Fim},  // as the provider's pages copy it
      {"Xy7Kp2Qm9Tb", TrechoNoId::Nada},
  };
  for (const auto& c : casos) {
    const auto consulta = ler_consulta(c.digitado);
    const TrechoNoId onde = consulta && consulta->tipo == ConsultaPix::Tipo::Id ? trecho_no_id(consulta->trecho, id)
                                                                               : TrechoNoId::Nada;
    EXPECT_EQ(onde, c.esperado) << c.digitado;
  }
}

// The verdict leads with when the newest PIX that counts came: a receipt's
// PIX reaches the account within seconds, so one of the same amount from
// hours ago is named with its time, never vouched for with a ✅.
TEST(TextosConferir, VereditoDizQuandoChegou) {
  using V = Veredito::Tipo;
  const std::int64_t agora = 1'800'000'000'000;
  const std::int64_t min = 60'000;
  struct Pix {
    std::int64_t antes_ms;
    const char* hora;
    const char* ha;
    bool pelo_valor = true, pelo_id = false, devolvido = false, contestado = false;
  };
  auto linhas = [&](std::initializer_list<Pix> ps) {
    std::vector<LinhaConferida> r;
    for (const Pix& p : ps) {
      LinhaConferida l;
      l.hora = p.hora;
      l.ha = p.ha;
      l.aprovado_ms = agora - p.antes_ms;
      l.centavos = 1000;
      l.pelo_valor = p.pelo_valor;
      l.pelo_id = p.pelo_id;
      l.devolvido = p.devolvido;
      l.contestado = p.contestado;
      r.push_back(l);
    }
    return r;
  };
  auto pelo_id = [](Pix p) { return p.pelo_valor = false, p.pelo_id = true, p; };
  auto devolvido = [](Pix p) { return p.devolvido = true, p; };
  auto contestado = [](Pix p) { return p.contestado = true, p; };
  const PerguntaPix dez{1000, false}, id{std::nullopt, true}, digitos{12345600, true};
  const Pix ha_1{min, "19:39", "há 1 min"};
  const Pix ha_2{2 * min, "19:38", "há 2 min"};
  const Pix de_manha{10 * 60 * min, "09:40", "há 10 h"};
  const std::string confira = ": confira o horário do comprovante";
  struct Caso {
    const char* nome;
    PerguntaPix pergunta;
    std::vector<LinhaConferida> achados;
    V tipo;
    std::string texto;
  };
  const Caso casos[] = {
      {"one, just now", dez, linhas({ha_2}), V::Chegou, "✅ Chegou às 19:38, há 2 min"},
      {"the newest of two leads, with the count", dez, linhas({ha_2, de_manha}), V::Chegou,
       "✅ Chegou às 19:38, há 2 min; 2 Pix de R$ 10,00 nas últimas 24 horas"},
      {"only one, from hours ago", dez, linhas({de_manha}), V::Confira,
       "⚠ O último Pix de R$ 10,00 chegou às 09:40, há 10 h" + confira},
      {"15 min is still recent", dez, linhas({{15 * min, "19:25", "há 15 min"}}), V::Chegou,
       "✅ Chegou às 19:25, há 15 min"},
      {"a second more is not", dez, linhas({{15 * min + 1000, "19:24", "há 15 min"}}), V::Confira,
       "⚠ O último Pix de R$ 10,00 chegou às 19:24, há 15 min" + confira},
      {"an approval a moment ahead, as a skewed clock gives", dez, linhas({{-30'000, "19:41", "há menos de 1 min"}}), V::Chegou,
       "✅ Chegou às 19:41, há menos de 1 min"},
      {"given back in full never vouches, however recent", dez, linhas({devolvido(ha_1), de_manha}), V::Confira,
       "⚠ O último Pix de R$ 10,00 chegou às 09:40, há 10 h" + confira},
      {"only given back: it came and went back", dez, linhas({devolvido(ha_1)}), V::Nenhum,
       "❌ O Pix de R$ 10,00 das 19:39 foi devolvido: não é dinheiro na conta"},
      {"only given back, found by its ID", id, linhas({pelo_id(devolvido(de_manha)), pelo_id(devolvido(ha_2))}), V::Nenhum,
       "❌ O Pix com este ID das 19:38 foi devolvido: não é dinheiro na conta"},
      {"none", dez, {}, V::Nenhum, "❌ Nenhum Pix de R$ 10,00 nas últimas 24 horas"},
      {"an older one disputed", dez, linhas({ha_2, contestado(de_manha)}), V::Chegou,
       "✅ Chegou às 19:38, há 2 min; 2 Pix de R$ 10,00 nas últimas 24 horas (contestado)"},
      {"disputed, from hours ago", dez, linhas({contestado(de_manha)}), V::Confira,
       "⚠ O último Pix de R$ 10,00 chegou às 09:40, há 10 h" + confira + " (contestado)"},
      {"disputed, then given back in full", dez, linhas({ha_2, devolvido(contestado(de_manha))}), V::Chegou,
       "✅ Chegou às 19:38, há 2 min"},
      {"by ID", id, linhas({pelo_id(ha_2)}), V::Chegou, "✅ Chegou às 19:38, há 2 min"},
      {"by ID, from hours ago", id, linhas({pelo_id(de_manha)}), V::Confira,
       "⚠ O último Pix com este ID chegou às 09:40, há 10 h" + confira},
      {"by ID, none", id, {}, V::Nenhum, "❌ Nenhum Pix com este ID nas últimas 24 horas"},
      // Digits alone: the verdict says which reading answered.
      {"digits: the ID's end", digitos, linhas({pelo_id(ha_2)}), V::Chegou,
       "✅ Chegou às 19:38, há 2 min; 1 Pix com este ID nas últimas 24 horas"},
      {"digits: the amount", digitos, linhas({ha_2}), V::Chegou,
       "✅ Chegou às 19:38, há 2 min; 1 Pix de R$ 123456,00 nas últimas 24 horas"},
      {"digits: both", digitos, linhas({pelo_id(ha_1), ha_2, ha_2}), V::Chegou,
       "✅ Chegou às 19:39, há 1 min; 2 Pix de R$ 123456,00 e 1 com este ID nas últimas 24 horas"},
      {"digits: the ID's end, from hours ago", digitos, linhas({pelo_id(de_manha)}), V::Confira,
       "⚠ O último Pix com este ID chegou às 09:40, há 10 h" + confira},
      {"digits: the amount, from hours ago", digitos, linhas({de_manha}), V::Confira,
       "⚠ O último Pix de R$ 123456,00 chegou às 09:40, há 10 h" + confira},
      {"digits: neither", digitos, {}, V::Nenhum,
       "❌ Nenhum Pix de R$ 123456,00 nem com este ID nas últimas 24 horas"},
  };
  for (const auto& c : casos) {
    const Veredito v = veredito_conferencia(c.pergunta, c.achados, agora);
    EXPECT_EQ(v.texto, c.texto) << c.nome;
    EXPECT_EQ(v.tipo, c.tipo) << c.nome;
  }
}

TEST(TextosConferir, BancoEHaQuanto) {
  const std::pair<const char*, const char*> bancos[] = {
      {"NU PAGAMENTOS S.A. - INSTITUIÇÃO DE PAGAMENTO", "NU PAGAMENTOS S.A."},
      {"BANCO DO BRASIL S.A.", "BANCO DO BRASIL S.A."},
      {"PICPAY INSTITUICAO DE PAGAMENTO S.A.", "PICPAY INSTITUICAO DE…"},
      {"COOPERATIVA DE CRÉDITO, POUPANÇA E INVESTIMENTO", "COOPERATIVA DE CRÉDITO"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZÁBCDE", "ABCDEFGHIJKLMNOPQRSTUVWX…"},
      {"", ""},
  };
  for (auto [banco, curto] : bancos) EXPECT_EQ(banco_curto(banco), curto) << banco;

  const std::int64_t agora = 1'800'000'000'000;
  const std::pair<std::int64_t, const char*> tempos[] = {
      {0, "há menos de 1 min"},        {59'999, "há menos de 1 min"}, {60'000, "há 1 min"},
      {3 * 60'000 + 5'000, "há 3 min"}, {59 * 60'000, "há 59 min"},    {60 * 60'000, "há 1 h"},
      {125 * 60'000, "há 2 h 5 min"},  {-90'000, "há menos de 1 min"},  // a moment ahead
  };
  for (auto [antes, texto] : tempos) EXPECT_EQ(texto_ha_quanto(agora - antes, agora), texto) << antes;
}

TEST(DecisoesConferir, IdFimAFimEBancoDoPagamento) {
  using nlohmann::json;
  const std::string e2e = "E18236120202612171903aB3dE5fG7h";
  const json real = Substituto::pix_recebido(12.5, "NU PAGAMENTOS S.A. - INSTITUIÇÃO DE PAGAMENTO", e2e);
  auto so_detalhes = real;
  so_detalhes["point_of_interaction"]["transaction_data"].erase("transaction_id");
  auto nulos = real;
  nulos["point_of_interaction"]["transaction_data"] = {{"transaction_id", nullptr}, {"bank_info", nullptr}};
  nulos["transaction_details"] = nullptr;
  auto estranho = real;
  estranho["point_of_interaction"]["transaction_data"]["transaction_id"] = "PIX E1823<b>\n";
  estranho["point_of_interaction"]["transaction_data"]["bank_info"]["payer"]["long_name"] = "\n  BANCO\tX  ";
  auto numero = real;
  numero["point_of_interaction"]["transaction_data"]["transaction_id"] = 7;
  numero["transaction_details"]["transaction_id"] = 7;
  const std::tuple<const char*, json, std::string, std::string> casos[] = {
      {"as the provider sends it", real, "E18236120202612171903aB3dE5fG7h",
       "NU PAGAMENTOS S.A. - INSTITUIÇÃO DE PAGAMENTO"},
      {"only in transaction_details", so_detalhes, "E18236120202612171903aB3dE5fG7h",
       "NU PAGAMENTOS S.A. - INSTITUIÇÃO DE PAGAMENTO"},
      {"nulls", nulos, "", ""},
      {"absent", Substituto::pagamento("approved", "pix", 1, "Ana"), "", ""},
      {"odd characters", estranho, "E1823b", "BANCO X"},
      {"not a string", numero, "", "NU PAGAMENTOS S.A. - INSTITUIÇÃO DE PAGAMENTO"},
  };
  for (const auto& [nome, p, id, banco] : casos) {
    SCOPED_TRACE(nome);
    const Alerta a = alerta_de(p);
    EXPECT_EQ(a.id_pix, id);
    EXPECT_EQ(a.banco, banco);
    if (std::string(nome) != "absent") EXPECT_EQ(a.nome, "Cliente") << "a real PIX names nobody";
  }
}

class Conferir : public ::testing::Test {
 protected:
  Substituto sim;
  teste::PastaTemp home;
  std::unique_ptr<DazuredUzevAvovivu> app;
  std::map<std::string, std::string> e2e;  // the end-to-end IDs by the test's name for the payment
  std::map<std::string, std::int64_t> ids;  // the payments by the same name
  std::int64_t agora = 0;

  void SetUp() override {
    sim.adicionar_conta("TOK-c", {{"id", 52000902}, {"first_name", "Loja"}});
    agora = sim.agora_ms();
    auto pix = [&](const char* nome, const char* banco, const char* ispb, std::int64_t antes_ms,
                   const char* status = "approved") {
      e2e[nome] = Substituto::id_fim_a_fim(ispb, agora - antes_ms, static_cast<unsigned>(antes_ms));
      auto p = Substituto::pix_recebido(12.5, banco, e2e[nome]);
      p["status"] = status;
      p["_sim_em"] = agora - antes_ms;
      return ids[nome] = sim.adicionar_pagamento("TOK-c", p);
    };
    pix("ontem", "BANCO DO BRASIL S.A.", "00000000", 30 * 3600'000LL);  // outside the 24 hours
    pix("antes", "BANCO DO BRASIL S.A.", "00000000", 2 * 3600'000LL);
    sim.alterar_status(pix("devolvido", "ITAÚ UNIBANCO S.A.", "60701190", 3600'000LL), "refunded");
    auto cartao = Substituto::pagamento("approved", "visa", 12.5, "Cartão");
    cartao["_sim_em"] = agora - 10 * 60'000;
    sim.adicionar_pagamento("TOK-c", cartao);
    pix("pendente", "BANCO DO BRASIL S.A.", "00000000", 6 * 60'000, "pending");
    pix("agora", "NU PAGAMENTOS S.A. - INSTITUIÇÃO DE PAGAMENTO", "18236120", 5 * 60'000);
    // The same amount, paid by this account to someone else: it vouches for nothing.
    sim.definir_membro(pix("pago", "BANCO DO BRASIL S.A.", "00000000", 20 * 60'000), "collector_id", 98765);
    teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja", "id_conta": "52000902", "token": "TOK-c"})");
    app = std::make_unique<DazuredUzevAvovivu>(teste::ambiente(home.caminho(), &sim));
    app->criar_bandeja();
  }
  void TearDown() override { app.reset(); }

  QAction* item(const QString& texto) {
    for (QAction* a : app->icon->contextMenu()->actions())
      if (a->text() == texto) return a;
    return nullptr;
  }
  QWidget* janela() {
    auto ws = teste::janelas(app->root, "Conferir um Pix");
    return ws.size() == 1 ? ws[0] : nullptr;
  }
  std::string texto(const char* nome) {
    auto* l = janela()->findChild<QLabel*>(nome);
    return l && l->isVisibleTo(janela()) ? l->text().toStdString() : "";
  }
  std::vector<std::vector<std::string>> tabela() {
    auto* t = janela()->findChild<QTableWidget*>();
    std::vector<std::vector<std::string>> r;
    for (int i = 0; i < t->rowCount(); ++i) {
      r.emplace_back();
      for (int c = 0; c < t->columnCount(); ++c) r.back().push_back(t->item(i, c)->text().toStdString());
    }
    return r;
  }
  // As the person does it: the text in the field, then Enter.
  void digitar(const std::string& t) {
    auto* campo = janela()->findChild<QLineEdit*>("consulta");
    campo->setText(QString::fromStdString(t));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(campo, &enter);
  }
  bool esperar_veredito(const std::string& v) {
    return teste::esperar_ate([&] { return janela() && texto("veredito") == v; }, 15s);
  }
  std::string hora(std::int64_t antes_ms) {
    return QDateTime::fromMSecsSinceEpoch(agora - antes_ms).toString("HH:mm").toStdString();
  }
};

TEST_F(Conferir, AchaOsPixDoValorEDoIdNasUltimas24Horas) {
  ASSERT_TRUE(item("🔎 Conferir um Pix"));
  item("🔎 Conferir um Pix")->trigger();
  ASSERT_TRUE(teste::esperar_ate([&] { return janela() != nullptr; }, 5s));
  EXPECT_EQ(QApplication::focusWidget(), janela()->findChild<QLineEdit*>("consulta")) << "the person asked: the keyboard is here";

  digitar("12,50");
  ASSERT_TRUE(esperar_veredito("✅ Chegou às " + hora(5 * 60'000) + ", há 5 min; 2 Pix de R$ 12,50 nas últimas 24 horas"))
      << texto("veredito");
  // Newest first; the refunded one listed, greyed, and not counted; nothing
  // older than 24 hours, no card, nothing pending.
  EXPECT_EQ(tabela(), (std::vector<std::vector<std::string>>{
                          {hora(5 * 60'000) + " (há 5 min)", "R$ 12,50", "Cliente", "NU PAGAMENTOS S.A.", e2e["agora"]},
                          {hora(3600'000) + " (há 1 h)", "R$ 12,50 ↩ devolvido", "Cliente", "ITAÚ UNIBANCO S.A.",
                           e2e["devolvido"]},
                          {hora(2 * 3600'000) + " (há 2 h)", "R$ 12,50", "Cliente", "BANCO DO BRASIL S.A.",
                           e2e["antes"]}}));
  EXPECT_EQ(texto("nota"), "");
  EXPECT_EQ(texto("aviso"), "");

  digitar("R$ 99,99");
  ASSERT_TRUE(esperar_veredito("❌ Nenhum Pix de R$ 99,99 nas últimas 24 horas")) << texto("veredito");
  EXPECT_EQ(texto("nota"), "Um comprovante sem Pix aqui não é dinheiro na conta: pode ser falso ou um Pix agendado.");
  EXPECT_TRUE(tabela().empty());

  // The start of the receipt's ID (bank, date and minute) vouches for
  // nothing: the window asks for its end, and never says ✅.
  digitar(e2e["antes"].substr(0, 21));
  ASSERT_TRUE(esperar_veredito(texto_digite_o_fim_do_id())) << texto("veredito");
  EXPECT_TRUE(tabela().empty());
  EXPECT_EQ(texto("nota"), "");
  digitar(e2e["antes"].substr(9, 16));  // the middle
  ASSERT_TRUE(esperar_veredito(texto_digite_o_fim_do_id())) << texto("veredito");
  // Its end, as a cashier types it off a phone: lower case, spaces.
  std::string trecho = e2e["antes"].substr(e2e["antes"].size() - 11);
  for (char& c : trecho) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  trecho.insert(6, " ");
  digitar(trecho);
  ASSERT_TRUE(esperar_veredito("⚠ O último Pix com este ID chegou às " + hora(2 * 3600'000) +
                               ", há 2 h: confira o horário do comprovante"))
      << texto("veredito");
  ASSERT_EQ(tabela().size(), 1u);
  EXPECT_EQ(tabela()[0][4], e2e["antes"]);

  digitar(e2e["ontem"]);
  EXPECT_TRUE(esperar_veredito("❌ Nenhum Pix com este ID nas últimas 24 horas")) << "approved 30 hours ago";
  digitar(e2e["pago"]);
  EXPECT_TRUE(esperar_veredito("❌ Nenhum Pix com este ID nas últimas 24 horas")) << "this account paid it";

  digitar("abc");
  EXPECT_TRUE(esperar_veredito(texto_consulta_invalida()));

  // The provider not answering proves nothing missing: no ❌, the status box's words.
  sim.enfileirar_falha_em("/v1/payments/search", {sim::Falha::Tipo::Status, 500});
  digitar("99,99");
  ASSERT_TRUE(teste::esperar_ate([&] { return texto("veredito").rfind("Sem resposta", 0) == 0; }, 15s))
      << texto("veredito");
  EXPECT_EQ(texto("nota"), "");
  sim.limpar_falhas();
  sim.enfileirar_falha_em("/v1/payments/search", {sim::Falha::Tipo::Status, 401});
  digitar("12,50");
  EXPECT_TRUE(esperar_veredito("Token recusado")) << texto("veredito");

  // Each search read every page of the last 24 hours' PIX, whatever their status.
  std::size_t buscas = 0;
  for (const auto& p : sim.pedidos()) {
    if (p.query.find("range=date_approved") == std::string::npos) continue;
    ++buscas;
    EXPECT_NE(p.query.find("payment_method_id=pix"), std::string::npos) << p.query;
    EXPECT_EQ(p.query.find("status="), std::string::npos) << p.query;
  }
  EXPECT_EQ(buscas, 9u);
}

// A search the provider cut at its row limit (here at its second page)
// proves nothing absent: the window says the list is incomplete and never ❌.
// Part given back still counts, and says how much; a disputed PIX counts,
// and the verdict names the dispute.
TEST_F(Conferir, DevolvidoEmParteContaEContestadoEhNomeado) {
  ASSERT_TRUE(sim.devolver(ids["agora"], 4));
  ASSERT_TRUE(sim.contestar(ids["antes"]));
  item("🔎 Conferir um Pix")->trigger();
  ASSERT_TRUE(teste::esperar_ate([&] { return janela() != nullptr; }, 5s));
  digitar("12,50");
  ASSERT_TRUE(esperar_veredito("✅ Chegou às " + hora(5 * 60'000) +
                               ", há 5 min; 2 Pix de R$ 12,50 nas últimas 24 horas (contestado)"))
      << texto("veredito");
  std::vector<std::string> valores;
  for (const auto& linha : tabela()) valores.push_back(linha[1]);
  EXPECT_EQ(valores, (std::vector<std::string>{"R$ 12,50 ↩ R$ 4,00 devolvido", "R$ 12,50 ↩ devolvido",
                                               "R$ 12,50 ⚠ contestado"}));
  digitar(e2e["agora"]);
  ASSERT_TRUE(esperar_veredito("✅ Chegou às " + hora(5 * 60'000) + ", há 5 min")) << texto("veredito");
  // Given back in full, then: not counted, nothing vouched for, and said so.
  ASSERT_TRUE(sim.devolver(ids["agora"]));
  digitar(e2e["agora"]);
  ASSERT_TRUE(esperar_veredito("❌ O Pix com este ID das " + hora(5 * 60'000) + " foi devolvido: não é dinheiro na conta"))
      << texto("veredito");
  ASSERT_EQ(tabela().size(), 1u);
  EXPECT_EQ(tabela()[0][1], "R$ 12,50 ↩ devolvido");
}

// WCAG's contrast ratio of two colours: 4.5 or more reads as body text.
double contraste(const QColor& a, const QColor& b) {
  auto luz = [](const QColor& c) {
    auto canal = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * canal(c.redF()) + 0.7152 * canal(c.greenF()) + 0.0722 * canal(c.blueF());
  };
  const double la = luz(a), lb = luz(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Through the real search, each answer as the window shows it: the time the
// newest PIX came first, its symbol and words, and its colour (green, amber,
// red, each dark enough to read on the window); a line that is no verdict
// in the window's own colour. An amount matches in the whole centavos the
// windows show; digits alone are tried as an amount and as an ID's end.
// The three verdicts are pictured for the README.
TEST_F(Conferir, CadaVereditoComSuaHoraPalavraECor) {
  auto pix = [&](double valor, const std::string& id, std::int64_t antes_ms) {
    auto p = Substituto::pix_recebido(valor, "BANCO DO BRASIL S.A.", id);
    p["_sim_em"] = agora - antes_ms;
    sim.adicionar_pagamento("TOK-c", p);
  };
  const std::int64_t min = 60'000;
  // Another customer's PIX of the amount on a fake receipt, from the morning.
  pix(10.0, Substituto::id_fim_a_fim("00000000", agora - 10 * 60 * min, 1), 10 * 60 * min);
  // Half a centavo: the reader rounds it once, to the R$ 1,01 the windows show.
  pix(1.005, Substituto::id_fim_a_fim("00000000", agora - 3 * min, 2), 3 * min);
  // An ID that ends in digits only, and an amount of as many digits.
  std::string id_digitos = Substituto::id_fim_a_fim("18236120", agora - min, 3);
  id_digitos.replace(id_digitos.size() - 7, 7, "9123456");
  pix(7.0, id_digitos, min);
  pix(123456.0, Substituto::id_fim_a_fim("00000000", agora - 4 * min, 4), 4 * min);

  item("🔎 Conferir um Pix")->trigger();
  ASSERT_TRUE(teste::esperar_ate([&] { return janela() != nullptr; }, 5s));
  using V = Veredito::Tipo;
  struct Caso {
    std::string digitado;
    std::string veredito;
    std::optional<V> tipo;  // none: a line that is no verdict
    const char* imagem = nullptr;
  };
  const std::string fim_antes = e2e["antes"].substr(e2e["antes"].size() - 11);
  const Caso casos[] = {
      {"12,50", "✅ Chegou às " + hora(5 * min) + ", há 5 min; 2 Pix de R$ 12,50 nas últimas 24 horas", V::Chegou,
       "conferir-pix.png"},
      {"10,00", "⚠ O último Pix de R$ 10,00 chegou às " + hora(10 * 60 * min) + ", há 10 h: confira o horário do comprovante",
       V::Confira, "conferir-pix-confira.png"},
      {"R$ 12,49", "❌ Nenhum Pix de R$ 12,49 nas últimas 24 horas", V::Nenhum, "conferir-pix-nenhum.png"},
      {fim_antes, "⚠ O último Pix com este ID chegou às " + hora(2 * 60 * min) + ", há 2 h: confira o horário do comprovante",
       V::Confira},
      {"1,01", "✅ Chegou às " + hora(3 * min) + ", há 3 min", V::Chegou},
      {"1,00", "❌ Nenhum Pix de R$ 1,00 nas últimas 24 horas", V::Nenhum},
      {"123456", "✅ Chegou às " + hora(min) + ", há 1 min; 1 Pix de R$ 123456,00 e 1 com este ID nas últimas 24 horas",
       V::Chegou},
      {"9123456", "✅ Chegou às " + hora(min) + ", há 1 min; 1 Pix com este ID nas últimas 24 horas", V::Chegou},
      {"0123456", "✅ Chegou às " + hora(4 * min) + ", há 4 min; 1 Pix de R$ 123456,00 nas últimas 24 horas", V::Chegou},
      {"654321", "❌ Nenhum Pix de R$ 654321,00 nem com este ID nas últimas 24 horas", V::Nenhum},
      {e2e["antes"].substr(0, 21), texto_digite_o_fim_do_id(), std::nullopt},
  };
  std::map<V, QColor> cores;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.digitado);
    digitar(c.digitado);
    ASSERT_TRUE(esperar_veredito(c.veredito)) << texto("veredito");
    const QColor cor = janela()->findChild<QLabel*>("veredito")->palette().color(QPalette::WindowText);
    const QColor fundo = janela()->palette().color(QPalette::Window);
    EXPECT_EQ(texto("nota") != "", c.tipo == V::Nenhum) << "the warning under a ❌ only";
    if (!c.tipo) {
      EXPECT_EQ(cor, janela()->palette().color(QPalette::WindowText)) << "no verdict, no verdict's colour";
      continue;
    }
    EXPECT_GE(contraste(cor, fundo), 4.5) << cor.name().toStdString();
    const int matiz = cor.hsvHue();
    switch (*c.tipo) {
      case V::Chegou: EXPECT_TRUE(matiz >= 90 && matiz <= 150) << "green: " << matiz; break;
      case V::Confira: EXPECT_TRUE(matiz >= 25 && matiz <= 50) << "amber: " << matiz; break;
      case V::Nenhum: EXPECT_TRUE(matiz >= 345 || (matiz >= 0 && matiz <= 10)) << "red: " << matiz; break;
    }
    if (cores.count(*c.tipo)) {
      EXPECT_EQ(cor, cores[*c.tipo]) << "one colour a verdict";
    }
    cores[*c.tipo] = cor;
    if (c.imagem) {
      std::filesystem::create_directories(ORVEK_BUILD_DIR "/test-artifacts");
      EXPECT_TRUE(janela()->grab().save(QString::fromStdString(ORVEK_BUILD_DIR "/test-artifacts/" + std::string(c.imagem))));
    }
  }
  EXPECT_EQ(cores.size(), 3u);
}

TEST(ConferirCortada, LimiteDeLinhasNaoViraNenhum) {
  sim::OpcoesSubstituto opcoes;
  opcoes.limite_offset = 50;
  Substituto limitado(opcoes);
  limitado.adicionar_conta("TOK-l", {{"first_name", "Loja"}});
  const std::int64_t agora = limitado.agora_ms();
  for (int i = 0; i < 60; ++i) {
    auto p = Substituto::pix_recebido(5.0, "BANCO DO BRASIL S.A.", Substituto::id_fim_a_fim("00000000", agora, i));
    p["_sim_em"] = agora - (i + 1) * 60'000LL;
    limitado.adicionar_pagamento("TOK-l", p);
  }
  teste::PastaTemp home;
  teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja", "token": "TOK-l"})");
  auto app = std::make_unique<DazuredUzevAvovivu>(teste::ambiente(home.caminho(), &limitado));
  app->criar_bandeja();
  app->mostrar_conferir_pix("99,99");
  auto veredito = [&]() -> std::string {
    auto ws = teste::janelas(app->root, "Conferir um Pix");
    if (ws.size() != 1) return "";
    auto* l = ws[0]->findChild<QLabel*>("veredito");
    return l ? l->text().toStdString() : "";
  };
  EXPECT_TRUE(teste::esperar_ate([&] { return veredito() == texto_busca_cortada(); }, 15s)) << veredito();
  bool cortada = false;
  for (const auto& p : limitado.pedidos()) cortada |= p.status == 400 && p.query.find("&offset=0") == std::string::npos;
  EXPECT_TRUE(cortada) << "the provider's row limit was met";
  app.reset();
}

// A burst of 20 searches while a PIX is approved: a search overtaken by a
// newer one before its turn is not made, the searches keep to their own
// share of the minute (2 here) and wait saying "Consultando…"; the rounds do
// not wait for them, so the alert comes while they still wait their turn,
// and the exit does not wait for it either. How soon the alert comes beside
// such a burst is measured in bench/ (search_burst.cpp).
TEST(ConferirEmRajada, VinteBuscasNaoAtrasamOAlerta) {
  Substituto sim;
  sim.adicionar_conta("TOK-j", {{"id", 4242}, {"first_name", "Loja"}});
  const std::int64_t agora = sim.agora_ms();
  for (int i = 0; i < 120; ++i) {  // three pages a search
    auto p = Substituto::pix_recebido(12.5, "BANCO DO BRASIL S.A.", Substituto::id_fim_a_fim("00000000", agora, i));
    p["_sim_em"] = agora - (i + 1) * 60'000LL;
    sim.adicionar_pagamento("TOK-j", p);
  }
  teste::PastaTemp home;
  teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja", "id_conta": "4242", "token": "TOK-j"})");
  Ambiente a = teste::ambiente(home.caminho(), &sim);
  a.buscas_por_minuto = 2;
  auto app = std::make_unique<DazuredUzevAvovivu>(a);
  app->criar_bandeja();
  ASSERT_TRUE(teste::vigiar(*app));
  ASSERT_TRUE(app->vigia.esperar_historico(10s));
  sim.adiantar_relogio(1200);  // approvals within the baseline's second are history
  app->mostrar_conferir_pix();
  auto veredito = [&]() -> std::string {
    auto ws = teste::janelas(app->root, "Conferir um Pix");
    auto* l = ws.size() == 1 ? ws[0]->findChild<QLabel*>("veredito") : nullptr;
    return l ? l->text().toStdString() : "";
  };
  auto buscas = [&] {
    std::size_t n = 0;
    for (const auto& p : sim.pedidos()) n += p.query.find("range=date_approved") != std::string::npos;
    return n;
  };
  auto alerta = [&] { return !teste::janelas(app->root, "💰 Pagamento Recebido").empty(); };
  sim.limpar_registro();
  // The searches' turn comes a minute after their first request, so not
  // before this, on the clock their share keeps.
  const auto vez = a.relogio->monotonico() + 1min;
  for (int i = 0; i < 20; ++i) app->conferir_pix("12,50");
  ASSERT_TRUE(teste::esperar_ate([&] { return veredito() == texto_consultando(); }, 10s)) << veredito();
  sim.adicionar_pagamento("TOK-j", Substituto::pix_recebido(7.9, "NU PAGAMENTOS S.A.", "E18236120202612171903Xy7Kp2Qm9Ta"));
  // Whichever comes first, the alert or the searches' turn: only the alert may.
  ASSERT_TRUE(teste::esperar_ate([&] { return alerta() || veredito() != texto_consultando() || buscas() > 2; },
                                 90s));
  ASSERT_TRUE(alerta()) << "the alert waited for the searches' turn";
  EXPECT_EQ(veredito(), texto_consultando());
  EXPECT_LE(buscas(), 2u) << "the searches kept to their share of the minute";
  app.reset();  // the searches still waiting for their turn end with it
  EXPECT_LT(a.relogio->monotonico(), vez) << "the exit waited for the searches' turn";
  EXPECT_LE(buscas(), 2u) << "a waiting search was made on the way out";
}

TEST_F(Conferir, PedidoDeOutraPartidaAbreAJanelaComOResultado) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test session's display";
  auto copia = std::make_unique<CopiaUnica>(canal_copia(home / ".orvek", pasta_execucao()));
  ASSERT_EQ(copia->tomar_ou_entregar(Pedido::Abrir, 2s), CopiaUnica::Papel::Primeira);
  app->receber_pedidos(std::move(copia), Pedido::Abrir);
  // The later start runs beside this loop, which answers its hand-over.
  auto segunda = std::async(std::launch::async, [&] {
    return teste::executar({ORVEK_BIN, "--conferir-pix=12,50"},
                           {{"HOME", home.caminho()}, {"QT_QPA_PLATFORM", "offscreen"}}, 10s, true);
  });
  EXPECT_TRUE(esperar_veredito("✅ Chegou às " + hora(5 * 60'000) + ", há 5 min; 2 Pix de R$ 12,50 nas últimas 24 horas"))
      << texto("veredito");
  const auto r = segunda.get();
  EXPECT_EQ(r.status, 0) << r.saida;
  EXPECT_EQ(janela()->findChild<QLineEdit*>("consulta")->text(), "12,50");
}

TEST_F(Conferir, RepetirReabreOUltimoAlerta) {
  QAction* repetir = item("🔁 Repetir o último Pix");
  ASSERT_TRUE(repetir);
  EXPECT_FALSE(repetir->isEnabled()) << "nothing announced yet";

  ASSERT_TRUE(teste::vigiar(*app));
  ASSERT_TRUE(app->vigia.esperar_historico(15s));
  sim.adiantar_relogio(1200);  // approvals within the history's second are history
  sim.adicionar_pagamento("TOK-c", Substituto::pix_recebido(7.25, "BANCO DO BRASIL S.A.", "E0000000020261217X"));
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::janelas(app->root, "💰 Pagamento Recebido").size() == 1; }, 15s));
  auto rotulos = [](QWidget* w) {
    std::vector<std::string> r;
    for (QLabel* l : w->findChildren<QLabel*>()) r.push_back(l->text().toStdString());
    return r;
  };
  QWidget* primeira = teste::janelas(app->root, "💰 Pagamento Recebido")[0];
  const auto textos_alerta = rotulos(primeira);
  EXPECT_TRUE(repetir->isEnabled());
  primeira->close();
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::janelas(app->root, "💰 Pagamento Recebido").empty(); }, 5s));

  repetir->trigger();
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::janelas(app->root, "💰 Pagamento Recebido").size() == 1; }, 5s));
  QWidget* de_novo = teste::janelas(app->root, "💰 Pagamento Recebido")[0];
  EXPECT_EQ(rotulos(de_novo), textos_alerta);
  EXPECT_EQ(textos_alerta.at(2), "Valor: R$ 7,25");
  EXPECT_TRUE(de_novo->testAttribute(Qt::WA_ShowWithoutActivating)) << "the till keeps the keyboard";
}

}  // namespace
}  // namespace orvek
