// "📄 Fechamento do dia" in the application, offscreen, against the
// substitute over real TLS: the window's lines, its days, the till's count,
// a closing cut short, and the texts it is made of.
#include <chrono>
#include <memory>

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include "app/application.h"
#include "sim/substitute.h"
#include "tests/support/app_setup.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/provider_log.h"
#include "tests/support/test_clock.h"
#include "tests/support/waiting.h"
#include "ui/amount.h"
#include "ui/closing_text.h"
#include "ui/hour_chart.h"
#include "ui/status_text.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;
using sim::Substituto;

TEST(TextosFechamento, ValoresComMilhar) {
  const std::pair<std::int64_t, const char*> casos[] = {
      {0, "R$ 0,00"},           {5, "R$ 0,05"},           {99999, "R$ 999,99"},
      {100000, "R$ 1.000,00"},  {3427992, "R$ 34.279,92"}, {123456789012, "R$ 1.234.567.890,12"},
      {-1200, "− R$ 12,00"},    {-100000, "− R$ 1.000,00"},
  };
  for (const auto& [c, t] : casos) EXPECT_EQ(valor_milhar(c), t) << c;
  // The alert's own format keeps no grouping.
  EXPECT_EQ(valor_fmt(3427992), "R$ 34279,92");
}

TEST(TextosFechamento, ValorDigitadoNoCaixa) {
  const std::pair<const char*, std::optional<std::int64_t>> casos[] = {
      {"1.234,56", 123456}, {"1234,56", 123456}, {"1234,5", 123450}, {"1234", 123400},
      {"R$ 50", 5000},      {"R$ 34.279,92", 3427992}, {"50.00", 5000}, {"1.234", 123400},
      {" 0,99 ", 99},       {"1.234.567,00", 123456700},
      {"", std::nullopt},   {"abc", std::nullopt}, {"12,345", std::nullopt}, {"1.23.4", std::nullopt},
      {"12,", std::nullopt}, {"-5", std::nullopt}, {"1,2,3", std::nullopt}, {"12.34,5", std::nullopt},
  };
  for (const auto& [t, c] : casos) EXPECT_EQ(ler_valor_digitado(t), c) << t;
  EXPECT_EQ(linha_diferenca(5000, 5000), "Diferença: R$ 0,00");
  EXPECT_EQ(linha_diferenca(150000, 149500), "Diferença: R$ 5,00 a mais no Mercado Pago");
  EXPECT_EQ(linha_diferenca(149500, 150000), "Diferença: R$ 5,00 a menos no Mercado Pago");
  EXPECT_EQ(linha_diferenca(149500, 150000, true), "Diferença: R$ 5,00 a menos no Mercado Pago (parcial)");
  // Red only against a whole total: against a partial one a shortfall may be what was not read.
  ResumoFechamento r;
  r.recebido = 149500;
  EXPECT_TRUE(diferenca_a_conferir(r, 150000));
  EXPECT_FALSE(diferenca_a_conferir(r, 149500));
  r.incompleto = "1 pagamento não pôde ser lido";
  EXPECT_FALSE(diferenca_a_conferir(r, 150000));
}

TEST(TextosFechamento, LinhasEParcial) {
  ResumoFechamento r;
  r.quantos_pix = 12;
  r.recebido = 3427992;
  r.quantas_devolucoes = 2;
  r.devolvido = 6499;
  r.contestados = 1;
  r.centavos_contestados = 4500;
  EXPECT_EQ(linha_pix_recebidos(r), "Pix recebidos: 12 — R$ 34.279,92");
  EXPECT_EQ(linha_devolvido(r), "Devolvido no dia: R$ 64,99 (2)");
  EXPECT_EQ(linha_contestacao(r), "Em contestação: 1 — R$ 45,00");
  EXPECT_EQ(linha_liquido(r), "Líquido: R$ 34.214,93");
  EXPECT_EQ(linha_incompleto(r), "");
  r.incompleto = "⚠ Sem resposta do Mercado Pago desde 10:00";
  EXPECT_EQ(linha_pix_recebidos(r), "Pix recebidos: 12 — R$ 34.279,92 (parcial)");
  EXPECT_EQ(linha_liquido(r), "Líquido: R$ 34.214,93 (parcial)");
  EXPECT_EQ(linha_incompleto(r).rfind("⚠ Fechamento incompleto: ", 0), 0u);
  // The causes of a closing not whole, the search's first.
  EXPECT_EQ(causa_incompleta("", 0), "");
  EXPECT_EQ(causa_incompleta("", 1), "1 pagamento não pôde ser lido");
  EXPECT_EQ(causa_incompleta("", 3), "3 pagamentos não puderam ser lidos");
  EXPECT_EQ(causa_incompleta(texto_busca_cortada(), 0), texto_busca_cortada());
  EXPECT_EQ(causa_incompleta(texto_busca_cortada(), 2), texto_busca_cortada() + "; 2 pagamentos não puderam ser lidos");
  std::array<std::int64_t, 24> horas{};
  EXPECT_EQ(linha_hora_movimentada(horas), "Nenhum Pix no dia.");
  horas[9] = 500;
  horas[14] = 82000;
  EXPECT_EQ(linha_hora_movimentada(horas), "Hora de mais movimento: 14h (R$ 820,00)");
}

