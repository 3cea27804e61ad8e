#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>
#include <gtest/gtest.h>

#include "tests/support/app_setup.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/waiting.h"
#include "tests/support/window_clock.h"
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

// The expected look of one label: text, font family, size in points and weight.
struct Elemento {
  QString texto;
  QString familia;
  int pontos;
  bool negrito;
};

// The widgets in layout order; spacers and nested layouts have no widget and are skipped. The
// tests rely on this order: the heading comes first and the OK button last. The window must have a
// layout.
std::vector<QWidget*> elementos(QWidget* janela) {
  std::vector<QWidget*> r;
  QLayout* l = janela->layout();
  for (int i = 0; i < l->count(); ++i)
    if (QWidget* w = l->itemAt(i)->widget()) r.push_back(w);
  return r;
}

// Empty for a widget that is neither a label nor a button.
QString texto_de(QWidget* w) {
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<QPushButton*>(w)) return b->text();
  return {};
}

class JanelaAlerta : public ::testing::Test {
 protected:
  // Parent of the windows a test builds; one still open when the test ends is deleted with it.
  QWidget root;
};

// Runs with and without an account name, because an empty one removes the "Conta:" line and moves
// the later widgets up one place.
TEST_F(JanelaAlerta, ElementosTamanhoPosicaoECores) {
  for (bool com_conta : {true, false}) {
    SCOPED_TRACE(com_conta ? "with account name" : "without account name");
    QWidget* w = construir_janela_alerta(&root, "R$ 12,50", "Bia", com_conta ? "Loja Bela" : "");
    EXPECT_EQ(w->windowTitle(), QStringLiteral("💰 Pagamento Recebido"));
    EXPECT_EQ(w->size(), QSize(320, 170));
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "not resizable";
    const QSize tela = QGuiApplication::primaryScreen()->size();
    // Centred by half the window's size, 320 / 2 = 160 and 170 / 2 = 85: on a 1920 x 1080 screen
    // the corner is at (800, 455).
    EXPECT_EQ(w->pos(), QPoint(tela.width() / 2 - 160, tela.height() / 2 - 85));
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w->parentWidget(), &root);

    std::vector<Elemento> esperado = {{QStringLiteral("💸 PAGAMENTO APROVADO"), "Arial", 12, true}};
    if (com_conta) esperado.push_back({"Conta: Loja Bela", "Arial", 8, false});
    esperado.push_back({"Valor: R$ 12,50", "Arial", 14, true});
    esperado.push_back({"Cliente: Bia", "Arial", 10, false});
    auto ws = elementos(w);
    // The extra widget is the OK button, checked apart below: five in all with an account name,
    // four without.
    ASSERT_EQ(ws.size(), esperado.size() + 1);
    for (size_t i = 0; i < esperado.size(); ++i) {
      EXPECT_EQ(texto_de(ws[i]), esperado[i].texto);
      EXPECT_EQ(ws[i]->font().family(), esperado[i].familia);
      EXPECT_EQ(ws[i]->font().pointSize(), esperado[i].pontos);
      EXPECT_EQ(ws[i]->font().bold(), esperado[i].negrito);
      // 160 is the middle of the 320-pixel window; one pixel of tolerance allows for odd widths.
      EXPECT_NEAR(ws[i]->x() + ws[i]->width() / 2.0, 160, 1) << "centred";
    }
    EXPECT_EQ(ws[0]->palette().color(QPalette::WindowText), QColor("green"));
    // Without an account name, ws[1] is the amount and has no grey to check.
    if (com_conta) {
      EXPECT_EQ(ws[1]->palette().color(QPalette::WindowText), QColor("gray"));
    }
    auto* ok = qobject_cast<QPushButton*>(ws.back());
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_GE(ok->width(), ok->fontMetrics().averageCharWidth() * 10);
    // Reads a pixel of the drawn button, near its left edge and away from the centred text, so the
    // background is checked as painted.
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
  // With an account name given, ws[1] is the account, ws[2] the amount and ws[3] the client, so
  // index 3 must exist.
  ASSERT_GE(ws.size(), 4u);
  for (auto [label, prefixo] : {std::pair{qobject_cast<QLabel*>(ws[1]), "Conta: "}, {qobject_cast<QLabel*>(ws[3]), "Cliente: "}}) {
    ASSERT_TRUE(label);
    SCOPED_TRACE(prefixo);
    const QString texto = label->text();
    // The cut must take from the name's end, leaving the prefix and the first words readable.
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
  QPointer<QWidget> w = construir_janela_alerta(&root, "R$ 1,00", "Ana", "", {300ms});
  ASSERT_TRUE(w);
  qobject_cast<QPushButton*>(elementos(w).back())->click();
  EXPECT_TRUE(teste::esperar_ate([&] { return w.isNull(); }, 1s));
  teste::esperar_ate([] { return false; }, 500ms);  // the timer's moment passes harmlessly

  QPointer<QWidget> sozinha = construir_janela_alerta(&root, "R$ 1,00", "Ana", "", {300ms});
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
  // A window the system refused: told by the tray when it can, else the line.
  const auto recusada = [] { throw JanelaRecusada("o sistema não criou a janela"); };
  std::string motivo;
  std::ostringstream pela_bandeja, sem_bandeja;
  EXPECT_TRUE(exibir_ou_anunciar(recusada, "R$ 2,00", "Ana", pela_bandeja, [&](const std::string& m) {
    motivo = m;
    return true;
  }));
  EXPECT_EQ(motivo, "o sistema não criou a janela");
  EXPECT_EQ(pela_bandeja.str(), "");
  EXPECT_TRUE(exibir_ou_anunciar(recusada, "R$ 2,00", "Ana", sem_bandeja, [](const std::string&) { return false; }));
  EXPECT_EQ(sem_bandeja.str(), "\n🔔 NOVO PAGAMENTO: R$ 2,00 - Ana\n");
}

class Bomba : public ::testing::Test {
 protected:
  teste::PastaTemp home;
  // The payment windows close on this clock: their 15 s pass when the test says.
  teste::RelogioDeJanelas relogio;
  DazuredUzevAvovivu app{no_relogio(teste::ambiente(home.caminho()))};

  Ambiente no_relogio(Ambiente a) {
    a.fechamento_alerta.agendar = relogio.agendar();
    return a;
  }
};

// One run of the pump empties the queue when both entries have an amount, with a window and a bell
// for each.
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

// An entry without an amount is removed and ends that run: the queue goes from two to one and no
// window opens. Nothing here calls the pump again, so Bia's window shows that it reschedules
// itself.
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

// Relative luminance and the contrast of two colours, as WCAG defines them:
// what an eye that tells red from green badly still sees.
double luminancia(const QColor& c) {
  auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}
double contraste(const QColor& a, const QColor& b) {
  const double la = luminancia(a), lb = luminancia(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The objects holding Qt's timers of a second or more now running: under the
// event dispatcher (where Qt puts those of QTimer::singleShot) and in the
// trees of `janelas`.
std::set<const QObject*> temporizadores_longos(const std::vector<QPointer<QWidget>>& janelas = {}) {
  QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
  std::set<const QObject*> r;
  auto olhar = [&](QObject* o) {
    for (const auto& t : d->registeredTimers(o))
      if (t.interval >= 1000) r.insert(o);
  };
  for (QObject* o : d->children()) olhar(o);
  for (const auto& w : janelas) {
    if (!w) continue;
    olhar(w);
    for (QObject* o : w->findChildren<QObject*>()) olhar(o);
  }
  return r;
}

// The window of that title showing `texto` (several of one kind may be open).
QWidget* janela_com(QWidget* root, const QString& titulo, const QString& texto) {
  for (QWidget* w : teste::janelas(root, titulo))
    for (QWidget* e : elementos(w))
      if (texto_de(e) == texto) return w;
  return nullptr;
}

// Money that went back or came back, through the pump as the watcher hands
// it: a window of its own kind that never passes for a payment's (a band
// across the top behind its icon and words, which differs from the window
// and from the payment's window in brightness, not only in hue; a minus sign
// on money out; what it means for the till), staying until its OK, never
// taking the keyboard, sounding the warning, and one log line that never
// names the payer. Pictures of three of them go to build/test-artifacts/.
TEST_F(Bomba, DinheiroDeVoltaTemJanelaPropriaAteOOk) {
  app.nome_conta = "Padaria Pão Quente";
  // The payment's window: what none of them may look like.
  app.fila_alertas.colocar({10.0, "Ana"});
  app.processar_fila_alertas();
  auto pagamentos = teste::janelas(app.root, QStringLiteral("💰 Pagamento Recebido"));
  ASSERT_EQ(pagamentos.size(), 1u);
  const QColor topo_do_pagamento = pagamentos[0]->grab().toImage().pixelColor(3, 3);

  const auto aprovado = ler_instante("2026-12-15T09:00:00.000-03:00");
  auto alerta = [&](double valor, IdPagamento id, TipoAlerta tipo) {
    Alerta a{valor, "Zélia", id, aprovado};
    a.tipo = tipo;
    a.centavos_pix = 7000;
    return a;
  };
  Alerta em_parte = alerta(13.08, 1001, TipoAlerta::Devolvido);
  em_parte.banco = "NU PAGAMENTOS S.A.";
  // No bank, no approval time and no amount of its own: a line fewer, and
  // the PIX's amount is what was given back.
  Alerta inteiro = alerta(70.0, 1002, TipoAlerta::Devolvido);
  inteiro.aprovado = std::nullopt;
  inteiro.centavos_pix = std::nullopt;
  Alerta contestado = alerta(45.0, 1003, TipoAlerta::Contestado);
  contestado.banco = "BANCO INTER S.A.";
  Alerta fim_da_contestacao = alerta(45.0, 1004, TipoAlerta::Liberado);
  fim_da_contestacao.motivo = MotivoLiberacao::ContestacaoTerminou;
  fim_da_contestacao.banco = "BANCO INTER S.A.";  // no line for it: the window says why, and of which PIX
  Alerta estorno_desfeito = alerta(13.08, 1005, TipoAlerta::Liberado);
  estorno_desfeito.motivo = MotivoLiberacao::EstornoDesfeito;

  const QString menos = QString(QChar(0x2212)) + " ";  // U+2212 MINUS SIGN
  const QString conta = QStringLiteral("Conta: Padaria Pão Quente");
  struct Caso {
    Alerta alerta;
    QString titulo;
    int altura;
    std::vector<QString> textos;  // from the band down to the OK
    std::string registro;
    std::string foto;
  };
  const Caso casos[] = {
      {em_parte, "Pix Devolvido", 190,
       {QStringLiteral("↩ PIX DEVOLVIDO"), conta, menos + "R$ 13,08", QStringLiteral("Dinheiro devolvido ao cliente: não é venda"),
        "Banco de quem pagou: NU PAGAMENTOS S.A.", QString::fromStdString("Do Pix de R$ 70,00 de " + dia_e_hora_local(*aprovado)), "OK"},
       "pagamento 1001 devolvido: R$ 13,08", "pix-devolvido.png"},
      {inteiro, "Pix Devolvido", 190,
       {QStringLiteral("↩ PIX DEVOLVIDO"), conta, menos + "R$ 70,00", QStringLiteral("Dinheiro devolvido ao cliente: não é venda"),
        "Do Pix de R$ 70,00", "OK"},
       "pagamento 1002 devolvido: R$ 70,00", ""},
      {contestado, "Pix Contestado", 190,
       {QStringLiteral("⚠ PIX CONTESTADO"), conta, menos + "R$ 45,00", QStringLiteral("Valor bloqueado: não entregue nada por este Pix"),
        "Banco de quem pagou: BANCO INTER S.A.", QStringLiteral("O banco de quem pagou pediu a devolução"), "OK"},
       "pagamento 1003 contestado", "pix-contestado.png"},
      {fim_da_contestacao, "Pix Liberado", 170,
       {QStringLiteral("✅ PIX LIBERADO"), conta, "R$ 45,00", QStringLiteral("A contestação terminou: o valor fica com você"),
        QString::fromStdString("Do Pix de R$ 70,00 de " + dia_e_hora_local(*aprovado)), "OK"},
       "pagamento 1004 liberado: R$ 45,00", "pix-liberado.png"},
      {estorno_desfeito, "Pix Liberado", 170,
       {QStringLiteral("✅ PIX LIBERADO"), conta, "R$ 13,08", QStringLiteral("O estorno foi desfeito: o valor voltou"),
        QString::fromStdString("Do Pix de R$ 70,00 de " + dia_e_hora_local(*aprovado)), "OK"},
       "pagamento 1005 liberado: R$ 13,08", ""},
  };

  std::vector<std::string> linhas;
  definir_registro([&](Categoria, const std::string& l) { linhas.push_back(l); });
  for (const Caso& c : casos) app.fila_alertas.colocar(c.alerta);
  const int sinos = sinos_tocados(), avisos = avisos_tocados();
  const auto temporizadores_antes = temporizadores_longos();
  app.processar_fila_alertas();
  definir_registro(nullptr);
  EXPECT_EQ(avisos_tocados() - avisos, 5) << "the warning's sound";
  EXPECT_EQ(sinos_tocados() - sinos, 5) << "and never the chime";
  std::vector<std::string> esperadas;
  for (const Caso& c : casos) esperadas.push_back(c.registro);
  EXPECT_EQ(linhas, esperadas);

  std::filesystem::create_directories(ORVEK_BUILD_DIR "/test-artifacts");
  std::vector<QPointer<QWidget>> abertas;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.registro);
    QWidget* w = janela_com(app.root, c.titulo, c.textos[2]);
    ASSERT_TRUE(w);
    abertas.emplace_back(w);
    EXPECT_EQ(w->size(), QSize(320, c.altura));
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));
    std::vector<QString> textos;
    for (QWidget* e : elementos(w)) {
      const QString t = texto_de(e);
      textos.push_back(t);
      // Whole and inside the window: none of these lines may be cut.
      EXPECT_GE(e->width(), e->fontMetrics().horizontalAdvance(t)) << t.toStdString() << ": cut";
      EXPECT_GE(e->x(), 0) << t.toStdString();
      EXPECT_LE(e->geometry().right(), w->width()) << t.toStdString() << ": inside the window";
      EXPECT_LE(e->geometry().bottom(), c.altura) << t.toStdString();
    }
    EXPECT_EQ(textos, c.textos);

    // The band: the window's whole width at its top, its heading bold and
    // readable on it, and plainly unlike the window below it and the top of
    // the payment's window, as drawn.
    QWidget* faixa = elementos(w).at(0);
    EXPECT_EQ(faixa->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(faixa->width(), w->width());
    EXPECT_TRUE(faixa->font().bold());
    const QImage img = w->grab().toImage();
    const QColor fundo_faixa = img.pixelColor(3, 3);
    const QColor fundo_janela = img.pixelColor(3, c.altura - 3);
    EXPECT_EQ(fundo_faixa, faixa->palette().color(QPalette::Window));
    EXPECT_GE(contraste(fundo_faixa, fundo_janela), 1.3) << fundo_faixa.name().toStdString();
    EXPECT_GE(contraste(fundo_faixa, topo_do_pagamento), 1.3) << fundo_faixa.name().toStdString();
    EXPECT_GE(contraste(faixa->palette().color(QPalette::WindowText), fundo_faixa), 4.5);
    if (!c.foto.empty()) {
      EXPECT_TRUE(img.save(QString::fromStdString(ORVEK_BUILD_DIR "/test-artifacts/" + c.foto)));
    }
  }
  // "✅ PIX LIBERADO" is dark green.
  const QColor verde = elementos(abertas[3]).at(0)->palette().color(QPalette::WindowText);
  EXPECT_GT(verde.green(), 2 * std::max(verde.red(), verde.blue()));
  EXPECT_LT(luminancia(verde), 0.15);

  // Unlike the payment's window, no time closes them: no timer of Qt's own
  // was started with them, and the payment's window, shown before them,
  // goes after its 15 s, while an hour on they are all still there, until
  // their OK.
  std::vector<const QObject*> novos;
  std::ranges::set_difference(temporizadores_longos(abertas), temporizadores_antes, std::back_inserter(novos));
  EXPECT_TRUE(novos.empty()) << novos.size() << " timer(s) of a second or more started with them";
  relogio.avancar(kFechamentoAlerta - 1ms);
  ASSERT_EQ(teste::janelas(app.root, QStringLiteral("💰 Pagamento Recebido")).size(), 1u) << "the payment's stays 15 s";
  relogio.avancar(1ms);
  EXPECT_TRUE(teste::janelas(app.root, QStringLiteral("💰 Pagamento Recebido")).empty()) << "then closes by itself";
  relogio.avancar(1h);
  for (auto& w : abertas) {
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible()) << texto_de(elementos(w).at(0)).toStdString() << ": closed by time";
  }
  for (auto& w : abertas) {
    ASSERT_FALSE(w.isNull());
    qobject_cast<QPushButton*>(elementos(w).back())->click();
    EXPECT_TRUE(teste::esperar_ate([&] { return w.isNull(); }, 1s));
  }
  app.repetir_ultimo_pix();
  EXPECT_TRUE(teste::janelas(app.root, "Pix Devolvido").empty() && teste::janelas(app.root, "Pix Liberado").empty());
  auto repetido = teste::janelas(app.root, QStringLiteral("💰 Pagamento Recebido"));
  ASSERT_EQ(repetido.size(), 1u) << "\"Repetir o último Pix\" repeats the last payment, not money back after it";
  EXPECT_EQ(texto_de(elementos(repetido[0]).at(2)), "Valor: R$ 10,00");
}

