// "🧾 Recebidos hoje": its texts and file, and the window as the tray's item
// opens it, against the substitute's record of the day's payments.
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <set>

#include <QDateTime>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/received_today.h"
#include "sim/substitute.h"
#include "tests/support/app_setup.h"
#include "tests/support/files.h"
#include "tests/support/provider_log.h"
#include "tests/support/waiting.h"
#include "ui/received_text.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;
using sim::Substituto;

LinhaRecebido linha(std::int64_t id, std::int64_t ms, const std::string& nome, std::int64_t centavos) {
  return {id, ms, "10:0" + std::to_string(id % 10), nome, centavos};
}

TEST(TextosRecebidos, TotalEJuncao) {
  EXPECT_EQ(texto_total({}), "Nenhum PIX recebido hoje.");
  EXPECT_EQ(texto_total({linha(1, 1, "Ana", 1250)}), "Total: R$ 12,50 em 1 pagamento");
  EXPECT_EQ(texto_total({linha(1, 1, "A", 10), linha(2, 2, "B", 20), linha(3, 3, "C", 268),
                         linha(4, 4, "D", 123150)}),
            "Total: R$ 1.234,48 em 4 pagamentos");
  // By the closing's rule: the day's PIX counted whole, then what went back
  // today and what is left. All of one given back, part of another, a
  // dispute (its money may stay), and a returned amount above the payment's
  // counting as all of it.
  auto com = [](LinhaRecebido l, std::int64_t devolvido, bool contestado = false) {
    l.centavos_devolvidos = devolvido;
    l.contestado = contestado;
    return l;
  };
  EXPECT_EQ(texto_total({com(linha(1, 1, "A", 7000), 7000), com(linha(2, 2, "B", 1000), 400),
                         com(linha(3, 3, "C", 4500), 0, true), linha(4, 4, "D", 100)}),
            "Total: R$ 126,00 em 4 pagamentos; devolvido hoje (de Pix de qualquer dia): R$ 74,00; líquido: R$ 52,00");
  EXPECT_EQ(texto_total({com(linha(1, 1, "A", 500), 9999)}), 
            "Total: R$ 5,00 em 1 pagamento; devolvido hoje (de Pix de qualquer dia): R$ 5,00; líquido: R$ 0,00");

  // Money taken back today of PIX of other days: in "devolvido hoje", also with no PIX today.
  EXPECT_EQ(texto_total({linha(1, 1, "A", 1000)}, 300),
            "Total: R$ 10,00 em 1 pagamento; devolvido hoje (de Pix de qualquer dia): R$ 3,00; líquido: R$ 7,00");
  EXPECT_EQ(texto_total({}, 500), "Nenhum PIX recebido hoje; devolvido hoje (de Pix de qualquer dia): R$ 5,00; líquido: − R$ 5,00");
  EXPECT_EQ(texto_total({}, 0), "Nenhum PIX recebido hoje.");

  // Newest approval first, a later ID first on a tie; a row for a listed ID replaces it.
  auto l = juntar_recebidos({linha(1, 100, "A", 1), linha(2, 300, "B", 2)},
                            {linha(3, 200, "C", 3), linha(1, 100, "A2", 1), linha(4, 300, "D", 4)});
  std::vector<std::int64_t> ids;
  for (const auto& x : l) ids.push_back(x.id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{4, 2, 3, 1}));
  EXPECT_EQ(l.back().nome, "A2");
}

TEST(TextosRecebidos, ArquivoCsv) {
  // Approvals on 17 December 2026 (15:00 UTC) and the day before, whatever the PC's zone.
  const std::int64_t t = 1'797'519'600'000, ontem = t - 86'400'000;
  auto data = [](std::int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms).toString("dd/MM/yyyy").toStdString(); };
  const std::vector<LinhaRecebido> linhas = {
      {30, t, "14:05", "Ana", 123450, "NU PAGAMENTOS S.A. - INSTITUIÇÃO DE PAGAMENTO", "E18236120202612171405AB3DE5FG7H"},
      {20, t, "09:10", "Bar; \"Zé\"", 700, "BANCO; \"X\"", ""},
      {10, ontem, "08:00", "=HYPERLINK(\"x\")", 10, "@SUM(A1)", "E1", 4},
      // Where a spreadsheet splits on commas or tabs, what follows one must not become a cell (a formula).
      {40, t, "07:00", "Ana,=HYPERLINK(\"x\")", 500, "B\t=1+1", "E2", 500},
      {50, t, "06:00", "Bia", 900, "", "", 0, true},
  };
  EXPECT_EQ(csv_recebidos(linhas),
            "\xEF\xBB\xBF"
            "Hora;Nome;Valor;ID;Banco;ID Pix;Devolvido;Data;Situação\r\n"
            "14:05;Ana;1234,50;30;NU PAGAMENTOS S.A. - INSTITUIÇÃO DE PAGAMENTO;E18236120202612171405AB3DE5FG7H;0,00;" +
                data(t) + ";recebido\r\n"
            "09:10;\"Bar; \"\"Zé\"\"\";7,00;20;\"BANCO; \"\"X\"\"\";;0,00;" + data(t) + ";recebido\r\n"
            "08:00;\"'=HYPERLINK(\"\"x\"\")\";0,10;10;'@SUM(A1);E1;0,04;" + data(ontem) + ";devolvido em parte\r\n"
            "07:00;\"Ana,=HYPERLINK(\"\"x\"\")\";5,00;40;\"B\t=1+1\";E2;5,00;" + data(t) + ";devolvido\r\n"
            "06:00;Bia;9,00;50;;;0,00;" + data(t) + ";contestado\r\n");
  EXPECT_EQ(csv_recebidos({}), "\xEF\xBB\xBFHora;Nome;Valor;ID;Banco;ID Pix;Devolvido;Data;Situação\r\n");
}