// The closing's CSV keeps the day's list's header and columns; one not
// whole says so in a last row, where a sum over the Valor column finds nothing.
TEST(TextosFechamento, CsvDoFechamentoIncompleto) {
  ResumoFechamento r;
  r.pix.push_back({1, 1773154800000, "12:00:00", "Cliente", 5000, "NU PAGAMENTOS S.A.", "E1", 0, false});
  const std::string inteiro = csv_fechamento(r);
  EXPECT_EQ(inteiro, csv_recebidos(linhas_do_fechamento(r)));
  r.incompleto = causa_incompleta(texto_busca_cortada(), 2);
  const std::string parcial = csv_fechamento(r);
  ASSERT_EQ(parcial.rfind(inteiro, 0), 0u) << "the header and the rows first, unchanged";
  EXPECT_EQ(parcial.substr(inteiro.size()),
            "\"Fechamento incompleto: " + r.incompleto + ". Os totais são parciais.\"\r\n");
}

class Fechamento : public ::testing::Test {
 protected:
  std::unique_ptr<Substituto> sim;
  teste::PastaTemp home;
  std::unique_ptr<DazuredUzevAvovivu> app;

  void iniciar(sim::OpcoesSubstituto opcoes = {}, int buscas_por_minuto = 20, std::shared_ptr<Relogio> relogio = {}) {
    sim = std::make_unique<Substituto>(opcoes);
    sim->adicionar_conta("TOK-f", {{"id", 4242}, {"first_name", "Loja"}});
    teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja", "id_conta": "4242", "token": "TOK-f"})");
    Ambiente a = teste::ambiente(home.caminho(), sim.get());
    a.buscas_por_minuto = buscas_por_minuto;
    if (relogio) a.relogio = std::move(relogio);
    app = std::make_unique<DazuredUzevAvovivu>(a);
    app->criar_bandeja();
  }
  void TearDown() override { app.reset(); }
  std::int64_t pix(double valor, std::int64_t ms) {
    auto p = Substituto::pix_recebido(valor, "BANCO DO BRASIL S.A.", Substituto::id_fim_a_fim("00000000", ms, 1));
    p["_sim_em"] = ms;
    return sim->adicionar_pagamento("TOK-f", p);
  }
  QWidget* janela() {
    auto ws = teste::janelas(app->root, "Fechamento do dia");
    return ws.size() == 1 ? ws[0] : nullptr;
  }
  std::string texto(const char* nome) {
    auto* l = janela() ? janela()->findChild<QLabel*>(nome) : nullptr;
    return l && l->isVisible() ? l->text().toStdString() : "";
  }
  bool esperar_texto(const char* nome, const std::string& t, std::chrono::milliseconds prazo = 15s) {
    return teste::esperar_ate([&] { return texto(nome) == t; }, prazo);
  }
  QPushButton* botao(const char* nome) { return janela()->findChild<QPushButton*>(nome); }
  std::size_t paginas_pedidas() {
    std::size_t n = 0;
    for (const auto& p : sim->pedidos()) n += p.caminho == "/v1/payments/search";
    return n;
  }
};

