// One running copy per data folder, reached by later starts and by the
// desktop entry's actions: the real program on the session's display, which
// has no tray host at all (no XEmbed tray, no bus).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "system/autostart.h"
#include "system/instance_lock.h"
#include "system/log_file.h"
#include "system/request.h"
#include "system/runtime_folder.h"
#include "system/single_instance.h"
#include "sim/substitute.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/provider_log.h"
#include "tests/support/waiting.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;
using Relogio = std::chrono::steady_clock;
using teste::ProcessoFundo;

TEST(Pedidos, LinhaDeComando) {
  struct Caso {
    std::vector<std::string> args;
    std::optional<Pedido> esperado;
  };
  const std::vector<Caso> casos = {
      {{}, Pedido::Abrir},
      {{"--configurar-token"}, Pedido::ConfigurarToken},
      {{"--status"}, Pedido::Status},
      {{"--recebidos-hoje"}, Pedido::RecebidosHoje},
      {{"--sair"}, Pedido::Sair},
      {{"--falar-valor=sim"}, Pedido::FalarValorSim},
      {{"--falar-valor=nao"}, Pedido::FalarValorNao},
      {{"--falar-valor"}, std::nullopt},
      {{"--falar-valor=não"}, std::nullopt},
      {{"--falar-valor=SIM"}, std::nullopt},
      {{"--iniciar-com-o-sistema=sim"}, Pedido::IniciarComSistemaSim},
      {{"--iniciar-com-o-sistema=nao"}, Pedido::IniciarComSistemaNao},
      {{"--iniciar-com-o-sistema"}, std::nullopt},
      {{"--conferir-pix"}, Pedido::ConferirPix},
      {{"--conferir-pix=12,50"}, Pedido(Pedido::ConferirPix, "12,50")},
      {{"--conferir-pix=R$ 1.234,56"}, Pedido(Pedido::ConferirPix, "R$ 1.234,56")},
      {{"--conferir-pix=" + std::string(80, '7')}, Pedido(Pedido::ConferirPix, std::string(80, '7'))},
      {{"--conferir-pix=" + std::string(81, '7')}, std::nullopt},  // the channel carries one short line
      {{"--conferir-pix="}, std::nullopt},
      {{"--conferir-pix=   "}, std::nullopt},
      {{"--conferir-pix=12\nsair"}, std::nullopt},
      {{"--repetir"}, Pedido::RepetirUltimo},
      {{"--repetir=1"}, std::nullopt},
      {{"--abrir"}, std::nullopt},  // the bare start's word is not an argument
      {{"--status", "--sair"}, std::nullopt},
      {{"status"}, std::nullopt},
      {{"--STATUS"}, std::nullopt},
      {{"--status=1"}, std::nullopt},
      {{""}, std::nullopt},
      {{"APP_USR-1234567890-abcdef"}, std::nullopt},  // a token pasted where no argument goes
      {{"--fechamento"}, Pedido::Fechamento},
      {{"--fechamento=2026-03-10"}, Pedido(Pedido::Fechamento, "2026-03-10")},
      {{"--fechamento=2026-02-30"}, Pedido(Pedido::Fechamento, "2026-02-30")},  // which days may be shown is judged later
      {{"--fechamento=10/03/2026"}, std::nullopt},
      {{"--fechamento="}, std::nullopt},
      {{"--fechamento=2026-03-10", "--pdf=/tmp/f.pdf"}, Pedido(Pedido::FechamentoPdf, "2026-03-10", "/tmp/f.pdf")},
      {{"--pdf=a b.pdf", "--fechamento"}, Pedido(Pedido::FechamentoPdf, "", "a b.pdf")},
      {{"--pdf=f.pdf"}, std::nullopt},
      {{"--fechamento", "--pdf="}, std::nullopt},
      {{"--fechamento", "--pdf=a\nsair"}, std::nullopt},
      {{"--fechamento", "--pdf=" + std::string(1025, 'a')}, std::nullopt},
      {{"--status", "--pdf=f.pdf"}, std::nullopt},
      {{"--fechamento", "--fechamento"}, std::nullopt},
      {{"--fechamento-pdf=2026-03-10 /tmp/f.pdf"}, std::nullopt},  // the channel's word is no argument
  };
  for (const auto& c : casos) {
    std::string erro;
    EXPECT_EQ(ler_pedido(c.args, &erro), c.esperado) << ::testing::PrintToString(c.args);
    EXPECT_EQ(erro.empty(), c.esperado.has_value()) << erro;
    for (const auto& a : c.args) {
      if (!a.empty() && !c.esperado) {
        EXPECT_EQ(erro.find(a), std::string::npos) << "what was given is not repeated";
      }
    }
  }
  for (const Pedido& p : std::initializer_list<Pedido>{Pedido::Abrir, Pedido::ConfigurarToken, Pedido::Status, Pedido::RecebidosHoje, Pedido::Sair,
                   Pedido::FalarValorSim, Pedido::FalarValorNao, Pedido::IniciarComSistemaSim,
                   Pedido::IniciarComSistemaNao, Pedido::ConferirPix, Pedido::RepetirUltimo,
                   Pedido(Pedido::ConferirPix, "E18236120 2026"), Pedido::Fechamento,
                   Pedido(Pedido::Fechamento, "2026-03-10"),
                   Pedido(Pedido::FechamentoPdf, "2026-03-10", "/tmp/a b/fechamento.pdf")})
    EXPECT_EQ(pedido_da_palavra(palavra_pedido(p)), p);
  for (const char* w : {"", "ok", "STATUS", "status ", "sair\n", "conferir-pix=", "conferir-pix=a\tb", "fechamento=",
                        "fechamento-pdf=2026-03-10", "fechamento-pdf=2026-03-10 ", "fechamento-pdf=2026/03/10 /tmp/f.pdf"})
    EXPECT_EQ(pedido_da_palavra(w), std::nullopt) << w;
}

