// Token dialog, status box and tray icon, as real widgets.
#include <filesystem>
#include <set>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStyleOption>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

#include "store/stored_files.h"
#include "sim/substitute.h"
#include "tests/support/app_setup.h"
#include "tests/support/provider_log.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/waiting.h"
#include "ui/status_text.h"
#include "ui/token_dialog.h"
#include "ui/tray.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;
using sim::Substituto;

// Shared stage for the dialog tests: a provider simulator with two accounts, a temporary home
// folder, the app built on both, and a record of the message boxes shown. A test opens the dialog,
// saves a token, waits for the box that reports the outcome, then checks the app's state, the
// files under .orvek and the requests the simulator recorded. Results arrive asynchronously, so
// nearly every check after a save sits behind a wait with a time limit.
class Dialogo : public ::testing::Test {
 protected:
  Substituto sim;
  teste::PastaTemp home;
  std::unique_ptr<DazuredUzevAvovivu> app;
  // Holds one (title, text) pair per box in the order they came, and is not emptied between steps,
  // so a test's second save is reported at index 1.
  teste::Caixas caixas;

  void SetUp() override {
    // The order of registration matters: the config.json texts expected below give TOK-A the id
    // 52000001 and TOK-B 52000002, and an account added later without an id gets 52000003.
    sim.adicionar_conta("TOK-A", {{"first_name", "Ana"}, {"last_name", "Lima"}});
    sim.adicionar_conta("TOK-B", {{"nickname", "BETA"}});
    app = std::make_unique<DazuredUzevAvovivu>(teste::ambiente(home.caminho(), &sim));
  }
  void TearDown() override {
    // The app was given a pointer to sim and a path inside home, so it has to go while both still
    // exist. Left to member order, caixas, declared after app, would be destroyed before it.
    app.reset();
  }

  // Opens the dialog by the app's own entry point, then finds it by title among the windows under
  // root. The last match is taken as the one just opened, which matters when an earlier dialog is
  // still there. Gives null if no window has the title.
  QWidget* abrir() {
    app->configurar_token();
    auto ws = teste::janelas(app->root, "Configurar Token");
    return ws.empty() ? nullptr : ws.back();
  }
  // click() runs the button's handler before it returns, so a caller can check at once what the
  // handler does directly, such as disabling the button. The outcome of the save comes later, and
  // callers wait for its box.
  static void digitar_e_salvar(QWidget* d, const QString& texto) {
    d->findChild<QLineEdit*>()->setText(texto);
    d->findChild<QPushButton*>()->click();
  }
  // n is the total since the test began, not the number of new boxes: after two saves a test waits
  // for 2.
  bool esperar_caixas(size_t n) { return teste::esperar_ate([&] { return caixas.vistas.size() >= n; }, 15s); }
};

TEST_F(Dialogo, Aparencia) {
  QWidget* d = abrir();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->size(), QSize(450, 150));
  // Equal minimum and maximum sizes are what make the window impossible to resize.
  EXPECT_EQ(d->minimumSize(), d->maximumSize());
  EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
  auto* entrada = d->findChild<QLineEdit*>();
  EXPECT_EQ(entrada->text(), "");
  EXPECT_EQ(entrada->echoMode(), QLineEdit::Password);
  QStyleOptionFrame opt;
  // The mask character is the style's to choose and may depend on the widget, so the hint is asked
  // with an option filled in from this very field.
  opt.initFrom(entrada);
  EXPECT_EQ(entrada->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &opt, entrada), '*');
  EXPECT_GE(entrada->width(), entrada->fontMetrics().averageCharWidth() * 55);
  auto* salvar = d->findChild<QPushButton*>();
  EXPECT_EQ(salvar->text(), "Salvar");
  QImage img = salvar->grab().toImage();
  // Sampled 4 px from the left edge at mid-height, where the button's background shows and the
  // centred caption does not reach.
  EXPECT_EQ(img.pixelColor(4, img.height() / 2), QColor("green"));
  EXPECT_EQ(d->findChild<QCheckBox*>()->text(), "Mostrar token");
  EXPECT_FALSE(d->findChild<QCheckBox*>()->isChecked());
  // On the check box's row: where the token comes from, opened in the browser.
  auto* onde = d->findChild<QLabel*>("onde_encontro");
  ASSERT_TRUE(onde);
  EXPECT_TRUE(onde->openExternalLinks());
  EXPECT_EQ(onde->text(), QStringLiteral("<a href=\"https://www.mercadopago.com.br/developers/panel/app\">Onde encontro o token?</a>"));
  // The label and the check box may have different parents, so both vertical centres are mapped to
  // the dialog's coordinates before they are compared.
  EXPECT_EQ(onde->mapTo(d, QPoint(0, onde->height() / 2)).y(),
            d->findChild<QCheckBox*>()->mapTo(d, QPoint(0, d->findChild<QCheckBox*>()->height() / 2)).y());
  // geometry() is relative to the label's parent; adding the parent's offset within the dialog
  // gives a rectangle that can be tested against the window.
  EXPECT_TRUE(d->rect().contains(onde->geometry().translated(onde->parentWidget()->mapTo(d, QPoint()))))
      << "inside the 450 x 150 window";
}

// A token the provider refuses with a 400 whose cause is 5, or a bare 403:
// refused, as a 401 is, and nothing changes.
TEST_F(Dialogo, TokenRecusadoCom400Ou403NaoEhSalvo) {
  // Both statuses run against the same app, so the second pass starts with the first one's box
  // already recorded. That is why the number of boxes is read anew in each pass and one more is
  // awaited.
  for (int status : {400, 403}) {
    SCOPED_TRACE(status);
    const std::string antes = teste::ler(home / ".orvek/config.json");
    const size_t vistas = caixas.vistas.size();
    // Queued before the save, so that the lookup the save triggers is the request that receives
    // it.
    sim.enfileirar_falha_em("/users/me", {sim::Falha::Tipo::TokenRecusado, status});
    digitar_e_salvar(abrir(), "TOK-qualquer");
    ASSERT_TRUE(esperar_caixas(vistas + 1));
    // rfind with position 0 can match only at the start, so this is a "starts with" test. The text
    // may go on after the prefix, as it does when a hint is added.
    EXPECT_EQ(caixas.vistas.back().second.rfind("O Mercado Pago recusou este token.\nNada foi alterado.", 0), 0u)
        << caixas.vistas.back().second;
    EXPECT_EQ(teste::ler(home / ".orvek/config.json"), antes);
    EXPECT_NE(app->vigia.token_atual(), "TOK-qualquer");
  }
}

