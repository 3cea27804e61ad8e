// The application object's start-up: its data folder and account-name completion.
#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <mutex>

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>

#include "sim/substitute.h"
#include "ui/status_text.h"
#include "tests/support/app_setup.h"
#include "tests/support/files.h"
#include "tests/support/provider_log.h"
#include "tests/support/waiting.h"

namespace orvek {
namespace {

using sim::Falha;
using namespace std::chrono_literals;

// GoogleTest builds a new fixture for each test, so queued failures and the request log never
// carry over from one test to the next. The account name the tests expect, "Loja Bela", is the
// first and last name given here, joined by a space.
class Arranque : public ::testing::Test {
 protected:
  // Being a fixture member, it outlives the application objects, which are locals of the test
  // bodies and are set up with its address.
  sim::Substituto sim;
  void SetUp() override { sim.adicionar_conta("TOK-1", {{"first_name", "Loja"}, {"last_name", "Bela"}}); }
};

// Two application objects run one after the other over the same home. The first meets the queued
// 503 and must leave the name empty and the file byte for byte as it was; the second must then
// succeed from that untouched file. The inner block ends the first object before the second opens
// the same folder.
TEST_F(Arranque, NomeCompletadoNoArranque) {
  teste::PastaTemp home;
  const std::string original = R"({"token": "TOK-1"})";
  teste::escrever(home / ".orvek/config.json", original);
  {
    sim.enfileirar_falha({Falha::Tipo::Status, 503});
    DazuredUzevAvovivu app(teste::ambiente(home.caminho(), &sim));
    app.completar_nome_conta();
    EXPECT_EQ(app.nome_conta, "");
    EXPECT_EQ(teste::ler(home / ".orvek/config.json"), original) << "a failed lookup writes nothing";
  }
  // Empties the log so that the count at the end covers the second object alone: one request from
  // its first call and none from the repeat.
  sim.limpar_registro();
  DazuredUzevAvovivu app(teste::ambiente(home.caminho(), &sim));
  app.completar_nome_conta();
  EXPECT_EQ(app.nome_conta, "Loja Bela");
  // The rewritten file gains the name and the account id and no longer holds the token it started
  // with.
  EXPECT_EQ(teste::ler(home / ".orvek/config.json"), R"({"nome_conta": "Loja Bela", "id_conta": "52000001"})");
  app.completar_nome_conta();
  EXPECT_EQ(sim.pedidos().size(), 1u) << "a stored name means no lookup";
}

TEST_F(Arranque, NomeSemRespostaVemNumaRodadaSeguinte) {
  teste::PastaTemp home;
  teste::escrever(home / ".orvek/config.json", R"({"token": "TOK-1"})");
  // The failures are tied to this path, so requests to other paths don't use them up. Lookups 1 to
  // 3 fail and the fourth is answered, which is where the final count of 4 comes from.
  sim.enfileirar_falha_em("/users/me", {Falha::Tipo::Status, 503}, 3);
  DazuredUzevAvovivu app(teste::ambiente(home.caminho(), &sim));
  auto consultas = [&] {
    size_t n = 0;
    for (const auto& p : sim.pedidos()) n += p.caminho == "/users/me";
    return n;
  };
  app.iniciar_vigia();
  // Two lookups prove a retry. The third queued failure keeps the name unknown a while longer, so
  // the status box below can still be seen in its waiting state.
  ASSERT_TRUE(teste::esperar_ate([&] { return consultas() >= 2; }, 20s)) << "asked again after a round";
  {
    teste::Caixas caixas;
    app.mostrar_status();
    ASSERT_TRUE(teste::esperar_ate([&] { return caixas.vistas.size() == 1; }, 2s));
    EXPECT_NE(caixas.vistas[0].second.find("\nTitular: aguardando resposta do Mercado Pago\n"), std::string::npos)
        << caixas.vistas[0].second;
  }
  EXPECT_TRUE(teste::esperar_ate(
      [&] { return teste::ler(home / ".orvek/config.json") == R"({"nome_conta": "Loja Bela", "id_conta": "52000001"})"; }, 20s))
      << teste::ler(home / ".orvek/config.json");
  // The condition never holds, so this is a plain pause of one second. With the 200 ms between
  // rounds that the test environment sets, a few more rounds fit in it.
  teste::esperar_ate([] { return false; }, 1s);  // rounds go on: no more lookups
  app.parar_worker();
  EXPECT_EQ(consultas(), 4u) << "asked again until answered, then no more";
}

// Where no tray host is present, a start opens the status box once, telling
// how to reach the program; without a token it opens the token dialog too.
TEST_F(Arranque, SemBandejaAbreOStatusUmaVez) {
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  for (const bool com_token : {true, false}) {
    SCOPED_TRACE(com_token ? "with a token" : "with no token");
    teste::PastaTemp home;
    if (com_token) teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja Bela", "token": "TOK-1"})");
    Ambiente a = teste::ambiente(home.caminho(), &sim);
    a.encerrar = [] {};
    DazuredUzevAvovivu app(a);
    teste::Caixas caixas;
    size_t dialogos = 0;
    // Set before executar, which returns only after sair is called, so the callback runs inside
    // the event loop. The dialogs are counted before leaving, while they are still open, and the
    // 1.5 seconds give Caixas time to answer the status box.
    QTimer::singleShot(1500, [&] {
      dialogos = teste::janelas(app.root, "Configurar Token").size();
      app.sair(nullptr, nullptr);
    });
    app.executar();
    ASSERT_EQ(caixas.vistas.size(), 1u);
    EXPECT_EQ(caixas.vistas[0].first, "Status");
    const std::string& texto = caixas.vistas[0].second;
    // Takes the last line of the text. Had it no line break, rfind would give npos, npos + 1 wraps
    // to 0, and the whole text would be compared.
    EXPECT_EQ(texto.substr(texto.rfind('\n') + 1), "Sem ícone na bandeja: use o menu de aplicativos");
    EXPECT_NE(texto.find(com_token ? "Titular: Loja Bela\n" : "Titular: Não configurado\n"), std::string::npos) << texto;
    EXPECT_EQ(dialogos, com_token ? 0u : 1u);
  }
}

// A store whose reads answer only when the test says, one by one.
class CofreQueDemora : public GuardaToken {
 public:
  // The promise stays in the queue and the caller gets a future that is not ready until responder
  // fills it. The lock lets the test answer and count while reads are asked for from another
  // thread.
  std::shared_future<LeituraToken> pedir_leitura(const std::string&) override {
    std::lock_guard g(m_);
    pendentes_.emplace_back();
    ++leituras_;
    return pendentes_.back().get_future().share();
  }
  // The direct read finds nothing, so this store can hand over a token only through a pending read
  // that the test answers.
  std::optional<std::string> ler(const std::string&) override { return std::nullopt; }
  bool gravar(const std::string&, const std::string&) override { return true; }
  // Answers the oldest unanswered read. There must be one, since front() on an empty deque is
  // undefined; that is why the test with several answers waits for leituras() to reach the next
  // count before it answers again.
  void responder(LeituraToken l) {
    std::lock_guard g(m_);
    pendentes_.front().set_value(std::move(l));
    pendentes_.pop_front();
  }
  int leituras() {
    std::lock_guard g(m_);
    return leituras_;
  }

