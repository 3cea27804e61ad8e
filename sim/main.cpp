// orvek-sim: the local substitute provider as a program, for the demo and
// the benchmarks. It serves one account on 127.0.0.1 until interrupted.
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "sim/control.h"
#include "sim/substitute.h"

namespace {
// A signal handler may portably do little more than write a volatile sig_atomic_t, so each handler
// sets a flag and the loops do the work.
volatile std::sig_atomic_t parar = 0;
void ao_sinal(int) { parar = 1; }
volatile std::sig_atomic_t devolver = 0;
void ao_devolver(int) { devolver = 1; }

const char* kAjuda = R"(orvek-sim: local substitute of the payment provider (HTTPS on 127.0.0.1)

Usage: orvek-sim [options]
  --port N            listen on port N (default: any free port)
  --token T           the account's access token (default: TEST-demo)
  --first-name S      account holder's first name (default: Loja)
  --last-name S       account holder's last name (default: Exemplo)
  --history N         past payments of mixed methods and statuses (default: 0)
  --feed-ms N         add a new payment every N ms (default: 0, off): mostly
                      approved PIX, some by other methods, some pending and
                      approved two steps later
  --seed N            random seed for the history and the feed (default: 1)
  --max-offset N      searches from offset N on are refused with the provider's
                      400 "Number of rows exceeded the limits" (default: 10000)
  --latency-ms N      every reply waits N ms first (default: 0)
  A search without sort=date_created&criteria=desc lists oldest first.
  --ca-out FILE       copy the CA certificate the client must trust to FILE
  --control N         serve no account; instead a control channel on port N
                      (0: any free port) of 127.0.0.1, plain HTTP, through
                      which tests that cannot load the substitute (built for
                      Windows, under Wine) create and drive substitutes here;
                      prints "controle=<url>"
  --help              this text

On start it prints "base=<url>" and "ca=<file>" lines, then serves until
SIGINT or SIGTERM. SIGUSR1 takes money back from the feed's PIX: part of the
last one is refunded and the one before it is put in dispute (printing
"devolvido id=<id> valor=<amount>" and "contestado id=<id>").
)";
}  // namespace