// The accepted shape is APP_USR- and then hex digits in groups of 8-4-4-4-12, in either case. The
// refused rows each break one part of it: another prefix, a last group of 11 digits, a missing
// dash, a letter that is not hex. The row with the missing dash has an extra x, so its length is
// still right and counting characters alone would let it through.
TEST(TokenRecusado, PublicKeyTemDica) {
  const std::pair<const char*, bool> casos[] = {
      {"APP_USR-1f2e3d4c-5b6a-7980-abcd-ef0123456789", true},
      {"APP_USR-1F2E3D4C-5B6A-7980-ABCD-EF0123456789", true},
      {"APP_USR-1234567890123456-121212-0123456789abcdef0123456789abcdef-123456789", false},  // an Access Token's shape
      {"TEST-1f2e3d4c-5b6a-7980-abcd-ef0123456789", false},
      {"APP_USR-1f2e3d4c-5b6a-7980-abcd-ef012345678", false},
      {"APP_USR-1f2e3d4c5b6a-7980-abcd-ef0123456789x", false},
      {"APP_USR-1f2e3d4c-5b6a-7980-abcd-ef012345678g", false},
      {"", false},
  };
  for (auto [token, public_key] : casos) {
    EXPECT_EQ(parece_public_key(token), public_key) << token;
    const std::string texto = texto_token_recusado(token);
    EXPECT_EQ(texto.rfind("O Mercado Pago recusou este token.\nNada foi alterado.", 0), 0u);
    EXPECT_EQ(texto.find("Public Key") != std::string::npos, public_key) << texto;
    // find("") succeeds at position 0 in every string, so the empty token has to be left out of
    // this check.
    if (*token) {
      EXPECT_EQ(texto.find(token), std::string::npos) << "the token is never shown";
    }
  }
}

// The text is compared after both clicks, so a toggle that cleared or masked the content itself,
// rather than only its display, would fail here.
TEST_F(Dialogo, CaixaDeSelecaoMostraEEscondeSemMudarOTexto) {
  QWidget* d = abrir();
  auto* entrada = d->findChild<QLineEdit*>();
  entrada->setText("TOK-segredo");
  auto* mostrar = d->findChild<QCheckBox*>();
  mostrar->click();
  EXPECT_EQ(entrada->echoMode(), QLineEdit::Normal);
  mostrar->click();
  EXPECT_EQ(entrada->echoMode(), QLineEdit::Password);
  EXPECT_EQ(entrada->text(), "TOK-segredo");
}

// Pasted, then Enter: saved as by "Salvar". Tab goes from the field to
// "Salvar", then the check box and the link.
TEST_F(Dialogo, EnterSalvaETabVaiAoBotao) {
  QWidget* d = abrir();
  auto* entrada = d->findChild<QLineEdit*>();
  entrada->setText("TOK-A");
  // sendEvent delivers the key at once and does not take ownership, so an event on the stack will
  // do. postEvent would need one on the heap.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(entrada, &enter);
  ASSERT_TRUE(esperar_caixas(1));
  EXPECT_EQ(caixas.vistas[0], (std::pair<std::string, std::string>{"Sucesso", "Token configurado!\nConta: Ana Lima"}));
  EXPECT_EQ(app->vigia.token_atual(), "TOK-A");

  // The tab order is read from a fresh dialog, since the first one closes after its successful
  // save.
  QWidget* outro = abrir();
  std::vector<QWidget*> ordem;
  const std::set<QWidget*> alvos{outro->findChild<QLineEdit*>(), outro->findChild<QPushButton*>(),
                                 outro->findChild<QCheckBox*>(), outro->findChild<QLabel*>("onde_encontro")};
  QWidget* w = outro->findChild<QLineEdit*>();
  // The focus chain is a ring that also holds widgets other than these four, so the walk notes
  // each target the first time it is met and passes over the rest. The limit of 50 steps ends the
  // loop if a target is not in the chain; ordem then stays short and the comparison fails.
  for (int i = 0; i < 50 && ordem.size() < alvos.size(); ++i, w = w->nextInFocusChain())
    if (alvos.count(w) && std::find(ordem.begin(), ordem.end(), w) == ordem.end()) ordem.push_back(w);
  EXPECT_EQ(ordem, (std::vector<QWidget*>{outro->findChild<QLineEdit*>(), outro->findChild<QPushButton*>(),
                                          outro->findChild<QCheckBox*>(), outro->findChild<QLabel*>("onde_encontro")}));
}

TEST_F(Dialogo, SoEspacosNaoFazNada) {
  QWidget* d = abrir();
  digitar_e_salvar(d, "   \t ");
  // The condition never holds, so this is a plain wait of 300 ms: time for a box or a request to
  // turn up if the save had wrongly gone ahead.
  teste::esperar_ate([] { return false; }, 300ms);
  EXPECT_TRUE(d->isVisible());
  EXPECT_TRUE(d->findChild<QPushButton*>()->isEnabled());
  EXPECT_TRUE(caixas.vistas.empty());
  EXPECT_EQ(app->vigia.token_atual(), "");
  // No token was set before either, so even the background watch has no reason to ask the provider
  // anything, and the whole request list must be empty.
  EXPECT_TRUE(sim.pedidos().empty());
}

TEST_F(Dialogo, SalvaSemEspacosEReiniciaAVigia) {
  auto historico = teste::historia_esperada(sim, sim.gerar_pagamentos("TOK-A", 60, 9));
  // A QPointer turns null when its widget is deleted. The wait for closing below therefore works
  // whether the dialog is hidden or destroyed, where a plain pointer could dangle.
  QPointer<QWidget> d = abrir();
  digitar_e_salvar(d, "  TOK-A \n");
  // Checked straight after the click, before any wait, so the button must have been disabled in
  // the click handler itself and not when the answer arrives.
  EXPECT_FALSE(d->findChild<QPushButton*>()->isEnabled()) << "disabled while the change runs";
  ASSERT_TRUE(esperar_caixas(1));
  EXPECT_EQ(caixas.vistas[0], (std::pair<std::string, std::string>{"Sucesso", "Token configurado!\nConta: Ana Lima"}));
  EXPECT_TRUE(teste::esperar_ate([&] { return d.isNull() || !d->isVisible(); }, 2s)) << "the dialog closes";
  // The box comes once the newest page is in; the rest of the history fills in behind.
  ASSERT_TRUE(app->vigia.esperar_historico(10s));
  // Compared as whole sets: an id missing from the history fails this as surely as one too many.
  EXPECT_EQ(ler_ids(teste::ler(home / ".orvek/ids.json")), ConjuntoIds(historico.begin(), historico.end()));
  EXPECT_EQ(app->vigia.token_atual(), "TOK-A");
  EXPECT_EQ(app->nome_conta, "Ana Lima");
  EXPECT_TRUE(app->worker_ativo());
  // The full text is compared, which also proves that the token itself is not written to
  // config.json.
  EXPECT_EQ(teste::ler(home / ".orvek/config.json"), R"({"nome_conta": "Ana Lima", "id_conta": "52000001"})");
}

