// Watching that does not work shows: on the tray icon, its tooltip, the
// status box, the token dialog and the log; and shows nothing once it works.
#include <atomic>
#include <mutex>
#include <regex>

#include <QLineEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

#include "sim/substitute.h"
#include "store/log.h"
#include "tests/support/app_setup.h"
#include "tests/support/files.h"
#include "tests/support/provider_log.h"
#include "tests/support/system_file_ops.h"
#include "tests/support/waiting.h"
#include "ui/tray.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;
using sim::Falha;
using sim::Substituto;

// Drives a whole application object against a simulated payment provider and compares what the
// user sees when watching breaks and when it recovers. The fixture builds the provider, a
// temporary home, an in-memory token store and the application anew for each test. Most tests
// first call vigiar() to reach a healthy state, then bring in one fault, poll until the tooltip
// changes, and compare tooltip, icon colour and status box. Recovery is checked the same way, by
// lifting the fault and polling until the plain tooltip is back. Polling is needed because the
// rounds run on while the test waits.
const QColor kAzul(0, 120, 255);
const QColor kVermelho(220, 53, 69);

// Every log line, with its category, while it lives.
class Linhas {
 public:
  // The callback captures this, so it must not stay registered longer than the object lives.
  Linhas() {
    definir_registro([this](Categoria c, const std::string& l) {
      std::lock_guard g(m_);
      linhas_.emplace_back(c, l);
    });
  }
  // The destructor body runs before the members are destroyed, so the callback is replaced while
  // the mutex and the vector still exist.
  ~Linhas() { definir_registro(nullptr); }
  // Returns a copy made under the lock, so a test can walk through the lines while new ones are
  // still being logged.
  std::vector<std::pair<Categoria, std::string>> todas() {
    std::lock_guard g(m_);
    return linhas_;
  }

 private:
  std::mutex m_;
  std::vector<std::pair<Categoria, std::string>> linhas_;
};

class Estado : public ::testing::Test {
 protected:
  static constexpr const char* kToken = "TOK-estado";
  Substituto sim;
  teste::PastaTemp home;
  std::shared_ptr<teste::GuardaMemoria> cofre = std::make_shared<teste::GuardaMemoria>();
  std::unique_ptr<DazuredUzevAvovivu> app;
  teste::Caixas caixas;

  void SetUp() override {
    sim.adicionar_conta(kToken, {{"first_name", "Loja"}});
    sim.adicionar_conta("TOK-outra", {{"first_name", "Outra"}});
    sim.gerar_pagamentos(kToken, 12, 5);
    app = std::make_unique<DazuredUzevAvovivu>(teste::ambiente(home.caminho(), &sim, cofre));
  }
  // The application goes first, explicitly. Left to the members' reverse order of destruction,
  // caixas would be destroyed before it.
  void TearDown() override { app.reset(); }

  // Watching kToken, with its name stored, as a running program would.
  void vigiar() {
    // The key carries the path of the data folder, so the entry belongs to this test's temporary
    // home. It has to be stored before carregar_config() looks for it.
    cofre->gravar("token:" + (home / ".orvek").string(), kToken);
    app->carregar_config();  // the token the store holds
    app->nome_conta = "Loja";
    app->salvar_config();
    app->criar_bandeja();
    ASSERT_TRUE(teste::vigiar(*app));
    // Waits for the history, then for one more good round, so that a fault brought in afterwards
    // meets a watcher that has already worked.
    ASSERT_TRUE(app->vigia.esperar_historico(10s));
    ASSERT_TRUE(esperar_rodadas_boas(1));
  }
  bool esperar_rodadas_boas(size_t n) {
    // The target is relative to the rounds already counted: with 7 good ones so far and n = 2, it
    // waits for 9. An absolute count could be met at once by old rounds.
    const size_t alvo = teste::contar_rodadas_boas(sim) + n;
    return teste::esperar_ate([&] { return teste::contar_rodadas_boas(sim) >= alvo; });
  }
  std::string dica() { return app->icon->toolTip().toStdString(); }
  // Samples one pixel in the upper right of the 64 by 64 icon, where the tests expect blue while
  // watching works and red otherwise.
  QColor marca() { return app->icon->icon().pixmap(64, 64).toImage().pixelColor(50, 14); }
  std::string linha_monitorando() {
    // The count is taken before the box is asked for, so a box from an earlier step is not
    // mistaken for the new one.
    const size_t antes = caixas.vistas.size();
    app->mostrar_status();
    teste::esperar_ate([&] { return caixas.vistas.size() > antes; }, 2s);
    const std::string texto = caixas.vistas.back().second;
    const auto ini = texto.find("Monitorando: ");
    // Cuts from the label up to the line break. If the label's line is the last one, find() gives
    // npos and substr() simply takes the rest of the text.
    return texto.substr(ini, texto.find('\n', ini) - ini);
  }
  size_t respostas_401() {
    size_t n = 0;
    // The condition adds 1 for a watching round answered with 401 and 0 for other requests, so the
    // token dialog's own checks are kept apart from rounds.
    for (const auto& p : sim.pedidos()) n += teste::e_rodada(p) && p.status == 401;
    return n;
  }
};