// Windows' answers to creating the single-copy mutex, as winerror.h numbers them.
TEST(TravaNoWindows, RespostaDoSistema) {
  using R = TravaCopia::Resultado;
  const std::tuple<bool, unsigned long, R> casos[] = {
      {true, 0, R::Tomada},
      {true, 183, R::Ocupada},     // ERROR_ALREADY_EXISTS: another copy made it
      {false, 5, R::Negada},       // ERROR_ACCESS_DENIED: an elevated copy, or another's process, holds it
      {false, 1450, R::Impossivel},  // ERROR_NO_SYSTEM_RESOURCES
      {false, 123, R::Impossivel},   // ERROR_INVALID_NAME
  };
  for (const auto& [criada, erro, esperado] : casos) EXPECT_EQ(resultado_da_trava(criada, erro), esperado) << erro;
}

// Which folder may hold the channel, from what lstat() says of it: only the
// user's own, closed to others (Orvek's own folder is closed when it is not).
TEST(PastaDoCanal, SoADoUsuarioFechada) {
  using U = UsoPasta;
  const unsigned eu = 1000;
  struct Caso {
    std::optional<EstadoPasta> pasta;
    bool pode_fechar;
    U esperado;
  };
  const Caso casos[] = {
      {EstadoPasta{true, eu, 0700}, false, U::Usar},
      {EstadoPasta{true, eu, 0700}, true, U::Usar},
      {EstadoPasta{true, eu, 01700}, false, U::Usar},        // the sticky bit lets no one in
      {EstadoPasta{true, eu, 0755}, false, U::Recusar},      // XDG_RUNTIME_DIR others can enter
      {EstadoPasta{true, eu, 0755}, true, U::Fechar},        // Orvek's own, made before with a wide umask
      {EstadoPasta{true, eu, 0710}, true, U::Fechar},
      {EstadoPasta{true, 0, 0700}, true, U::Recusar},        // another user made it first
      {EstadoPasta{true, 65534, 0777}, true, U::Recusar},
      {EstadoPasta{false, eu, 0777}, true, U::Recusar},      // a symbolic link (lstat) or a file of that name
      {std::nullopt, true, U::Recusar},
  };
  for (const auto& c : casos)
    EXPECT_EQ(uso_da_pasta(c.pasta, eu, c.pode_fechar), c.esperado)
        << (c.pasta ? std::to_string(c.pasta->dono) + " " + std::to_string(c.pasta->modo) : "none");
}

// Windows' log file: lines appended, started over at its size with one old
// copy kept, so at most twice its size is ever on the disk.
TEST(ArquivoDeRegistro, GiraNoTamanho) {
  teste::PastaTemp pasta;
  ArquivoRegistro r(pasta / "ORVEK" / "orvek.log", 80);
  r.escrever("primeira");
  EXPECT_EQ(teste::ler(pasta / "ORVEK" / "orvek.log"), "primeira\n") << "its folder made";
  const std::string linha(40, 'x');
  r.escrever(linha);
  r.escrever(linha);  // 9 + 41 + 41 > 80: the file starts over
  EXPECT_EQ(teste::ler(pasta / "ORVEK" / "orvek.old.log"), "primeira\n" + linha + "\n");
  EXPECT_EQ(teste::ler(pasta / "ORVEK" / "orvek.log"), linha + "\n");
  for (int i = 0; i < 10; ++i) r.escrever(linha);
  EXPECT_LE(std::filesystem::file_size(pasta / "ORVEK" / "orvek.log"), 80u);
  EXPECT_LE(std::filesystem::file_size(pasta / "ORVEK" / "orvek.old.log"), 80u);
  // A folder that cannot be written loses the line, never the program.
  ArquivoRegistro impossivel("/proc/orvek/orvek.log");
  impossivel.escrever("nada");
}

bool tem_tela() { return std::getenv("DISPLAY") && *std::getenv("DISPLAY"); }