TEST_F(Dialogo, ContaSemNomeEConsultaSemResposta) {
  // The provider answers and names nobody: "Conta MP", for good.
  sim.adicionar_conta("TOK-C");
  digitar_e_salvar(abrir(), "TOK-C");
  ASSERT_TRUE(esperar_caixas(1));
  EXPECT_EQ(caixas.vistas[0].second, "Token configurado!\nConta: Conta MP");
  EXPECT_EQ(teste::ler(home / ".orvek/config.json"), R"({"nome_conta": "Conta MP", "id_conta": "52000003"})");

  // No answer (a 5xx, then a time-out, then a 5xx): the token is kept, and
  // the name comes once the provider answers, on a later round.
  sim.enfileirar_falha_em("/users/me", {sim::Falha::Tipo::Status, 503});
  sim.enfileirar_falha_em("/users/me", {sim::Falha::Tipo::Atraso, 0, 8000});
  sim.enfileirar_falha_em("/users/me", {sim::Falha::Tipo::Status, 500});
  digitar_e_salvar(abrir(), "TOK-A");
  ASSERT_TRUE(esperar_caixas(2));
  EXPECT_EQ(caixas.vistas[1].second, "Token configurado!\nConta: aguardando resposta do Mercado Pago");
  EXPECT_EQ(app->vigia.token_atual(), "TOK-A");
  EXPECT_TRUE(teste::esperar_ate(
      [&] { return teste::ler(home / ".orvek/config.json") == R"({"nome_conta": "Ana Lima", "id_conta": "52000001"})"; },
      30s))
      << teste::ler(home / ".orvek/config.json");
  // The name was filled in by a later round while the watch goes on running, so it is read under
  // the app's lock.
  std::lock_guard g(app->lock);
  EXPECT_EQ(app->nome_conta, "Ana Lima");
}

TEST_F(Dialogo, TrocaComWorkerRodandoNaoAnunciaOHistoricoNovo) {
  sim.gerar_pagamentos("TOK-A", 20, 1);
  auto historico_b = teste::historia_esperada(sim, sim.gerar_pagamentos("TOK-B", 30, 2));
  digitar_e_salvar(abrir(), "TOK-A");
  ASSERT_TRUE(esperar_caixas(1));
  ASSERT_TRUE(app->worker_ativo());
  digitar_e_salvar(abrir(), "TOK-B");
  ASSERT_TRUE(esperar_caixas(2));
  EXPECT_EQ(caixas.vistas[1].second, "Token configurado!\nConta: BETA");
  // Counted after the second box, when the change of token is complete. Requests from this index
  // on are the ones that must carry TOK-B; those before it may rightly belong to TOK-A.
  const size_t antes = sim.pedidos().size();
  // Waits for at least three more requests, so that the loop over the headers below has something
  // to judge.
  ASSERT_TRUE(teste::esperar_ate([&] { return sim.pedidos().size() >= antes + 3; }));
  ASSERT_TRUE(app->vigia.esperar_historico(10s));
  // Only TOK-B's ids may be in the file: a change of account replaces the set of seen payments and
  // does not merge the two.
  EXPECT_EQ(ler_ids(teste::ler(home / ".orvek/ids.json")), ConjuntoIds(historico_b.begin(), historico_b.end()));
  EXPECT_EQ(app->fila_alertas.tamanho(), 0u) << "payments that predate the save are never announced";
  // Every poll since the change carries the new token: one worker, the new one.
  auto pedidos = sim.pedidos();
  for (size_t i = antes; i < pedidos.size(); ++i) {
    for (const auto& [k, v] : pedidos[i].cabecalhos) {
      if (k == "Authorization") {
        EXPECT_EQ(v, "Bearer TOK-B");
      }
    }
  }
}

// No round was asked with `token` before its history's first page was answered.
bool sem_rodada_antes_da_base(const Substituto& sim, const std::string& token) {
  // Walks the requests in recorded order and ignores those of other tokens. base turns true at the
  // first history page answered with 200, so a failed page does not count, and it stays true. A
  // round met before that gives false. A token with no rounds at all gives true, so callers first
  // wait until some have run.
  bool base = false;
  for (const auto& p : sim.pedidos()) {
    if (teste::autorizacao(p) != "Bearer " + token) continue;
    if (teste::e_pagina_historico(p) && p.status == 200) base = true;
    if (teste::e_rodada(p) && !base) return false;
  }
  return true;
}

// The old worker must not judge the new account's payments against the old
// seen set while the lookup takes longer than a few polls.
TEST_F(Dialogo, TrocaComConsultaLentaNaoVigiaAContaNovaAntesDaLinhaDeBase) {
  sim.gerar_pagamentos("TOK-A", 20, 1);
  sim.gerar_pagamentos("TOK-B", 30, 2);
  // Five approved payments, of 10 to 14, that exist before TOK-B is saved. They are not in TOK-A's
  // seen set, so a worker comparing them with that set would announce them.
  for (int i = 0; i < 5; ++i)
    sim.adicionar_pagamento("TOK-B", Substituto::pagamento("approved", "pix", 10 + i, "Antigo"));
  digitar_e_salvar(abrir(), "TOK-A");
  ASSERT_TRUE(esperar_caixas(1));
  // Two rounds prove that the first account's worker is really polling before the token is changed
  // under it.
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas(sim) >= 2; }));
  sim.enfileirar_falha_em("/users/me", {sim::Falha::Tipo::Atraso, 0, 800});  // four polls' worth
  digitar_e_salvar(abrir(), "TOK-B");
  ASSERT_TRUE(esperar_caixas(2));
  const size_t antes = teste::contar_rodadas(sim);
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas(sim) >= antes + 3; }));
  EXPECT_EQ(app->fila_alertas.tamanho(), 0u) << "the new account's history is never announced";
  EXPECT_TRUE(sem_rodada_antes_da_base(sim, "TOK-B")) << "a poll for the new token before its first history page";
}

// The amounts shown by the alert windows open now.
std::multiset<std::string> valores_nos_alertas(QWidget* root) {
  // A multiset, so that a payment announced twice appears as two equal entries and the comparison
  // with the expected amounts fails. mid(7) drops the seven characters of "Valor: ", so "Valor: R$
  // 31,00" is kept as "R$ 31,00".
  std::multiset<std::string> r;
  for (QWidget* w : teste::janelas(root, QStringLiteral("💰 Pagamento Recebido")))
    for (QLabel* l : w->findChildren<QLabel*>())
      if (l->text().startsWith("Valor: ")) r.insert(l->text().mid(7).toStdString());
  return r;
}

// As a real PIX payment comes: nobody named.
nlohmann::json pix_sem_nome(double valor) {
  auto p = Substituto::pagamento("approved", "pix", valor, "");
  // The field stays in the JSON with the value null, which is not the same as the empty string
  // passed above.
  p["payer"]["first_name"] = nullptr;
  return p;
}

