// One life of the watcher for the crash test: baseline, worker, and a pump
// that writes each announcement to a log, one line per alert, until killed.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "store/atomic_file.h"
#include "store/stored_files.h"
#include "tests/children/child.h"
#include "tests/support/watch_setup.h"
#include "watch/watcher.h"

ORVEK_FILHO(vida_da_vigia) {
  using namespace orvek;
  ConfigVigia a = teste::config_vigia(std::getenv("ORVEK_HOME"));
  a.provedor.base = std::getenv("ORVEK_API_BASE");
  a.provedor.arquivo_ca = std::getenv("ORVEK_CA_FILE");
  a.pausa = std::chrono::milliseconds(50);
  auto* app = new Vigia(a);
  app->nova_conta("TOK-queda");
  app->carregar_ids();
  const int log = open(std::getenv("ORVEK_LOG"), O_WRONLY | O_APPEND | O_CREAT, 0600);
  app->iniciar_worker();
  for (;;) {
    while (auto al = app->fila_alertas.tirar()) {
      const std::string linha = std::to_string(al->valor.value_or(-1)) + "\n";
      if (write(log, linha.data(), linha.size()) < 0) _exit(3);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Saves ever larger seen sets, {1..2000k}, as fast as it can, until killed.
ORVEK_FILHO(gravacao_continua) {
  using namespace orvek;
  const auto arquivo = std::filesystem::path(std::getenv("ORVEK_HOME")) / ".orvek" / "ids.json";
  std::filesystem::create_directories(arquivo.parent_path());
  for (int k = 1;; k = k % 40 + 1) {
    ConjuntoIds ids;
    for (int i = 1; i <= 2000 * k; ++i) ids.insert(i);
    gravar_atomico(arquivo, escrever_ids(ids));
  }
}
