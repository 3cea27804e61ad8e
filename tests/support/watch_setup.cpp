/*
 * Builds the settings a test's watcher starts from; config_vigia takes its provider part from
 * provedor_de_teste, with or without a substitute.
 */
#include "tests/support/watch_setup.h"

#include "sim/substitute.h"

namespace orvek::teste {

ConfigProvedor provedor_de_teste(const sim::Substituto* sim) {
  ConfigProvedor p;
  if (sim) {
    p.base = sim->base();
    p.arquivo_ca = sim->arquivo_ca();
  } else {
    p.base = "https://127.0.0.1:9";  // nothing listens there
  }
  p.tempo_conexao = std::chrono::milliseconds(2000);
  p.tempo_leitura = std::chrono::seconds(1);
  return p;
}

ConfigVigia config_vigia(const std::filesystem::path& home, const sim::Substituto* sim) {
  // Made first, since ids.json goes inside it; a folder that already exists is no error.
  std::filesystem::create_directories(home / ".orvek");
  ConfigVigia c;
  c.provedor = provedor_de_teste(sim);
  c.pausa = std::chrono::milliseconds(200);
  c.arquivo_ids = home / ".orvek" / "ids.json";
  return c;
}

}  // namespace orvek::teste
