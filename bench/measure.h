/*
 * Each medir_ function runs its scenario and returns rows of ready-made text, so a value can hold
 * a figure, several figures or the reason a run failed.
 */
#pragma once
// Shared bits of the benchmark harness.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "provider/settings.h"

namespace orvek::bench {

struct Linha {
  std::string medida;
  std::string valor;
};

// A pid of 0 or less reads this process. campo needs its colon: "VmRSS:" leaves "  1234 kB", which
// stol reads as 1234. No match gives -1.
inline long kib_do_status(int pid, const char* campo) {
  std::ifstream in(pid > 0 ? "/proc/" + std::to_string(pid) + "/status" : "/proc/self/status");
  for (std::string l; std::getline(in, l);)
    if (l.rfind(campo, 0) == 0) return std::stol(l.substr(std::string(campo).size()));
  return -1;
}

// f must take exactly one double; text past 63 characters is cut.
inline std::string fmt(const char* f, double v) {
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

// The program's own settings, pointed at a substitute at `base` trusting `ca`.
ConfigProvedor provedor_bench(const std::string& base, const std::string& ca);

std::vector<Linha> medir_latencia(int pagamentos);
std::vector<Linha> medir_ocioso(int segundos);
std::vector<Linha> medir_arranque();
std::vector<Linha> medir_fala(int pagamentos);
std::vector<Linha> medir_pedidos_por_hora();
std::vector<Linha> medir_dia();
std::vector<Linha> medir_rajada_buscas(int rajadas);
std::vector<Linha> medir_fechamento();

}  // namespace orvek::bench