std::string hhmm(std::int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms).toString("HH:mm").toStdString(); }
std::string data(std::int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms).toString("dd/MM/yyyy").toStdString(); }

// Answers the next file dialog with `caminho`; `sugerido`, when given, gets
// the name the dialog offered.
void responder_dialogo(const std::string& caminho, std::string* sugerido = nullptr) {
  auto* t = new QTimer();
  QObject::connect(t, &QTimer::timeout, [t, caminho, sugerido] {
    if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      // As a person types it into the dialog's name field.
      if (auto* campo = d->findChild<QLineEdit*>("fileNameEdit")) {
        if (sugerido) *sugerido = campo->text().toStdString();
        campo->setText(QString::fromStdString(caminho));
      }
      QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
      t->deleteLater();
    }
  });
  t->start(20);
}

QWidget* janela_recebidos(QWidget* root) {
  auto ws = teste::janelas(root, "Recebidos hoje");
  return ws.size() == 1 ? ws[0] : nullptr;
}
std::string total_de(QWidget* janela) { return janela->findChild<QLabel*>("total")->text().toStdString(); }
std::vector<std::vector<std::string>> tabela_de(QWidget* janela) {
  auto* t = janela->findChild<QTableWidget*>();
  std::vector<std::vector<std::string>> r;
  for (int i = 0; i < t->rowCount(); ++i)
    r.push_back({t->item(i, 0)->text().toStdString(), t->item(i, 1)->text().toStdString(),
                 t->item(i, 2)->text().toStdString(), t->item(i, 3)->text().toStdString(),
                 t->item(i, 4)->text().toStdString()});
  return r;
}
// The tray's item, as a click on it delivers it.
void escolher_recebidos_no_menu(DazuredUzevAvovivu& app) {
  QAction* item = nullptr;
  for (QAction* a : app.icon->contextMenu()->actions())
    if (a->text() == "🧾 Recebidos hoje") item = a;
  ASSERT_TRUE(item);
  item->trigger();
}

class Recebidos : public ::testing::Test {
 protected:
  Substituto sim;
  teste::PastaTemp home;
  std::unique_ptr<DazuredUzevAvovivu> app;
  std::vector<std::int64_t> hoje;  // the approved PIX payments of today, oldest first
  std::map<std::int64_t, std::int64_t> aprovado_ms;
  std::int64_t devolvido = 0;  // today's PIX given back
  std::int64_t de_ontem = 0;   // yesterday's PIX

  void SetUp() override {
    sim.adicionar_conta("TOK-r", {{"id", 52000901}, {"first_name", "Loja"}});
    const auto agora = sim.agora_ms();
    auto criar = [&](const char* status, const char* metodo, double valor, const char* nome, std::int64_t ms) {
      auto p = Substituto::pagamento(status, metodo, valor, nome);
      p["_sim_em"] = ms;
      return sim.adicionar_pagamento("TOK-r", p);
    };
    de_ontem = criar("approved", "pix", 80, "Ontem", agora - 25 * 3600 * 1000LL);
    for (auto [valor, nome, ms] : {std::tuple{12.5, "Maria", agora - 3000}, {50.0, "João", agora - 2000},
                                   {0.99, "Bia", agora - 1000}}) {
      hoje.push_back(criar("approved", "pix", valor, nome, ms));
      aprovado_ms[hoje.back()] = ms;
    }
    criar("approved", "visa", 40, "Cartao", agora - 1500);
    // Paid by this account to a supplier: no money received.
    auto fornecedor = Substituto::pagamento("approved", "pix", 70, "Fornecedor");
    fornecedor["_sim_em"] = agora - 1200;
    fornecedor["collector_id"] = 98765;
    sim.adicionar_pagamento("TOK-r", fornecedor);
    // Given back in full since, as older replies have it: no returned amount.
    devolvido = criar("approved", "pix", 60, "Devolvido", agora - 2500);
    aprovado_ms[devolvido] = agora - 2500;
    sim.alterar_status(devolvido, "refunded");
    teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja", "id_conta": "52000901", "token": "TOK-r"})");
    app = std::make_unique<DazuredUzevAvovivu>(teste::ambiente(home.caminho(), &sim));
    app->criar_bandeja();
  }
  void TearDown() override { app.reset(); }

  void escolher_no_menu() { escolher_recebidos_no_menu(*app); }
  QWidget* janela() { return janela_recebidos(app->root); }
  std::string total() { return total_de(janela()); }
  std::string aviso() {
    auto* a = janela()->findChild<QLabel*>("aviso");
    return a->isVisible() ? a->text().toStdString() : "";
  }
  std::vector<std::vector<std::string>> tabela() { return tabela_de(janela()); }
  bool esperar_total(const std::string& t) {
    return teste::esperar_ate([&] { return janela() && total() == t; }, 15s);
  }
};