TEST_F(Bomba, SemJanelaRaizNadaEhMostrado) {
  delete app.root;
  // Cleared after the delete so that mostrar_alerta finds no root instead of a dangling pointer.
  app.root = nullptr;
  const int sinos = sinos_tocados();
  // Without a root window, an alert with an amount still returns true but rings no bell; one
  // without an amount returns false, as the result depends on the amount and not on a window being
  // shown.
  EXPECT_TRUE(app.mostrar_alerta({10.0, "Ana"}));
  EXPECT_FALSE(app.mostrar_alerta({std::nullopt, "Ana"}));
  EXPECT_EQ(sinos_tocados(), sinos);
}

// The texts of the tray's notifications on screen: Qt draws them itself
// beside an XEmbed tray, as a top-level balloon of labels.
std::vector<QString> notificacoes_na_tela() {
  std::vector<QString> r;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || std::string(w->metaObject()->className()) != "QBalloonTip") continue;
    QString texto;
    for (QLabel* l : w->findChildren<QLabel*>())
      if (!l->text().isEmpty()) texto += (texto.isEmpty() ? "" : "\n") + l->text();
    r.push_back(texto);
  }
  return r;
}

// A window the system refuses (Wine refused CreateWindowEx for a whole start
// under load; here its platform window is taken away right after show(),
// which leaves Qt in the same state): the log says so, the tray's
// notification tells the payment instead, with its sound, and the next PIX
// gets its window.
TEST(BombaSemJanela, RecusadaVaiParaANotificacaoEAProximaTemJanela) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the session's display: QT_QPA_PLATFORM=xcb (CTest sets it)";
  teste::ProcessoFundo bandeja({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                                "32", "--SetDockType", "true", "--transparent", "false"});
  ASSERT_TRUE(teste::esperar_ate([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10s)) << "trayer did not start";
  teste::PastaTemp home;
  Ambiente a = teste::ambiente(home.caminho());
  int recusadas = 0;
  a.janela_do_sistema.depois_de_mostrar = [&](QWidget* w) {
    if (recusadas++ == 0) w->windowHandle()->destroy();
  };
  DazuredUzevAvovivu app(std::move(a));
  app.nome_conta = "Loja";
  app.criar_bandeja();
  ASSERT_TRUE(app.icon && app.icon->isVisible());
  std::vector<std::string> linhas;
  definir_registro([&](Categoria, const std::string& l) { linhas.push_back(l); });

  Alerta primeiro{12.5, "Ana"};
  primeiro.id = 4242;
  app.fila_alertas.colocar(primeiro);
  const int sinos = sinos_tocados();
  app.processar_fila_alertas();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(teste::janelas(app.root, QStringLiteral("💰 Pagamento Recebido")).empty());
  EXPECT_NE(std::find(linhas.begin(), linhas.end(),
                      "o alerta do pagamento 4242 não pôde ser mostrado: o sistema não criou a janela"),
            linhas.end());
  ASSERT_TRUE(teste::esperar_ate([] { return !notificacoes_na_tela().empty(); }, 5s)) << "no notification";
  EXPECT_EQ(notificacoes_na_tela().at(0),
            "💰 Pagamento Recebido\n💸 PAGAMENTO APROVADO\nValor: R$ 12,50\nCliente: Ana\nConta: Loja");
  EXPECT_EQ(sinos_tocados() - sinos, 1) << "the alert's sound";
  EXPECT_EQ(app.fila_alertas.tamanho(), 0u);

  app.fila_alertas.colocar({20.0, "Bia"});
  app.processar_fila_alertas();
  const auto ws = teste::janelas(app.root, QStringLiteral("💰 Pagamento Recebido"));
  ASSERT_EQ(ws.size(), 1u) << "the next PIX tries a window again";
  EXPECT_TRUE(ws[0]->windowHandle() && ws[0]->windowHandle()->handle());
  EXPECT_EQ(texto_de(elementos(ws[0]).at(2)), "Valor: R$ 20,00");
  definir_registro(nullptr);
}

}  // namespace
}  // namespace orvek