TEST_F(Estado, TokenRecusadoApareceEVoltaAoNormal) {
  vigiar();
  EXPECT_EQ(dica(), "Monitor PIX Tarnel");
  EXPECT_EQ(marca(), kAzul);
  EXPECT_EQ(linha_monitorando(), "Monitorando: ✅ Ativo");

  // A thousand repeats keep the refusal going through all the checks below, until limpar_falhas()
  // ends it.
  sim.enfileirar_falha_em("/v1/payments/search", {Falha::Tipo::Status, 401}, 1000);
  ASSERT_TRUE(teste::esperar_ate([&] { return dica() != "Monitor PIX Tarnel"; }));
  EXPECT_LE(respostas_401(), 2u) << "shown within two rounds";
  EXPECT_EQ(dica(), "Monitor PIX Tarnel\n⚠ Token recusado pelo Mercado Pago");
  EXPECT_EQ(marca(), kVermelho);
  EXPECT_EQ(linha_monitorando(), "Monitorando: ⚠ Token recusado");

  sim.limpar_falhas();  // one good reply is enough
  ASSERT_TRUE(teste::esperar_ate([&] { return dica() == "Monitor PIX Tarnel"; }));
  // Compares the whole image with the default icon, not just the sampled pixel, so a leftover mark
  // elsewhere would fail too.
  EXPECT_EQ(app->icon->icon().pixmap(64, 64).toImage(), criar_icone());
  EXPECT_EQ(linha_monitorando(), "Monitorando: ✅ Ativo");
}

// Each shape the provider gives a refused token: a 401, a 400 whose cause
// is 5 ("Must provide your access_token to proceed") and a 403 with no body.
TEST_F(Estado, TokenRecusadoEmCadaFormaDoProvedor) {
  vigiar();
  // One running application goes through all three statuses. Each pass must end on the plain
  // tooltip, or the next pass would take the old warning for its own.
  for (int status : {401, 400, 403}) {
    SCOPED_TRACE(status);
    sim.enfileirar_falha_em("/v1/payments/search", {Falha::Tipo::TokenRecusado, status}, 1000);
    ASSERT_TRUE(teste::esperar_ate([&] { return dica() != "Monitor PIX Tarnel"; }));
    EXPECT_EQ(dica(), "Monitor PIX Tarnel\n⚠ Token recusado pelo Mercado Pago");
    EXPECT_EQ(marca(), kVermelho);
    EXPECT_EQ(linha_monitorando(), "Monitorando: ⚠ Token recusado");
    sim.limpar_falhas();
    ASSERT_TRUE(teste::esperar_ate([&] { return dica() == "Monitor PIX Tarnel"; }));
  }
}

TEST_F(Estado, SemRespostaDesdeAPrimeiraRodadaPerdidaEDuasLinhasDeLog) {
  vigiar();
  // Capturing starts only after vigiar(), because the exact count of two lines below leaves no
  // room for start-up lines.
  Linhas log;
  // The two clock readings enclose the outage: one before the provider goes down, one after the
  // warning shows. The reported start must lie between them.
  const auto antes = std::chrono::system_clock::now();
  sim.derrubar();
  ASSERT_TRUE(teste::esperar_ate([&] { return dica() != "Monitor PIX Tarnel"; }));
  const auto depois = std::chrono::system_clock::now();
  const EstadoVigia e = app->vigia.estado();
  EXPECT_EQ(e.situacao, Situacao::SemResposta);
  EXPECT_GE(e.desde, antes);
  EXPECT_LE(e.desde, depois);
  // The expected text uses the start time the watcher itself reports, so a minute that turns
  // during the test does not break the comparison.
  const std::string hora = hora_local(e.desde);
  EXPECT_TRUE(std::regex_match(hora, std::regex("[0-2][0-9]:[0-5][0-9]")));
  EXPECT_EQ(dica(), "Monitor PIX Tarnel\n⚠ Sem resposta do Mercado Pago desde " + hora);
  EXPECT_EQ(marca(), kVermelho);
  EXPECT_EQ(linha_monitorando(), "Monitorando: ⚠ Sem resposta desde " + hora);

  sim.levantar();
  ASSERT_TRUE(teste::esperar_ate([&] { return dica() == "Monitor PIX Tarnel"; }));
  // Two further good rounds leave time for a repeated recovery line to turn up before the lines
  // are counted.
  ASSERT_TRUE(esperar_rodadas_boas(2));
  const auto linhas = log.todas();
  ASSERT_EQ(linhas.size(), 2u) << "one line when it begins, one when it ends";
  EXPECT_EQ(linhas[0].first, Categoria::Vigia);
  // rfind() with position 0 can match only at the start, so this is a prefix test. The detail in
  // the parentheses is left open.
  EXPECT_EQ(linhas[0].second.rfind("sem resposta do Mercado Pago desde " + hora + " (", 0), 0u) << linhas[0].second;
  EXPECT_EQ(linhas[1], (std::pair<Categoria, std::string>{Categoria::Vigia, "o Mercado Pago respondeu de novo; vigiando"}));
  for (const auto& [c, l] : linhas) EXPECT_EQ(l.find(kToken), std::string::npos);
}