TEST_F(Recebidos, ListaOsPixDeHojeEAcompanhaOsAlertas) {
  escolher_no_menu();
  ASSERT_TRUE(teste::esperar_ate([&] { return janela() != nullptr; }, 5s));
  ASSERT_TRUE(esperar_total("Total: R$ 123,49 em 4 pagamentos; devolvido hoje (de Pix de qualquer dia): R$ 60,00; líquido: R$ 63,49")) << total();
  // The PIX given back is listed greyed, counted whole, and its money in "devolvido hoje".
  EXPECT_EQ(tabela(), (std::vector<std::vector<std::string>>{{hhmm(aprovado_ms[hoje[2]]), "Bia", "R$ 0,99", "", ""},
                                                             {hhmm(aprovado_ms[hoje[1]]), "João", "R$ 50,00", "", ""},
                                                             {hhmm(aprovado_ms[devolvido]), "Devolvido",
                                                              "R$ 60,00 ↩ devolvido", "", ""},
                                                             {hhmm(aprovado_ms[hoje[0]]), "Maria", "R$ 12,50", "", ""}}));
  EXPECT_EQ(aviso(), "");
  // Chosen again: the same window, raised, and its list asked again.
  auto buscas = [&] {
    size_t n = 0;
    for (const auto& p : sim.pedidos()) n += p.query.find("end_date=NOW&payment_method_id=pix") != std::string::npos;
    return n;
  };
  escolher_no_menu();
  EXPECT_TRUE(teste::esperar_ate([&] { return buscas() == 2; }, 10s));
  EXPECT_TRUE(janela());

  // Announced while it is open: at the top at once, and the total follows.
  ASSERT_TRUE(teste::vigiar(*app));
  ASSERT_TRUE(app->vigia.esperar_historico(15s));
  // Approvals within the second of the history's first reply are history:
  // the provider's clock moves past it.
  sim.adiantar_relogio(1200);
  // As real PIX payments come: no name, the payer's bank and the receipt's ID.
  const auto novo = sim.adicionar_pagamento(
      "TOK-r", Substituto::pix_recebido(100, "ITAÚ UNIBANCO S.A. - BANCO MÚLTIPLO", "E6070119020261217AAAA"));
  ASSERT_TRUE(esperar_total("Total: R$ 223,49 em 5 pagamentos; devolvido hoje (de Pix de qualquer dia): R$ 60,00; líquido: R$ 163,49")) << total();
  std::int64_t quando = 0;
  for (const auto& a : sim.aprovacoes())
    if (a.id == novo) quando = a.quando_ms;
  EXPECT_EQ(tabela().at(0), (std::vector<std::string>{hhmm(quando), "Cliente", "R$ 100,00", "ITAÚ UNIBANCO S.A.",
                                                      "E6070119020261217AAAA"}));
  EXPECT_EQ(teste::janelas(app->root, "💰 Pagamento Recebido").size(), 1u) << "and its alert opened";

  // "Salvar CSV…": the rows as shown, ID last.
  const auto arquivo = home / "pix.csv";
  responder_dialogo(arquivo.string());
  janela()->findChild<QPushButton*>()->click();
  EXPECT_TRUE(teste::esperar_ate([&] { return std::filesystem::exists(arquivo); }, 5s));
  const std::string esperado =
      "\xEF\xBB\xBFHora;Nome;Valor;ID;Banco;ID Pix;Devolvido;Data;Situação\r\n" + tabela()[0][0] + ";Cliente;100,00;" +
      std::to_string(novo) + ";ITAÚ UNIBANCO S.A. - BANCO MÚLTIPLO;E6070119020261217AAAA;0,00;" + data(quando) +
      ";recebido\r\n" + tabela()[1][0] + ";Bia;0,99;" + std::to_string(hoje[2]) + ";;;0,00;" +
      data(aprovado_ms[hoje[2]]) + ";recebido\r\n" + tabela()[2][0] + ";João;50,00;" + std::to_string(hoje[1]) +
      ";;;0,00;" + data(aprovado_ms[hoje[1]]) + ";recebido\r\n" + tabela()[3][0] + ";Devolvido;60,00;" +
      std::to_string(devolvido) + ";;;60,00;" + data(aprovado_ms[devolvido]) + ";devolvido\r\n" + tabela()[4][0] +
      ";Maria;12,50;" + std::to_string(hoje[0]) + ";;;0,00;" + data(aprovado_ms[hoje[0]]) + ";recebido\r\n";
  EXPECT_EQ(teste::ler(arquivo), esperado);

  // A write that fails says so, and leaves nothing behind.
  teste::Caixas caixas;
  responder_dialogo("/proc/pix.csv");
  janela()->findChild<QPushButton*>()->click();
  ASSERT_TRUE(teste::esperar_ate([&] { return !caixas.vistas.empty(); }, 5s));
  EXPECT_EQ(caixas.vistas[0].first, "Salvar CSV");
  EXPECT_EQ(caixas.vistas[0].second.rfind("Não foi possível salvar o arquivo:\n", 0), 0u) << caixas.vistas[0].second;
  EXPECT_FALSE(std::filesystem::exists("/proc/pix.csv"));
}