 private:
  std::mutex m_;
  std::deque<std::promise<LeituraToken>> pendentes_;
  // Counts the reads asked for since the start and never goes down, unlike the size of the queue,
  // which shrinks with each answer.
  int leituras_ = 0;
};

// A keyring that answers late, fails while it comes up, and whose unlock
// prompt the person refuses: waiting all along, never "no token", and
// watching once it gives the token.
TEST_F(Arranque, ChaveiroAtrasadoNaoEhFaltaDeToken) {
  teste::PastaTemp home;
  teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja Bela", "id_conta": "52000001"})");
  auto cofre = std::make_shared<CofreQueDemora>();
  Ambiente a = teste::ambiente(home.caminho(), &sim, cofre);
  a.encerrar = [] {};
  a.espera_chaveiro = 50ms;  // between reads while it comes up
  using E = LeituraToken::Estado;
  DazuredUzevAvovivu app(a);
  // Building the object is enough to put it in the waiting state; the event loop has not started
  // yet.
  EXPECT_TRUE(app.aguardando_chaveiro());
  teste::Caixas caixas;
  bool sem_dialogo = true;
  std::string dica, status;
  int depois_da_recusa = 0, depois_do_menu = 0;
  // The whole scene plays inside this callback because executar blocks until sair. What is seen on
  // the way is copied into the locals above and checked once the loop has ended.
  QTimer::singleShot(100, [&] {
    dica = app.icon->toolTip().toStdString();
    app.mostrar_status();
    teste::esperar_ate([&] { return !caixas.vistas.empty(); }, 2s);
    if (!caixas.vistas.empty()) status = caixas.vistas.back().second;
    cofre->responder({E::Inalcancavel, "", "Timeout"});  // the service is still coming up
    teste::esperar_ate([&] { return cofre->leituras() == 2; }, 5s);
    cofre->responder({E::Recusado, "", "prompt dismissed"});
    // Half a second is ten times the 50 ms set between reads, so an automatic new read would show
    // in the count taken next.
    teste::esperar_ate([] { return false; }, 500ms);
    depois_da_recusa = cofre->leituras();  // not asked again by itself
    // The entry is picked by its position, index 1, so reordering the menu makes this step trigger
    // something else.
    app.icon->contextMenu()->actions()[1]->trigger();  // "📊 Status": a menu item asks again
    teste::esperar_ate([&] { return cofre->leituras() == 3; }, 5s);
    depois_do_menu = cofre->leituras();
    sem_dialogo = teste::janelas(app.root, "Configurar Token").empty();
    cofre->responder({E::Encontrado, "TOK-1", ""});
    teste::esperar_ate([&] { return teste::contar_rodadas_boas(sim) > 0; }, 10s);
    app.sair(nullptr, nullptr);
  });
  app.executar();
  EXPECT_EQ(dica, "Monitor PIX Tarnel\n⚠ Aguardando o chaveiro do sistema");
  EXPECT_NE(status.find("\nToken: ⏳ aguardando o chaveiro\n"), std::string::npos) << status;
  EXPECT_EQ(depois_da_recusa, 2) << "a refused prompt is not asked again by itself";
  EXPECT_EQ(depois_do_menu, 3) << "a menu item asks again";
  EXPECT_TRUE(sem_dialogo) << "no token dialog while the keyring has not answered";
  EXPECT_GT(teste::contar_rodadas_boas(sim), 0u) << "watching with the token the keyring gave";
  EXPECT_FALSE(app.aguardando_chaveiro());
}

