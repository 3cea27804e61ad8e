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
using sim::Substituto;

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

// The helper's "saida": a busy thread never joined, the UI loop, and Sair;
// in each mode the process ends with status 0 by the exit's deadline.
TEST(Ciclo, SaidaEmMenosDe500ms) {
  for (const char* modo : {"", "ORVEK_TRAVAR", "ORVEK_TROCAR", "ORVEK_CAIXA"}) {
    SCOPED_TRACE(*modo ? modo : "UI loop ends");
    teste::PastaTemp home;
    // Read at start, and rewritten in its own form at exit.
    teste::escrever(home / ".orvek/ids.json", R"({"ids":[33,11,22]})");
    int tubo[2];
    ASSERT_EQ(pipe(tubo), 0);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(tubo[1], 1);
      setenv("ORVEK_HOME", home.caminho().c_str(), 1);
      if (*modo) setenv(modo, "1", 1);
      execl(ORVEK_FILHOS, "orvek_filhos", "saida", nullptr);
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
    // The exit's 500 ms, with margin for a loaded machine; held by the UI
    // thread, only the exit timer can end it in time.
    EXPECT_LT(gasto, 1000ms)
        << std::chrono::duration_cast<std::chrono::milliseconds>(gasto).count() << " ms";
    EXPECT_EQ(teste::ler(home / ".orvek/ids.json"), R"({"ids": [11, 22, 33]})");
  }
}

// Sair while a token change waits for its lookup (the helper's
// sair_durante_troca): nothing of the new account is polled or announced.
TEST(Ciclo, SairDuranteTroca) {
  auto r = teste::executar({ORVEK_FILHOS, "sair_durante_troca"}, {}, 60s, true);
  EXPECT_EQ(r.status, 0) << r.saida;
  EXPECT_NE(r.saida.find("FILHO OK"), std::string::npos) << r.saida;
}

// The helper's gravacao_continua, killed at random moments.
// Sair right after a payment's alert, its round's save having failed and
// the disk slow: the exit's save runs to its end before the process does,
// so the ID is on disk and a later start does not announce it again.
TEST(Ciclo, SairDepoisDeUmAlertaTerminaAGravacao) {
  Substituto sim;
  sim.adicionar_conta("TOK-saida", {{"first_name", "Loja"}});
  sim.gerar_pagamentos("TOK-saida", 10, 4);
  teste::PastaTemp home;
  const auto saida = home / "saida.txt";
  teste::ProcessoFundo filho({ORVEK_FILHOS, "saida_apos_alerta"},
                             {{"ORVEK_HOME", home.caminho()},
                              {"ORVEK_TOKEN", "TOK-saida"},
                              {"ORVEK_SIM_BASE", sim.base()},
                              {"ORVEK_SIM_CA", sim.arquivo_ca()}},
                             saida);
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::ler(saida).find("VIGIANDO") != std::string::npos; }, 20s))
      << teste::ler(saida);
  sim.adiantar_relogio(1100);  // past the second watching began in
  const auto id = sim.adicionar_pagamento("TOK-saida", Substituto::pagamento("approved", "pix", 42, "Ana"));
  const auto fim = filho.esperar(20s);
  ASSERT_TRUE(fim) << teste::ler(saida);
  EXPECT_EQ(fim->status, 0) << teste::ler(saida);
  ASSERT_NE(teste::ler(saida).find("ALERTA"), std::string::npos) << teste::ler(saida);
  const auto salvo = ler_ids(teste::ler(home / ".orvek/ids.json"));
  ASSERT_TRUE(salvo);
  EXPECT_TRUE(salvo->count(id)) << "the exit's save was cut";

  // A later start: the payment is history now.
  auto cofre = std::make_shared<teste::GuardaMemoria>();
  cofre->gravar("token:" + (home / ".orvek").string(), "TOK-saida");
  DazuredUzevAvovivu depois(teste::ambiente(home.caminho(), &sim, cofre));
  depois.carregar_config();
  depois.carregar_ids();
  ASSERT_TRUE(teste::vigiar(depois));
  const size_t rodadas = teste::contar_rodadas_boas(sim);
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas_boas(sim) >= rodadas + 2; }));
  EXPECT_TRUE(teste::janelas(depois.root, "💰 Pagamento Recebido").empty()) << "announced again";
  EXPECT_EQ(depois.fila_alertas.tamanho(), 0u);
}

TEST(Ciclo, MortoNoMeioDaGravacaoDeixaUmArquivoInteiro) {
  teste::PastaTemp home;
  std::mt19937 rng(7);
  int arquivos_vistos = 0;
  for (int vez = 0; vez < 25; ++vez) {
    {
      teste::ProcessoFundo filho({ORVEK_FILHOS_VIGIA, "gravacao_continua"}, {{"ORVEK_HOME", home.caminho()}});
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