// Open while today's PIX are given back: the watcher's news changes their
// rows, the total and the file, and each opens its own window once.
TEST_F(Recebidos, DevolvidoEContestadoMudamALinhaOTotalEOArquivo) {
  escolher_no_menu();
  ASSERT_TRUE(esperar_total("Total: R$ 123,49 em 4 pagamentos; devolvido hoje (de Pix de qualquer dia): R$ 60,00; líquido: R$ 63,49")) << total();
  ASSERT_TRUE(teste::vigiar(*app));
  ASSERT_TRUE(app->vigia.esperar_historico(15s));
  sim.adiantar_relogio(1200);  // changes within the second of the history's first reply are history
  ASSERT_TRUE(sim.devolver(hoje[1], 4));  // João's R$ 50,00: R$ 4,00 of it
  ASSERT_TRUE(sim.contestar(hoje[0]));    // Maria's R$ 12,50
  ASSERT_TRUE(esperar_total("Total: R$ 123,49 em 4 pagamentos; devolvido hoje (de Pix de qualquer dia): R$ 64,00; líquido: R$ 59,49")) << total();
  EXPECT_TRUE(teste::esperar_ate([&] { return tabela().at(3).at(2) == "R$ 12,50 ⚠ contestado"; }, 10s));
  EXPECT_EQ(tabela().at(1).at(2), "R$ 50,00 ↩ R$ 4,00 devolvido");
  EXPECT_EQ(teste::janelas(app->root, "Pix Devolvido").size(), 1u);
  EXPECT_EQ(teste::janelas(app->root, "Pix Contestado").size(), 1u);
  EXPECT_TRUE(teste::janelas(app->root, QStringLiteral("💰 Pagamento Recebido")).empty());
  // Given back in full now: greyed, still counted whole, and in "devolvido hoje".
  ASSERT_TRUE(sim.devolver(hoje[2]));  // Bia's R$ 0,99
  ASSERT_TRUE(esperar_total("Total: R$ 123,49 em 4 pagamentos; devolvido hoje (de Pix de qualquer dia): R$ 64,99; líquido: R$ 58,50")) << total();
  EXPECT_EQ(tabela().at(0).at(2), "R$ 0,99 ↩ devolvido");
  EXPECT_EQ(janela()->findChild<QTableWidget*>()->item(0, 1)->foreground().color(), QColor("gray"));
  EXPECT_EQ(teste::janelas(app->root, "Pix Devolvido").size(), 2u);

  const auto arquivo = home / "pix.csv";
  responder_dialogo(arquivo.string());
  janela()->findChild<QPushButton*>()->click();
  ASSERT_TRUE(teste::esperar_ate([&] { return std::filesystem::exists(arquivo); }, 5s));
  const std::string csv = teste::ler(arquivo);
  // What was given back, then the day and how it stands.
  for (const std::string& linha :
       {";Bia;0,99;" + std::to_string(hoje[2]) + ";;;0,99;" + data(aprovado_ms[hoje[2]]) + ";devolvido\r\n",
        ";João;50,00;" + std::to_string(hoje[1]) + ";;;4,00;" + data(aprovado_ms[hoje[1]]) + ";devolvido em parte\r\n",
        ";Maria;12,50;" + std::to_string(hoje[0]) + ";;;0,00;" + data(aprovado_ms[hoje[0]]) + ";contestado\r\n"})
    EXPECT_NE(csv.find(linha), std::string::npos) << linha << " in\n" << csv;
}

// Money taken back today of yesterday's PIX is "devolvido hoje" too, by the
// closing's rule, though that PIX is no row: found at the window's search,
// followed when its news comes while the window is open, and still counted
// once the payment changed again (a dispute) after the refund.
TEST_F(Recebidos, DevolvidoHojeDeUmPixDeOntem) {
  ASSERT_TRUE(sim.devolver(de_ontem, 30));
  escolher_no_menu();
  ASSERT_TRUE(esperar_total("Total: R$ 123,49 em 4 pagamentos; devolvido hoje (de Pix de qualquer dia): R$ 90,00; líquido: R$ 33,49"))
      << total();
  EXPECT_EQ(tabela().size(), 4u) << "yesterday's PIX is no row of today";
  ASSERT_TRUE(teste::vigiar(*app));
  ASSERT_TRUE(app->vigia.esperar_historico(15s));
  sim.adiantar_relogio(1200);  // changes within the second of the history's first reply are history
  ASSERT_TRUE(sim.devolver(de_ontem, 20));
  ASSERT_TRUE(esperar_total("Total: R$ 123,49 em 4 pagamentos; devolvido hoje (de Pix de qualquer dia): R$ 110,00; líquido: R$ 13,49"))
      << total();
  ASSERT_TRUE(sim.contestar(de_ontem));
  EXPECT_TRUE(teste::esperar_ate([&] { return teste::janelas(app->root, "Pix Contestado").size() == 1; }, 15s));
  auto buscas = [&] {
    std::size_t n = 0;
    for (const auto& p : sim.pedidos())
      n += p.query.find("end_date=NOW&payment_method_id=pix") != std::string::npos && p.query.find("&offset=0") != std::string::npos;
    return n;
  };
  const std::size_t antes = buscas();
  escolher_no_menu();  // asked again: the refunds keep their own day
  ASSERT_TRUE(teste::esperar_ate([&] { return buscas() > antes; }, 10s));
  teste::esperar_ate([] { return false; }, 1s);  // its answer applied
  EXPECT_EQ(total(), "Total: R$ 123,49 em 4 pagamentos; devolvido hoje (de Pix de qualquer dia): R$ 110,00; líquido: R$ 13,49");
  EXPECT_EQ(tabela().size(), 4u);
}

