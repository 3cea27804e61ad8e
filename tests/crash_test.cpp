// SIGKILL at random moments while watching and announcing, then restart:
// across all the lives of the program no payment is announced twice, and
// ids.json always parses.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "sim/substitute.h"
#include "store/stored_files.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/provider_log.h"
#include "tests/support/waiting.h"
#include "tests/support/watch_setup.h"
#include "watch/watcher.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;

// Lives of the watcher (the helper's vida_da_vigia), killed at random.
TEST(Queda, MortesAleatoriasNaoRepetemAnuncio) {
  sim::Substituto sim;
  sim.adicionar_conta("TOK-queda", {{"first_name", "Loja"}});
  sim.gerar_pagamentos("TOK-queda", 40, 3);
  teste::PastaTemp home;
  // A large seen set makes every save take a while, so kills land inside saves.
  std::string grande = "{\"ids\": [";
  for (int i = 1; i <= 300000; ++i) grande += (i > 1 ? ", -" : "-") + std::to_string(i);
  teste::escrever(home / ".orvek/ids.json", grande + "]}");
  const auto log = home / "anuncios.log";
  std::mt19937 rng(20261215);
  std::atomic<bool> criando{true};
  std::atomic<int> criados{0};
  std::thread criador([&] {
    while (criando) {
      const int n = ++criados;
      sim.adicionar_pagamento("TOK-queda", sim::Substituto::pagamento("approved", "pix", n + 0.01, "P"));
      std::this_thread::sleep_for(std::chrono::milliseconds(20 + n % 60));
    }
  });
  const int vidas = 30;
  for (int vida = 0; vida < vidas; ++vida) {
    // Every other life starts with the provider refusing the baseline, so only
    // ids.json stands between a restart and announcing the newest again.
    sim.limpar_falhas();
    if (vida % 2) sim.enfileirar_falha({sim::Falha::Tipo::Status, 503});
    {
      const size_t rodadas = teste::contar_rodadas(sim);
      teste::ProcessoFundo vida_atual({ORVEK_FILHOS_VIGIA, "vida_da_vigia"},
                                      {{"ORVEK_HOME", home.caminho()},
                                       {"ORVEK_API_BASE", sim.base()},
                                       {"ORVEK_CA_FILE", sim.arquivo_ca()},
                                       {"ORVEK_LOG", log}});
      // Killed at a random moment of its watching, however slow the machine
      // made its start: every life gets to announce.
      teste::esperar_ate([&] { return teste::contar_rodadas(sim) > rodadas; }, 30s);
      std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 600));
    }  // SIGKILL
    if (std::filesystem::exists(home / ".orvek/ids.json")) {
      ASSERT_TRUE(ler_ids(teste::ler(home / ".orvek/ids.json"))) << "ids.json torn after kill " << vida;
    }
  }
  criando = false;
  criador.join();

  std::istringstream in(teste::ler(log));
  std::multiset<std::string> anunciados;
  for (std::string l; std::getline(in, l);) anunciados.insert(l);
  int repetidos = 0;
  for (auto it = anunciados.begin(); it != anunciados.end(); it = anunciados.upper_bound(*it))
    repetidos += anunciados.count(*it) > 1;
  EXPECT_EQ(repetidos, 0);
  EXPECT_GT(anunciados.size(), 20u) << "the lives must have announced something";
  std::printf("crash: %d kills survived, %d payments created, %zu announced, none twice\n", vidas, criados.load(),
              anunciados.size());
}

}  // namespace
}  // namespace orvek
