#include <sstream>

#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

#include "tests/support/app_setup.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/waiting.h"
#include "ui/alert_window.h"
#include "ui/amount.h"
#include "store/log.h"
#include "watch/watch_state.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;

TEST(ValorFmt, DuasCasasComVirgula) {
  const std::pair<std::int64_t, const char*> casos[] = {
      {1250, "R$ 12,50"},  {700, "R$ 7,00"},   {123450, "R$ 1234,50"}, {0, "R$ 0,00"},
      {-350, "R$ -3,50"},  {1, "R$ 0,01"},     {-5, "R$ -0,05"},      {100000000000000, "R$ 1000000000000,00"},
      {INT64_MIN, "R$ -92233720368547758,08"},
  };
  for (auto [centavos, esperado] : casos) EXPECT_EQ(valor_fmt(centavos), esperado) << centavos;
}

struct Elemento {
  QString texto;
  QString familia;
  int pontos;
  bool negrito;
};

std::vector<QWidget*> elementos(QWidget* janela) {
  std::vector<QWidget*> r;
  QLayout* l = janela->layout();
  for (int i = 0; i < l->count(); ++i)
    if (QWidget* w = l->itemAt(i)->widget()) r.push_back(w);
  return r;
}

QString texto_de(QWidget* w) {
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<QPushButton*>(w)) return b->text();
  return {};
}

class JanelaAlerta : public ::testing::Test {
 protected:
  QWidget root;
};

TEST_F(JanelaAlerta, ElementosTamanhoPosicaoECores) {
  for (bool com_conta : {true, false}) {
    SCOPED_TRACE(com_conta ? "with account name" : "without account name");
    QWidget* w = construir_janela_alerta(&root, "R$ 12,50", "Bia", com_conta ? "Loja Bela" : "");
    EXPECT_EQ(w->windowTitle(), QStringLiteral("💰 Pagamento Recebido"));
    EXPECT_EQ(w->size(), QSize(320, 170));
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "not resizable";
    const QSize tela = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(w->pos(), QPoint(tela.width() / 2 - 160, tela.height() / 2 - 85));
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w->parentWidget(), &root);

    std::vector<Elemento> esperado = {{QStringLiteral("💸 PAGAMENTO APROVADO"), "Arial", 12, true}};
    if (com_conta) esperado.push_back({"Conta: Loja Bela", "Arial", 8, false});
    esperado.push_back({"Valor: R$ 12,50", "Arial", 14, true});
    esperado.push_back({"Cliente: Bia", "Arial", 10, false});
    auto ws = elementos(w);
    ASSERT_EQ(ws.size(), esperado.size() + 1);
    for (size_t i = 0; i < esperado.size(); ++i) {
      EXPECT_EQ(texto_de(ws[i]), esperado[i].texto);
      EXPECT_EQ(ws[i]->font().family(), esperado[i].familia);
      EXPECT_EQ(ws[i]->font().pointSize(), esperado[i].pontos);
      EXPECT_EQ(ws[i]->font().bold(), esperado[i].negrito);
      EXPECT_NEAR(ws[i]->x() + ws[i]->width() / 2.0, 160, 1) << "centred";
    }
    EXPECT_EQ(ws[0]->palette().color(QPalette::WindowText), QColor("green"));
    if (com_conta) {
      EXPECT_EQ(ws[1]->palette().color(QPalette::WindowText), QColor("gray"));
    }
    auto* ok = qobject_cast<QPushButton*>(ws.back());
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_GE(ok->width(), ok->fontMetrics().averageCharWidth() * 10);
    QImage img = ok->grab().toImage();
    EXPECT_EQ(img.pixelColor(4, img.height() / 2), QColor("#007bff"));
    EXPECT_EQ(ok->palette().color(QPalette::ButtonText), QColor("white"));
    // Everything fits inside the window.
    EXPECT_LE(ok->geometry().bottom(), 170);
    w->close();
  }
}