// The account's token revoked and a new one made: what arrived while the old
// one was refused is announced once the new one is saved, and nothing of the
// history. Another account's token still starts from its own history.
TEST_F(Dialogo, NovoTokenDaMesmaContaAnunciaOQueChegouNaRecusa) {
  sim.adicionar_conta("TOK-R1", {{"id", 777}, {"first_name", "Rosa"}});
  sim.gerar_pagamentos("TOK-R1", 30, 3);
  digitar_e_salvar(abrir(), "TOK-R1");
  ASSERT_TRUE(esperar_caixas(1));
  ASSERT_TRUE(app->vigia.esperar_historico(10s));
  EXPECT_EQ(teste::ler(home / ".orvek/config.json"), R"({"nome_conta": "Rosa", "id_conta": "777"})");
  // Two successful rounds settle the old token's watch, so there is a known point from which later
  // payments count as new.
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas_boas(sim) >= 2; }));

  sim.renovar_token("TOK-R1", "TOK-R2");
  ASSERT_TRUE(teste::esperar_ate([&] { return app->vigia.estado().situacao == Situacao::TokenRecusado; }, 10s));
  // Keeps the ids the simulator gives to the payments made during the refusal, so that they can be
  // looked up in ids.json at the end.
  ConjuntoIds na_recusa;
  for (double v : {31.0, 32.0, 33.0})
    na_recusa.insert(sim.adicionar_pagamento("TOK-R2", pix_sem_nome(v)));
  // Waits for two more rounds after the payments were added. These are still refused, so no alert
  // may have appeared by now; the three amounts must come from saving the new token.
  const size_t recusadas = teste::contar_rodadas(sim);
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas(sim) >= recusadas + 2; }));
  EXPECT_TRUE(valores_nos_alertas(app->root).empty());

  digitar_e_salvar(abrir(), "TOK-R2");
  ASSERT_TRUE(esperar_caixas(2));
  EXPECT_EQ(caixas.vistas[1].second, "Token configurado!\nConta: Rosa");
  const std::multiset<std::string> esperados{"R$ 31,00", "R$ 32,00", "R$ 33,00"};
  EXPECT_TRUE(teste::esperar_ate([&] { return valores_nos_alertas(app->root) == esperados; }, 10s));
  // Two further good rounds give a repeated alert, or a late one from the history, the time to
  // show up before the amounts are compared again.
  const size_t depois = teste::contar_rodadas_boas(sim);
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas_boas(sim) >= depois + 2; }));
  EXPECT_EQ(valores_nos_alertas(app->root), esperados) << "each once, nothing of the history";
  const auto salvo = ler_ids(teste::ler(home / ".orvek/ids.json"));
  ASSERT_TRUE(salvo);
  // Being announced is not enough: the ids must also be saved.
  for (auto id : na_recusa) EXPECT_TRUE(salvo->count(id)) << id;

  // Another account (another id): its history is history, as ever.
  sim.adicionar_conta("TOK-S", {{"id", 888}, {"first_name", "Sara"}});
  // Added before TOK-S is saved, so 41,00 and 42,00 belong to that account's history and must stay
  // silent.
  for (double v : {41.0, 42.0}) sim.adicionar_pagamento("TOK-S", pix_sem_nome(v));
  digitar_e_salvar(abrir(), "TOK-S");
  ASSERT_TRUE(esperar_caixas(3));
  ASSERT_TRUE(app->vigia.esperar_historico(10s));
  const size_t s0 = teste::contar_rodadas_boas(sim);
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas_boas(sim) >= s0 + 2; }));
  // Checks membership and not equality, because Rosa's alert windows may still be open or may have
  // closed by now. Only an amount outside the first three, such as R$ 41,00, is an error.
  for (const auto& v : valores_nos_alertas(app->root)) EXPECT_TRUE(esperados.count(v)) << v << " announced";
  EXPECT_EQ(teste::ler(home / ".orvek/config.json"), R"({"nome_conta": "Sara", "id_conta": "888"})");
}

// A renewed token saved while the provider cannot say whose it is (/users/me
// answers 503 at the save, then 200), or by an install whose config.json
// never learnt the account's id: the place watched is kept, and what arrived
// while the old token was refused is announced, each once, nothing of the
// history. `sem_id`: the program starts from a config.json with the name only.
class TokenSemConta : public Dialogo {
 protected:
  // Runs one renewal from start to end: the old token watched, refused, three payments made
  // meanwhile, the new token saved. sem_id chooses how the old token gets in, by a prepared
  // config.json or by the dialog; consulta_falha makes the lookup at the save fail. A failed
  // ASSERT leaves only this function, so the tests below do nothing after calling it.
  void renovar(bool sem_id, bool consulta_falha) {
    sim.adicionar_conta("TOK-R1", {{"id", 777}, {"first_name", "Rosa"}});
    sim.gerar_pagamentos("TOK-R1", 30, 3);
    if (sem_id) {
      // The running app is destroyed before its config.json is replaced; otherwise two instances
      // would share the folder, and the old one could write over the prepared file.
      app.reset();
      teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Rosa", "token": "TOK-R1"})");
      app = std::make_unique<DazuredUzevAvovivu>(teste::ambiente(home.caminho(), &sim));
      ASSERT_TRUE(teste::vigiar(*app));
    } else {
      digitar_e_salvar(abrir(), "TOK-R1");
      ASSERT_TRUE(esperar_caixas(1));
    }
    ASSERT_TRUE(app->vigia.esperar_historico(10s));
    ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas_boas(sim) >= 2; }));
    sim.renovar_token("TOK-R1", "TOK-R2");
    ASSERT_TRUE(teste::esperar_ate([&] { return app->vigia.estado().situacao == Situacao::TokenRecusado; }, 10s));
    for (double v : {31.0, 32.0, 33.0}) sim.adicionar_pagamento("TOK-R2", pix_sem_nome(v));
    if (consulta_falha) sim.enfileirar_falha_em("/users/me", {sim::Falha::Tipo::Status, 503});
    digitar_e_salvar(abrir(), "TOK-R2");
    // Starting from config.json shows no "Sucesso" box, so the renewal's box is the first one in
    // that case and the second when TOK-R1 was saved in the dialog.
    ASSERT_TRUE(esperar_caixas(sem_id ? 1 : 2));
    const std::multiset<std::string> esperados{"R$ 31,00", "R$ 32,00", "R$ 33,00"};
    EXPECT_TRUE(teste::esperar_ate([&] { return valores_nos_alertas(app->root) == esperados; }, 15s));
    const size_t depois = teste::contar_rodadas_boas(sim);
    ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas_boas(sim) >= depois + 2; }));
    EXPECT_EQ(valores_nos_alertas(app->root), esperados) << "each once, nothing of the history";
    // In every variant the account's id must end up in the file. Where the program began with a
    // token in config.json, the exact text also shows that the token is gone from it.
    EXPECT_TRUE(teste::esperar_ate(
        [&] { return teste::ler(home / ".orvek/config.json") == R"({"nome_conta": "Rosa", "id_conta": "777"})"; }, 10s))
        << teste::ler(home / ".orvek/config.json");
  }
};

// The three mixes of a missing id and a failed lookup. The fourth, with the id known and the
// lookup answered, is the course NovoTokenDaMesmaContaAnunciaOQueChegouNaRecusa takes.
TEST_F(TokenSemConta, ConsultaSemRespostaNaTroca) { renovar(false, true); }
TEST_F(TokenSemConta, ConfigSemIdDaConta) { renovar(true, false); }
TEST_F(TokenSemConta, ConfigSemIdEConsultaSemResposta) { renovar(true, true); }

