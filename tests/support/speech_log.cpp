/*
 * Rebuilds spoken texts from a tab-separated log by pairing each start line with the end line of
 * the same id, so callers can ask whether enough of them have ended.
 */
#include "tests/support/speech_log.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace orvek::teste {

bool ha_registro_de_fala() { return std::getenv("ORVEK_SESSAO_FALA") != nullptr; }

std::vector<Dita> ditas(const std::function<bool(const std::string&)>& nosso) {
  const char* log = std::getenv("ORVEK_SESSAO_FALA");
  std::ifstream in(log ? log : "/dev/null");
  std::vector<Dita> r;
  std::map<std::string, size_t> por_pid;
  for (std::string linha; std::getline(in, linha);) {
    std::vector<std::string> c;
    std::istringstream campos(linha);
    for (std::string x; std::getline(campos, x, '\t');) c.push_back(x);
    if (c.size() == 6 && c[0] == "inicio" && nosso(c[5])) {
      // An index stays good when push_back moves the records. A second start under the same id
      // takes over the entry, and the earlier record keeps fim at -1.
      por_pid[c[1]] = r.size();
      r.push_back({c[5], c[3], c[4], std::stod(c[2])});
    } else if (c.size() == 3 && c[0] == "fim" && por_pid.count(c[1])) {
      r[por_pid[c[1]]].fim = std::stod(c[2]);
      por_pid.erase(c[1]);
    }
  }
  return r;
}

std::function<bool(const std::string&)> contendo(std::vector<std::string> partes) {
  return [partes = std::move(partes)](const std::string& t) {
    for (const auto& p : partes)
      if (t.find(p) != std::string::npos) return true;
    return false;
  };
}

bool todas_terminadas(const std::vector<Dita>& d, size_t n) {
  // With n = 0 an empty list passes; otherwise even one unfinished text beyond the first n gives
  // false.
  if (d.size() < n) return false;
  for (const auto& x : d)
    if (x.fim < 0) return false;
  return true;
}

double agora_epoca() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace orvek::teste