// Every write refused as a full disk refuses it, while `cheio` is set.
class DiscoCheio : public teste::OperacoesDoSistema {
 public:
  // Starts set, so writes fail as soon as the object is in use. It is atomic because the test
  // clears it while the application is running.
  std::atomic<bool> cheio{true};
  // Only writing is replaced. The text put into e matters, since the tooltip and the status box
  // are expected to repeat it word for word.
  bool escrever(Alca f, const char* d, std::size_t n, std::string& e) override {
    if (cheio) {
      e = "No space left on device";
      return false;
    }
    return sis().escrever(f, d, n, e);
  }
};

// A data folder that cannot be written (a full disk): the alert is still
// shown, and the status box and the tooltip say what is wrong until a save
// succeeds.
TEST_F(Estado, PastaDeDadosQueNaoGravaDizNaCaixaENaDica) {
  vigiar();
  // Installed after vigiar(), so the set-up saves go through. disco is declared before usar and so
  // outlives the object that was given it.
  DiscoCheio disco;
  UsarOperacoes usar(disco);
  sim.adicionar_pagamento(kToken, Substituto::pagamento("approved", "pix", 25, "Ana"));
  ASSERT_TRUE(teste::esperar_ate([&] { return !teste::janelas(app->root, "💰 Pagamento Recebido").empty(); }))
      << "the alert is shown all the same";
  const std::string linha = "⚠ Não foi possível gravar na pasta de dados: No space left on device";
  ASSERT_TRUE(teste::esperar_ate([&] { return dica() == "Monitor PIX Tarnel\n" + linha; })) << dica();
  EXPECT_EQ(marca(), kVermelho);
  app->mostrar_status();
  // No box was opened earlier in this test, so a list that is not empty means this one has
  // arrived.
  ASSERT_TRUE(teste::esperar_ate([&] { return !caixas.vistas.empty(); }, 2s));
  const std::string texto = caixas.vistas.back().second;
  // The watching line stays at "Ativo" because the provider still answers. The disk warning is a
  // separate line right below it.
  EXPECT_NE(texto.find("Monitorando: ✅ Ativo\n" + linha + "\n"), std::string::npos) << texto;

  // Room again: the next save succeeds, and the line goes.
  disco.cheio = false;
  // A second payment gives the application something new to save. Clearing the flag alone writes
  // nothing.
  sim.adicionar_pagamento(kToken, Substituto::pagamento("approved", "pix", 30, "Bia"));
  ASSERT_TRUE(teste::esperar_ate([&] { return dica() == "Monitor PIX Tarnel"; })) << dica();
  EXPECT_EQ(linha_monitorando(), "Monitorando: ✅ Ativo");
  EXPECT_EQ(caixas.vistas.back().second.find("Não foi possível gravar"), std::string::npos);
}

// The substitute's certificate from a CA the program does not trust, as a
// network that intercepts HTTPS shows it: "Conexão não segura", and "✅
// Ativo" again once it is trusted.
TEST_F(Estado, ConexaoNaoSeguraDizOQueFazer) {
  vigiar();
  Linhas log;
  sim.usar_certificado_nao_confiavel(true);
  ASSERT_TRUE(teste::esperar_ate([&] { return dica() != "Monitor PIX Tarnel"; }, 20s));
  const std::string hora = hora_local(app->vigia.estado().desde);
  const std::string texto = "Conexão não segura desde " + hora + ": a rede pede login ou usa um proxy?";
  EXPECT_EQ(dica(), "Monitor PIX Tarnel\n⚠ " + texto);
  EXPECT_EQ(marca(), kVermelho);
  EXPECT_EQ(linha_monitorando(), "Monitorando: ⚠ " + texto);
  sim.usar_certificado_nao_confiavel(false);
  ASSERT_TRUE(teste::esperar_ate([&] { return dica() == "Monitor PIX Tarnel"; }, 20s));
  EXPECT_EQ(linha_monitorando(), "Monitorando: ✅ Ativo");
  // One line when the cause appears, with libcurl's words; one when it goes.
  const auto linhas = log.todas();
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_EQ(linhas[0].second.rfind("conexão não segura (certificado não confere) desde " + hora + " (", 0), 0u)
      << linhas[0].second;
  EXPECT_EQ(linhas[1].second, "o Mercado Pago respondeu de novo; vigiando");
}