// Another account's token saved while /users/me does not answer: no round
// runs on a guess, and once the provider names the other account it starts
// from its own baseline: nothing of either account's history is announced.
TEST_F(Dialogo, OutraContaComConsultaSemRespostaNaoAnunciaHistorico) {
  sim.gerar_pagamentos("TOK-A", 20, 1);
  for (double v : {51.0, 52.0}) sim.adicionar_pagamento("TOK-A", pix_sem_nome(v));
  digitar_e_salvar(abrir(), "TOK-A");
  ASSERT_TRUE(esperar_caixas(1));
  ASSERT_TRUE(app->vigia.esperar_historico(10s));
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas_boas(sim) >= 2; }));
  // A while before the token is given: within the 5 s before it, the
  // provider's clocks may differ by as much, and a PIX may be told.
  for (double v : {61.0, 62.0}) {
    auto p = pix_sem_nome(v);
    p["_sim_em"] = sim.agora_ms() - 60'000;
    sim.adicionar_pagamento("TOK-B", p);
  }
  sim.enfileirar_falha_em("/users/me", {sim::Falha::Tipo::Status, 503}, 2);
  digitar_e_salvar(abrir(), "TOK-B");
  ASSERT_TRUE(esperar_caixas(2));
  EXPECT_EQ(caixas.vistas[1].second, "Token configurado!\nConta: aguardando resposta do Mercado Pago");
  ASSERT_TRUE(teste::esperar_ate(
      [&] { return teste::ler(home / ".orvek/config.json") == R"({"nome_conta": "BETA", "id_conta": "52000002"})"; }, 20s))
      << teste::ler(home / ".orvek/config.json");
  ASSERT_TRUE(app->vigia.esperar_historico(10s));
  const size_t depois = teste::contar_rodadas_boas(sim);
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas_boas(sim) >= depois + 2; }));
  EXPECT_TRUE(valores_nos_alertas(app->root).empty()) << "no payment of either account's history";
  EXPECT_TRUE(sem_rodada_antes_da_base(sim, "TOK-B")) << "a round of the new token before its account was named";
}

// Another account's token saved while /users/me does not answer at all,
// then the program closed and started again with the provider answering:
// no other account's id stood beside the token (in memory or config.json),
// so the start asks whose it is before judging anything, and the new
// account's PIX is announced once, nothing of either history.
TEST_F(Dialogo, OutraContaSemConsultaEReinicioNaoSilenciaOsPix) {
  auto cofre = std::make_shared<teste::GuardaMemoria>();
  app.reset();
  app = std::make_unique<DazuredUzevAvovivu>(teste::ambiente(home.caminho(), &sim, cofre));
  sim.gerar_pagamentos("TOK-A", 20, 1);
  digitar_e_salvar(abrir(), "TOK-A");
  ASSERT_TRUE(esperar_caixas(1));
  ASSERT_TRUE(app->vigia.esperar_historico(10s));
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas(sim) >= 2; }));
  // A while before the token is given: within the 5 s before it, the
  // provider's clocks may differ by as much, and a PIX may be told.
  for (double v : {61.0, 62.0}) {
    auto p = pix_sem_nome(v);
    p["_sim_em"] = sim.agora_ms() - 60'000;
    sim.adicionar_pagamento("TOK-B", p);
  }
  sim.enfileirar_falha_em("/users/me", {sim::Falha::Tipo::Status, 503}, 1'000'000);
  const std::int64_t antes = sim.agora_ms();
  digitar_e_salvar(abrir(), "TOK-B");
  ASSERT_TRUE(esperar_caixas(2));
  const auto escrito = ler_config(teste::ler(home / ".orvek/config.json"));
  ASSERT_TRUE(escrito && escrito->conta_a_confirmar) << teste::ler(home / ".orvek/config.json");
  EXPECT_EQ(escrito->nome_conta, "Ana Lima") << "the stored name stays shown until the provider names the account";
  EXPECT_EQ(escrito->id_conta, "");
  EXPECT_EQ(escrito->conta_a_confirmar->id_anterior, "52000001");
  ASSERT_TRUE(escrito->conta_a_confirmar->desde_ms);
  EXPECT_GE(*escrito->conta_a_confirmar->desde_ms, antes - 1000) << "when the token was given, on the provider's clock";
  EXPECT_LE(*escrito->conta_a_confirmar->desde_ms, sim.agora_ms());
  {
    std::lock_guard g(app->lock);
    EXPECT_EQ(app->id_conta, "") << "no other account's id beside the token in force";
  }
  EXPECT_EQ(app->id_da_conta_atual(), "");
  app.reset();  // the end of the day

  sim.limpar_falhas();
  app = std::make_unique<DazuredUzevAvovivu>(teste::ambiente(home.caminho(), &sim, cofre));
  ASSERT_EQ(app->vigia.token_atual(), "TOK-B");
  ASSERT_TRUE(teste::vigiar(*app, 15s));
  ASSERT_TRUE(app->vigia.esperar_historico(10s));
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas_boas(sim) >= 2; }));
  sim.adicionar_pagamento("TOK-B", pix_sem_nome(71));
  EXPECT_TRUE(teste::esperar_ate([&] { return valores_nos_alertas(app->root).size() == 1; }, 15s));
  const size_t depois = teste::contar_rodadas_boas(sim);
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas_boas(sim) >= depois + 2; }));
  EXPECT_EQ(valores_nos_alertas(app->root), (std::multiset<std::string>{"R$ 71,00"})) << "once, nothing of either history";
  EXPECT_TRUE(teste::esperar_ate(
      [&] { return teste::ler(home / ".orvek/config.json") == R"({"nome_conta": "BETA", "id_conta": "52000002"})"; }, 10s))
      << teste::ler(home / ".orvek/config.json");
}

// The merchant saves another account's token while /users/me does not
// answer and, seeing "aguardando", saves the same token again once it does:
// a PIX the new account was paid between the two saves is still news, and
// nothing of its history is.
TEST_F(Dialogo, MesmoTokenSalvoDeNovoGuardaQuandoFoiDado) {
  sim.gerar_pagamentos("TOK-A", 20, 1);
  digitar_e_salvar(abrir(), "TOK-A");
  ASSERT_TRUE(esperar_caixas(1));
  ASSERT_TRUE(app->vigia.esperar_historico(10s));
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas_boas(sim) >= 2; }));
  sim.gerar_pagamentos("TOK-B", 20, 2);
  sim.enfileirar_falha_em("/users/me", {sim::Falha::Tipo::Status, 503}, 1'000'000);
  digitar_e_salvar(abrir(), "TOK-B");
  ASSERT_TRUE(esperar_caixas(2));
  // Some seconds later, by the provider's clock, a customer pays.
  sim.adiantar_relogio(8000);
  sim.adicionar_pagamento("TOK-B", pix_sem_nome(71));
  sim.limpar_falhas();
  digitar_e_salvar(abrir(), "TOK-B");
  ASSERT_TRUE(esperar_caixas(3));
  EXPECT_TRUE(teste::esperar_ate([&] { return valores_nos_alertas(app->root).size() == 1; }, 15s));
  const size_t depois = teste::contar_rodadas_boas(sim);
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas_boas(sim) >= depois + 2; }));
  EXPECT_EQ(valores_nos_alertas(app->root), (std::multiset<std::string>{"R$ 71,00"}));
  EXPECT_TRUE(teste::esperar_ate(
      [&] { return teste::ler(home / ".orvek/config.json") == R"({"nome_conta": "BETA", "id_conta": "52000002"})"; }, 10s))
      << teste::ler(home / ".orvek/config.json");
}

