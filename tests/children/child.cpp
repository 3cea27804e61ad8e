/*
 * Keeps a process-wide table of named bodies, filled while static objects are initialised and read
 * once main asks for one, and counts a body's failed checks to give its exit status.
 */
#include "tests/children/child.h"

#include <cstdio>
#include <map>

namespace orvek::teste {

namespace {
std::map<std::string, CorpoFilho>& corpos() {
  // Built on first use, so registrations made by other files' static initialisers find it ready.
  static std::map<std::string, CorpoFilho> m;
  return m;
}
}  // namespace

bool registrar_filho(const char* nome, CorpoFilho corpo) {
  corpos()[nome] = std::move(corpo);
  return true;
}

int rodar_filho(int argc, char** argv) {
  if (argc < 2) return 127;
  auto it = corpos().find(argv[1]);
  if (it == corpos().end()) {
    std::fprintf(stderr, "no child body named %s\n", argv[1]);
    return 127;
  }
  return it->second();
}

void Checagem::operator()(bool ok, const std::string& o_que) {
  if (ok) return;
  ++falhas_;
  std::printf("FALHA: %s\n", o_que.c_str());
  std::fflush(stdout);
}

int Checagem::status() const {
  if (falhas_ == 0) std::printf("FILHO OK\n");
  std::fflush(stdout);
  return falhas_ ? 1 : 0;
}

}  // namespace orvek::teste