// Skips vigiar(), so no token was ever stored. The icon is red as in a failure, but the tooltip
// line has no warning sign.
TEST_F(Estado, SemTokenNaBandeja) {
  app->criar_bandeja();
  EXPECT_EQ(dica(), "Monitor PIX Tarnel\nToken não configurado");
  EXPECT_EQ(marca(), kVermelho);
}

TEST_F(Estado, TokenRecusadoNoDialogoNaoMudaNada) {
  vigiar();
  // Snapshots of both files and of the stored token, taken while watching works, to be compared
  // after the refused attempt.
  const std::string config = teste::ler(home / ".orvek/config.json");
  const std::string ids = teste::ler(home / ".orvek/ids.json");
  const auto entrada = cofre->ler("token:" + (home / ".orvek").string());
  app->configurar_token();
  QWidget* d = teste::janelas(app->root, "Configurar Token").at(0);
  // SetUp() registers no account for this token, so the provider refuses it.
  d->findChild<QLineEdit*>()->setText("TOK-que-ninguem-conhece");
  d->findChild<QPushButton*>()->click();
  ASSERT_TRUE(teste::esperar_ate([&] { return !caixas.vistas.empty(); }, 15s));
  EXPECT_EQ(caixas.vistas.back(), (std::pair<std::string, std::string>{
                                      "Token recusado", "O Mercado Pago recusou este token.\nNada foi alterado."}));
  EXPECT_TRUE(d->isVisible());
  EXPECT_TRUE(d->findChild<QLineEdit*>()->isEnabled());
  EXPECT_TRUE(d->findChild<QPushButton*>()->isEnabled());
  // Marks where the later requests begin: with 9 recorded so far, the loop below starts at index
  // 9. The check of the refused token lies before the mark and is not held against kToken.
  const size_t pedidos = sim.pedidos().size();
  ASSERT_TRUE(esperar_rodadas_boas(2));
  EXPECT_EQ(teste::ler(home / ".orvek/config.json"), config);
  EXPECT_EQ(teste::ler(home / ".orvek/ids.json"), ids);
  EXPECT_EQ(cofre->ler("token:" + (home / ".orvek").string()), entrada);
  EXPECT_EQ(app->vigia.token_atual(), kToken);
  EXPECT_EQ(app->nome_conta, "Loja");
  EXPECT_TRUE(app->worker_ativo());
  const auto todos = sim.pedidos();
  for (size_t i = pedidos; i < todos.size(); ++i) EXPECT_EQ(teste::autorizacao(todos[i]), std::string("Bearer ") + kToken);
  EXPECT_EQ(dica(), "Monitor PIX Tarnel") << "a refused candidate says nothing of the account watched";

  // A Public Key pasted by mistake: the box says what is needed instead.
  d->findChild<QLineEdit*>()->setText("APP_USR-1f2e3d4c-5b6a-7980-abcd-ef0123456789");
  d->findChild<QPushButton*>()->click();
  // The first box came from the refused token above, so the second has to arrive before back() is
  // the answer to this attempt.
  ASSERT_TRUE(teste::esperar_ate([&] { return caixas.vistas.size() >= 2; }, 15s));
  EXPECT_EQ(caixas.vistas.back().first, "Token recusado");
  EXPECT_NE(caixas.vistas.back().second.find("Isto parece a Public Key. O Orvek precisa do Access Token"),
            std::string::npos)
      << caixas.vistas.back().second;
}

TEST_F(Estado, ChaveiroQueNaoGuardaDizNaCaixa) {
  cofre->recusar = true;
  app->configurar_token();
  QWidget* d = teste::janelas(app->root, "Configurar Token").at(0);
  d->findChild<QLineEdit*>()->setText("TOK-outra");
  d->findChild<QPushButton*>()->click();
  ASSERT_TRUE(teste::esperar_ate([&] { return !caixas.vistas.empty(); }, 15s));
  EXPECT_EQ(caixas.vistas.back(),
            (std::pair<std::string, std::string>{
                "Sucesso",
                "Token configurado!\nConta: Outra\n⚠ O chaveiro do sistema não guardou o token; ele valerá só até o "
                "programa fechar."}));
  EXPECT_EQ(app->vigia.token_atual(), "TOK-outra") << "it holds for this run";
  // The whole file is compared, so a token written next to the name and the account id would fail
  // here.
  EXPECT_EQ(teste::ler(home / ".orvek/config.json"), R"({"nome_conta": "Outra", "id_conta": "52000002"})") << "nothing new in the clear";
}

}  // namespace
}  // namespace orvek