// The open list holds its day: an alert of a PIX approved yesterday (a late
// one, or "Repetir o último Pix" the next morning) adds no row and leaves the
// total; a repeated alert of today's PIX is no second row.
TEST_F(Recebidos, SoOsPixDoDiaEntramNaLista) {
  escolher_no_menu();
  ASSERT_TRUE(teste::esperar_ate([&] { return janela() != nullptr; }, 5s));
  ASSERT_TRUE(esperar_total("Total: R$ 123,49 em 4 pagamentos; devolvido hoje (de Pix de qualquer dia): R$ 60,00; líquido: R$ 63,49")) << total();
  auto alerta = [](IdPagamento id, double valor, std::chrono::system_clock::time_point quando) {
    Alerta a;
    a.id = id;
    a.valor = valor;
    a.nome = "Cliente";
    a.aprovado = std::chrono::time_point_cast<std::chrono::milliseconds>(quando);
    return a;
  };
  const auto agora = std::chrono::system_clock::now();
  const auto ontem = inicio_do_dia_local(agora).instante - std::chrono::minutes(5);
  app->fila_alertas.colocar(alerta(777001, 40, ontem));
  app->processar_fila_alertas();
  ASSERT_EQ(teste::janelas(app->root, "💰 Pagamento Recebido").size(), 1u) << "its alert opened";
  app->repetir_ultimo_pix();
  ASSERT_EQ(teste::janelas(app->root, "💰 Pagamento Recebido").size(), 2u) << "and again";
  EXPECT_EQ(total(), "Total: R$ 123,49 em 4 pagamentos; devolvido hoje (de Pix de qualquer dia): R$ 60,00; líquido: R$ 63,49") << "yesterday's PIX is not today's";
  EXPECT_EQ(tabela().size(), 4u);
  app->fila_alertas.colocar(alerta(777002, 10, agora));
  app->processar_fila_alertas();
  ASSERT_TRUE(esperar_total("Total: R$ 133,49 em 5 pagamentos; devolvido hoje (de Pix de qualquer dia): R$ 60,00; líquido: R$ 73,49")) << total();
  app->repetir_ultimo_pix();
  EXPECT_EQ(total(), "Total: R$ 133,49 em 5 pagamentos; devolvido hoje (de Pix de qualquer dia): R$ 60,00; líquido: R$ 73,49") << "a repeat is no new payment";
  EXPECT_EQ(tabela().size(), 5u);
}

TEST_F(Recebidos, SemRespostaOuTokenRecusadoAsLinhasFicam) {
  escolher_no_menu();
  ASSERT_TRUE(esperar_total("Total: R$ 123,49 em 4 pagamentos; devolvido hoje (de Pix de qualquer dia): R$ 60,00; líquido: R$ 63,49")) << total();
  sim.enfileirar_falha_em("/v1/payments/search", {sim::Falha::Tipo::Status, 401});
  escolher_no_menu();
  EXPECT_TRUE(teste::esperar_ate([&] { return aviso() == "Token recusado"; }, 10s)) << aviso();
  sim.derrubar();
  escolher_no_menu();
  EXPECT_TRUE(teste::esperar_ate([&] { return aviso().rfind("Sem resposta desde ", 0) == 0; }, 15s)) << aviso();
  EXPECT_EQ(tabela().size(), 4u);
  EXPECT_EQ(total(), "Total: R$ 123,49 em 4 pagamentos; devolvido hoje (de Pix de qualquer dia): R$ 60,00; líquido: R$ 63,49");
  sim.levantar();
  escolher_no_menu();
  EXPECT_TRUE(teste::esperar_ate([&] { return aviso().empty(); }, 15s)) << aviso();
}

// A later page refused with a plain 400 leaves the day's list incomplete,
// and the window says so in the status box's words.
TEST_F(Recebidos, PaginaRecusadaDeixaAListaIncompleta) {
  const auto agora = sim.agora_ms();
  for (int i = 0; i < 50; ++i) {
    auto p = Substituto::pagamento("approved", "pix", 1, "Lote");
    p["_sim_em"] = agora - 4000 - i;
    sim.adicionar_pagamento("TOK-r", p);
  }
  sim::Falha recusa{sim::Falha::Tipo::Status, 400};
  recusa.desde_offset = 1;
  sim.enfileirar_falha_em("/v1/payments/search", recusa);
  escolher_no_menu();
  EXPECT_TRUE(teste::esperar_ate([&] { return janela() && aviso().rfind("Sem resposta desde ", 0) == 0; }, 15s))
      << (janela() ? aviso() : "");
  escolher_no_menu();  // answered this time
  EXPECT_TRUE(esperar_total("Total: R$ 173,49 em 54 pagamentos; devolvido hoje (de Pix de qualquer dia): R$ 60,00; líquido: R$ 113,49")) << total();
  EXPECT_EQ(aviso(), "");
}