TEST_F(JanelaAlerta, NomeLongoCortadoNoFimComReticencias) {
  const std::string longo = "Padaria e Confeitaria Pão Quente de Nossa Senhora Aparecida Ltda";
  QWidget* w = construir_janela_alerta(&root, "R$ 12,50", longo, longo);
  auto ws = elementos(w);
  ASSERT_GE(ws.size(), 4u);
  for (auto [label, prefixo] : {std::pair{qobject_cast<QLabel*>(ws[1]), "Conta: "}, {qobject_cast<QLabel*>(ws[3]), "Cliente: "}}) {
    ASSERT_TRUE(label);
    SCOPED_TRACE(prefixo);
    const QString texto = label->text();
    EXPECT_TRUE(texto.startsWith(QString::fromUtf8(prefixo) + "Padaria e")) << texto.toStdString();
    EXPECT_TRUE(texto.endsWith(QStringLiteral("…"))) << texto.toStdString();
    // The whole text is drawn inside the label, and the label inside the window.
    EXPECT_LE(label->fontMetrics().horizontalAdvance(texto), label->contentsRect().width());
    EXPECT_GE(label->x(), 0);
    EXPECT_LE(label->geometry().right(), w->width());
  }
  w->close();
  // A name that fits is left whole.
  w = construir_janela_alerta(&root, "R$ 12,50", "Padaria Pão Quente", "Loja");
  EXPECT_EQ(texto_de(elementos(w)[3]), QStringLiteral("Cliente: Padaria Pão Quente"));
  w->close();
}

TEST_F(JanelaAlerta, OkFechaEOFechamentoAutomaticoDepoisNadaFaz) {
  QPointer<QWidget> w = construir_janela_alerta(&root, "R$ 1,00", "Ana", "", 300ms);
  ASSERT_TRUE(w);
  qobject_cast<QPushButton*>(elementos(w).back())->click();
  EXPECT_TRUE(teste::esperar_ate([&] { return w.isNull(); }, 1s));
  teste::esperar_ate([] { return false; }, 500ms);  // the timer's moment passes harmlessly

  QPointer<QWidget> sozinha = construir_janela_alerta(&root, "R$ 1,00", "Ana", "", 300ms);
  EXPECT_TRUE(sozinha->isVisible());
  EXPECT_TRUE(teste::esperar_ate([&] { return sozinha.isNull(); }, 2s)) << "closes by itself";
  EXPECT_EQ(kFechamentoAlerta, 15000ms);
}

TEST(ConsoleAlerta, LinhaQuandoAJanelaFalha) {
  std::ostringstream aviso;
  EXPECT_TRUE(exibir_ou_escrever([] { throw std::runtime_error("no window"); }, "↩ PIX DEVOLVIDO: R$ 25,00", aviso));
  EXPECT_EQ(aviso.str(), "\n↩ PIX DEVOLVIDO: R$ 25,00\n");
  std::ostringstream saida;
  EXPECT_TRUE(exibir_ou_anunciar([] { throw std::runtime_error("no window"); }, "R$ 12,50", "Ana", saida));
  EXPECT_EQ(saida.str(), "\n🔔 NOVO PAGAMENTO: R$ 12,50 - Ana\n");
  std::ostringstream nada;
  EXPECT_TRUE(exibir_ou_anunciar([] {}, "R$ 1,00", "Ana", nada));
  EXPECT_EQ(nada.str(), "");
}

class Bomba : public ::testing::Test {
 protected:
  teste::PastaTemp home;
  DazuredUzevAvovivu app{teste::ambiente(home.caminho())};
};

TEST_F(Bomba, DoisRegistrosDuasJanelasDoisSinos) {
  app.nome_conta = "Loja";
  app.fila_alertas.colocar({10.0, "Ana"});
  app.fila_alertas.colocar({20.0, "Bia"});
  const int sinos = sinos_tocados();
  app.processar_fila_alertas();
  auto ws = teste::janelas(app.root, QStringLiteral("💰 Pagamento Recebido"));
  EXPECT_EQ(ws.size(), 2u);
  EXPECT_EQ(sinos_tocados() - sinos, 2);
  EXPECT_EQ(app.fila_alertas.tamanho(), 0u);
}

TEST_F(Bomba, ValorVazioDescartadoEOProximoNaRodadaSeguinte) {
  app.fila_alertas.colocar({std::nullopt, "Ana"});
  app.fila_alertas.colocar({30.0, "Bia"});
  app.processar_fila_alertas();
  EXPECT_TRUE(teste::janelas(app.root, QStringLiteral("💰 Pagamento Recebido")).empty());
  EXPECT_EQ(app.fila_alertas.tamanho(), 1u);
  EXPECT_TRUE(teste::esperar_ate(
      [&] { return teste::janelas(app.root, QStringLiteral("💰 Pagamento Recebido")).size() == 1; }, 1s))
      << "the pump runs again 100 ms later";
}