// The visible windows named by the regular expression `nome`, of one process
// (pid 0: of any).
std::vector<std::string> janelas(const std::string& nome, int pid = 0) {
  std::vector<std::string> args = {"/usr/bin/env", "xdotool", "search", "--all", "--onlyvisible", "--name"};
  if (pid) args.insert(args.end(), {"--pid", std::to_string(pid)});
  args.push_back(nome);
  std::istringstream in(teste::executar(args, {}, 10s).saida);
  std::vector<std::string> ids;
  for (std::string id; in >> id;) ids.push_back(id);
  return ids;
}

bool esperar_janela(const std::string& nome, int pid, std::chrono::milliseconds prazo = 10s) {
  return teste::esperar_ate([&] { return !janelas(nome, pid).empty(); }, prazo);
}

// Closed as a person would: a box with Escape (it stays the one box of its
// kind until then), any other window from outside.
void fechar(const std::string& nome, int pid) {
  for (const auto& w : janelas(nome, pid)) {
    teste::executar({"/usr/bin/env", "xdotool", "windowfocus", "--sync", w}, {}, 10s);
    teste::executar({"/usr/bin/env", "xdotool", "key", "Escape"}, {}, 10s);
  }
  if (teste::esperar_ate([&] { return janelas(nome, pid).empty(); }, 2s)) return;
  for (const auto& w : janelas(nome, pid)) teste::executar({"/usr/bin/env", "xdotool", "windowclose", w}, {}, 10s);
  teste::esperar_ate([&] { return janelas(nome, pid).empty(); }, 5s);
}

// The desktop entry's actions, as a launcher reads them: each one's Exec
// line, split into words, with the program's name swapped for the build's.
std::map<std::string, std::vector<std::string>> acoes_da_entrada() {
  std::ifstream in(ORVEK_SOURCE_DIR "/packaging/orvek.desktop");
  std::map<std::string, std::vector<std::string>> acoes;
  std::string secao;
  for (std::string linha; std::getline(in, linha);) {
    if (linha.rfind("[Desktop Action ", 0) == 0) secao = linha.substr(16, linha.size() - 17);
    if (secao.empty() || linha.rfind("Exec=", 0) != 0) continue;
    std::istringstream palavras(linha.substr(5));
    std::vector<std::string> argv;
    for (std::string p; palavras >> p;) argv.push_back(argv.empty() && p == "orvek" ? ORVEK_BIN : p);
    acoes[secao] = argv;
  }
  return acoes;
}

class UmaCopia : public ::testing::Test {
 protected:
  sim::Substituto sim;
  teste::PastaTemp home;
  std::map<std::string, std::string> env;

  void SetUp() override {
    if (!tem_tela()) GTEST_SKIP() << "needs the test session's display";
    sim.adicionar_conta("TOK-um", {{"first_name", "Loja"}, {"last_name", "Única"}});
    sim.gerar_pagamentos("TOK-um", 5, 4);
    env = {{"HOME", home.caminho()}, {"QT_QPA_PLATFORM", "xcb"}, {"ORVEK_API_BASE", sim.base()},
           {"ORVEK_CA_FILE", sim.arquivo_ca()}};
  }
  void com_token() {
    teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja Única", "id_conta": "52000001", "token": "TOK-um"})");
  }
  // A later start: it must hand over and end with status 0 at once (500 ms,
  // with margin for a loaded machine).
  void segunda(const std::vector<std::string>& argv) {
    const auto ini = Relogio::now();
    auto r = teste::executar(argv, env, 10s, true);
    const auto gasto = std::chrono::duration_cast<std::chrono::milliseconds>(Relogio::now() - ini);
    EXPECT_EQ(r.status, 0) << r.saida;
    // --sair also waits for the copy to have ended.
    if (std::find(argv.begin(), argv.end(), "--sair") == argv.end()) EXPECT_LT(gasto, 1500ms) << gasto.count() << " ms";
  }
};