// A config.json whose id is another account's (its token changed where the
// id did not follow): the first PIX dropped for it makes the watcher ask
// whose the token is; the provider names the collector, the PIX is
// announced once, and config.json takes the account's id.
TEST_F(Dialogo, IdGuardadoDeOutraContaNaoSilenciaOsPix) {
  app.reset();
  sim.gerar_pagamentos("TOK-B", 20, 2);
  teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "BETA", "id_conta": "999", "token": "TOK-B"})");
  app = std::make_unique<DazuredUzevAvovivu>(teste::ambiente(home.caminho(), &sim));
  ASSERT_TRUE(teste::vigiar(*app));
  ASSERT_TRUE(app->vigia.esperar_historico(10s));
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas_boas(sim) >= 2; }));
  for (double v : {31.0, 32.0}) sim.adicionar_pagamento("TOK-B", pix_sem_nome(v));
  const std::multiset<std::string> esperados{"R$ 31,00", "R$ 32,00"};
  EXPECT_TRUE(teste::esperar_ate([&] { return valores_nos_alertas(app->root) == esperados; }, 15s));
  const size_t depois = teste::contar_rodadas_boas(sim);
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas_boas(sim) >= depois + 2; }));
  EXPECT_EQ(valores_nos_alertas(app->root), esperados) << "each once";
  EXPECT_TRUE(teste::esperar_ate(
      [&] { return teste::ler(home / ".orvek/config.json") == R"({"nome_conta": "BETA", "id_conta": "52000002"})"; }, 10s))
      << teste::ler(home / ".orvek/config.json");
}

// A test user's token: the "Sucesso" box and the status box say that real
// PIX never reach it.
TEST_F(Dialogo, ContaDeTesteEhNomeada) {
  sim.adicionar_conta("TOK-T", {{"nickname", "TESTUSER123"}, {"tags", {"normal", "test_user"}},
                                {"email", "test_user_123@testuser.com"}});
  digitar_e_salvar(abrir(), "TOK-T");
  ASSERT_TRUE(esperar_caixas(1));
  EXPECT_EQ(caixas.vistas[0].second,
            "Token configurado!\nConta: TESTUSER123\n⚠ Este token é de uma conta de teste: os Pix de verdade não "
            "aparecem nela. Use o Access Token das credenciais de produção.");
  app->mostrar_status();
  ASSERT_TRUE(esperar_caixas(2));
  EXPECT_NE(caixas.vistas[1].second.find("⚠ Este token é de uma conta de teste"), std::string::npos)
      << caixas.vistas[1].second;
  // A production account's token: neither says it.
  digitar_e_salvar(abrir(), "TOK-A");
  ASSERT_TRUE(esperar_caixas(3));
  EXPECT_EQ(caixas.vistas[2].second, "Token configurado!\nConta: Ana Lima");
  app->mostrar_status();
  ASSERT_TRUE(esperar_caixas(4));
  EXPECT_EQ(caixas.vistas[3].second.find("conta de teste"), std::string::npos) << caixas.vistas[3].second;
}

// A base set in the environment for the local substitute: the status box
// says the requests go to a test server; the tests' own base, set in code, is none.
TEST_F(Dialogo, ServidorDeTesteNoStatus) {
  for (bool do_ambiente : {true, false}) {
    SCOPED_TRACE(do_ambiente);
    Ambiente a = teste::ambiente(home.caminho(), &sim);
    if (do_ambiente) {
      setenv("ORVEK_API_BASE", sim.base().c_str(), 1);
      setenv("ORVEK_CA_FILE", sim.arquivo_ca().c_str(), 1);
      const ConfigProvedor lido = ConfigProvedor::do_ambiente();  // as the program reads its environment
      unsetenv("ORVEK_API_BASE");
      unsetenv("ORVEK_CA_FILE");
      a.provedor.base = lido.base;
      a.provedor.arquivo_ca = lido.arquivo_ca;
      a.provedor.servidor_de_teste = lido.servidor_de_teste;
    }
    app.reset();
    app = std::make_unique<DazuredUzevAvovivu>(std::move(a));
    const size_t n = caixas.vistas.size();
    app->mostrar_status();
    ASSERT_TRUE(esperar_caixas(n + 1));
    EXPECT_EQ(caixas.vistas[n].second.find("⚠ Servidor de teste") != std::string::npos, do_ambiente)
        << caixas.vistas[n].second;
  }
}

TEST_F(Dialogo, DoisDialogosSalvamUmDepoisDoOutro) {
  QWidget* primeiro = abrir();
  QWidget* segundo = abrir();
  ASSERT_NE(primeiro, segundo);
  sim.enfileirar_falha({sim::Falha::Tipo::Atraso, 0, 400});  // the first lookup is slow
  digitar_e_salvar(primeiro, "TOK-A");
  digitar_e_salvar(segundo, "TOK-B");
  // One "Sucesso" box at a time: the second result may reach the first's box
  // while it is open. Either way both dialogs close with it, and the last
  // word is the second account's.
  QPointer<QWidget> p1(primeiro), p2(segundo);
  ASSERT_TRUE(teste::esperar_ate([&] { return (!p1 || !p1->isVisible()) && (!p2 || !p2->isVisible()); }, 15s));
  // One or two boxes may have been recorded, so the test looks at the last one and at the wording
  // of each, and does not fix their number.
  ASSERT_FALSE(caixas.vistas.empty());
  EXPECT_EQ(caixas.vistas.back().second, "Token configurado!\nConta: BETA");
  for (const auto& c : caixas.vistas)
    EXPECT_TRUE(c.second == "Token configurado!\nConta: Ana Lima" || c.second == "Token configurado!\nConta: BETA")
        << c.second;
  EXPECT_EQ(app->vigia.token_atual(), "TOK-B");
  {
    std::lock_guard g(app->lock);
    EXPECT_EQ(app->nome_conta, "BETA");
  }
  // The second change starts only once the first, baseline included, has ended.
  auto pedidos = sim.pedidos();
  // Gives the request's Authorization value, or an empty string when it has none, which matches
  // neither token.
  auto autor = [](const sim::PedidoRegistrado& p) {
    for (const auto& [k, v] : p.cabecalhos)
      if (k == "Authorization") return v;
    return std::string();
  };
  // Both start at values that mean "not found": 0 for the end of TOK-A's baseline and the list's
  // size for the start of TOK-B's requests.
  size_t fim_linha_base_a = 0, inicio_b = pedidos.size();
  for (size_t i = 0; i < pedidos.size(); ++i) {
    // Overwritten at every match, so it ends on TOK-A's last history page, while inicio_b keeps
    // its first match. With TOK-A's lookup at 0, its pages at 1 and 2 and TOK-B's lookup at 3, the
    // result is 2 and 3, and 2 < 3 passes.
    if (autor(pedidos[i]) == "Bearer TOK-A" && pedidos[i].query.rfind("limit=50", 0) == 0) fim_linha_base_a = i;
    if (autor(pedidos[i]) == "Bearer TOK-B" && inicio_b == pedidos.size()) inicio_b = i;
  }
  // TOK-A's lookup comes before its pages, so a real page has an index of at least 1, and 0 can
  // only mean that none was found.
  EXPECT_GT(fim_linha_base_a, 0u);
  EXPECT_LT(fim_linha_base_a, inicio_b);
}