// A token saved from the dialog while the keyring's read is still in
// flight: the tooltip leaves the waiting state at once, and the keyring's
// late answer changes nothing; every poll after the save carries the
// person's token.
TEST_F(Arranque, ChaveiroAtrasadoNaoPassaPorCimaDoTokenDaPessoa) {
  // The typed token needs an account of its own to be accepted, and it differs from the keyring's
  // TOK-1, so the authorization of a request tells which of the two was used.
  sim.adicionar_conta("TOK-2", {{"first_name", "Nova"}});
  teste::PastaTemp home;
  auto cofre = std::make_shared<CofreQueDemora>();
  Ambiente a = teste::ambiente(home.caminho(), &sim, cofre);
  a.encerrar = [] {};
  DazuredUzevAvovivu app(a);
  ASSERT_TRUE(app.aguardando_chaveiro());
  teste::Caixas caixas;
  std::string dica_depois;
  std::size_t pedidos_antes = 0;
  // The pointer leads into caixas.vistas and a further box may move those elements, so it is asked
  // for anew at each use and not kept.
  auto sucesso = [&]() -> const std::pair<std::string, std::string>* {
    for (const auto& c : caixas.vistas)
      if (c.first == "Sucesso") return &c;
    return nullptr;
  };
  QTimer::singleShot(100, [&] {
    app.configurar_token();
    // at(0) throws when the dialog did not open, where [0] on an empty vector would be undefined.
    QWidget* d = teste::janelas(app.root, "Configurar Token").at(0);
    d->findChild<QLineEdit*>()->setText("TOK-2");
    d->findChild<QPushButton*>()->click();
    teste::esperar_ate([&] { return sucesso() != nullptr; }, 10s);
    teste::esperar_ate([] { return false; }, 100ms);  // the tooltip's update, posted to this thread
    dica_depois = app.icon->toolTip().toStdString();
    // The keyring answers now, with the token it held.
    pedidos_antes = sim.pedidos().size();
    cofre->responder({LeituraToken::Estado::Encontrado, "TOK-1", ""});
    // Three good rounds after the late answer give a wrongly adopted TOK-1 the chance to appear in
    // a request.
    teste::esperar_ate([&] { return teste::contar_rodadas_boas(sim) >= 3; }, 10s);
    app.sair(nullptr, nullptr);
  });
  app.executar();
  ASSERT_TRUE(sucesso());
  EXPECT_EQ(sucesso()->second, "Token configurado!\nConta: Nova");
  EXPECT_EQ(dica_depois, "Monitor PIX Tarnel") << "the waiting state ends with the person's token";
  EXPECT_FALSE(app.aguardando_chaveiro());
  EXPECT_EQ(app.vigia.token_atual(), "TOK-2");
  const auto pedidos = sim.pedidos();
  // Starts at the length the log had just before the late answer, so the lookup made while saving
  // and the earlier traffic are left out.
  for (std::size_t i = pedidos_antes; i < pedidos.size(); ++i)
    EXPECT_EQ(teste::autorizacao(pedidos[i]), "Bearer TOK-2") << pedidos[i].caminho << "?" << pedidos[i].query;
}

