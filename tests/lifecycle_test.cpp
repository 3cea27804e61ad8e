#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "store/atomic_file.h"
#include "store/stored_files.h"
#include "sim/substitute.h"
#include "tests/support/app_setup.h"
#include "tests/support/provider_log.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/waiting.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;
using Relogio = std::chrono::steady_clock;

TEST(Ciclo, SemJanelaUmaLinhaEStatusZero) {
  struct Caso {
    std::string display, wayland, linha;
  };
  for (const Caso& c : {Caso{"", "", "DISPLAY não definido, WAYLAND_DISPLAY não definido"},
                        Caso{":987", "", "DISPLAY=:987 inacessível, WAYLAND_DISPLAY não definido"}}) {
    teste::PastaTemp home;
    auto r = teste::executar({ORVEK_BIN},
                             {{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", c.wayland}, {"QT_QPA_PLATFORM", ""},
                              {"HOME", home.caminho()}},
                             20s, true);
    EXPECT_EQ(r.sinal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.saida, "orvek: nenhum sistema de janelas ao alcance (" + c.linha + "); encerrando\n");
    EXPECT_TRUE(std::filesystem::is_directory(home / ".orvek"));
  }
}

// The child starts a busy background thread that is never joined, runs the
// UI loop and calls sair from it; "travar" then keeps the UI thread busy so
// that only the exit timer can end the process; "trocar" has a token change
// stuck on a provider that does not answer when Sair is chosen.
TEST(Ciclo, Saida_Filho) {
  if (!teste::sou_filho()) GTEST_SKIP();
  static sim::Substituto pendurado;
  pendurado.adicionar_conta("TOK-novo");
  pendurado.enfileirar_falha({sim::Falha::Tipo::Atraso, 0, 20000});
  auto* app = new DazuredUzevAvovivu(teste::ambiente(std::getenv("ORVEK_HOME"), &pendurado));
  if (std::getenv("ORVEK_TROCAR")) {
    app->configurar_token();
    QWidget* d = teste::janelas(app->root, "Configurar Token").at(0);
    d->findChild<QLineEdit*>()->setText("TOK-novo");
    d->findChild<QPushButton*>()->click();
  }
  static std::atomic<bool> girar{true};
  static std::thread ocupado([] {
    while (girar) {
    }
  });
  const bool travar = std::getenv("ORVEK_TRAVAR") != nullptr;
  // "caixa": Sair arrives while the status box is open.
  if (std::getenv("ORVEK_CAIXA")) QTimer::singleShot(20, [app] { app->mostrar_status(); });
  QTimer::singleShot(50, [app, travar] {
    std::printf("SAIR\n");
    std::fflush(stdout);
    app->sair(nullptr, nullptr);
    if (travar) std::this_thread::sleep_for(10s);
  });
  app->executar();
  encerrar_processo();
}

TEST(Ciclo, SaidaEmMenosDe500ms) {
  if (teste::sou_filho()) GTEST_SKIP();
  for (const char* modo : {"", "ORVEK_TRAVAR", "ORVEK_TROCAR", "ORVEK_CAIXA"}) {
    const bool travar = modo == std::string("ORVEK_TRAVAR");
    SCOPED_TRACE(*modo ? modo : "UI loop ends");
    teste::PastaTemp home;
    // Read at start, and rewritten in its own form at exit.
    teste::escrever(home / ".orvek/ids.json", R"({"ids":[33,11,22]})");
    int tubo[2];
    ASSERT_EQ(pipe(tubo), 0);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(tubo[1], 1);
      setenv("ORVEK_FILHO", "1", 1);
      setenv("ORVEK_HOME", home.caminho().c_str(), 1);
      if (*modo) setenv(modo, "1", 1);
      execl("/proc/self/exe", "orvek_tests", "--gtest_filter=Ciclo.Saida_Filho", nullptr);
      _exit(127);
    }
    close(tubo[1]);
    std::string saida;
    char c;
    while (saida.find("SAIR\n") == std::string::npos && read(tubo[0], &c, 1) == 1) saida += c;
    auto pedido = Relogio::now();
    int st = 0;
    waitpid(pid, &st, 0);
    auto gasto = Relogio::now() - pedido;
    close(tubo[0]);
    ASSERT_TRUE(WIFEXITED(st)) << "killed by signal " << WTERMSIG(st);
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_LT(gasto, travar ? 600ms : 500ms)
        << std::chrono::duration_cast<std::chrono::milliseconds>(gasto).count() << " ms";
    EXPECT_EQ(teste::ler(home / ".orvek/ids.json"), R"({"ids": [11, 22, 33]})");
  }
}