TEST(Status, OitoLinhas) {
  // An empty name reads "Não configurado" and is not left blank. The token goes in as a yes or no,
  // so the box's text cannot contain it.
  EXPECT_EQ(texto_status("", true, 0, false, "/home/ana/.orvek"),
            "📊 STATUS\n\nTitular: Não configurado\nMonitorando: ✅ Ativo\nPagamentos: 0\n"
            "Token: ❌ Não configurado\n\n📁 Dados: /home/ana/.orvek");
  EXPECT_EQ(texto_status("Loja Bela", false, 1234, true, "/opt/orvek"),
            "📊 STATUS\n\nTitular: Loja Bela\nMonitorando: ❌ Parado\nPagamentos: 1234\n"
            "Token: ✅ OK\n\n📁 Dados: /opt/orvek");
}

// What to fix, by cause: the status box's words and the tooltip's.
TEST(Status, FalhaDizOQueConsertar) {
  using C = CausaFalha;
  struct Caso {
    C causa;
    const char* caixa;
    const char* dica;
  } casos[] = {
      {C::SemInternet, "Sem internet desde 14:05", "⚠ Sem internet desde 14:05"},
      {C::Relogio, "Relógio do computador errado: acerte a data e a hora",
       "⚠ Relógio do computador errado: acerte a data e a hora"},
      {C::Interceptada, "Conexão não segura desde 14:05: a rede pede login ou usa um proxy?",
       "⚠ Conexão não segura desde 14:05: a rede pede login ou usa um proxy?"},
      {C::SemResposta, "Sem resposta desde 14:05", "⚠ Sem resposta do Mercado Pago desde 14:05"},
      {C::Proxy, "O proxy da rede recusou a conexão desde 14:05", "⚠ O proxy da rede recusou a conexão desde 14:05"},
      {C::ProxySemResposta, "O proxy da rede não responde desde 14:05", "⚠ O proxy da rede não responde desde 14:05"},
      {C::ProxyNaoEncontrado, "O nome do proxy da rede não foi encontrado desde 14:05",
       "⚠ O nome do proxy da rede não foi encontrado desde 14:05"},
      {C::CertificadosAusentes, "Certificados do sistema ausentes: reinstale o Orvek",
       "⚠ Certificados do sistema ausentes: reinstale o Orvek"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(problema_status(Situacao::SemResposta, "14:05", c.causa), c.caixa);
    EXPECT_EQ(texto_dica(Situacao::SemResposta, "14:05", c.causa), std::string("Monitor PIX Tarnel\n") + c.dica);
  }
  // A refused token and the good state read as ever, whatever the cause.
  EXPECT_EQ(problema_status(Situacao::TokenRecusado, "14:05", C::SemInternet), "Token recusado");
  EXPECT_EQ(texto_dica(Situacao::Ok, "14:05", C::Relogio), "Monitor PIX Tarnel");

  using std::chrono::seconds;
  const std::pair<seconds, const char*> desvios[] = {
      {seconds(0), ""},
      {seconds(300), ""},
      {seconds(-300), ""},
      {seconds(301), "⚠ Relógio do computador 5 min adiantado"},
      {seconds(12 * 60 + 20), "⚠ Relógio do computador 12 min adiantado"},
      {seconds(-(12 * 60 + 40)), "⚠ Relógio do computador 13 min atrasado"},
      {seconds(59 * 60 + 40), "⚠ Relógio do computador 1 h 00 min adiantado"},
      {seconds(3 * 3600 + 2 * 60), "⚠ Relógio do computador 3 h 02 min adiantado"},
      {seconds(-(26 * 3600)), "⚠ Relógio do computador 26 h 00 min atrasado"},
  };
  for (auto [d, texto] : desvios) EXPECT_EQ(texto_aviso_relogio(d), texto) << d.count();
  // Under "Monitorando", which still reads "✅ Ativo".
  EXPECT_EQ(texto_status("Loja", true, 3, true, "/d", "", false, false, "", "⚠ Relógio do computador 12 min adiantado"),
            "📊 STATUS\n\nTitular: Loja\nMonitorando: ✅ Ativo\n⚠ Relógio do computador 12 min adiantado\nPagamentos: 3\n"
            "Token: ✅ OK\n\n📁 Dados: /d");
}

TEST(Status, CaixaDoArranqueSemEstado) {
  // Declared before the app so that the folder is destroyed after it.
  teste::PastaTemp home;
  DazuredUzevAvovivu app(teste::ambiente(home.caminho()));
  teste::Caixas caixas;
  app.mostrar_status();  // returns at once: the box runs no loop of its own
  ASSERT_TRUE(teste::esperar_ate([&] { return caixas.vistas.size() == 1; }, 2s));
  EXPECT_EQ(caixas.vistas[0].first, "Status");
  EXPECT_EQ(caixas.vistas[0].second, texto_status("", true, 0, false, (home / ".orvek").string()));

  // A token in the store and three IDs in the file, read as at start-up.
  teste::escrever(home / ".orvek/ids.json", R"({"ids": [1, 2, 3]})");
  teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "", "token": "TOK-secreto"})");
  // No start-up runs in this test, so the two loaders are called by hand to bring the files just
  // written into memory.
  app.carregar_config();
  app.carregar_ids();
  app.mostrar_status();
  ASSERT_TRUE(teste::esperar_ate([&] { return caixas.vistas.size() == 2; }, 2s));
  EXPECT_NE(caixas.vistas[1].second.find("Pagamentos: 3\nToken: ✅ OK"), std::string::npos);
  EXPECT_EQ(caixas.vistas[1].second.find("TOK-secreto"), std::string::npos);
}

TEST(Bandeja, IconeAzulComCifraoBrancoLegivel) {
  QImage img = criar_icone();
  EXPECT_EQ(img.size(), QSize(64, 64));
  // topo and base start beyond opposite ends, so the first inked pixel sets both. An icon with no
  // ink leaves a height of -1 - 64 + 1 = -64, which fails the check below.
  int brancos = 0, bordas = 0, topo = 64, base = -1;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      QColor c = img.pixelColor(x, y);
      // Any pixel that is not exactly the background blue counts as ink: pure white is the body of
      // the glyph, and other colours are its blended edges.
      if (c == QColor(0, 120, 255)) continue;
      EXPECT_TRUE(x >= 22 && y >= 22) << "the glyph starts at (22, 22): ink at " << x << "," << y;
      (c == QColor(255, 255, 255) ? brancos : bordas)++;
      topo = std::min(topo, y);
      base = std::max(base, y);
    }
  }
  EXPECT_EQ(img.pixelColor(0, 0), QColor(0, 120, 255));
  EXPECT_EQ(img.pixelColor(63, 10), QColor(0, 120, 255));
  EXPECT_GE(base - topo + 1, 26) << "tall enough to read at the tray's 16-24 px";
  EXPECT_GT(brancos, 100);
  EXPECT_GT(bordas, 20) << "antialiased edges";
  // The icon is also written to disk so that a person can look at it. The path is joined by the
  // compiler from adjacent strings, so ORVEK_BUILD_DIR has to be a string literal.
  std::filesystem::create_directories(ORVEK_BUILD_DIR "/test-artifacts");
  img.save(ORVEK_BUILD_DIR "/test-artifacts/icone-64.png");
}