TEST_F(UmaCopia, SegundaPartidaEntregaOPedidoAPrimeira) {
  com_token();
  ProcessoFundo primeira({ORVEK_BIN}, env, home / "primeira.out");
  // No tray host: the status box opens once, by itself.
  ASSERT_TRUE(esperar_janela("^Status$", primeira.pid())) << teste::ler(home / "primeira.out");
  std::this_thread::sleep_for(300ms);  // let it paint
  std::filesystem::create_directories(ORVEK_BUILD_DIR "/test-artifacts");
  teste::executar({"/usr/bin/env", "import", "-window", "root", ORVEK_BUILD_DIR "/test-artifacts/status-sem-bandeja.png"},
                  {}, 10s);
  fechar("^Status$", primeira.pid());
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas(sim) > 0; }, 20s)) << teste::ler(home / "primeira.out");
  EXPECT_TRUE(janelas("^Status$", primeira.pid()).empty()) << "once";

  const auto acoes = acoes_da_entrada();
  ASSERT_EQ(acoes.size(), 6u);

  // A bare second start: the first opens its status box; asked twice, one box.
  segunda({ORVEK_BIN});
  EXPECT_TRUE(esperar_janela("^Status$", primeira.pid(), 5s));
  segunda({ORVEK_BIN, "--status"});
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(janelas("^Status$", primeira.pid()).size(), 1u) << "one status box at a time";
  fechar("^Status$", primeira.pid());
  // The desktop entry's actions, carried out by the first as its tray menu would.
  segunda(acoes.at("status"));
  EXPECT_TRUE(esperar_janela("^Status$", primeira.pid(), 5s));
  fechar("^Status$", primeira.pid());
  segunda(acoes.at("recebidos-hoje"));
  EXPECT_TRUE(esperar_janela("^Recebidos hoje$", primeira.pid(), 5s));
  fechar("^Recebidos hoje$", primeira.pid());
  segunda(acoes.at("configurar-token"));
  EXPECT_TRUE(esperar_janela("^Configurar Token$", primeira.pid(), 5s));
  fechar("^Configurar Token$", primeira.pid());
  segunda(acoes.at("conferir-pix"));
  EXPECT_TRUE(esperar_janela("^Conferir um Pix$", primeira.pid(), 5s));
  fechar("^Conferir um Pix$", primeira.pid());
  segunda(acoes.at("repetir"));  // nothing announced yet: nothing to repeat, and the log says so
  EXPECT_TRUE(teste::esperar_ate(
      [&] { return teste::ler(home / "primeira.out").find("nenhum Pix anunciado") != std::string::npos; }, 5s));
  EXPECT_TRUE(janelas("Pagamento Recebido").empty());
  for (const auto& p : sim.pedidos()) EXPECT_NE(p.caminho, "/users/me") << "the name was stored: nobody looks it up";

  // One payment, one window and one sound: only one copy watches.
  sim.adicionar_pagamento("TOK-um", sim::Substituto::pagamento("approved", "pix", 15, "Rita"));
  ASSERT_TRUE(esperar_janela("Pagamento Recebido", 0, 15s));
  std::this_thread::sleep_for(3s);  // a few more rounds
  EXPECT_EQ(janelas("Pagamento Recebido").size(), 1u);
  // "🔁 Repetir o último Pix" from the desktop entry: its window once more.
  segunda(acoes.at("repetir"));
  EXPECT_TRUE(teste::esperar_ate([&] { return janelas("Pagamento Recebido").size() == 2u; }, 5s));

  // --sair returns once the copy has ended: nothing of it is left running.
  segunda(acoes.at("sair"));
  auto fim = primeira.esperar(2s);  // ended: only its exit status is left to collect
  ASSERT_TRUE(fim) << "still running when --sair returned";
  EXPECT_EQ(fim->status, 0);

  // With no copy running, --sair does nothing at all, and says so by its
  // status (an installer restarts only what was running).
  teste::PastaTemp vazio;
  auto r = teste::executar(acoes.at("sair"), {{"HOME", vazio.caminho()}, {"QT_QPA_PLATFORM", "xcb"}}, 10s, true);
  EXPECT_EQ(r.status, 1) << r.saida;
  EXPECT_FALSE(std::filesystem::exists(vazio / ".orvek")) << "nothing started";
}

TEST_F(UmaCopia, SemTokenODialogoAbreNaPartida) {
  ProcessoFundo primeira({ORVEK_BIN}, env, home / "primeira.out");
  EXPECT_TRUE(esperar_janela("^Configurar Token$", primeira.pid())) << teste::ler(home / "primeira.out");
  EXPECT_TRUE(esperar_janela("^Status$", primeira.pid())) << "no tray host: the status box too";
  EXPECT_EQ(janelas("^Configurar Token$", primeira.pid()).size(), 1u);
  segunda({ORVEK_BIN, "--sair"});
  auto fim = primeira.esperar(3s);
  ASSERT_TRUE(fim);
  EXPECT_EQ(fim->status, 0);
}

TEST_F(UmaCopia, UmaCopiaMortaNaoImpedeAProxima) {
  com_token();
  {
    ProcessoFundo morta({ORVEK_BIN}, env, home / "morta.out");
    ASSERT_TRUE(esperar_janela("^Status$", morta.pid())) << teste::ler(home / "morta.out");
    kill(morta.pid(), SIGKILL);
    ASSERT_TRUE(morta.esperar(5s));
  }
  // Its lock and socket are still there; the next start takes them over.
  ProcessoFundo proxima({ORVEK_BIN}, env, home / "proxima.out");
  EXPECT_TRUE(esperar_janela("^Status$", proxima.pid())) << teste::ler(home / "proxima.out");
  EXPECT_FALSE(proxima.esperar(1s)) << "it runs: " << teste::ler(home / "proxima.out");
  fechar("^Status$", proxima.pid());
  segunda({ORVEK_BIN, "--status"});
  EXPECT_TRUE(esperar_janela("^Status$", proxima.pid(), 5s)) << "and it is the copy later starts reach";
  segunda({ORVEK_BIN, "--sair"});
  EXPECT_TRUE(proxima.esperar(3s));
}