// Money taken back, through the pump as the watcher hands it: its own
// window, which stays until its OK and never takes the keyboard, the
// warning's sound, and one log line that never names the payer.
TEST_F(Bomba, DevolvidoEContestadoTemJanelaPropriaAteOOk) {
  std::vector<std::string> linhas;
  definir_registro([&](Categoria, const std::string& l) { linhas.push_back(l); });
  app.nome_conta = "Loja Bela";
  const auto aprovado = ler_instante("2026-12-15T09:00:00.000-03:00");
  Alerta devolvido{25.0, "Zélia", 1001, aprovado};
  devolvido.tipo = TipoAlerta::Devolvido;
  devolvido.centavos_pix = 7000;
  Alerta contestado{45.0, "Zélia", 1002, aprovado};
  contestado.tipo = TipoAlerta::Contestado;
  contestado.centavos_pix = 4500;
  app.fila_alertas.colocar(devolvido);
  app.fila_alertas.colocar(contestado);
  const int avisos = avisos_tocados();
  app.processar_fila_alertas();
  definir_registro(nullptr);
  EXPECT_EQ(avisos_tocados() - avisos, 2) << "the warning's sound, not the chime";
  struct Caso {
    QString titulo;
    std::vector<QString> textos;
    QColor cor;
  };
  const QString quando = QString::fromStdString("Do Pix de R$ 70,00 de " + dia_e_hora_local(*aprovado));
  for (const Caso& c : {Caso{"Pix Devolvido", {"↩ PIX DEVOLVIDO", "Conta: Loja Bela", "Valor: R$ 25,00", quando, "OK"},
                             QColor("#a00000")},
                        Caso{"Pix Contestado",
                             {"⚠ PIX CONTESTADO", "Conta: Loja Bela", "Valor: R$ 45,00",
                              "O banco de quem pagou pediu a devolução", "OK"},
                             QColor("#b34700")}}) {
    SCOPED_TRACE(c.titulo.toStdString());
    auto ws = teste::janelas(app.root, c.titulo);
    ASSERT_EQ(ws.size(), 1u);
    QWidget* w = ws[0];
    EXPECT_EQ(w->size(), QSize(320, 170));
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));
    std::vector<QString> textos;
    for (QWidget* e : elementos(w)) {
      textos.push_back(texto_de(e));
      EXPECT_LE(e->geometry().right(), w->width()) << texto_de(e).toStdString() << ": inside the window";
      EXPECT_LE(e->geometry().bottom(), 170) << texto_de(e).toStdString();
    }
    EXPECT_EQ(textos, c.textos);
    EXPECT_EQ(elementos(w)[0]->palette().color(QPalette::WindowText), c.cor);
    EXPECT_TRUE(elementos(w)[0]->font().bold());
  }
  EXPECT_TRUE(teste::janelas(app.root, QStringLiteral("💰 Pagamento Recebido")).empty());
  EXPECT_EQ(linhas, (std::vector<std::string>{"pagamento 1001 devolvido: R$ 25,00", "pagamento 1002 contestado"}));
  // Unlike the payment's window, no time closes it: a payment's window built
  // after it, to close in 300 ms, goes; it stays until its OK.
  QPointer<QWidget> alerta = construir_janela_alerta(app.root, "R$ 1,00", "Ana", "", 300ms);
  ASSERT_TRUE(teste::esperar_ate([&] { return alerta.isNull(); }, 2s));
  QPointer<QWidget> w = teste::janelas(app.root, "Pix Devolvido").at(0);
  EXPECT_FALSE(w.isNull());
  qobject_cast<QPushButton*>(elementos(w).back())->click();
  EXPECT_TRUE(teste::esperar_ate([&] { return teste::janelas(app.root, "Pix Devolvido").empty(); }, 1s));
  app.repetir_ultimo_pix();
  EXPECT_TRUE(teste::janelas(app.root, "Pix Devolvido").empty() &&
              teste::janelas(app.root, QStringLiteral("💰 Pagamento Recebido")).empty())
      << "\"Repetir o último Pix\" repeats payments only";
}

TEST_F(Bomba, SemJanelaRaizNadaEhMostrado) {
  delete app.root;
  app.root = nullptr;
  const int sinos = sinos_tocados();
  EXPECT_TRUE(app.mostrar_alerta({10.0, "Ana"}));
  EXPECT_FALSE(app.mostrar_alerta({std::nullopt, "Ana"}));
  EXPECT_EQ(sinos_tocados(), sinos);
}

}  // namespace
}  // namespace orvek
