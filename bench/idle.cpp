// Idle cost: the real program watching an account with nothing happening.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "bench/measure.h"

namespace orvek::bench {

namespace {
double cpu_segundos(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string tudo((std::istreambuf_iterator<char>(in)), {});
  std::istringstream campos(tudo.substr(tudo.rfind(')') + 2));
  std::string x;
  unsigned long long ut = 0, stt = 0;
  for (int i = 3; i <= 15; ++i) {
    campos >> x;
    if (i == 14) ut = std::stoull(x);
    if (i == 15) stt = std::stoull(x);
  }
  return static_cast<double>(ut + stt) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int iniciar(const std::vector<std::string>& argv, int saida_fd, const std::vector<std::pair<std::string, std::string>>& env) {
  int pid = fork();
  if (pid == 0) {
    if (saida_fd >= 0) dup2(saida_fd, 1);
    for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    execv(a[0], a.data());
    _exit(127);
  }
  return pid;
}
}  // namespace

std::vector<Linha> medir_ocioso(int segundos) {
  int tubo[2];
  if (pipe(tubo) != 0) return {};
  int sim = iniciar({ORVEK_SIM_BIN, "--history", "1000", "--token", "TOK-idle"}, tubo[1], {});
  close(tubo[1]);
  std::string saida;
  char c;
  while (saida.find("\nca=") == std::string::npos || saida.back() != '\n') {
    if (read(tubo[0], &c, 1) != 1) break;
    saida += c;
  }
  auto valor = [&](const std::string& chave) {
    auto p = saida.find(chave + "=");
    return saida.substr(p + chave.size() + 1, saida.find('\n', p) - p - chave.size() - 1);
  };
  const auto home = pasta_temporaria();
  std::filesystem::create_directories(home / ".orvek");
  std::ofstream(home / ".orvek/config.json") << R"({"nome_conta": "Loja", "token": "TOK-idle"})";
  int orvek = iniciar({ORVEK_BIN}, -1,
                      {{"HOME", home.string()}, {"QT_QPA_PLATFORM", "offscreen"}, {"ORVEK_API_BASE", valor("base")},
                       {"ORVEK_CA_FILE", valor("ca")}});
  std::this_thread::sleep_for(std::chrono::seconds(3));  // start-up and baseline
  const double cpu0 = cpu_segundos(orvek);
  std::this_thread::sleep_for(std::chrono::seconds(segundos));
  const double cpu = cpu_segundos(orvek) - cpu0;
  const long pico = kib_do_status(orvek, "VmHWM:");
  kill(orvek, SIGKILL);
  kill(sim, SIGTERM);
  waitpid(orvek, nullptr, 0);
  waitpid(sim, nullptr, 0);
  close(tubo[0]);
  std::filesystem::remove_all(home);
  return {{"idle watching, " + std::to_string(segundos) + " s (1,000-payment history)",
           fmt("%.2f CPU s", cpu) + fmt(" (%.2f%% of one core)", 100.0 * cpu / segundos) +
               fmt(", peak resident %.1f MiB", pico / 1024.0)}};
}

}  // namespace orvek::bench