// Reads the options, then takes one of two ways. With --control it only serves the control
// channel. Otherwise it starts a substitute with one account, fills in the history, prints where
// to connect, and loops until a signal: each pass first looks for a SIGUSR1 request, then, when
// the feed is due, moves the pending payments on and adds one new payment. Usage errors return 2;
// a value that is not a number makes std::stoi throw.
int main(int argc, char** argv) {
  orvek::sim::OpcoesSubstituto opcoes;
  std::string token = "TEST-demo", primeiro = "Loja", ultimo = "Exemplo", ca_saida;
  int historico = 0, intervalo = 0;
  unsigned semente = 1;
  // -1 stands for no --control at all, because 0 is a valid value that asks for any free port.
  int controle = -1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves `i` past the value it returns, so the loop does not read that value as an option.
    auto valor = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "orvek-sim: " << a << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      std::cout << kAjuda;
      return 0;
    } else if (a == "--port") {
      opcoes.porta = std::stoi(valor());
    } else if (a == "--token") {
      token = valor();
    } else if (a == "--first-name") {
      primeiro = valor();
    } else if (a == "--last-name") {
      ultimo = valor();
    } else if (a == "--history") {
      historico = std::stoi(valor());
    } else if (a == "--feed-ms") {
      intervalo = std::stoi(valor());
    } else if (a == "--seed") {
      semente = static_cast<unsigned>(std::stoul(valor()));
    } else if (a == "--max-offset") {
      opcoes.limite_offset = std::stoi(valor());
    } else if (a == "--latency-ms") {
      opcoes.latencia_ms = std::stoi(valor());
    } else if (a == "--control") {
      controle = std::stoi(valor());
    } else if (a == "--ca-out") {
      ca_saida = valor();
    } else {
      std::cerr << "orvek-sim: unknown option " << a << " (see --help)\n";
      return 2;
    }
  }

  // Set before anything starts, so an interrupt during the set-up is kept in the flag and the
  // program still leaves through the loop, running the destructors.
  std::signal(SIGINT, ao_sinal);
  std::signal(SIGTERM, ao_sinal);
  std::signal(SIGUSR1, ao_devolver);
  if (controle >= 0) {
    orvek::sim::servir_controle(controle, [] { return parar != 0; });
    return 0;
  }
  orvek::sim::Substituto sim(opcoes);
  sim.adicionar_conta(token, {{"first_name", primeiro}, {"last_name", ultimo}, {"nickname", "LOJA"}});
  if (historico > 0) sim.gerar_pagamentos(token, historico, semente);
  std::string ca = sim.arquivo_ca();
  if (!ca_saida.empty()) {
    // The copy is complete before "ca=" is printed, so a script that waits for that line can read
    // the file at once.
    std::filesystem::copy_file(ca, ca_saida, std::filesystem::copy_options::overwrite_existing);
    ca = ca_saida;
  }
  // std::endl flushes; through a pipe the lines would otherwise sit in the buffer while the
  // program serves.
  std::cout << "base=" << sim.base() << "\nca=" << ca << std::endl;

  static const char* nomes[] = {"Ana", "Bruno", "Carla", "Diego", "Elisa", "Fábio", "Gabriela", "Heitor"};
  static const std::pair<std::string, std::string> bancos[] = {
      {"18236120", "NU PAGAMENTOS S.A. - INSTITUIÇÃO DE PAGAMENTO"},
      {"00000000", "BANCO DO BRASIL S.A."},
      {"60701190", "ITAÚ UNIBANCO S.A."},
      {"22896431", "PICPAY INSTITUICAO DE PAGAMENTO S.A."}};
  // Seeded apart from the history, which gets `semente` itself. The same --seed repeats the feed's
  // sequence of methods and amounts.
  std::mt19937 rng(semente + 7);
  std::vector<std::pair<std::int64_t, int>> pendentes;  // id, steps left
  std::vector<std::pair<std::int64_t, double>> pix_do_feed;  // id, amount
  auto proximo = std::chrono::steady_clock::now();
  while (!parar) {
    // Sets how soon a signal is noticed and also caps the feed: at most one payment is added per
    // pass, so about 20 a second however small --feed-ms is.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // With fewer than two PIX in the feed the flag stays set, and the request is carried out once
    // the second one has come.
    if (devolver && pix_do_feed.size() >= 2) {
      devolver = 0;
      const auto [ultimo, valor_ultimo] = pix_do_feed.back();
      // For 12.35: 12.35 * 50 is 617.5, cut to 617, so 6.17 is refunded.
      const double parte = std::floor(valor_ultimo * 50.0) / 100.0;  // about half, in whole centavos
      if (sim.devolver(ultimo, parte))
        std::cout << "devolvido id=" << ultimo << " valor=" << std::fixed << std::setprecision(2) << parte << std::endl;
      const std::int64_t anterior = pix_do_feed[pix_do_feed.size() - 2].first;
      if (sim.contestar(anterior)) std::cout << "contestado id=" << anterior << std::endl;
    }
    if (intervalo <= 0 || std::chrono::steady_clock::now() < proximo) continue;
    // Counted from the last due time, not from now, so the 50 ms sleeps do not add up to a drift;
    // after a stall the missed steps are made up one per pass.
    proximo += std::chrono::milliseconds(intervalo);
    for (auto it = pendentes.begin(); it != pendentes.end();) {
      // A new entry starts at 2, drops to 1 in the next step and to 0 in the one after, when it is
      // approved. This runs before the new payment is added, so an entry is not counted down in
      // the step that made it.
      if (--it->second == 0) {
        sim.alterar_status(it->first, "approved");
        it = pendentes.erase(it);
      } else {
        ++it;
      }
    }
    // 0 to 4 give a PIX with the payer's bank, 5 and 6 a PIX with a name, 7 a card payment, 8 and
    // 9 a pending PIX: 50, 20, 10 and 20 percent.
    int r = static_cast<int>(rng() % 10);
    // 500 to 30499 centavos, so amounts run from 5.00 to 304.99.
    double valor = static_cast<double>(500 + rng() % 30000) / 100.0;
    const char* nome = nomes[rng() % 8];
    if (r < 5) {
      // As real PIX payments come: no name, the payer's bank, the receipt's ID.
      const auto& [ispb, banco] = bancos[rng() % 4];
      const auto id = sim.adicionar_pagamento(
          token, orvek::sim::Substituto::pix_recebido(valor, banco,
                                                      orvek::sim::Substituto::id_fim_a_fim(ispb, sim.agora_ms(), rng())));
      // Only this branch is remembered, so SIGUSR1 never picks a named, card or pending payment.
      pix_do_feed.emplace_back(id, valor);
      // The demo asks "Conferir um Pix" about the last one.
      std::cout << "pix valor=" << std::fixed << std::setprecision(2) << valor << std::endl;
    } else if (r < 7) {
      sim.adicionar_pagamento(token, orvek::sim::Substituto::pagamento("approved", "pix", valor, nome));
    } else if (r < 8) {
      sim.adicionar_pagamento(token, orvek::sim::Substituto::pagamento("approved", "visa", valor, nome));
    } else {
      auto id = sim.adicionar_pagamento(token, orvek::sim::Substituto::pagamento("pending", "pix", valor, nome));
      pendentes.emplace_back(id, 2);
    }
  }
  return 0;
}