// The PC's clock three hours ahead of the provider's, at 23:00 by the
// provider: watching works, the status box says by how much the clock is off,
// and "Recebidos hoje" starts the day at the provider's midnight, not the PC's.
class RelogioAdiantado final : public Relogio {
 public:
  explicit RelogioAdiantado(std::chrono::milliseconds quanto) : quanto_ms_(quanto.count()) {}
  Monotonico monotonico() override { return sistema_->monotonico(); }
  std::chrono::system_clock::time_point parede() override {
    return sistema_->parede() + std::chrono::milliseconds(quanto_ms_.load());
  }
  void esperar_ate(std::unique_lock<std::mutex>& g, std::condition_variable& cv, Monotonico ate,
                   const std::function<bool()>& pronto) override {
    sistema_->esperar_ate(g, cv, ate, pronto);
  }
  // The PC's clock moves on by `quanto` at once (the monotonic one does not).
  void adiantar(std::chrono::milliseconds quanto) { quanto_ms_ += quanto.count(); }

 private:
  std::shared_ptr<Relogio> sistema_ = relogio_do_sistema();
  std::atomic<std::int64_t> quanto_ms_;
};

TEST(RecebidosComRelogioErrado, DiaPeloRelogioDoMercadoPago) {
  using namespace std::chrono;
  // The provider's clock at 23:00 of today (local), whatever the hour here.
  const auto real = system_clock::now();
  const auto meia_noite = inicio_do_dia_local(real).instante;
  const auto as_23 = time_point_cast<milliseconds>(meia_noite) + hours(23);
  sim::OpcoesSubstituto opcoes;
  opcoes.desvio_relogio_ms = (as_23 - time_point_cast<milliseconds>(real)).count();
  Substituto sim(opcoes);
  sim.adicionar_conta("TOK-h", {{"first_name", "Loja"}});
  const std::int64_t meia_noite_ms = time_point_cast<milliseconds>(meia_noite).time_since_epoch().count();
  auto pix = [&](double valor, const char* nome, std::int64_t ms) {
    auto p = Substituto::pagamento("approved", "pix", valor, nome);
    p["_sim_em"] = ms;
    return sim.adicionar_pagamento("TOK-h", p);
  };
  pix(5, "Ontem", meia_noite_ms - 3600 * 1000LL);  // yesterday at 23:00
  pix(7, "Madrugada", meia_noite_ms + 60 * 1000LL);  // just after midnight
  pix(9, "Agora", sim.agora_ms() - 60 * 1000LL);    // 22:59

  teste::PastaTemp home;
  teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja", "token": "TOK-h"})");
  Ambiente a = teste::ambiente(home.caminho(), &sim);
  a.relogio = std::make_shared<RelogioAdiantado>(milliseconds(opcoes.desvio_relogio_ms) + hours(3));  // the provider's, plus 3 h
  DazuredUzevAvovivu app(a);
  app.criar_bandeja();
  ASSERT_TRUE(teste::vigiar(app));
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas_boas(sim) >= 1; }));

  teste::Caixas caixas;
  app.mostrar_status();
  ASSERT_TRUE(teste::esperar_ate([&] { return !caixas.vistas.empty(); }, 2s));
  const std::string texto = caixas.vistas.back().second;
  EXPECT_NE(texto.find("Monitorando: ✅ Ativo\n⚠ Relógio do computador "), std::string::npos) << texto;
  const bool tres_horas = texto.find("⚠ Relógio do computador 3 h 00 min adiantado") != std::string::npos ||
                          texto.find("⚠ Relógio do computador 2 h 59 min adiantado") != std::string::npos ||
                          texto.find("⚠ Relógio do computador 3 h 01 min adiantado") != std::string::npos;
  EXPECT_TRUE(tres_horas) << texto;

  app.mostrar_recebidos_hoje();
  QWidget* janela = nullptr;
  ASSERT_TRUE(teste::esperar_ate(
      [&] {
        auto ws = teste::janelas(app.root, "Recebidos hoje");
        janela = ws.size() == 1 ? ws[0] : nullptr;
        return janela && janela->findChild<QLabel*>("total")->text().startsWith("Total");
      },
      15s));
  EXPECT_EQ(janela->findChild<QLabel*>("total")->text().toStdString(), "Total: R$ 16,00 em 2 pagamentos");
  std::set<std::string> nomes;
  auto* t = janela->findChild<QTableWidget*>();
  for (int i = 0; i < t->rowCount(); ++i) nomes.insert(t->item(i, 1)->text().toStdString());
  EXPECT_EQ(nomes, (std::set<std::string>{"Madrugada", "Agora"}));
}

TEST_F(Recebidos, NenhumHojeECarregando) {
  Substituto vazio;
  vazio.adicionar_conta("TOK-v");
  vazio.enfileirar_falha({sim::Falha::Tipo::Atraso, 0, 600});
  teste::PastaTemp outra;
  teste::escrever(outra / ".orvek/config.json", R"({"nome_conta": "Loja", "token": "TOK-v"})");
  DazuredUzevAvovivu b(teste::ambiente(outra.caminho(), &vazio));
  b.mostrar_recebidos_hoje();
  auto ws = teste::janelas(b.root, "Recebidos hoje");
  ASSERT_EQ(ws.size(), 1u);
  auto* rotulo_total = ws[0]->findChild<QLabel*>("total");
  EXPECT_EQ(rotulo_total->text().toStdString(), "Carregando…");
  EXPECT_TRUE(teste::esperar_ate([&] { return rotulo_total->text() == "Nenhum PIX recebido hoje."; }, 15s))
      << rotulo_total->text().toStdString();
}