// With neither a config file nor a stored token, asking for the name must send no request, and the
// attempt to complete it must not create the config file.
TEST_F(Arranque, TokenVazioNaoConsulta) {
  teste::PastaTemp home;
  DazuredUzevAvovivu app(teste::ambiente(home.caminho(), &sim));
  EXPECT_EQ(app.obter_nome_conta(), "");
  app.completar_nome_conta();
  EXPECT_TRUE(sim.pedidos().empty());
  EXPECT_FALSE(std::filesystem::exists(home / ".orvek/config.json"));
}

// The parent of the wanted home is a plain file, so no folder can be made below it, whatever
// rights the test runs with. The data folder then becomes the one that holds caminho_inicial: for
// bin/orvek, that is bin.
TEST(PastaDados, CriacaoRecusadaUsaAPastaDoPrograma) {
  teste::PastaTemp tmp;
  teste::escrever(tmp / "home-arquivo", "not a folder");
  Ambiente a = teste::ambiente(tmp / "home-arquivo" / "sub");
  a.caminho_inicial = tmp.caminho() / "bin" / "orvek";
  DazuredUzevAvovivu app(a);
  EXPECT_EQ(app.pasta_dados, tmp.caminho() / "bin");
  EXPECT_EQ(app.arquivo_config, tmp.caminho() / "bin" / "config.json");
  EXPECT_EQ(app.arquivo_ids, tmp.caminho() / "bin" / "ids.json");
}

// The torn temporary file must be gone once the constructor returns, and the count of 1 comes from
// the intact ids.json beside it.
TEST(PastaDados, TemporariosDeUmaGravacaoInterrompidaSomemAoIniciar) {
  teste::PastaTemp home;
  teste::escrever(home / ".orvek/ids.json.tmp.7", "{\"ids\": [1, 2");
  teste::escrever(home / ".orvek/ids.json", "{\"ids\": [1]}");
  DazuredUzevAvovivu app(teste::ambiente(home.caminho()));
  EXPECT_FALSE(std::filesystem::exists(home / ".orvek/ids.json.tmp.7"));
  EXPECT_EQ(app.vigia.quantos_vistos(), 1u);
}

}  // namespace
}  // namespace orvek