TEST(Bandeja, MarcaVermelhaQuandoAVigiaNaoFunciona) {
  QImage plano = criar_icone(false), marcado = criar_icone(true);
  EXPECT_EQ(plano, criar_icone());
  // The mark is a disc centred on (50, 14). (50, 5) is 9 px from the centre and so inside the
  // radius of 10; (50, 2) is 12 px away and keeps the background blue.
  EXPECT_EQ(marcado.pixelColor(50, 14), QColor(220, 53, 69));
  EXPECT_EQ(marcado.pixelColor(50, 5), QColor(220, 53, 69)) << "radius 10";
  EXPECT_EQ(marcado.pixelColor(50, 2), QColor(0, 120, 255));
  EXPECT_EQ(marcado.pixelColor(30, 40), plano.pixelColor(30, 40)) << "the rest is the plain icon";
}

TEST(Bandeja, MenuSemAcaoPadrao) {
  teste::PastaTemp home;
  DazuredUzevAvovivu app(teste::ambiente(home.caminho()));
  app.vigia.definir_token("TOK-bandeja");  // watching as it should: the plain icon and tooltip
  app.criar_bandeja();
  ASSERT_TRUE(app.icon);
  EXPECT_EQ(app.icon->toolTip(), "Monitor PIX Tarnel");
  QStringList textos;
  for (QAction* a : app.icon->contextMenu()->actions()) textos << a->text();
  EXPECT_EQ(textos, (QStringList{QStringLiteral("⚙ Configurar Token"), QStringLiteral("📊 Status"),
                                 QStringLiteral("🧾 Recebidos hoje"), QStringLiteral("📄 Fechamento do dia"), QStringLiteral("🔎 Conferir um Pix"),
                                 QStringLiteral("🔁 Repetir o último Pix"), QStringLiteral("🔊 Falar o valor"),
                                 QStringLiteral("🚪 Sair")}));
  EXPECT_EQ(app.icon->contextMenu()->defaultAction(), nullptr);

  teste::Caixas caixas;
  emit app.icon->activated(QSystemTrayIcon::Trigger);  // a plain click
  teste::esperar_ate([] { return false; }, 300ms);
  EXPECT_TRUE(caixas.vistas.empty());
  EXPECT_TRUE(teste::janelas(app.root, "Configurar Token").empty());

  app.icon->contextMenu()->actions()[1]->trigger();
  ASSERT_TRUE(teste::esperar_ate([&] { return !caixas.vistas.empty(); }, 2s));
  EXPECT_EQ(caixas.vistas[0].first, "Status");
  app.icon->contextMenu()->actions()[0]->trigger();
  EXPECT_TRUE(teste::esperar_ate([&] { return teste::janelas(app.root, "Configurar Token").size() == 1; }, 2s));
}

TEST(Bandeja, IniciarComOSistemaNoMenu) {
  teste::PastaTemp home;
  const auto sistema = home / "xdg/autostart/orvek.desktop";
  teste::escrever(sistema, "[Desktop Entry]\nType=Application\nName=Orvek\nExec=orvek\n");
  Ambiente a = teste::ambiente(home.caminho());
  a.inicio = [xdg = home / "xdg", h = home.caminho()] {
    BuscaVariavel v = [xdg](const char* nome) -> std::optional<std::filesystem::path> {
      if (std::string(nome) == "XDG_CONFIG_DIRS") return xdg;
      return std::nullopt;
    };
    return inicio_freedesktop(v, h, "/opt/orvek/orvek");
  };
  DazuredUzevAvovivu app(a);
  app.criar_bandeja();
  QStringList textos;
  for (QAction* x : app.icon->contextMenu()->actions()) textos << x->text();
  EXPECT_EQ(textos, (QStringList{QStringLiteral("⚙ Configurar Token"), QStringLiteral("📊 Status"),
                                 QStringLiteral("🧾 Recebidos hoje"), QStringLiteral("📄 Fechamento do dia"), QStringLiteral("🔎 Conferir um Pix"),
                                 QStringLiteral("🔁 Repetir o último Pix"), QStringLiteral("🚀 Iniciar com o sistema"),
                                 QStringLiteral("🔊 Falar o valor"), QStringLiteral("🚪 Sair")}));
  auto* item = app.icon->contextMenu()->findChild<QAction*>("iniciar_com_sistema");
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->isChecked()) << "the package's entry is in force";
  item->trigger();
  EXPECT_NE(teste::ler(home / ".config/autostart/orvek.desktop").find("Hidden=true"), std::string::npos);
  EXPECT_FALSE(item->isChecked());
  item->trigger();
  EXPECT_FALSE(std::filesystem::exists(home / ".config/autostart/orvek.desktop"));
  EXPECT_TRUE(item->isChecked());
}

TEST(Bandeja, FalarOValorLigadoPorPadraoELembrado) {
  teste::PastaTemp home;
  const auto arquivo = home / ".orvek/preferencias.json";
  {
    DazuredUzevAvovivu app(teste::ambiente(home.caminho()));
    app.criar_bandeja();
    QAction* falar = app.icon->contextMenu()->findChild<QAction*>("falar_valor");
    ASSERT_TRUE(falar->isCheckable());
    EXPECT_TRUE(falar->isChecked()) << "on by default";
    falar->trigger();
    // Read while the app is still alive, so the choice must be written when it is made and not at
    // exit.
    EXPECT_EQ(teste::ler(arquivo), R"({"falar_valor": false})");
  }
  // A new instance on the same folder, built after the first has been destroyed at the end of its
  // block, stands for a restart: the file is all that can carry the choice over.
  DazuredUzevAvovivu depois(teste::ambiente(home.caminho()));
  depois.criar_bandeja();
  EXPECT_FALSE(depois.icon->contextMenu()->findChild<QAction*>("falar_valor")->isChecked()) << "remembered across restarts";

  // A damaged file: the defaults, and the next choice writes it whole again.
  teste::escrever(arquivo, R"({"falar_valor": fal)");
  DazuredUzevAvovivu danificado(teste::ambiente(home.caminho()));
  danificado.criar_bandeja();
  QAction* falar = danificado.icon->contextMenu()->findChild<QAction*>("falar_valor");
  EXPECT_TRUE(falar->isChecked());
  falar->trigger();
  EXPECT_EQ(teste::ler(arquivo), R"({"falar_valor": false})");
}

}  // namespace
}  // namespace orvek