// The PC's time zone for one test: São Paulo's, three hours behind UTC all
// year since 2019, so a test's own sums place its midnights.
class FusoDeSaoPaulo {
 public:
  FusoDeSaoPaulo() {
    if (const char* tz = std::getenv("TZ")) antes_ = tz;
    setenv("TZ", "America/Sao_Paulo", 1);
    tzset();
  }
  ~FusoDeSaoPaulo() {
    if (antes_) setenv("TZ", antes_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  static constexpr std::int64_t kAtrasUtcMs = 3 * 3600 * 1000LL;
  // The first midnight there after `ms`.
  static std::int64_t proxima_meia_noite_ms(std::int64_t ms) {
    constexpr std::int64_t kDia = 24 * 3600 * 1000LL;
    return ((ms - kAtrasUtcMs) / kDia + 1) * kDia + kAtrasUtcMs;
  }
  static std::string hhmm(std::int64_t ms) {
    const std::int64_t minutos = ((ms - kAtrasUtcMs) / 60000) % (24 * 60);
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(minutos / 60), static_cast<int>(minutos % 60));
    return buf;
  }

 private:
  std::optional<std::string> antes_;
};

// Which day the open list shows after a look at the clock, and which
// payments belong to it, around one midnight in São Paulo.
TEST(DiaDaLista, MeiaNoiteDecide) {
  FusoDeSaoPaulo fuso;
  auto t = [](const char* texto) {
    const auto i = ler_instante(texto);
    EXPECT_TRUE(i) << texto;
    return i.value_or(Instante{});
  };
  const Instante dia17 = t("2026-12-17T00:00:00.000-03:00");
  const Instante dia18 = t("2026-12-18T00:00:00.000-03:00");
  struct Caso {
    const char* nome;
    Instante mostrado;
    const char* agora;
    const char* dia;  // as the day's search starts it
    bool recomeca;
  } casos[] = {
      {"the day's last millisecond", dia17, "2026-12-17T23:59:59.999-03:00", "2026-12-17T00:00:00.000-03:00", false},
      {"midnight", dia17, "2026-12-18T00:00:00.000-03:00", "2026-12-18T00:00:00.000-03:00", true},
      {"an hour into the new day", dia17, "2026-12-18T01:00:00.000-03:00", "2026-12-18T00:00:00.000-03:00", true},
      {"open over a weekend", dia17, "2026-12-20T09:00:00.000-03:00", "2026-12-20T00:00:00.000-03:00", true},
      {"the clock set back a day", dia18, "2026-12-17T23:00:00.000-03:00", "2026-12-17T00:00:00.000-03:00", true},
      {"a new window", Instante{}, "2026-12-17T10:00:00.000-03:00", "2026-12-17T00:00:00.000-03:00", true},
      // UTC's midnight is nobody's here.
      {"UTC's midnight", dia17, "2026-12-18T00:00:00.000Z", "2026-12-17T00:00:00.000-03:00", false},
  };
  for (const auto& c : casos) {
    const DiaDaLista d = dia_da_lista(c.mostrado, t(c.agora));
    EXPECT_EQ(d.dia.texto(), c.dia) << c.nome;
    EXPECT_EQ(d.recomeca, c.recomeca) << c.nome;
  }
  struct Aprovado {
    const char* quando;
    bool do_dia18;
  } aprovados[] = {
      {"2026-12-17T23:59:59.999-03:00", false},
      {"2026-12-18T00:00:00.000-03:00", true},
      {"2026-12-18T02:59:59.000Z", false},  // the 18th in UTC, still the 17th here
      {"2026-12-18T23:59:59.999-03:00", true},
      {"2026-12-19T00:00:00.000-03:00", false},
  };
  for (const auto& a : aprovados) EXPECT_EQ(do_dia(dia18, t(a.quando)), a.do_dia18) << a.quando;
}

// "Recebidos hoje" open at 23:59 while the PC's clock and the provider's
// pass midnight together: the window turns to the new day, however it learns
// of it (the clock, a PIX announced, or chosen again from the tray), and its
// rows, total and file hold the new day's PIX alone, as the substitute has them.
TEST(RecebidosNaVirada, AJanelaAbertaPassaAoNovoDia) {
  using namespace std::chrono;
  enum class Como { PeloRelogio, PorUmPixAnunciado, PeloMenuDeNovo };
  FusoDeSaoPaulo fuso;
  for (const Como como : {Como::PeloRelogio, Como::PorUmPixAnunciado, Como::PeloMenuDeNovo}) {
    SCOPED_TRACE(como == Como::PeloRelogio ? "by the clock" : como == Como::PorUmPixAnunciado ? "by a PIX announced"
                                                                                             : "chosen again");
    const std::int64_t real = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const std::int64_t meia_noite = FusoDeSaoPaulo::proxima_meia_noite_ms(real);
    sim::OpcoesSubstituto opcoes;
    opcoes.desvio_relogio_ms = meia_noite - 60'000 - real;  // 23:59:00 there and here
    Substituto sim(opcoes);
    sim.adicionar_conta("TOK-n", {{"id", 52000902}, {"first_name", "Loja"}});
    auto pix = [&](double valor, const char* nome, std::int64_t ms) {
      auto p = Substituto::pagamento("approved", "pix", valor, nome);
      p["_sim_em"] = ms;
      return sim.adicionar_pagamento("TOK-n", p);
    };
    pix(9, "Anteontem", meia_noite - 25 * 3600 * 1000LL);
    pix(80, "Cedo", meia_noite - 3 * 3600 * 1000LL);
    pix(12.5, "Tarde", meia_noite - 90'000);
    teste::PastaTemp home;
    teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja", "id_conta": "52000902", "token": "TOK-n"})");
    Ambiente a = teste::ambiente(home.caminho(), &sim);
    auto relogio = std::make_shared<RelogioAdiantado>(milliseconds(opcoes.desvio_relogio_ms));
    a.relogio = relogio;
    a.provedor.tempo_leitura = 10s;  // a slow reply below is slow, not lost
    // Only the case about it has the clock looked at within the test.
    a.olhar_dia = como == Como::PeloRelogio ? milliseconds(100) : hours(1);
    DazuredUzevAvovivu app(a);
    app.criar_bandeja();
    if (como == Como::PorUmPixAnunciado) {
      ASSERT_TRUE(teste::vigiar(app));
      ASSERT_TRUE(app.vigia.esperar_historico(15s));
    }
    escolher_recebidos_no_menu(app);
    auto total_e = [&](const std::string& t) {
      return teste::esperar_ate([&] { return janela_recebidos(app.root) && total_de(janela_recebidos(app.root)) == t; },
                                15s);
    };
    ASSERT_TRUE(total_e("Total: R$ 92,50 em 2 pagamentos")) << total_de(janela_recebidos(app.root));
    ASSERT_LT(sim.agora_ms(), meia_noite) << "the list was to be yesterday's";

    // Midnight passes on both clocks: 00:00:30.
    sim.adiantar_relogio(90'000);
    relogio->adiantar(90s);
    std::string total_novo = "Total: R$ 7,00 em 1 pagamento";
    if (como == Como::PorUmPixAnunciado) {
      // Announced while the list still shows yesterday; the new day's list
      // is slow to come, so what stands meanwhile is seen.
      sim::Falha lenta{sim::Falha::Tipo::Atraso, 0, 3000};
      lenta.consulta = "end_date=NOW&payment_method_id=pix";  // the list's search alone
      sim.enfileirar_falha_em("/v1/payments/search", lenta);
      sim.adicionar_pagamento("TOK-n", Substituto::pagamento("approved", "pix", 42, "Noite"));
      ASSERT_TRUE(teste::esperar_ate([&] { return !teste::janelas(app.root, "💰 Pagamento Recebido").empty(); }, 15s));
      const auto linhas = tabela_de(janela_recebidos(app.root));
      ASSERT_EQ(linhas.size(), 1u) << "yesterday's rows went, and the PIX is the new day's first";
      EXPECT_EQ(linhas[0][1], "Noite");
      EXPECT_EQ(linhas[0][2], "R$ 42,00");
      EXPECT_EQ(total_de(janela_recebidos(app.root)), "Carregando…");
      total_novo = "Total: R$ 42,00 em 1 pagamento";
    } else {
      pix(7, "Madrugada", meia_noite + 10'000);
      if (como == Como::PeloMenuDeNovo) escolher_recebidos_no_menu(app);
    }
    ASSERT_TRUE(total_e(total_novo)) << total_de(janela_recebidos(app.root));

    // The rows are the substitute's PIX approved since that midnight, newest first.
    std::vector<std::vector<std::string>> esperadas;
    std::vector<std::int64_t> ids;
    for (const auto& ap : sim.aprovacoes()) {
      if (ap.quando_ms < meia_noite || ap.metodo != "pix") continue;
      const auto p = sim.pagamento_atual(ap.id);
      char valor[32];
      std::snprintf(valor, sizeof valor, "R$ %.2f", p["transaction_amount"].get<double>());
      std::string v = valor;
      v[v.find('.')] = ',';
      esperadas.insert(esperadas.begin(), {FusoDeSaoPaulo::hhmm(ap.quando_ms),
                                           p["payer"]["first_name"].get<std::string>(), v, "", ""});
      ids.insert(ids.begin(), ap.id);
    }
    ASSERT_EQ(esperadas.size(), 1u);
    EXPECT_EQ(tabela_de(janela_recebidos(app.root)), esperadas);

    // "Salvar CSV…": the new day's row alone, and the file named after it.
    const auto arquivo = home / "pix.csv";
    std::string sugerido;
    responder_dialogo(arquivo.string(), &sugerido);
    janela_recebidos(app.root)->findChild<QPushButton*>()->click();
    ASSERT_TRUE(teste::esperar_ate([&] { return std::filesystem::exists(arquivo); }, 5s));
    const std::time_t dia_novo = (meia_noite - FusoDeSaoPaulo::kAtrasUtcMs) / 1000;
    char nome[32];
    std::strftime(nome, sizeof nome, "pix-%Y-%m-%d.csv", std::gmtime(&dia_novo));
    EXPECT_EQ(sugerido, nome);
    std::string valor_csv = esperadas[0][2].substr(3);
    EXPECT_EQ(teste::ler(arquivo), "\xEF\xBB\xBFHora;Nome;Valor;ID;Banco;ID Pix;Devolvido;Data;Situação\r\n" +
                                       esperadas[0][0] + ";" + esperadas[0][1] + ";" + valor_csv + ";" +
                                       std::to_string(ids[0]) + ";;;0,00;" + data(meia_noite + 10'000) + ";recebido\r\n");
  }
}

}  // namespace
}  // namespace orvek
