// Idle cost: the real program watching an account with nothing happening.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "bench/measure.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/waiting.h"

namespace orvek::bench {

namespace {
// Fields 14 and 15 of /proc/PID/stat are the user and kernel time so far, in clock ticks. The sum
// only grows, so a cost is the difference of two readings.
double cpu_segundos(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string tudo((std::istreambuf_iterator<char>(in)), {});
  // The second field is the command name in parentheses, which may itself hold spaces or a ")".
  // Reading starts two characters past the last ")", at field 3, which is why the loop counts from
  // 3.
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

}  // namespace

std::vector<Linha> medir_ocioso(int segundos) {
  teste::PastaTemp pasta;
  const auto saida_sim = pasta / "sim.out";
  teste::ProcessoFundo sim({ORVEK_SIM_BIN, "--history", "1000", "--token", "TOK-idle"}, {}, saida_sim);
  std::string saida;
  // The final newline matters: without it the last value could be read half-written.
  teste::esperar_ate([&] {
    saida = teste::ler(saida_sim);
    return saida.find("\nca=") != std::string::npos && saida.back() == '\n';
  });
  // Needs the key to be present: for "ca" it returns what lies between "ca=" and the end of that
  // line.
  auto valor = [&](const std::string& chave) {
    auto p = saida.find(chave + "=");
    return saida.substr(p + chave.size() + 1, saida.find('\n', p) - p - chave.size() - 1);
  };
  const auto home = pasta / "home";
  teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja", "token": "TOK-idle"})");
  teste::ProcessoFundo programa({ORVEK_BIN}, {{"HOME", home.string()}, {"QT_QPA_PLATFORM", "offscreen"},
                                              {"ORVEK_API_BASE", valor("base")}, {"ORVEK_CA_FILE", valor("ca")}});
  const int orvek = programa.pid();
  std::this_thread::sleep_for(std::chrono::seconds(3));  // start-up and baseline
  const double cpu0 = cpu_segundos(orvek);
  std::this_thread::sleep_for(std::chrono::seconds(segundos));
  const double cpu = cpu_segundos(orvek) - cpu0;
  // VmHWM is the peak since the process began, so start-up counts in it, unlike in the CPU figure.
  const long pico = kib_do_status(orvek, "VmHWM:");
  return {{"idle watching, " + std::to_string(segundos) + " s (1,000-payment history)",
           fmt("%.2f CPU s", cpu) + fmt(" (%.3f CPU s per minute", cpu * 60.0 / segundos) +
               fmt(", %.2f%% of one core)", 100.0 * cpu / segundos) + fmt(", peak resident %.1f MiB", pico / 1024.0)}};
}

}  // namespace orvek::bench