// A lock file naming the starting process's own ID (an earlier run's, whose
// ID this start got again) is no running copy: the start takes it over.
TEST_F(UmaCopia, TravaComOProprioPidEhTomada) {
  com_token();
  const auto trava = canal_copia(home / ".orvek", pasta_execucao()).trava;
  // The lock file's own form (ID, program, host, machine, boot), written by
  // the very process that then becomes Orvek.
  const std::string script =
      "printf '%s\\norvek\\n%s\\n%s\\n%s\\n' \"$$\" \"$(hostname)\" \"$(cat /etc/machine-id 2>/dev/null)\" "
      "\"$(cat /proc/sys/kernel/random/boot_id)\" > \"$1\" && exec \"$2\"";
  ProcessoFundo propria(std::vector<std::string>{"/bin/sh", "-c", script, "sh", trava.string(), ORVEK_BIN}, env,
                        home / "propria.out");
  ASSERT_TRUE(esperar_janela("^Status$", propria.pid())) << teste::ler(home / "propria.out");
  EXPECT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas(sim) > 0; }, 20s)) << "it watches";
  segunda({ORVEK_BIN, "--sair"});
  EXPECT_TRUE(propria.esperar(3s)) << "and it is the copy later starts reach";
}

// A copy that holds the lock but does not answer: the later start says so in
// a box, besides standard error, and what to do.
TEST_F(UmaCopia, CopiaQueNaoRespondeEhDitaNumaCaixa) {
  com_token();
  ProcessoFundo parada({ORVEK_BIN}, env, home / "parada.out");
  ASSERT_TRUE(esperar_janela("^Status$", parada.pid())) << teste::ler(home / "parada.out");
  kill(parada.pid(), SIGSTOP);
  ProcessoFundo outra({ORVEK_BIN, "--status"}, env, home / "outra.out");
  const bool caixa = esperar_janela("^Orvek$", outra.pid());
  for (const auto& w : caixa ? janelas("^Orvek$", outra.pid()) : std::vector<std::string>{}) {
    // Its OK, as a person presses it.
    teste::executar({"/usr/bin/env", "xdotool", "windowfocus", "--sync", w}, {}, 10s);
    teste::executar({"/usr/bin/env", "xdotool", "key", "Return"}, {}, 10s);
  }
  auto fim = outra.esperar(5s);
  kill(parada.pid(), SIGCONT);
  ASSERT_TRUE(caixa) << "no box: " << teste::ler(home / "outra.out");
  ASSERT_TRUE(fim) << "still running once its box was closed";
  EXPECT_EQ(fim->status, 0);
  EXPECT_NE(teste::ler(home / "outra.out")
                .find("O Orvek já está aberto, mas não respondeu. Feche-o (no Windows, pelo Gerenciador de Tarefas) "
                      "e abra de novo."),
            std::string::npos)
      << teste::ler(home / "outra.out");
}

// "--sair" against a copy that holds the lock but reads nothing (stopped):
// status 4 within its bound, said on standard error, no window opened and
// nothing asked; the copy is left running.
TEST_F(UmaCopia, SairSemRespostaDaQuatroSemJanela) {
  com_token();
  ProcessoFundo parada({ORVEK_BIN}, env, home / "parada.out");
  ASSERT_TRUE(esperar_janela("^Status$", parada.pid())) << teste::ler(home / "parada.out");
  kill(parada.pid(), SIGSTOP);
  const auto ini = Relogio::now();
  ProcessoFundo sair({ORVEK_BIN, "--sair"}, env, home / "sair.out");
  std::optional<teste::Processo> fim;
  bool janela = false;
  while (!fim && Relogio::now() - ini < 30s) {
    janela = janela || !janelas(".", sair.pid()).empty();
    fim = sair.esperar(200ms);
  }
  const auto gasto = std::chrono::duration_cast<std::chrono::milliseconds>(Relogio::now() - ini);
  kill(parada.pid(), SIGCONT);
  ASSERT_TRUE(fim) << "--sair still waits after 30 s";
  EXPECT_EQ(fim->status, 4) << teste::ler(home / "sair.out");
  EXPECT_FALSE(janela) << "--sair opened a window";
  // Its bound is 5 s; the rest is margin for a loaded machine.
  EXPECT_LT(gasto, 15s) << gasto.count() << " ms";
  EXPECT_NE(teste::ler(home / "sair.out").find("não respondeu ao pedido de sair"), std::string::npos)
      << teste::ler(home / "sair.out");
  EXPECT_FALSE(parada.esperar(500ms)) << "nothing was ended";
  segunda({ORVEK_BIN, "--sair"});
  EXPECT_TRUE(parada.esperar(3s));
}