TEST_F(Fechamento, PeloMenuComOsDiasEOConferidoNoCaixa) {
  iniciar();
  const std::int64_t agora = sim->agora_ms();
  pix(1000.00, agora - 2000);
  pix(234.56, agora - 1000);
  // The tray's item, after "Recebidos hoje".
  const auto itens = app->icon->contextMenu()->actions();
  int recebidos = -1, fechamento = -1;
  for (int i = 0; i < itens.size(); ++i) {
    if (itens[i]->text() == "🧾 Recebidos hoje") recebidos = i;
    if (itens[i]->text() == "📄 Fechamento do dia") fechamento = i;
  }
  ASSERT_EQ(fechamento, recebidos + 1);
  itens[fechamento]->trigger();
  ASSERT_TRUE(esperar_texto("pix", "Pix recebidos: 2 — R$ 1.234,56")) << texto("pix") << texto("aviso");
  EXPECT_EQ(texto("devolvido"), "Devolvido no dia: R$ 0,00 (0)");
  EXPECT_EQ(texto("liquido"), "Líquido: R$ 1.234,56");
  EXPECT_EQ(texto("incompleto"), "");
  EXPECT_TRUE(janela()->testAttribute(Qt::WA_ShowWithoutActivating)) << "it must leave the keyboard to the till";
  EXPECT_TRUE(botao("voltar")->isEnabled());
  EXPECT_FALSE(botao("avancar")->isEnabled()) << "never past today";
  // The chart's bars: the day's amount, each in its hour (GraficoHoras has no meta-object of its own).
  const auto* grafico = dynamic_cast<GraficoHoras*>(janela()->findChild<QWidget*>("grafico"));
  ASSERT_TRUE(grafico);
  std::int64_t soma = 0;
  for (auto v : grafico->valores()) soma += v;
  EXPECT_EQ(soma, 123456);
  EXPECT_GE(grafico->valores()[static_cast<std::size_t>(QDateTime::fromMSecsSinceEpoch(agora - 1000).time().hour())], 23456);

  // The till's own count, and the difference in red until it matches.
  auto* conferido = janela()->findChild<QLineEdit*>("conferido");
  conferido->setText("1.230,00");
  EXPECT_EQ(texto("diferenca"), "Diferença: R$ 4,56 a mais no Mercado Pago");
  EXPECT_NE(janela()->findChild<QLabel*>("diferenca")->styleSheet().indexOf("#b00020"), -1);
  conferido->setText("1234,56");
  EXPECT_EQ(texto("diferenca"), "Diferença: R$ 0,00");
  EXPECT_EQ(janela()->findChild<QLabel*>("diferenca")->styleSheet(), "");

  // The day before: nothing then; back to today, the count typed is still there.
  botao("voltar")->click();
  ASSERT_TRUE(esperar_texto("pix", "Pix recebidos: 0 — R$ 0,00"));
  EXPECT_EQ(conferido->text(), "");
  EXPECT_TRUE(botao("avancar")->isEnabled());
  botao("avancar")->click();
  ASSERT_TRUE(esperar_texto("pix", "Pix recebidos: 2 — R$ 1.234,56"));
  EXPECT_EQ(conferido->text(), "1234,56");
  EXPECT_EQ(texto("diferenca"), "Diferença: R$ 0,00");

  // 90 days back is as far as it goes.
  const DataDia limite = somar_dias(data_local(std::chrono::system_clock::now()), -kDiasFechamento);
  app->mostrar_fechamento(texto_data(limite));
  ASSERT_TRUE(esperar_texto("pix", "Pix recebidos: 0 — R$ 0,00"));
  EXPECT_FALSE(botao("voltar")->isEnabled());
  EXPECT_EQ(teste::janelas(app->root, "Fechamento do dia").size(), 1u) << "one window, turned to the day asked";
}