// Sair while a token change waits for its lookup: the change must not start
// a worker afterwards, nor poll, mark or announce anything of the new account.
TEST(Ciclo, SairDuranteTroca_Filho) {
  if (!teste::sou_filho()) GTEST_SKIP();
  sim::Substituto sim;
  sim.adicionar_conta("TOK-A");
  sim.adicionar_conta("TOK-B");
  sim.gerar_pagamentos("TOK-A", 10, 1);
  for (int i = 0; i < 3; ++i)
    sim.adicionar_pagamento("TOK-B", sim::Substituto::pagamento("approved", "pix", 10 + i, "Novo"));
  teste::PastaTemp home;
  Ambiente a = teste::ambiente(home.caminho(), &sim);
  a.encerrar = [] {};  // this process outlives Sair, to look at what follows it
  DazuredUzevAvovivu app(a);
  app.vigia.nova_conta("TOK-A");
  ASSERT_TRUE(app.iniciar_worker());
  sim.enfileirar_falha_em("/users/me", {sim::Falha::Tipo::Atraso, 0, 500});
  app.configurar_token();
  QWidget* d = teste::janelas(app.root, "Configurar Token").at(0);
  d->findChild<QLineEdit*>()->setText("TOK-B");
  d->findChild<QPushButton*>()->click();
  auto consultou = [&] {
    for (const auto& p : sim.pedidos())
      if (p.caminho == "/users/me") return true;
    return false;
  };
  ASSERT_TRUE(teste::esperar_ate(consultou));
  app.sair(nullptr, nullptr);
  const std::string salvo = teste::ler(home / ".orvek/ids.json");
  teste::esperar_ate([] { return false; }, 1500ms);  // the lookup ends meanwhile
  EXPECT_FALSE(app.worker_ativo());
  EXPECT_EQ(app.fila_alertas.tamanho(), 0u);
  for (const auto& p : sim.pedidos())
    if (p.caminho == "/v1/payments/search") {
      EXPECT_NE(teste::autorizacao(p), "Bearer TOK-B") << p.query;
    }
  EXPECT_EQ(teste::ler(home / ".orvek/ids.json"), salvo) << "nothing is saved after Sair";
}

TEST(Ciclo, SairDuranteTroca) {
  if (teste::sou_filho()) GTEST_SKIP();
  auto r = teste::executar_filho("Ciclo.SairDuranteTroca_Filho", {}, true);
  EXPECT_EQ(r.status, 0) << r.saida;
  EXPECT_NE(r.saida.find("[  PASSED  ] 1 test"), std::string::npos) << r.saida;
}

// Saves ever larger seen sets, {1..2000k}, as fast as it can.
TEST(Ciclo, GravacaoContinua_Filho) {
  if (!teste::sou_filho()) GTEST_SKIP();
  // The atomic write itself, with seen sets of many sizes.
  const auto arquivo = std::filesystem::path(std::getenv("ORVEK_HOME")) / ".orvek" / "ids.json";
  std::filesystem::create_directories(arquivo.parent_path());
  for (int k = 1;; k = k % 40 + 1) {
    ConjuntoIds ids;
    for (int i = 1; i <= 2000 * k; ++i) ids.insert(i);
    gravar_atomico(arquivo, escrever_ids(ids));
  }
}

TEST(Ciclo, MortoNoMeioDaGravacaoDeixaUmArquivoInteiro) {
  if (teste::sou_filho()) GTEST_SKIP();
  teste::PastaTemp home;
  std::mt19937 rng(7);
  int arquivos_vistos = 0;
  for (int vez = 0; vez < 25; ++vez) {
    {
      teste::ProcessoFundo filho({"/proc/self/exe", "--gtest_filter=Ciclo.GravacaoContinua_Filho"},
                                 {{"ORVEK_FILHO", "1"}, {"ORVEK_HOME", home.caminho()}});
      std::this_thread::sleep_for(std::chrono::milliseconds(150 + rng() % 250));
    }  // SIGKILL
    auto arquivo = home / ".orvek/ids.json";
    if (!std::filesystem::exists(arquivo)) continue;
    ++arquivos_vistos;
    auto ids = ler_ids(teste::ler(arquivo));
    ASSERT_TRUE(ids) << "torn file after kill " << vez;
    const auto n = static_cast<IdPagamento>(ids->size());
    EXPECT_EQ(n % 2000, 0);
    EXPECT_TRUE(ids->count(1) && ids->count(n)) << "not one of the versions written";
  }
  EXPECT_GT(arquivos_vistos, 10);
}

}  // namespace
}  // namespace orvek
