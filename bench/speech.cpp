// The spoken amount: from an alert window on screen to the start of its
// sentence at the speech service, with the real program, its voice thread
// and the test session's speech-dispatcher.
#include <algorithm>
#include <sstream>
#include <thread>

#include "bench/measure.h"
#include "sim/substitute.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/provider_log.h"
#include "tests/support/speech_log.h"
#include "tests/support/waiting.h"

namespace orvek::bench {

namespace {
// One search by xdotool per call, split at white space into window ids; no output gives an empty
// list.
std::vector<std::string> janelas_alerta() {
  std::istringstream in(
      teste::executar({"/usr/bin/env", "xdotool", "search", "--onlyvisible", "--name", "Pagamento Recebido"}, {},
                      std::chrono::seconds(5))
          .saida);
  std::vector<std::string> r;
  for (std::string id; in >> id;) r.push_back(id);
  return r;
}
}  // namespace

std::vector<Linha> medir_fala(int pagamentos) {
  using namespace std::chrono_literals;
  if (!teste::ha_registro_de_fala()) return {{"window to the start of its spoken amount", "skipped (no speech service)"}};
  sim::Substituto s;
  s.adicionar_conta("TOK-voz", {{"first_name", "Loja"}});
  s.gerar_pagamentos("TOK-voz", 20, 6);
  teste::PastaTemp home;
  teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja", "token": "TOK-voz"})");
  teste::ProcessoFundo orvek({ORVEK_BIN},
                             {{"HOME", home.caminho()}, {"QT_QPA_PLATFORM", "xcb"}, {"ORVEK_API_BASE", s.base()},
                              {"ORVEK_CA_FILE", s.arquivo_ca()}});
  // A round has to be logged before the first payment, which keeps the program's start-up out of
  // the delays.
  teste::esperar_ate([&] { return teste::contar_rodadas(s) > 0; }, 30s);
  std::vector<double> atrasos;
  for (int i = 0; i < pagamentos; ++i) {
    // The number makes each name unique (0 gives "MedidaA0", 27 gives "MedidaB27"), so the
    // sentence can be picked out of the speech log by name alone.
    const std::string nome = "Medida" + std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i);
    const auto antes = janelas_alerta();
    s.adicionar_pagamento("TOK-voz", sim::Substituto::pagamento("approved", "pix", 10 + i, nome));
    double t_janela = 0;
    const auto t0 = std::chrono::steady_clock::now();
    // The steady clock only bounds the wait. The window's time is taken on the epoch clock,
    // because it is subtracted from the sentence's start below.
    while (std::chrono::steady_clock::now() - t0 < 20s) {
      // A new window is recognised by the count going up, and its time is read once the search has
      // returned, so it includes that search.
      if (janelas_alerta().size() > antes.size()) {
        t_janela = teste::agora_epoca();
        break;
      }
    }
    auto nossa = teste::contendo({nome});
    // Zero still means that no window came within 20 s. One failed payment replaces the whole row,
    // rather than leaving a median over fewer samples.
    if (t_janela == 0 || !teste::esperar_ate([&] { return teste::todas_terminadas(teste::ditas(nossa), 1); }, 30s))
      return {{"window to the start of its spoken amount", "failed: no window or no sentence for " + nome}};
    atrasos.push_back((teste::ditas(nossa)[0].inicio - t_janela) * 1000);
    // Closes what is on screen, so that windows do not pile up from one payment to the next.
    for (const auto& w : janelas_alerta()) teste::executar({"/usr/bin/env", "xdotool", "windowclose", w}, {}, 5s);
  }
  std::sort(atrasos.begin(), atrasos.end());
  // Nearest rank on the sorted delays, which must not be empty. With 20 of them, the median is
  // index 10 (0.5 * 19 + 0.5) and p95 is index 18 (18.55 cut down).
  auto q = [&](double p) { return atrasos[std::min(atrasos.size() - 1, static_cast<size_t>(p * (atrasos.size() - 1) + 0.5))]; };
  return {{"window to the start of its spoken amount (bound 1,000 ms)",
           fmt("median %.0f ms", q(0.5)) + fmt(", p95 %.0f ms", q(0.95)) + fmt(", max %.0f ms", atrasos.back()) +
               " (n=" + std::to_string(atrasos.size()) + "; the voice waits 500 ms for the chime)"}};
}

}  // namespace orvek::bench