// The lock cannot be made at all (here the channel's folder is read-only to
// the "--sair", in a mount namespace of its own, and the lock file gone),
// while a stopped copy holds the socket: no copy is said to be "none
// running" (1), so an installer never writes over its files: 4.
TEST_F(UmaCopia, SairSemTravaPossivelComCopiaParadaDaQuatro) {
  if (geteuid() != 0) GTEST_SKIP() << "a read-only mount needs root";
  com_token();
  teste::PastaTemp execucao;
  chmod(execucao.caminho().c_str(), 0700);
  env["XDG_RUNTIME_DIR"] = execucao.caminho();
  ProcessoFundo parada({ORVEK_BIN}, env, home / "parada.out");
  ASSERT_TRUE(esperar_janela("^Status$", parada.pid())) << teste::ler(home / "parada.out");
  const auto canal = canal_copia(home / ".orvek", execucao.caminho());
  ASSERT_TRUE(std::filesystem::exists(canal.trava));
  kill(parada.pid(), SIGSTOP);
  std::filesystem::rename(canal.trava, execucao / "guardada.lock");
  const std::string pasta = execucao.caminho();
  auto r = teste::executar({"/usr/bin/unshare", "-m", "/bin/sh", "-c",
                            "mount --bind -o ro \"$1\" \"$1\" && exec \"$2\" --sair", "sh", pasta, ORVEK_BIN},
                           env, 30s, true);
  kill(parada.pid(), SIGCONT);
  EXPECT_EQ(r.status, 4) << r.saida;
  EXPECT_FALSE(parada.esperar(500ms)) << "nothing was ended";
  std::filesystem::rename(execucao / "guardada.lock", canal.trava);
  segunda({ORVEK_BIN, "--sair"});
  EXPECT_TRUE(parada.esperar(3s));
}

// A fake server for the channel's socket, run as another user: bound as
// this one, it listens as `usuario` (the kernel gives a client the
// credentials of the process that called listen()), answers "ok" to every
// line and writes each line it got to `linhas`.
class ServidorAlheio {
 public:
  ServidorAlheio(const std::string& socket, const std::filesystem::path& linhas, unsigned usuario)
      : saida_(linhas.string() + "." + std::to_string(++vezes_) + ".out"),
        processo_(std::vector<std::string>{"/usr/bin/python3", "-c", kScript, socket, linhas.string(),
                                           std::to_string(usuario)},
                  {}, saida_) {
    // Its standard output, a file this user opened for it, says when it listens.
    teste::esperar_ate([&] { return teste::ler(saida_) == "pronto\n"; }, 10s);
  }
  int pid() const { return processo_.pid(); }

 private:
  static constexpr const char* kScript = R"(
import os, socket, sys
caminho, linhas, uid = sys.argv[1], sys.argv[2], int(sys.argv[3])
saida = open(linhas, 'a', buffering=1)
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(caminho)
os.setgroups([]); os.setgid(uid); os.setuid(uid)
s.listen(8)
print('pronto', flush=True)
while True:
    c, _ = s.accept()
    for linha in c.makefile('r'):
        saida.write(linha)
        c.sendall(b'ok\n')
    c.close()
)";
  static inline int vezes_ = 0;
  std::filesystem::path saida_;
  ProcessoFundo processo_;
};

// Another user made the channel's socket first and answers "ok" to
// everything. Nothing is ever handed to it: a start while a copy holds the
// lock reaches no one (--sair: 4); a start when none holds it takes the lock,
// watches and says so in the log, and later starts reach it.
TEST_F(UmaCopia, CanalDeOutroUsuarioNaoRecebeNada) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's process needs root to arrange";
  com_token();
  const auto canal = canal_copia(home / ".orvek", pasta_execucao());
  const auto linhas = home / "alheio.linhas";
  {
    TravaCopia trava(canal);  // as a copy of ours that holds it would
    ASSERT_EQ(trava.tentar(nullptr), TravaCopia::Resultado::Tomada);
    ServidorAlheio alheio(canal.nome, linhas, 65534);
    auto r = teste::executar({ORVEK_BIN, "--sair"}, env, 30s, true);
    EXPECT_EQ(r.status, 4) << r.saida;
    EXPECT_NE(r.saida.find("não é deste usuário"), std::string::npos) << r.saida;
  }
  std::filesystem::remove(canal.nome);
  ServidorAlheio alheio(canal.nome, linhas, 65534);
  ProcessoFundo primeira({ORVEK_BIN}, env, home / "primeira.out");
  ASSERT_TRUE(esperar_janela("^Status$", primeira.pid())) << teste::ler(home / "primeira.out");
  EXPECT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas(sim) > 0; }, 20s)) << "it watches";
  EXPECT_NE(teste::ler(home / "primeira.out")
                .find("outro processo já atendia no canal de cópia única (pid " + std::to_string(alheio.pid()) +
                      ", de outro usuário): o Orvek inicia e vigia assim mesmo"),
            std::string::npos)
      << teste::ler(home / "primeira.out");
  fechar("^Status$", primeira.pid());
  segunda({ORVEK_BIN, "--status"});
  EXPECT_TRUE(esperar_janela("^Status$", primeira.pid(), 5s)) << "later starts reach the copy that watches";
  segunda({ORVEK_BIN, "--sair"});
  EXPECT_TRUE(primeira.esperar(3s));
  EXPECT_EQ(teste::ler(linhas), "") << "a request went to another user's process";
}