// The provider's row limit met midway: the window says so, and no total passes for whole.
TEST_F(Fechamento, CortadoNoLimiteDeLinhasDizQueEIncompleto) {
  sim::OpcoesSubstituto o;
  o.limite_offset = 100;
  iniciar(o);
  const std::int64_t agora = sim->agora_ms();
  for (int i = 0; i < 120; ++i) pix(10.00, agora - 120'000 + i * 500);
  app->mostrar_fechamento();
  ASSERT_TRUE(teste::esperar_ate([&] { return !texto("incompleto").empty(); }, 15s)) << texto("pix") << texto("aviso");
  EXPECT_EQ(texto("incompleto"),
            "⚠ Fechamento incompleto: " + texto_busca_cortada() + ". Os totais são parciais.");
  EXPECT_EQ(texto("pix").find("(parcial)") != std::string::npos, true) << texto("pix");
  EXPECT_NE(texto("liquido").find("(parcial)"), std::string::npos);
}

// A page that fails midway: incomplete too, with the cause.
TEST_F(Fechamento, PaginaQueFalhaNoMeio) {
  iniciar();
  const std::int64_t agora = sim->agora_ms();
  for (int i = 0; i < 60; ++i) pix(10.00, agora - 60'000 + i * 500);
  sim::Falha f{sim::Falha::Tipo::Status, 400};  // refused: a 5xx would be asked again
  f.consulta = "end_date=NOW&payment_method_id=pix";  // the closing's search alone
  f.desde_offset = 1;  // a later page
  sim->enfileirar_falha_em("/v1/payments/search", f);
  app->mostrar_fechamento();
  ASSERT_TRUE(teste::esperar_ate([&] { return !texto("incompleto").empty(); }, 15s)) << texto("pix") << texto("aviso");
  EXPECT_NE(texto("pix").find("(parcial)"), std::string::npos) << texto("pix");
}

// PIX of the day that cannot be read (an amount of null; a returned amount
// above the PIX's): never a total presented as whole. The window says why
// and marks the totals and the till's difference partial, without the red
// of a shortfall; the PDF is written, saying so, with status 1.
TEST_F(Fechamento, PagamentosQueNaoPuderamSerLidos) {
  iniciar();
  const std::int64_t agora = sim->agora_ms();
  pix(50.00, agora - 3000);
  const std::int64_t acima = pix(30.00, agora - 2000);
  ASSERT_TRUE(sim->definir_membro(acima, "transaction_amount_refunded", 40.00));
  const std::int64_t nulo = pix(20.00, agora - 1000);
  ASSERT_TRUE(sim->definir_membro(nulo, "transaction_amount", nullptr));
  app->mostrar_fechamento();
  const std::string causa = "2 pagamentos não puderam ser lidos";
  ASSERT_TRUE(esperar_texto("incompleto", "⚠ Fechamento incompleto: " + causa + ". Os totais são parciais."))
      << texto("incompleto") << texto("pix") << texto("aviso");
  EXPECT_EQ(texto("pix"), "Pix recebidos: 2 — R$ 80,00 (parcial)");
  EXPECT_EQ(texto("liquido"), "Líquido: R$ 80,00 (parcial)");
  auto* conferido = janela()->findChild<QLineEdit*>("conferido");
  conferido->setText("100,00");
  EXPECT_EQ(texto("diferenca"), "Diferença: R$ 20,00 a menos no Mercado Pago (parcial)");
  EXPECT_EQ(janela()->findChild<QLabel*>("diferenca")->styleSheet().indexOf("#b00020"), -1);

  // The PDF, by the path the running copy takes for `--fechamento --pdf`.
  const auto arquivo = home / "fechamento.pdf";
  std::optional<std::pair<int, std::string>> resposta;
  app->escrever_fechamento_pdf("", arquivo.string(), [&](int status, const std::string& m) { resposta = {status, m}; });
  ASSERT_TRUE(teste::esperar_ate([&] { return resposta.has_value(); }, 15s));
  EXPECT_EQ(resposta->first, 1) << resposta->second;
  EXPECT_NE(resposta->second.find(causa), std::string::npos) << resposta->second;
  ASSERT_TRUE(std::filesystem::exists(arquivo)) << "written, saying it is incomplete";
  const std::string texto_pdf =
      teste::executar({"/usr/bin/pdftotext", "-layout", arquivo.string(), "-"}, {}, 20s).saida;
  EXPECT_NE(texto_pdf.find("Fechamento incompleto"), std::string::npos) << texto_pdf;
  EXPECT_NE(texto_pdf.find("(parcial)"), std::string::npos) << texto_pdf;
}

// The closing's pages count against the person's searches' share: over it,
// it waits its turn, saying so, and takes nothing from the rounds.
TEST_F(Fechamento, EsperaAVezDasBuscas) {
  iniciar({}, 2);
  const std::int64_t agora = sim->agora_ms();
  for (int i = 0; i < 120; ++i) pix(1.00, agora - 120'000 + i * 500);
  ASSERT_TRUE(teste::vigiar(*app));
  app->mostrar_fechamento();
  ASSERT_TRUE(esperar_texto("aviso", texto_consultando())) << texto("pix");
  std::size_t paginas = 0;
  for (const auto& p : sim->pedidos()) paginas += p.query.find("end_date=NOW&payment_method_id=pix") != std::string::npos;
  EXPECT_EQ(paginas, 2u) << "the share is two a minute";
  // The rounds go on meanwhile.
  const std::size_t rodadas = teste::contar_rodadas_boas(*sim);
  EXPECT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas_boas(*sim) >= rodadas + 2; }, 15s));
}

// The window closed while its search waits for its share of the minute:
// the search ends there. Minutes pass on the searches' clock and no further
// page is asked for (the substitute's record of requests says so).
TEST_F(Fechamento, JanelaFechadaNoMeioDaBuscaNaoPedeMaisPaginas) {
  auto relogio = std::make_shared<teste::RelogioDeTeste>(false);
  iniciar({}, 2, relogio);
  const std::int64_t agora = sim->agora_ms();
  for (int i = 0; i < 200; ++i) pix(1.00, agora - 200'000 + i * 500);
  app->mostrar_fechamento();
  ASSERT_TRUE(esperar_texto("aviso", texto_consultando())) << texto("pix");
  ASSERT_TRUE(relogio->aguardar_espera()) << "waiting for its share";
  const std::size_t antes = paginas_pedidas();
  EXPECT_EQ(antes, 2u) << "the share is two a minute";
  // Closed as the person closes it; the event loop then deletes it.
  QPointer<QWidget> fechada = janela();
  fechada->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(fechada.isNull());
  // Two minutes of the share's steps, or until nothing waits any more.
  int passos = 0;
  while (passos < 600 && relogio->passar(2s)) ++passos;
  EXPECT_LT(passos, 600) << "still waiting for a turn after its window closed";
  EXPECT_EQ(paginas_pedidas(), antes) << "pages asked for after the window closed";
}

}  // namespace
}  // namespace orvek