// A client of another user reaches the running copy's socket (here by
// CAP_DAC_OVERRIDE, as root's helpers may): the copy asks the system who
// connected before it reads a byte, and carries out nothing of it, neither
// "sair" nor a PDF written where the client says; the log names the client,
// never what it sent.
TEST_F(UmaCopia, PedidoDeOutroUsuarioEhRecusado) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's process needs root to arrange";
  com_token();
  ProcessoFundo primeira({ORVEK_BIN}, env, home / "primeira.out");
  ASSERT_TRUE(esperar_janela("^Status$", primeira.pid())) << teste::ler(home / "primeira.out");
  const auto canal = canal_copia(home / ".orvek", pasta_execucao());
  const auto pdf = home / "alheio.pdf";
  const std::string script = R"(
import socket, sys
for linha in sys.argv[2:]:
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(sys.argv[1])
    s.settimeout(5)
    try:
        s.sendall(linha.encode() + b'\n')
        print(repr(s.recv(100)), flush=True)
    except OSError as e:
        print(type(e).__name__, flush=True)
    s.close()
)";
  auto r = teste::executar({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                            "--inh-caps=+dac_override", "--ambient-caps=+dac_override", "--", "/usr/bin/python3", "-c",
                            script, canal.nome, "fechamento-pdf= " + pdf.string(), "status", "sair"},
                           {}, 30s, true);
  EXPECT_EQ(r.status, 0) << r.saida;
  EXPECT_EQ(r.saida.find("ok"), std::string::npos) << "the copy answered another user's process: " << r.saida;
  EXPECT_FALSE(primeira.esperar(1s)) << "another user's \"sair\" ended it: " << teste::ler(home / "primeira.out");
  EXPECT_FALSE(std::filesystem::exists(pdf));
  EXPECT_TRUE(janelas("^Status$", primeira.pid()).size() <= 1u);
  const std::string log = teste::ler(home / "primeira.out");
  EXPECT_NE(log.find("pedido de um processo de outro usuário recusado (pid "), std::string::npos) << log;
  EXPECT_EQ(log.find(pdf.string()), std::string::npos) << "what it sent was logged: " << log;
  // This user's own starts still reach it.
  segunda({ORVEK_BIN, "--sair"});
  EXPECT_TRUE(primeira.esperar(3s));
}

// Without a runtime folder of the user's own (none set, or another user's),
// the channel lives in Orvek's own folder of the user's cache, closed to
// others, never in /tmp.
TEST_F(UmaCopia, SemPastaDeExecucaoPropriaUsaADoCache) {
  com_token();
  const auto propria = home / ".cache/orvek";
  std::filesystem::create_directories(propria);
  chmod(propria.c_str(), 0755);  // made before with a wide umask
  const auto alheia = home / "runtime-alheio";
  std::filesystem::create_directories(alheia);
  if (geteuid() == 0) ASSERT_EQ(chown(alheia.c_str(), 65534, 65534), 0);
  chmod(alheia.c_str(), geteuid() == 0 ? 0700 : 0755);
  for (const std::string& xdg : {alheia.string(), std::string()}) {
    SCOPED_TRACE(xdg.empty() ? "no XDG_RUNTIME_DIR" : "XDG_RUNTIME_DIR of another user");
    env["XDG_RUNTIME_DIR"] = xdg;  // empty: removed
    env["XDG_CACHE_HOME"] = "";
    ProcessoFundo primeira({ORVEK_BIN}, env, home / "primeira.out");
    ASSERT_TRUE(esperar_janela("^Status$", primeira.pid())) << teste::ler(home / "primeira.out");
    struct stat s{};
    ASSERT_EQ(lstat(propria.c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 0777, 0700u);
    bool socket = false;
    for (const auto& e : std::filesystem::directory_iterator(propria)) socket = socket || e.is_socket();
    EXPECT_TRUE(socket) << "the channel is in " << propria;
    if (!xdg.empty())
      EXPECT_NE(teste::ler(home / "primeira.out").find("XDG_RUNTIME_DIR (" + xdg + ") não é uma pasta só deste usuário"),
                std::string::npos)
          << teste::ler(home / "primeira.out");
    fechar("^Status$", primeira.pid());
    segunda({ORVEK_BIN, "--status"});
    EXPECT_TRUE(esperar_janela("^Status$", primeira.pid(), 5s)) << "later starts reach it there";
    segunda({ORVEK_BIN, "--sair"});
    EXPECT_TRUE(primeira.esperar(3s));
  }
}

// How a freedesktop session decides whether to start the entries of one file name.
// The Startup tab's switch, as Windows writes it (the first byte, then the
// moment it was switched off, or zeros).
TEST(InicioComSistema, ChaveDaAbaInicializar) {
  using V = std::vector<unsigned char>;
  const std::pair<std::optional<V>, bool> casos[] = {
      {std::nullopt, true},                                    // never switched
      {V{0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},         // on
      {V{0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},         // on, as some versions write it
      {V{0x03, 0, 0, 0, 0x2a, 0x7b, 0x1c, 0x9d, 0x51, 0xd3, 0xda, 0x01}, false},  // off by the Startup tab
      {V{0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
      {V{0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
      {V{}, true},
  };
  for (const auto& [valor, ligado] : casos) EXPECT_EQ(inicio_aprovado(valor), ligado) << (valor && !valor->empty() ? (*valor)[0] : -1);
}

TEST(InicioComSistema, EntradaEmVigor) {
  const std::string sistema = "[Desktop Entry]\nType=Application\nName=Orvek\nExec=orvek\n";
  struct Caso {
    std::optional<std::string> usuario, sistema;
    bool em_vigor;
  };
  const Caso casos[] = {
      {std::nullopt, std::nullopt, false},
      {std::nullopt, sistema, true},
      {std::nullopt, sistema + "Hidden=true\n", false},
      {"[Desktop Entry]\nHidden=true\n", sistema, false},  // the user's overrides the system's
      {"[Desktop Entry]\nHidden = true\n", sistema, false},
      {"[Desktop Entry]\nHidden=false\nExec=orvek\n", std::nullopt, true},
      {"[Desktop Entry]\nType=Application\n", sistema, false},  // no Exec: nothing to start
      {"[Desktop Entry]\nExec=/opt/orvek/orvek\n[Desktop Action x]\nHidden=true\n", std::nullopt, true},
      {"[Desktop Entry]\r\nHidden=true\r\n", sistema, false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(autostart_em_vigor(c.usuario, c.sistema), c.em_vigor)
        << c.usuario.value_or("(no user entry)") << " over " << c.sistema.value_or("(no system entry)");
}

// The setting as the command line and a running copy carry it, judged by
// the files the session reads at login.
TEST_F(UmaCopia, IniciarComOSistemaPelaLinhaDeComando) {
  com_token();
  const auto xdg = home / "xdg";
  std::filesystem::create_directories(xdg / "autostart");
  std::filesystem::copy_file(ORVEK_SOURCE_DIR "/packaging/orvek.desktop", xdg / "autostart/orvek.desktop");
  env["XDG_CONFIG_DIRS"] = xdg.string();
  env["XDG_CONFIG_HOME"] = (home / "config").string();
  const auto do_usuario = home / "config/autostart/orvek.desktop";

  // With no copy running, Orvek starts with it set: the user's entry hides the system's.
  ProcessoFundo primeira(std::vector<std::string>{ORVEK_BIN, "--iniciar-com-o-sistema=nao"}, env, home / "primeira.out");
  ASSERT_TRUE(esperar_janela("^Status$", primeira.pid())) << teste::ler(home / "primeira.out");
  ASSERT_TRUE(std::filesystem::exists(do_usuario));
  EXPECT_NE(teste::ler(do_usuario).find("\nHidden=true\n"), std::string::npos) << teste::ler(do_usuario);
  // Handed to the running copy: the system's entry is in force again.
  segunda({ORVEK_BIN, "--iniciar-com-o-sistema=sim"});
  EXPECT_TRUE(teste::esperar_ate([&] { return !std::filesystem::exists(do_usuario); }, 5s));
  EXPECT_TRUE(std::filesystem::exists(xdg / "autostart/orvek.desktop")) << "the package's entry is left alone";

  // A build run from its folder, with no system entry: a user entry that starts this program.
  std::filesystem::remove(xdg / "autostart/orvek.desktop");
  segunda({ORVEK_BIN, "--iniciar-com-o-sistema=sim"});
  ASSERT_TRUE(teste::esperar_ate([&] { return std::filesystem::exists(do_usuario); }, 5s));
  const std::string entrada = teste::ler(do_usuario);
  EXPECT_NE(entrada.find("\nExec=\"" + std::filesystem::canonical(ORVEK_BIN).string() + "\"\n"), std::string::npos)
      << entrada;
  EXPECT_EQ(entrada.find("Hidden=true"), std::string::npos) << entrada;
  segunda({ORVEK_BIN, "--sair"});
  EXPECT_TRUE(primeira.esperar(3s));
}

TEST_F(UmaCopia, DuasPartidasAoMesmoTempo) {
  com_token();
  ProcessoFundo a({ORVEK_BIN}, env, home / "a.out");
  ProcessoFundo b({ORVEK_BIN}, env, home / "b.out");
  auto fim_a = a.esperar(3s);
  auto fim_b = b.esperar(fim_a ? 3s : 0ms);
  ASSERT_TRUE(fim_a.has_value() != fim_b.has_value()) << "exactly one keeps running\n"
                                                      << teste::ler(home / "a.out") << teste::ler(home / "b.out");
  EXPECT_EQ((fim_a ? fim_a : fim_b)->status, 0);
  const int viva = fim_a ? b.pid() : a.pid();
  // Its own status box, which the other's request brings forward: one box.
  ASSERT_TRUE(esperar_janela("^Status$", viva));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(janelas("^Status$", viva).size(), 1u);
  segunda({ORVEK_BIN, "--sair"});
  EXPECT_TRUE((fim_a ? b : a).esperar(3s));
}

}  // namespace
}  // namespace orvek
