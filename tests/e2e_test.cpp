// The real program on the test session's display, with openbox as window
// manager and trayer as the tray, driven by xdotool like a person would.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>
#include <thread>

#include <gtest/gtest.h>

#include "sim/rude_server.h"
#include "sim/substitute.h"
#include "store/stored_files.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/provider_log.h"
#include "tests/support/waiting.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;
using teste::ProcessoFundo;

std::string comando(const std::vector<std::string>& argv) {
  std::vector<std::string> completo = {"/usr/bin/env"};
  completo.insert(completo.end(), argv.begin(), argv.end());
  return teste::executar(completo, {}, 10s).saida;
}

std::vector<std::string> janelas_xdotool(const std::vector<std::string>& busca) {
  std::vector<std::string> args = {"xdotool", "search"};
  args.insert(args.end(), busca.begin(), busca.end());
  std::istringstream in(comando(args));
  std::vector<std::string> ids;
  for (std::string id; in >> id;) ids.push_back(id);
  return ids;
}

// The visible windows whose name matches `nome`, once there is one; none when
// `prazo` passes first.
std::vector<std::string> esperar_janelas(const std::string& nome, std::chrono::milliseconds prazo) {
  std::vector<std::string> achadas;
  teste::esperar_ate(
      [&] {
        achadas = janelas_xdotool({"--onlyvisible", "--name", nome});
        return !achadas.empty();
      },
      prazo);
  return achadas;
}

std::map<std::string, int> geometria(const std::string& janela) {
  std::istringstream in(comando({"xdotool", "getwindowgeometry", "--shell", janela}));
  std::map<std::string, int> g;
  for (std::string linha; std::getline(in, linha);) {
    auto igual = linha.find('=');
    if (igual != std::string::npos) g[linha.substr(0, igual)] = std::atoi(linha.c_str() + igual + 1);
  }
  return g;
}

// The shown windows titled `titulo`, as a screen reader reads them over the
// session's accessibility bus: the texts of their shown labels, and their
// tables' rows cell by cell. None when the bus cannot be read.
struct JanelaLida {
  std::vector<std::string> textos;
  std::vector<std::vector<std::string>> linhas;
  bool tem_texto(const std::string& parte) const {
    for (const auto& t : textos)
      if (t.find(parte) != std::string::npos) return true;
    return false;
  }
};
std::vector<JanelaLida> ler_janelas(const std::string& titulo) {
  const auto r = teste::executar({"/usr/bin/python3", ORVEK_SOURCE_DIR "/tests/ler_janelas.py", titulo}, {}, 20s);
  const auto j = nlohmann::json::parse(r.saida, nullptr, false);
  std::vector<JanelaLida> lidas;
  if (!j.is_array()) return lidas;
  for (const auto& w : j) {
    JanelaLida l;
    for (const auto& t : w["textos"]) l.textos.push_back(t.get<std::string>());
    for (const auto& linha : w["linhas"]) l.linhas.push_back(linha.get<std::vector<std::string>>());
    lidas.push_back(std::move(l));
  }
  return lidas;
}
// The session's screen reader setting, on from before the program starts
// (it then puts its windows on the accessibility bus from the first) until
// the test ends, so that later tests' programs run as they did.
class LeitorDeTela {
 public:
  LeitorDeTela() { definir("--ligar"); }
  ~LeitorDeTela() { definir("--desligar"); }

 private:
  static void definir(const char* como) {
    teste::executar({"/usr/bin/python3", ORVEK_SOURCE_DIR "/tests/ler_janelas.py", como}, {}, 20s);
  }
};
std::string juntar(const std::vector<JanelaLida>& janelas) {
  std::string r;
  for (const auto& w : janelas) {
    r += "[";
    for (const auto& t : w.textos) r += " «" + t + "»";
    for (const auto& l : w.linhas) {
      r += " |";
      for (const auto& c : l) r += " " + c + " |";
    }
    r += " ]";
  }
  return r;
}

// "R$ 42,00", as the provider's amount reads in Brazil.
std::string em_reais(double valor) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "R$ %.2f", valor);
  std::string r = buf;
  r[r.find('.')] = ',';
  return r;
}

void capturar(const std::string& nome) {
  std::filesystem::create_directories(ORVEK_BUILD_DIR "/test-artifacts");
  comando({"import", "-window", "root", ORVEK_BUILD_DIR "/test-artifacts/" + nome});
}

TEST(PontaAPonta, AlertaNaTelaESaidaPelaBandeja) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test session's display";
  sim::Substituto sim;
  sim.adicionar_conta("TOK-e2e", {{"first_name", "Loja"}, {"last_name", "Exemplo"}});
  const auto historia = teste::historia_esperada(sim, sim.gerar_pagamentos("TOK-e2e", 25, 11));
  teste::PastaTemp home;
  teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja Exemplo", "token": "TOK-e2e"})");

  ProcessoFundo wm({"openbox"});
  std::this_thread::sleep_for(300ms);
  ProcessoFundo bandeja({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                         "--SetDockType", "true", "--transparent", "false"});
  std::this_thread::sleep_for(300ms);
  ProcessoFundo orvek({ORVEK_BIN},
                      {{"HOME", home.caminho()}, {"QT_QPA_PLATFORM", "xcb"}, {"ORVEK_API_BASE", sim.base()},
                       {"ORVEK_CA_FILE", sim.arquivo_ca()}},
                      home / "orvek.out");

  auto polls = [&] { return teste::contar_rodadas(sim); };
  ASSERT_TRUE(teste::esperar_ate([&] { return polls() > 0; }, 20s)) << "the worker never polled";
  const auto id = sim.adicionar_pagamento("TOK-e2e", sim::Substituto::pagamento("approved", "pix", 42.9, "Marina"));

  const auto alerta = esperar_janelas("Pagamento Recebido", 15s);
  ASSERT_FALSE(alerta.empty()) << "no alert window appeared";
  std::this_thread::sleep_for(500ms);  // let it paint
  auto g = geometria(alerta[0]);
  EXPECT_EQ(g["WIDTH"], 320);
  EXPECT_EQ(g["HEIGHT"], 170);
  // Centred: the frame's corner is placed at the centre less half the size;
  // the client area sits inside the frame's border and title bar.
  EXPECT_NEAR(g["X"], 1280 / 2 - 160, 12);
  EXPECT_NEAR(g["Y"], 1024 / 2 - 85, 40);
  capturar("alerta.png");

  // The tray icon: the visible ORVEK window that is not the alert.
  std::string icone;
  for (const auto& w : janelas_xdotool({"--onlyvisible", "--class", "ORVEK"})) {
    auto gw = geometria(w);
    if (gw["WIDTH"] <= 64 && gw["HEIGHT"] <= 64 && gw["Y"] < 40) icone = w;
  }
  ASSERT_FALSE(icone.empty()) << "tray icon not found";
  comando({"import", "-window", "root", "-crop", "240x40+1040+0", ORVEK_BUILD_DIR "/test-artifacts/bandeja.png"});

  // An outage: the icon gets its red mark, and the status box tells since when.
  for (const auto& w : alerta) comando({"xdotool", "windowclose", w});
  sim.derrubar();
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::ler(home / "orvek.out").find("sem resposta") != std::string::npos; },
                                 20s))
      << teste::ler(home / "orvek.out");
  std::this_thread::sleep_for(500ms);  // the tray repaints
  capturar("bandeja-sem-resposta.png");
  comando({"import", "-window", "root", "-crop", "240x40+1040+0", ORVEK_BUILD_DIR "/test-artifacts/bandeja-sem-resposta-recorte.png"});
  comando({"xdotool", "mousemove", "--window", icone, "4", "4", "click", "3"});
  std::this_thread::sleep_for(700ms);
  comando({"xdotool", "key", "Down", "Down"});  // "📊 Status"
  std::this_thread::sleep_for(200ms);
  comando({"xdotool", "key", "Return"});
  const auto caixa = esperar_janelas("^Status$", 5s);
  EXPECT_FALSE(caixa.empty()) << "no status box";
  std::this_thread::sleep_for(500ms);
  capturar("status-sem-resposta.png");
  if (!caixa.empty()) {
    comando({"xdotool", "windowactivate", "--sync", caixa[0]});
    comando({"xdotool", "key", "Return"});
  }
  sim.levantar();
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::ler(home / "orvek.out").find("respondeu de novo") != std::string::npos; },
                                 20s));
  std::this_thread::sleep_for(300ms);

  comando({"xdotool", "mousemove", "--window", icone, "4", "4", "click", "3"});
  std::this_thread::sleep_for(700ms);
  capturar("menu-bandeja.png");
  comando({"xdotool", "key", "Up"});  // from no selection, Up selects the last item: "🚪 Sair"
  std::this_thread::sleep_for(200ms);
  comando({"xdotool", "key", "Return"});
  const auto clique = std::chrono::steady_clock::now();
  auto fim = orvek.esperar(3s);
  const auto gasto = std::chrono::steady_clock::now() - clique;
  ASSERT_TRUE(fim) << "still running after Sair";
  EXPECT_EQ(fim->sinal, 0);
  EXPECT_EQ(fim->status, 0);
  // The exit's 500 ms, with margin for a loaded machine.
  EXPECT_LT(gasto, 1000ms) << std::chrono::duration_cast<std::chrono::milliseconds>(gasto).count() << " ms";
  auto ids = ler_ids(teste::ler(home / ".orvek/ids.json"));
  ASSERT_TRUE(ids);
  EXPECT_TRUE(ids->count(id));
  EXPECT_EQ(ids->size(), historia.size() + 1) << "the history (less what could still be approved) and the payment";
}

// "Sair" (here from a later start, `orvek --sair`) while the file dialog of
// "Salvar CSV…" is open: the program ends cleanly, status 0.
TEST(PontaAPonta, SairComODialogoDoCsvAberto) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test session's display";
  sim::Substituto sim;
  sim.adicionar_conta("TOK-csv", {{"first_name", "Loja"}});
  sim.adicionar_pagamento("TOK-csv", sim::Substituto::pagamento("approved", "pix", 12.5, "Maria"));
  teste::PastaTemp home;
  teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja", "token": "TOK-csv"})");
  const std::map<std::string, std::string> env = {{"HOME", home.caminho()},
                                                  {"QT_QPA_PLATFORM", "xcb"},
                                                  {"ORVEK_API_BASE", sim.base()},
                                                  {"ORVEK_CA_FILE", sim.arquivo_ca()}};
  ProcessoFundo wm({"openbox"});
  std::this_thread::sleep_for(300ms);
  ProcessoFundo bandeja({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                         "--SetDockType", "true", "--transparent", "false"});
  std::this_thread::sleep_for(300ms);
  ProcessoFundo orvek({ORVEK_BIN, "--recebidos-hoje"}, env, home / "orvek.out");
  const auto janela = esperar_janelas("^Recebidos hoje$", 20s);
  ASSERT_FALSE(janela.empty()) << teste::ler(home / "orvek.out");
  std::this_thread::sleep_for(500ms);
  // "Salvar CSV…" sits at the window's bottom right, under the total.
  auto g = geometria(janela[0]);
  comando({"xdotool", "mousemove", std::to_string(g["X"] + g["WIDTH"] - 56), std::to_string(g["Y"] + g["HEIGHT"] - 43),
           "click", "1"});
  const auto dialogo = esperar_janelas("^Salvar CSV$", 10s);
  ASSERT_FALSE(dialogo.empty()) << "the file dialog did not open";
  const auto sair = teste::executar({ORVEK_BIN, "--sair"}, env, 10s);
  EXPECT_EQ(sair.status, 0);
  auto fim = orvek.esperar(5s);
  ASSERT_TRUE(fim) << "still running after Sair";
  EXPECT_EQ(fim->sinal, 0) << teste::ler(home / "orvek.out");
  EXPECT_EQ(fim->status, 0) << teste::ler(home / "orvek.out");
}

// Another account's token pasted while /users/me answers 503 for good, the
// program closed for the day with --sair and started again with the
// provider answering: no other account's id stood beside the token, so the
// new start asks whose it is, a PIX of the new account (its collector_id
// named, as every real payment) gets one alert, nothing of either history
// does, and config.json ends with the new account's name and id.
TEST(PontaAPonta, TokenDeOutraContaSemConsultaEReinicio) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test session's display";
  sim::Substituto sim;
  sim.adicionar_conta("TOK-velha", {{"id", 111}, {"first_name", "Loja"}, {"last_name", "Velha"}});
  sim.adicionar_conta("TOK-nova", {{"id", 222}, {"first_name", "Loja"}, {"last_name", "Nova"}});
  sim.gerar_pagamentos("TOK-velha", 10, 5);
  sim.gerar_pagamentos("TOK-nova", 15, 6);
  auto antigo = sim::Substituto::pix_recebido(19.9, "NU PAGAMENTOS S.A.", "E18236120202701020900Hist0r1a0001");
  antigo["_sim_em"] = sim.agora_ms() - 60'000;  // well before the token, past the provider's clocks' margin
  sim.adicionar_pagamento("TOK-nova", antigo);
  teste::PastaTemp home;
  teste::escrever(home / ".orvek/config.json",
                  R"({"nome_conta": "Loja Velha", "id_conta": "111", "token": "TOK-velha"})");
  const std::map<std::string, std::string> env = {{"HOME", home.caminho()},
                                                  {"QT_QPA_PLATFORM", "xcb"},
                                                  {"ORVEK_API_BASE", sim.base()},
                                                  {"ORVEK_CA_FILE", sim.arquivo_ca()}};
  ProcessoFundo wm({"openbox"});
  std::this_thread::sleep_for(300ms);
  auto orvek = std::make_unique<ProcessoFundo>(std::vector<std::string>{ORVEK_BIN}, env, home / "orvek.out");
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas_boas(sim) >= 2; }, 20s))
      << teste::ler(home / "orvek.out");

  sim.enfileirar_falha_em("/users/me", {sim::Falha::Tipo::Status, 503}, 1'000'000);
  teste::executar({ORVEK_BIN, "--configurar-token"}, env, 10s);
  const auto dialogo = esperar_janelas("^Configurar Token$", 10s);
  ASSERT_FALSE(dialogo.empty()) << teste::ler(home / "orvek.out");
  comando({"xdotool", "windowactivate", "--sync", dialogo[0]});
  const std::int64_t antes = sim.agora_ms();
  comando({"xdotool", "type", "--delay", "20", "TOK-nova"});
  comando({"xdotool", "key", "Return"});
  const auto sucesso = esperar_janelas("^Sucesso$", 15s);
  ASSERT_FALSE(sucesso.empty()) << teste::ler(home / "orvek.out");
  comando({"xdotool", "windowactivate", "--sync", sucesso[0]});
  comando({"xdotool", "key", "Return"});
  const auto escrito = ler_config(teste::ler(home / ".orvek/config.json"));
  ASSERT_TRUE(escrito && escrito->conta_a_confirmar) << teste::ler(home / ".orvek/config.json");
  EXPECT_EQ(escrito->id_conta, "") << "no other account's id beside the token";
  EXPECT_EQ(escrito->conta_a_confirmar->id_anterior, "111");
  EXPECT_TRUE(escrito->conta_a_confirmar->desde_ms && *escrito->conta_a_confirmar->desde_ms >= antes - 1000 &&
              *escrito->conta_a_confirmar->desde_ms <= sim.agora_ms())
      << teste::ler(home / ".orvek/config.json");
  const auto sair = teste::executar({ORVEK_BIN, "--sair"}, env, 15s);
  EXPECT_EQ(sair.status, 0);
  ASSERT_TRUE(orvek->esperar(10s)) << "still running after --sair";
  EXPECT_TRUE(janelas_xdotool({"--name", "Pagamento Recebido"}).empty()) << "nothing of either history";

  // The next morning: the provider answers.
  sim.limpar_falhas();
  auto rodadas_da_nova = [&] {
    std::size_t n = 0;
    for (const auto& p : sim.pedidos()) n += teste::e_rodada_boa(p) && teste::autorizacao(p) == "Bearer TOK-nova";
    return n;
  };
  orvek = std::make_unique<ProcessoFundo>(std::vector<std::string>{ORVEK_BIN}, env, home / "orvek2.out");
  ASSERT_TRUE(teste::esperar_ate([&] { return rodadas_da_nova() >= 2; }, 20s)) << teste::ler(home / "orvek2.out");
  sim.adicionar_pagamento("TOK-nova", sim::Substituto::pix_recebido(
                                          37.5, "NU PAGAMENTOS S.A.",
                                          sim::Substituto::id_fim_a_fim("18236120", sim.agora_ms(), 7)));
  const auto alerta = esperar_janelas("Pagamento Recebido", 15s);
  EXPECT_EQ(alerta.size(), 1u) << teste::ler(home / "orvek2.out");
  const std::size_t depois = rodadas_da_nova();
  ASSERT_TRUE(teste::esperar_ate([&] { return rodadas_da_nova() >= depois + 2; }, 20s));
  EXPECT_EQ(janelas_xdotool({"--name", "Pagamento Recebido"}).size(), 1u)
      << "one alert, nothing of either history: " << teste::ler(home / "orvek2.out");
  EXPECT_TRUE(teste::esperar_ate(
      [&] { return teste::ler(home / ".orvek/config.json") == R"({"nome_conta": "Loja Nova", "id_conta": "222"})"; },
      10s))
      << teste::ler(home / ".orvek/config.json");
  for (const char* saida : {"orvek.out", "orvek2.out"})
    EXPECT_EQ(teste::ler(home / saida).find("TOK-nova"), std::string::npos) << "the token is never written";
  teste::executar({ORVEK_BIN, "--sair"}, env, 15s);
  EXPECT_TRUE(orvek->esperar(10s));
}

// The program as a merchant's PC may leave it: its clock 400 days ahead
// (the provider's certificate out of its validity on that clock), no
// network at all (a namespace of its own with loopback only, so that no
// packet leaves it), or a provider's address that resets the connection in
// the handshake, before any certificate. Each cause is said in its own
// words, in the log the status box and the tooltip follow.
TEST(PontaAPonta, FalhaDoLadoDoComercianteDizACausa) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test session's display";
  sim::Substituto sim;
  sim.adicionar_conta("TOK-causa", {{"first_name", "Loja"}});
  sim::ServidorRude reset(sim::Rudeza::ResetAposHello);
  enum class Destino { Substituto, Real, Reset, Alheia };
  struct Caso {
    const char* nome;
    std::vector<std::string> antes;  // the command the program runs under
    Destino destino;
    const char* linha;
    const char* foto;
  } casos[] = {
      {"the PC's clock 400 days ahead", {"faketime", "-f", "+400d"}, Destino::Substituto,
       "orvek.watch: relógio do computador errado (certificado fora da validade) desde ", "status-relogio-errado.png"},
      {"no network", {"unshare", "-n"}, Destino::Real, "orvek.watch: sem internet desde ", "status-sem-internet.png"},
      {"reset in the handshake", {"env"}, Destino::Reset, "orvek.watch: sem resposta do Mercado Pago desde ",
       "status-reset-no-handshake.png"},
      // Set in the user's environment to steal the token: refused, and the
      // provider asked instead (which this namespace cannot reach).
      {"a base on another host", {"unshare", "-n"}, Destino::Alheia,
       "ORVEK_API_BASE não é um servidor deste computador", "status-base-alheia.png"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    if (c.antes[0] == "unshare" && geteuid() != 0) {
      std::printf("skipped without root: %s\n", c.nome);
      continue;
    }
    teste::PastaTemp home;
    teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja", "token": "TOK-causa"})");
    std::map<std::string, std::string> env = {{"HOME", home.caminho()},
                                              {"QT_QPA_PLATFORM", "xcb"},
                                              {"FAKETIME_DONT_FAKE_MONOTONIC", "1"}};
    // Without the substitute the program asks for the real provider's name,
    // which cannot be resolved where it runs: nothing leaves the namespace.
    switch (c.destino) {
      case Destino::Substituto:
        env["ORVEK_API_BASE"] = sim.base();
        env["ORVEK_CA_FILE"] = sim.arquivo_ca();
        break;
      case Destino::Real:
        env["ORVEK_API_BASE"] = "";
        env["ORVEK_CA_FILE"] = "";
        break;
      case Destino::Reset:
        env["ORVEK_API_BASE"] = "https://127.0.0.1:" + std::to_string(reset.porta());
        env["ORVEK_CA_FILE"] = sim.arquivo_ca();
        break;
      case Destino::Alheia:
        env["ORVEK_API_BASE"] = "https://pagamentos.example.com";
        env["ORVEK_CA_FILE"] = sim.arquivo_ca();
        break;
    }
    std::vector<std::string> argv = c.antes;
    argv.push_back(ORVEK_BIN);
    ProcessoFundo orvek(argv, env, home / "orvek.out");
    EXPECT_TRUE(teste::esperar_ate([&] { return teste::ler(home / "orvek.out").find(c.linha) != std::string::npos; },
                                   30s))
        << teste::ler(home / "orvek.out");
    EXPECT_EQ(teste::ler(home / "orvek.out").find("TOK-causa"), std::string::npos) << "the token is never written";
    if (c.destino == Destino::Reset) {
      EXPECT_EQ(teste::ler(home / "orvek.out").find("não segura"), std::string::npos) << teste::ler(home / "orvek.out");
    }
    // A base of the environment is said; one that is not local is none.
    const bool local = c.destino == Destino::Substituto || c.destino == Destino::Reset;
    EXPECT_EQ(teste::ler(home / "orvek.out").find("⚠ Servidor de teste") != std::string::npos, local)
        << teste::ler(home / "orvek.out");
    if (c.destino == Destino::Alheia) {
      EXPECT_TRUE(teste::esperar_ate(
          [&] { return teste::ler(home / "orvek.out").find("orvek.watch: sem internet desde ") != std::string::npos; },
          30s))
          << "the provider's own base was asked: " << teste::ler(home / "orvek.out");
    }
    // The status box, asked for by a later start under the same conditions.
    std::vector<std::string> status = c.antes;
    status.insert(status.end(), {ORVEK_BIN, "--status"});
    teste::executar(status, env, 10s);
    if (!esperar_janelas("^Status$", 10s).empty()) {
      std::this_thread::sleep_for(500ms);
      capturar(c.foto);
    }
    std::vector<std::string> sair = c.antes;
    sair.insert(sair.end(), {ORVEK_BIN, "--sair"});
    teste::executar(sair, env, 10s);
    EXPECT_TRUE(orvek.esperar(10s)) << "still running after --sair";
  }
}

// A panel down the screen's left side (here trayer, which also hosts the
// tray icon) takes its width from the area windows get: the alert is centred
// on what is left, measured from that area's own corner.
TEST(PontaAPonta, AlertaCentradoNaAreaLivreDaTela) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test session's display";
  sim::Substituto sim;
  sim.adicionar_conta("TOK-area", {{"first_name", "Loja"}});
  sim.gerar_pagamentos("TOK-area", 5, 5);
  teste::PastaTemp home;
  teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja", "token": "TOK-area"})");
  ProcessoFundo wm({"openbox"});
  std::this_thread::sleep_for(300ms);
  constexpr int kPainel = 200;
  ProcessoFundo painel({"trayer", "--edge", "left", "--align", "top", "--widthtype", "pixel", "--width",
                        std::to_string(kPainel), "--heighttype", "pixel", "--height", "1024", "--SetDockType", "true",
                        "--SetPartialStrut", "true", "--transparent", "false"});
  ASSERT_TRUE(teste::esperar_ate(
      [] { return comando({"xprop", "-root", "_NET_WORKAREA"}).find("= " + std::to_string(kPainel) + ", 0,") != std::string::npos; },
      10s))
      << "the window manager did not leave the panel's width out: " << comando({"xprop", "-root", "_NET_WORKAREA"});
  ProcessoFundo orvek({ORVEK_BIN},
                      {{"HOME", home.caminho()}, {"QT_QPA_PLATFORM", "xcb"}, {"ORVEK_API_BASE", sim.base()},
                       {"ORVEK_CA_FILE", sim.arquivo_ca()}},
                      home / "orvek.out");
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas(sim) > 0; }, 20s)) << teste::ler(home / "orvek.out");
  sim.adicionar_pagamento("TOK-area", sim::Substituto::pagamento("approved", "pix", 9.9, "Sara"));
  const auto alerta = esperar_janelas("Pagamento Recebido", 15s);
  ASSERT_FALSE(alerta.empty()) << teste::ler(home / "orvek.out");
  std::this_thread::sleep_for(300ms);
  auto g = geometria(alerta[0]);
  EXPECT_NEAR(g["X"], kPainel + (1280 - kPainel) / 2 - 160, 12) << "centred on the area the panel leaves";
  EXPECT_NEAR(g["Y"], 1024 / 2 - 85, 40);
  capturar("alerta-com-painel.png");
}

// The till's program keeps the keyboard: a terminal stands in for it, and
// xdotool types into whatever has the focus, as a barcode scanner would. No
// tray host, so the status box also opens by itself at the start.
TEST(PontaAPonta, AlertaNaoTomaOTecladoDoCaixa) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test session's display";
  sim::Substituto sim;
  sim.adicionar_conta("TOK-caixa", {{"first_name", "Loja"}});
  sim.gerar_pagamentos("TOK-caixa", 5, 3);
  teste::PastaTemp home;
  teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja", "token": "TOK-caixa"})");
  const auto digitado = home / "caixa.txt";

  ProcessoFundo wm({"openbox"});
  std::this_thread::sleep_for(300ms);
  ProcessoFundo caixa({"xterm", "-T", "caixa-do-pdv", "-e", "sh", "-c", "cat > '" + digitado.string() + "'"});
  const auto terminal = esperar_janelas("^caixa-do-pdv$", 10s);
  ASSERT_EQ(terminal.size(), 1u) << "the terminal did not open";
  comando({"xdotool", "windowactivate", "--sync", terminal[0]});
  auto ativa = [] {
    auto s = comando({"xdotool", "getactivewindow"});
    return s.substr(0, s.find_first_of("\r\n"));
  };
  ASSERT_EQ(ativa(), terminal[0]);
  std::vector<std::string> codigos;
  auto escanear = [&](const std::string& codigo) {
    codigos.push_back(codigo);
    comando({"xdotool", "type", "--delay", "20", codigo + "\n"});
  };
  auto tudo_chegou = [&] {
    std::string esperado;
    for (const auto& c : codigos) esperado += c + "\n";
    return teste::esperar_ate([&] { return teste::ler(digitado) == esperado; }, 5s);
  };
  escanear("7891000100103");
  ASSERT_TRUE(tudo_chegou()) << teste::ler(digitado);

  ProcessoFundo orvek({ORVEK_BIN},
                      {{"HOME", home.caminho()}, {"QT_QPA_PLATFORM", "xcb"}, {"ORVEK_API_BASE", sim.base()},
                       {"ORVEK_CA_FILE", sim.arquivo_ca()}},
                      home / "orvek.out");
  const auto status = esperar_janelas("^Status$", 20s);
  ASSERT_FALSE(status.empty()) << "no tray: the status box opens by itself " << teste::ler(home / "orvek.out");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(ativa(), terminal[0]) << "the status box it opened by itself took the keyboard";
  escanear("7891000053508");
  EXPECT_TRUE(tudo_chegou()) << teste::ler(digitado);

  ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas(sim) > 0; }, 20s)) << teste::ler(home / "orvek.out");
  sim.adicionar_pagamento("TOK-caixa", sim::Substituto::pagamento("approved", "pix", 23.4, "Paula"));
  const auto alerta = esperar_janelas("Pagamento Recebido", 15s);
  ASSERT_EQ(alerta.size(), 1u) << "one alert window";
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(ativa(), terminal[0]) << "the alert took the keyboard";
  escanear("7896004000015");
  escanear("12");
  EXPECT_TRUE(tudo_chegou()) << "keystrokes lost while the alert shows: " << teste::ler(digitado);
  EXPECT_EQ(ativa(), terminal[0]);
  capturar("alerta-sem-teclado.png");
  EXPECT_EQ(janelas_xdotool({"--onlyvisible", "--name", "Pagamento Recebido"}), alerta)
      << "the Enter meant for the till closed the alert";
  EXPECT_NE(comando({"xprop", "-id", alerta[0], "_NET_WM_STATE"}).find("_NET_WM_STATE_ABOVE"), std::string::npos)
      << "always on top";
  // Above the terminal in the window manager's stacking order (bottom first).
  const std::string pilha = comando({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
  auto posicao = [&](const std::string& decimal) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", std::stoul(decimal));
    return pilha.find(hex);
  };
  ASSERT_NE(posicao(alerta[0]), std::string::npos) << pilha;
  ASSERT_NE(posicao(terminal[0]), std::string::npos) << pilha;
  EXPECT_GT(posicao(alerta[0]), posicao(terminal[0])) << pilha;
}

// A shop PC that logs in by itself: the secret service is started on demand
// and takes 15 s to come up. On a bus of this test's own, the keyring is a
// gnome-keyring that D-Bus starts when first asked, after a pause.
class ChaveiroSobDemanda {
 public:
  explicit ChaveiroSobDemanda(const teste::PastaTemp& home) : home_(home) {
    const auto dir = home_ / "barramento";
    std::filesystem::create_directories(dir / "servicos");
    std::filesystem::create_directories(home_ / "run");
    std::filesystem::permissions(home_ / "run", std::filesystem::perms::owner_all);
    teste::escrever(dir / "atraso", "0");
    teste::escrever(dir / "servicos/org.freedesktop.secrets.service",
                    "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/sh -c 'sleep \"$(cat " +
                        (dir / "atraso").string() +
                        ")\"; printf senha | exec gnome-keyring-daemon --foreground --unlock --components=secrets'\n");
    teste::escrever(dir / "sessao.conf",
                    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                    "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>session</type>"
                    "<listen>unix:path=" + (dir / "bus").string() + "</listen><servicedir>" + (dir / "servicos").string() +
                    "</servicedir><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    endereco_ = "unix:path=" + (dir / "bus").string();
  }
  void atraso(int segundos) { teste::escrever(home_ / "barramento/atraso", std::to_string(segundos)); }
  // A bus (and so a keyring to be started) anew.
  void subir() {
    barramento_.reset();
    std::filesystem::remove(home_ / "barramento/bus");
    barramento_.emplace(std::vector<std::string>{"dbus-daemon", "--nofork", "--nopidfile",
                                                 "--config-file=" + (home_ / "barramento/sessao.conf").string()},
                        ambiente());
    teste::esperar_ate([&] { return std::filesystem::exists(home_ / "barramento/bus"); }, 10s);
  }
  void descer() {
    barramento_.reset();
    // The keyring daemon ends with its bus; make sure of it.
    teste::executar({"/usr/bin/env", "pkill", "-f", "--", "gnome-keyring-daemon --foreground --unlock"}, {}, 5s);
  }
  ~ChaveiroSobDemanda() { descer(); }
  // What the program and the keyring see: this bus, a runtime folder apart
  // from the session's own keyring.
  std::map<std::string, std::string> ambiente() const {
    return {{"HOME", home_.caminho()}, {"XDG_RUNTIME_DIR", (home_ / "run").string()},
            {"DBUS_SESSION_BUS_ADDRESS", endereco_}, {"GNOME_KEYRING_CONTROL", ""}, {"XDG_DATA_HOME", ""}};
  }

 private:
  const teste::PastaTemp& home_;
  std::string endereco_;
  std::optional<ProcessoFundo> barramento_;
};

TEST(Chaveiro, ChaveiroQueDemoraNaoEhFaltaDeToken) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test session's display";
  sim::Substituto sim;
  sim.adicionar_conta("TOK-lento", {{"first_name", "Loja"}, {"last_name", "Lenta"}});
  sim.gerar_pagamentos("TOK-lento", 5, 8);
  teste::PastaTemp home;
  ChaveiroSobDemanda chaveiro(home);
  auto env = chaveiro.ambiente();
  env.insert({{"QT_QPA_PLATFORM", "xcb"}, {"ORVEK_API_BASE", sim.base()}, {"ORVEK_CA_FILE", sim.arquivo_ca()}});
  const auto config = home / ".orvek/config.json";

  chaveiro.subir();
  {  // A keyring that answers and holds no entry: the token dialog at once, as always.
    ProcessoFundo vazio({ORVEK_BIN}, env, home / "vazio.out");
    EXPECT_FALSE(esperar_janelas("^Configurar Token$", 10s).empty()) << teste::ler(home / "vazio.out");
    teste::executar({ORVEK_BIN, "--sair"}, env, 10s);
    EXPECT_TRUE(vazio.esperar(5s));
  }
  // The token goes into the keyring as an older version's config.json hands it over.
  teste::escrever(config, R"({"token": "TOK-lento"})");
  {
    ProcessoFundo antes({ORVEK_BIN}, env, home / "antes.out");
    ASSERT_TRUE(teste::esperar_ate([&] { return teste::ler(config) == R"({"nome_conta": "Loja Lenta", "id_conta": "52000001"})"; }, 30s))
        << teste::ler(config) << teste::ler(home / "antes.out");
    teste::executar({ORVEK_BIN, "--sair"}, env, 10s);
    ASSERT_TRUE(antes.esperar(5s));
  }
  chaveiro.descer();

  // The next login: the keyring is started on demand and takes 15 s.
  chaveiro.atraso(15);
  chaveiro.subir();
  sim.limpar_registro();
  const auto inicio = std::chrono::steady_clock::now();
  ProcessoFundo orvek({ORVEK_BIN}, env, home / "orvek.out");
  // Up at once, no tray host here: its status box, saying it waits.
  ASSERT_FALSE(esperar_janelas("^Status$", 5s).empty()) << teste::ler(home / "orvek.out");
  const auto ate_a_caixa = std::chrono::steady_clock::now() - inicio;
  std::this_thread::sleep_for(300ms);
  capturar("aguardando-chaveiro.png");
  EXPECT_NE(teste::ler(home / "orvek.out").find("o chaveiro do sistema ainda não respondeu"), std::string::npos)
      << teste::ler(home / "orvek.out");
  EXPECT_TRUE(janelas_xdotool({"--onlyvisible", "--name", "^Configurar Token$"}).empty())
      << "a keyring that has not answered is not a missing token";
  EXPECT_EQ(teste::contar_rodadas(sim), 0u);

  // Then watching with the stored token.
  ASSERT_TRUE(teste::esperar_ate(
      [&] {
        for (const auto& p : sim.pedidos())
          if (teste::e_rodada(p) && teste::autorizacao(p) == "Bearer TOK-lento" && p.status == 200) return true;
        return false;
      },
      60s))
      << teste::ler(home / "orvek.out");
  const auto ate_a_rodada = std::chrono::steady_clock::now() - inicio;
  EXPECT_TRUE(janelas_xdotool({"--onlyvisible", "--name", "^Configurar Token$"}).empty());
  std::printf("keyring 15 s late: status box after %lld ms, first round answered after %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(ate_a_caixa).count()),
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(ate_a_rodada).count()));
  teste::executar({ORVEK_BIN, "--sair"}, env, 10s);
  EXPECT_TRUE(orvek.esperar(5s));
}

// Two screens, the primary one smaller than the other (Xinerama on an X
// server of this test's own, with no window manager, so the position is the
// program's): the alert is centred on the primary screen.
TEST(PontaAPonta, DuasTelasAlertaNaPrincipal) {
  int n = 150;
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) ++n;
  const std::string tela = ":" + std::to_string(n);
  ProcessoFundo x({"Xvfb", tela, "-screen", "0", "1024x768x24", "-screen", "1", "1280x1024x24", "+xinerama",
                   "-nolisten", "tcp"});
  ASSERT_TRUE(teste::esperar_ate([&] { return std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)); }, 10s));
  sim::Substituto sim;
  sim.adicionar_conta("TOK-telas", {{"first_name", "Loja"}});
  sim.gerar_pagamentos("TOK-telas", 5, 6);
  teste::PastaTemp home;
  teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja", "token": "TOK-telas"})");
  ProcessoFundo orvek({ORVEK_BIN},
                      {{"HOME", home.caminho()}, {"DISPLAY", tela}, {"QT_QPA_PLATFORM", "xcb"},
                       {"ORVEK_API_BASE", sim.base()}, {"ORVEK_CA_FILE", sim.arquivo_ca()}},
                      home / "orvek.out");
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas(sim) > 0; }, 20s)) << teste::ler(home / "orvek.out");
  sim.adicionar_pagamento("TOK-telas", sim::Substituto::pagamento("approved", "pix", 3, "Telma"));
  std::string janela;
  ASSERT_TRUE(teste::esperar_ate(
      [&] {
        std::istringstream in(teste::executar({"/usr/bin/env", "DISPLAY=" + tela, "xdotool", "search", "--onlyvisible",
                                               "--name", "Pagamento Recebido"},
                                              {}, 5s)
                                  .saida);
        return static_cast<bool>(in >> janela);
      },
      15s))
      << teste::ler(home / "orvek.out");
  std::this_thread::sleep_for(300ms);
  std::istringstream in(
      teste::executar({"/usr/bin/env", "DISPLAY=" + tela, "xdotool", "getwindowgeometry", "--shell", janela}, {}, 5s).saida);
  std::map<std::string, int> g;
  for (std::string linha; std::getline(in, linha);)
    if (auto i = linha.find('='); i != std::string::npos) g[linha.substr(0, i)] = std::atoi(linha.c_str() + i + 1);
  EXPECT_EQ(g["X"], 1024 / 2 - 160) << "centred on the primary screen, not on the whole desktop";
  EXPECT_EQ(g["Y"], 768 / 2 - 85);
}

// A Wayland session (weston, headless) with Qt's Wayland plugin installed and
// an X server beside it: the program takes the X11 platform, where its alert
// can stay on top and be centred.
TEST(PontaAPonta, SessaoWaylandUsaX11ParaOAlerta) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test session's display";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  ASSERT_TRUE(runtime && *runtime);
  // No window manager runs here; the work area an earlier test's window
  // manager left on the root window (it may be killed before it takes a
  // panel's strut back) must not move the program's centre.
  comando({"xprop", "-root", "-remove", "_NET_WORKAREA"});
  ProcessoFundo weston({"weston", "--backend=headless-backend.so", "--socket=orvek-wayland", "--idle-time=0"},
                       {}, std::string(runtime) + "/weston.log");
  ASSERT_TRUE(teste::esperar_ate([&] { return std::filesystem::exists(std::string(runtime) + "/orvek-wayland"); }, 10s))
      << teste::ler(std::string(runtime) + "/weston.log");
  sim::Substituto sim;
  sim.adicionar_conta("TOK-wl", {{"first_name", "Loja"}});
  sim.gerar_pagamentos("TOK-wl", 5, 2);
  teste::PastaTemp home;
  teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja", "token": "TOK-wl"})");
  ProcessoFundo orvek({ORVEK_BIN},
                      {{"HOME", home.caminho()}, {"QT_QPA_PLATFORM", ""}, {"XDG_SESSION_TYPE", "wayland"},
                       {"WAYLAND_DISPLAY", "orvek-wayland"}, {"ORVEK_API_BASE", sim.base()},
                       {"ORVEK_CA_FILE", sim.arquivo_ca()}},
                      home / "orvek.out");
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas(sim) > 0; }, 20s)) << teste::ler(home / "orvek.out");
  sim.adicionar_pagamento("TOK-wl", sim::Substituto::pagamento("approved", "pix", 7, "Wanda"));
  const auto alerta = esperar_janelas("Pagamento Recebido", 15s);
  ASSERT_FALSE(alerta.empty()) << "the alert did not open on the X display: " << teste::ler(home / "orvek.out");
  std::this_thread::sleep_for(300ms);
  auto g = geometria(alerta[0]);
  EXPECT_EQ(g["X"], 1280 / 2 - 160) << "centred (no window manager here: the position is the program's)";
  EXPECT_EQ(g["Y"], 1024 / 2 - 85);
  EXPECT_NE(comando({"xprop", "-id", alerta[0], "_NET_WM_STATE"}).find("_NET_WM_STATE_ABOVE"), std::string::npos)
      << "always on top";
  EXPECT_NE(teste::ler(home / "orvek.out").find("nenhuma bandeja do sistema"), std::string::npos)
      << "with no tray at all it watches, alerts, and says there is no tray";
}

// The other tray protocol: a StatusNotifierItem over D-Bus, as KDE Plasma,
// GNOME's AppIndicator extension, Budgie and XFCE host it.
TEST(PontaAPonta, BandejaStatusNotifierItem) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test session's display";
  teste::PastaTemp home;
  const auto saida_host = home / "host.out";
  const auto gatilho = home / "clicar";
  ProcessoFundo host({"/usr/bin/python3", ORVEK_SOURCE_DIR "/tests/sni_host.py", gatilho.string()}, {}, saida_host);
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::ler(saida_host).find("pronto") != std::string::npos; }, 10s))
      << teste::ler(saida_host);
  sim::Substituto sim;
  sim.adicionar_conta("TOK-sni", {{"first_name", "Loja"}});
  teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja", "token": "TOK-sni"})");
  ProcessoFundo orvek({ORVEK_BIN},
                      {{"HOME", home.caminho()}, {"QT_QPA_PLATFORM", "xcb"}, {"ORVEK_API_BASE", sim.base()},
                       {"ORVEK_CA_FILE", sim.arquivo_ca()}},
                      home / "orvek.out");
  nlohmann::json item;
  ASSERT_TRUE(teste::esperar_ate(
      [&] {
        std::istringstream in(teste::ler(saida_host));
        for (std::string l; std::getline(in, l);) {
          auto j = nlohmann::json::parse(l, nullptr, false);
          if (j.is_object() && (j.contains("rotulos") || j.contains("erro"))) item = j;
        }
        return !item.is_null();
      },
      20s))
      << "the item never registered: " << teste::ler(saida_host) << teste::ler(home / "orvek.out");
  ASSERT_FALSE(item.contains("erro")) << item.dump();
  EXPECT_EQ(item["rotulos"], nlohmann::json({"⚙ Configurar Token", "📊 Status", "🧾 Recebidos hoje",
                                             "📄 Fechamento do dia", "🔎 Conferir um Pix", "🔁 Repetir o último Pix",
                                             "🚀 Iniciar com o sistema", "🔊 Falar o valor", "🚪 Sair"}));
  const std::string texto = item["titulo"].get<std::string>() + "|" + item["dica"].dump();
  EXPECT_NE(texto.find("Monitor PIX Tarnel"), std::string::npos) << texto;
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas(sim) > 0; }, 20s)) << "watching while in the tray";

  teste::escrever(gatilho, "🚪 Sair");
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::ler(saida_host).find("clicado") != std::string::npos; }, 10s))
      << teste::ler(saida_host);
  const auto clique = std::chrono::steady_clock::now();
  auto fim = orvek.esperar(3s);
  const auto gasto = std::chrono::steady_clock::now() - clique;
  ASSERT_TRUE(fim) << "still running after Sair";
  EXPECT_EQ(fim->status, 0);
  // The exit's 500 ms, with margin for a loaded machine.
  EXPECT_LT(gasto, 1000ms) << std::chrono::duration_cast<std::chrono::milliseconds>(gasto).count() << " ms";
}

// libfaketime's library, as Debian installs it (faketime's own).
std::string biblioteca_faketime() {
  std::error_code erro;
  for (const auto& pasta : std::filesystem::directory_iterator("/usr/lib", erro)) {
    const auto lib = pasta.path() / "faketime/libfaketimeMT.so.1";
    if (std::filesystem::exists(lib)) return lib.string();
  }
  return {};
}

// São Paulo's midnights, by the test's own sums: three hours behind UTC all
// year since 2019.
constexpr std::int64_t kAtrasSaoPauloMs = 3 * 3600 * 1000LL;
std::int64_t proxima_meia_noite_sp(std::int64_t ms) {
  constexpr std::int64_t kDia = 24 * 3600 * 1000LL;
  return ((ms - kAtrasSaoPauloMs) / kDia + 1) * kDia + kAtrasSaoPauloMs;
}
std::string data_sp(std::int64_t ms) {
  const std::time_t t = static_cast<std::time_t>((ms - kAtrasSaoPauloMs) / 1000);
  char buf[16];
  std::strftime(buf, sizeof buf, "%d/%m/%Y", std::gmtime(&t));
  return buf;
}

std::string hhmm_sp(std::int64_t ms) {
  const std::int64_t minutos = ((ms - kAtrasSaoPauloMs) / 60000) % (24 * 60);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(minutos / 60), static_cast<int>(minutos % 60));
  return buf;
}

// "Recebidos hoje" left open while the PC's clock (and the provider's)
// passes midnight, in São Paulo: the window turns to the new day by itself,
// a PIX announced just after midnight is the new day's and never sits beside
// yesterday's rows, and the rows, the total and the CSV it saves are the new
// day's PIX alone, as the substitute holds them. The PC's clock is
// libfaketime's, read from a file the test moves on.
TEST(PontaAPonta, RecebidosHojeAbertoNaViradaDoDia) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test session's display";
  const std::string faketime = biblioteca_faketime();
  ASSERT_FALSE(faketime.empty()) << "libfaketime is not installed (scripts/install-deps test)";
  const std::int64_t real =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The midnight after the next ten minutes: the clock only ever moves ahead.
  const std::int64_t meia_noite = proxima_meia_noite_sp(real + 10 * 60'000);
  const std::int64_t adiantado_s = (meia_noite - 120'000 - real) / 1000;  // 23:58 and a little, here and there
  sim::OpcoesSubstituto opcoes;
  opcoes.desvio_relogio_ms = adiantado_s * 1000;
  sim::Substituto sim(opcoes);
  sim.adicionar_conta("TOK-virada", {{"id", 52000777}, {"first_name", "Loja"}});
  auto pix = [&](double valor, const char* nome, std::int64_t ms) {
    auto p = sim::Substituto::pagamento("approved", "pix", valor, nome);
    p["_sim_em"] = ms;
    return sim.adicionar_pagamento("TOK-virada", p);
  };
  pix(9, "Anteontem", meia_noite - 25 * 3600 * 1000LL);
  pix(80, "Cedo", meia_noite - 3 * 3600 * 1000LL);
  pix(12.5, "Tarde", meia_noite - 5 * 60'000);
  teste::PastaTemp home;
  teste::escrever(home / ".orvek/config.json",
                  R"({"nome_conta": "Loja", "id_conta": "52000777", "token": "TOK-virada"})");
  const auto relogio = home / "relogio";
  teste::escrever(relogio, "+" + std::to_string(adiantado_s));
  const std::map<std::string, std::string> env = {
      {"HOME", home.caminho()}, {"QT_QPA_PLATFORM", "xcb"}, {"ORVEK_API_BASE", sim.base()},
      {"ORVEK_CA_FILE", sim.arquivo_ca()}, {"TZ", "America/Sao_Paulo"}, {"LD_PRELOAD", faketime},
      {"FAKETIME_TIMESTAMP_FILE", relogio.string()}, {"FAKETIME_CACHE_DURATION", "1"},
      {"FAKETIME_DONT_FAKE_MONOTONIC", "1"}};
  ProcessoFundo wm({"openbox"});
  std::this_thread::sleep_for(300ms);
  ProcessoFundo bandeja({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                         "--SetDockType", "true", "--transparent", "false"});
  std::this_thread::sleep_for(300ms);
  LeitorDeTela leitor;
  ProcessoFundo orvek({ORVEK_BIN, "--recebidos-hoje"}, env, home / "orvek.out");
  ASSERT_FALSE(esperar_janelas("^Recebidos hoje$", 20s).empty()) << teste::ler(home / "orvek.out");
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas_boas(sim) >= 2; }, 20s))
      << teste::ler(home / "orvek.out");

  // Before midnight: yesterday's list, and a PIX announced joins it.
  sim.adicionar_pagamento("TOK-virada", sim::Substituto::pagamento("approved", "pix", 5, "Noite"));
  std::vector<JanelaLida> lidas;
  auto janela_com = [&](const std::string& texto) {
    lidas = ler_janelas("Recebidos hoje");
    return lidas.size() == 1 && lidas[0].tem_texto(texto);
  };
  ASSERT_TRUE(teste::esperar_ate([&] { return janela_com("Total: R$ 97,50 em 3 pagamentos"); }, 20s))
      << juntar(lidas) << teste::ler(home / "orvek.out");
  ASSERT_LT(sim.agora_ms(), meia_noite) << "the list was to be yesterday's";

  // Midnight passes on both clocks: 00:00:30 there and here. One PIX was
  // approved at 00:00:10, another is announced now.
  teste::escrever(relogio, "+" + std::to_string(adiantado_s + 150));
  sim.adiantar_relogio(150'000);
  pix(7, "Madrugada", meia_noite + 10'000);
  sim.adicionar_pagamento("TOK-virada", sim::Substituto::pagamento("approved", "pix", 42, "Joana"));

  // The new day's PIX as the substitute holds them, newest first.
  struct Pix {
    std::int64_t id, quando_ms;
    std::string nome;
    double valor;
  };
  std::vector<Pix> do_dia;
  for (const auto& a : sim.aprovacoes()) {
    if (a.quando_ms < meia_noite || a.metodo != "pix") continue;
    const auto p = sim.pagamento_atual(a.id);
    do_dia.insert(do_dia.begin(), {a.id, a.quando_ms, p["payer"]["first_name"].get<std::string>(),
                                   p["transaction_amount"].get<double>()});
  }
  ASSERT_EQ(do_dia.size(), 2u);
  std::vector<std::vector<std::string>> linhas;
  double soma = 0;
  for (const auto& p : do_dia) {
    linhas.push_back({hhmm_sp(p.quando_ms), p.nome, em_reais(p.valor), "", ""});
    soma += p.valor;
  }
  const std::string total = "Total: " + em_reais(soma) + " em 2 pagamentos";
  // Every reading meanwhile: yesterday's names never beside the new day's.
  bool misturada = false;
  ASSERT_TRUE(teste::esperar_ate(
      [&] {
        lidas = ler_janelas("Recebidos hoje");
        if (lidas.size() != 1) return false;
        std::set<std::string> nomes;
        for (const auto& l : lidas[0].linhas)
          if (l.size() > 1) nomes.insert(l[1]);
        const bool de_ontem = nomes.count("Cedo") || nomes.count("Tarde") || nomes.count("Noite");
        misturada = misturada || (de_ontem && (nomes.count("Madrugada") || nomes.count("Joana")));
        return lidas[0].linhas == linhas && lidas[0].tem_texto(total);
      },
      40s))
      << juntar(lidas) << "\nexpected " << total << teste::ler(home / "orvek.out");
  EXPECT_FALSE(misturada) << "the new day's PIX sat beside yesterday's rows";

  // "Salvar CSV…" (at the window's bottom right), a path typed into the dialog.
  const auto janela = esperar_janelas("^Recebidos hoje$", 5s);
  ASSERT_FALSE(janela.empty());
  auto g = geometria(janela[0]);
  comando({"xdotool", "mousemove", std::to_string(g["X"] + g["WIDTH"] - 56), std::to_string(g["Y"] + g["HEIGHT"] - 43),
           "click", "1"});
  const auto dialogo = esperar_janelas("^Salvar CSV$", 10s);
  ASSERT_FALSE(dialogo.empty()) << "the file dialog did not open";
  const auto arquivo = home / "virada.csv";
  comando({"xdotool", "windowactivate", "--sync", dialogo[0]});
  comando({"xdotool", "key", "ctrl+a"});
  comando({"xdotool", "type", "--delay", "10", arquivo.string()});
  comando({"xdotool", "key", "Return"});
  ASSERT_TRUE(teste::esperar_ate([&] { return std::filesystem::exists(arquivo); }, 10s)) << "no file written";
  std::string esperado = "\xEF\xBB\xBFHora;Nome;Valor;ID;Banco;ID Pix;Devolvido;Data;Situação\r\n";
  for (const auto& p : do_dia)
    esperado += hhmm_sp(p.quando_ms) + ";" + p.nome + ";" + em_reais(p.valor).substr(3) + ";" + std::to_string(p.id) +
                ";;;0,00;" + data_sp(p.quando_ms) + ";recebido\r\n";
  EXPECT_EQ(teste::ler(arquivo), esperado);

  EXPECT_EQ(teste::executar({ORVEK_BIN, "--sair"}, env, 15s).status, 0);
  EXPECT_TRUE(orvek.esperar(10s)) << "still running after --sair";
}

// A PIX of R$ 100,00, R$ 10,00 of it refunded, then charged back: a window
// for each return, the charge-back's for the R$ 90,00 that was left, and
// "Conferir um Pix" for 100,00 lists it as given back and no longer vouches
// for it.
TEST(PontaAPonta, EstornoDepoisDeDevolucaoParcial) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test session's display";
  sim::Substituto sim;
  sim.adicionar_conta("TOK-estorno", {{"id", 52000778}, {"first_name", "Loja"}});
  sim.gerar_pagamentos("TOK-estorno", 5, 4);
  teste::PastaTemp home;
  teste::escrever(home / ".orvek/config.json",
                  R"({"nome_conta": "Loja", "id_conta": "52000778", "token": "TOK-estorno"})");
  const std::map<std::string, std::string> env = {{"HOME", home.caminho()},
                                                  {"QT_QPA_PLATFORM", "xcb"},
                                                  {"ORVEK_API_BASE", sim.base()},
                                                  {"ORVEK_CA_FILE", sim.arquivo_ca()}};
  ProcessoFundo wm({"openbox"});
  std::this_thread::sleep_for(300ms);
  ProcessoFundo bandeja({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                         "--SetDockType", "true", "--transparent", "false"});
  std::this_thread::sleep_for(300ms);
  LeitorDeTela leitor;
  ProcessoFundo orvek({ORVEK_BIN}, env, home / "orvek.out");
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas_boas(sim) >= 2; }, 20s))
      << teste::ler(home / "orvek.out");

  const auto id = sim.adicionar_pagamento(
      "TOK-estorno", sim::Substituto::pix_recebido(100, "NU PAGAMENTOS S.A.",
                                                   sim::Substituto::id_fim_a_fim("18236120", sim.agora_ms(), 9)));
  ASSERT_FALSE(esperar_janelas("Pagamento Recebido", 15s).empty()) << teste::ler(home / "orvek.out");

  std::vector<JanelaLida> devolvidos;
  auto uma_com = [&](const std::string& valor) {
    devolvidos = ler_janelas("Pix Devolvido");
    for (const auto& w : devolvidos)
      if (w.tem_texto(valor)) return true;
    return false;
  };
  ASSERT_TRUE(sim.devolver(id, 10.0));
  ASSERT_TRUE(teste::esperar_ate([&] { return uma_com("R$ 10,00"); }, 20s))
      << juntar(devolvidos) << teste::ler(home / "orvek.out");
  ASSERT_TRUE(sim.estornar(id));
  EXPECT_TRUE(teste::esperar_ate([&] { return uma_com("R$ 90,00"); }, 20s))
      << "no window for the R$ 90,00 charged back: " << juntar(devolvidos) << teste::ler(home / "orvek.out");
  // A few rounds on, still one window for each return.
  const std::size_t rodadas = teste::contar_rodadas_boas(sim);
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas_boas(sim) >= rodadas + 2; }, 20s));
  devolvidos = ler_janelas("Pix Devolvido");
  EXPECT_EQ(devolvidos.size(), 2u) << juntar(devolvidos);
  // Nothing came back and no dispute was opened: no window says so.
  EXPECT_TRUE(ler_janelas("Pix Liberado").empty() && ler_janelas("Pix Contestado").empty());

  // "Conferir um Pix" for the amount on the customer's receipt.
  teste::executar({ORVEK_BIN, "--conferir-pix=100,00"}, env, 10s);
  std::vector<JanelaLida> conferir;
  const std::vector<std::string>* linha = nullptr;
  ASSERT_TRUE(teste::esperar_ate(
      [&] {
        conferir = ler_janelas("Conferir um Pix");
        linha = nullptr;
        if (conferir.size() != 1) return false;
        for (const auto& l : conferir[0].linhas)
          for (const auto& c : l)
            if (c.find("100,00") != std::string::npos) linha = &l;
        return linha != nullptr;
      },
      20s))
      << juntar(conferir) << teste::ler(home / "orvek.out");
  std::string celulas;
  for (const auto& c : *linha) celulas += c + " | ";
  EXPECT_NE(celulas.find("devolvido"), std::string::npos) << "the row shows it given back: " << celulas;
  EXPECT_EQ(celulas.find("10,00"), std::string::npos) << "all of it given back, not R$ 10,00 of it: " << celulas;
  EXPECT_FALSE(conferir[0].tem_texto("✅")) << "it vouches for a PIX given back: " << juntar(conferir);
  std::printf("money back: %s\nConferir um Pix: %s\n", juntar(devolvidos).c_str(), juntar(conferir).c_str());

  EXPECT_EQ(teste::executar({ORVEK_BIN, "--sair"}, env, 15s).status, 0);
  EXPECT_TRUE(orvek.esperar(10s)) << "still running after --sair";
}

// "📄 Fechamento do dia" of yesterday in São Paulo, on a day with PIX,
// money taken back (also of a PIX of an earlier day) and a dispute, as the
// real program writes its PDF (alone, then by the running copy) and shows its
// window; the PDF read back with pdftotext.
std::string instante_sp(std::int64_t ms) {
  const std::time_t t = static_cast<std::time_t>((ms - kAtrasSaoPauloMs) / 1000);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000-03:00", std::gmtime(&t));
  return buf;
}
std::string iso_sp(std::int64_t ms) {
  const std::time_t t = static_cast<std::time_t>((ms - kAtrasSaoPauloMs) / 1000);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", std::gmtime(&t));
  return buf;
}
std::string pdf_em_texto(const std::filesystem::path& pdf) {
  return teste::executar({"/usr/bin/pdftotext", "-layout", pdf.string(), "-"}, {}, 20s).saida;
}

TEST(PontaAPonta, FechamentoDoDiaEmPdfENaJanela) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test session's display";
  sim::Substituto sim;
  sim.adicionar_conta("TOK-fech", {{"id", 4242}, {"first_name", "Loja"}, {"last_name", "Exemplo"}});
  const std::int64_t agora = sim.agora_ms();
  constexpr std::int64_t kDia = 86'400'000, kHora = 3'600'000;
  // Yesterday's midnight in São Paulo, on the provider's clock.
  const std::int64_t hoje_sp = (agora - kAtrasSaoPauloMs) / kDia * kDia + kAtrasSaoPauloMs;
  const std::int64_t ontem = hoje_sp - kDia;
  auto pix = [&](double valor, std::int64_t quando, unsigned semente) {
    auto p = sim::Substituto::pix_recebido(valor, "NU PAGAMENTOS S.A.", sim::Substituto::id_fim_a_fim("18236120", quando, semente));
    p["_sim_em"] = quando;
    p["date_approved"] = instante_sp(quando);
    return p;
  };
  auto mudou = [&](nlohmann::json p, std::int64_t quando) {
    p["date_last_updated"] = instante_sp(quando);
    return p;
  };
  auto reembolso = [&](double valor, std::int64_t quando) {
    return nlohmann::json{{"id", 7100000 + quando % 1000}, {"amount", valor}, {"status", "approved"},
                          {"date_created", instante_sp(quando)}};
  };
  // An earlier day's PIX, given back in full yesterday at 11:00.
  auto antigo = mudou(pix(60, ontem - 2 * kDia, 1), ontem + 11 * kHora);
  antigo["status"] = "refunded";
  antigo["transaction_amount_refunded"] = 60;
  antigo["refunds"] = nlohmann::json::array({reembolso(60, ontem + 11 * kHora)});
  sim.adicionar_pagamento("TOK-fech", antigo);
  sim.adicionar_pagamento("TOK-fech", pix(150, ontem + 9 * kHora + 15 * 60'000, 2));
  // Refunded today: yesterday's PIX, today's return.
  auto hoje_devolvido = mudou(pix(45, ontem + 10 * kHora, 3), hoje_sp + 60'000);
  hoje_devolvido["status"] = "refunded";
  hoje_devolvido["transaction_amount_refunded"] = 45;
  hoje_devolvido["refunds"] = nlohmann::json::array({reembolso(45, hoje_sp + 60'000)});
  sim.adicionar_pagamento("TOK-fech", hoje_devolvido);
  auto parte = mudou(pix(1234.56, ontem + 14 * kHora + 30 * 60'000, 4), ontem + 16 * kHora);
  parte["transaction_amount_refunded"] = 34.56;
  parte["status_detail"] = "partially_refunded";
  parte["refunds"] = nlohmann::json::array({reembolso(34.56, ontem + 16 * kHora)});
  sim.adicionar_pagamento("TOK-fech", parte);
  auto contestado = mudou(pix(80, ontem + 20 * kHora, 5), ontem + 21 * kHora);
  contestado["status"] = "in_mediation";
  sim.adicionar_pagamento("TOK-fech", contestado);
  auto cartao = sim::Substituto::pagamento("approved", "visa", 99, "Ana");
  cartao["_sim_em"] = ontem + 12 * kHora;
  sim.adicionar_pagamento("TOK-fech", cartao);
  auto outra = pix(77, ontem + 13 * kHora, 6);
  outra["collector_id"] = 9999;
  sim.adicionar_pagamento("TOK-fech", outra);

  teste::PastaTemp home;
  teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja", "id_conta": "4242", "token": "TOK-fech"})");
  const std::map<std::string, std::string> env = {{"HOME", home.caminho()},
                                                  {"QT_QPA_PLATFORM", "xcb"},
                                                  {"TZ", "America/Sao_Paulo"},
                                                  {"ORVEK_API_BASE", sim.base()},
                                                  {"ORVEK_CA_FILE", sim.arquivo_ca()}};
  const std::string dia = iso_sp(ontem);
  const std::vector<std::string> totais = {"Pix recebidos: 4 — R$ 1.509,56", "Devolvido no dia: R$ 94,56 (2)",
                                           "Em contestação: 1 — R$ 80,00", "Líquido: R$ 1.415,00"};
  auto conferir_pdf = [&](const std::filesystem::path& pdf) {
    const std::string texto = pdf_em_texto(pdf);
    for (const auto& t : totais) EXPECT_NE(texto.find(t), std::string::npos) << t << " not in:\n" << texto;
    // The list's rows: each PIX of the day with its time and its receipt's ID; each return with its PIX's day.
    for (const auto& [hora, valor] : std::vector<std::pair<std::string, std::string>>{
             {"09:15:00", "R$ 150,00"}, {"10:00:00", "R$ 45,00 ↩ devolvido"},
             {"14:30:00", "R$ 1.234,56 ↩ R$ 34,56 devolvido"}, {"20:00:00", "R$ 80,00 ⚠ contestado"}})
    {
      // On one line, in that order, however wide the columns.
      const auto em = texto.find("\n" + hora);
      const auto fim = em == std::string::npos ? em : texto.find('\n', em + 1);
      EXPECT_NE(em == std::string::npos ? em : texto.substr(em, fim - em).find(valor), std::string::npos)
          << hora << " " << valor << " not in:\n" << texto;
    }
    EXPECT_NE(texto.find(sim::Substituto::id_fim_a_fim("18236120", ontem + 9 * kHora + 15 * 60'000, 2)), std::string::npos);
    EXPECT_NE(texto.find(data_sp(ontem - 2 * kDia)), std::string::npos) << "the return's PIX of an earlier day";
    EXPECT_EQ(texto.find("R$ 99,00"), std::string::npos) << "a card payment in the closing";
    EXPECT_EQ(texto.find("R$ 77,00"), std::string::npos) << "another account's PIX in the closing";
    EXPECT_EQ(texto.find("incompleto"), std::string::npos);
    EXPECT_NE(texto.find("Página 1 de 1"), std::string::npos);
    EXPECT_NE(texto.find("Gerado pelo Orvek em "), std::string::npos);
    return texto;
  };

  // No copy runs: this start alone, with the stored token.
  const auto sozinho = home / "sozinho.pdf";
  auto r = teste::executar({ORVEK_BIN, "--fechamento=" + dia, "--pdf=" + sozinho.string()}, env, 60s, true);
  ASSERT_EQ(r.status, 0) << r.saida;
  std::printf("%s", conferir_pdf(sozinho).c_str());
  const std::string ids_sozinho = teste::ler(home / ".orvek/ids.json");
  r = teste::executar({ORVEK_BIN, "--fechamento=" + dia, "--pdf=" + (home / ".orvek/ids.json").string()}, env, 60s, true);
  EXPECT_EQ(r.status, 1) << r.saida;
  EXPECT_NE(r.saida.find("o PDF não pode ser gravado na pasta de dados do Orvek"), std::string::npos) << r.saida;
  EXPECT_EQ(teste::ler(home / ".orvek/ids.json"), ids_sozinho);

  ProcessoFundo wm({"openbox"});
  std::this_thread::sleep_for(300ms);
  LeitorDeTela leitor;
  ProcessoFundo orvek({ORVEK_BIN}, env, home / "orvek.out");
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas_boas(sim) >= 2; }, 20s)) << teste::ler(home / "orvek.out");
  // The running copy writes it (a path relative to where the start runs).
  std::filesystem::create_directories(home / "relatorios");
  r = teste::executar({"/bin/sh", "-c", "cd '" + (home / "relatorios").string() + "' && exec \"$0\" \"$@\"", ORVEK_BIN,
                       "--pdf=copia.pdf", "--fechamento=" + dia},
                      env, 60s, true);
  ASSERT_EQ(r.status, 0) << r.saida << teste::ler(home / "orvek.out");
  conferir_pdf(home / "relatorios/copia.pdf");

  // Bad input: a clear line and status 2 for a day no closing shows, 1 for a file that cannot be written.
  for (const std::string& ruim : {std::string("2026-02-30"), iso_sp(agora + 2 * kDia), iso_sp(agora - 100 * kDia)}) {
    r = teste::executar({ORVEK_BIN, "--fechamento=" + ruim, "--pdf=" + (home / "ruim.pdf").string()}, env, 20s, true);
    EXPECT_EQ(r.status, 2) << ruim << ": " << r.saida;
    EXPECT_NE(r.saida.find(ruim), std::string::npos) << r.saida;
  }
  r = teste::executar({ORVEK_BIN, "--fechamento=" + dia, "--pdf=/proc/fechamento.pdf"}, env, 60s, true);
  EXPECT_EQ(r.status, 1) << r.saida;
  EXPECT_NE(r.saida.find("/proc/fechamento.pdf"), std::string::npos) << r.saida;
  // Never in the data folder, whoever asks: ids.json and its siblings stay as they were.
  const auto ids = home / ".orvek/ids.json";
  const std::string ids_antes = teste::ler(ids);
  std::filesystem::create_directory_symlink(home / ".orvek", home / "dados");
  for (const auto& dentro : {ids, home / "dados/preferencias.json", home / ".orvek/fechamento.pdf"}) {
    r = teste::executar({ORVEK_BIN, "--fechamento=" + dia, "--pdf=" + dentro.string()}, env, 60s, true);
    EXPECT_EQ(r.status, 1) << dentro << ": " << r.saida;
    EXPECT_NE(r.saida.find("o PDF não pode ser gravado na pasta de dados do Orvek"), std::string::npos) << r.saida;
  }
  EXPECT_EQ(teste::ler(ids), ids_antes);
  EXPECT_FALSE(std::filesystem::exists(home / ".orvek/preferencias.json") &&
               teste::ler(home / ".orvek/preferencias.json").rfind("%PDF", 0) == 0);
  EXPECT_FALSE(std::filesystem::exists(home / ".orvek/fechamento.pdf"));
  teste::escrever(home / "arquivo", "x");
  r = teste::executar({ORVEK_BIN, "--fechamento=" + dia, "--pdf=" + (home / "arquivo/fechamento.pdf").string()}, env, 60s, true);
  EXPECT_EQ(r.status, 1) << r.saida;
  EXPECT_FALSE(std::filesystem::exists(home / "ruim.pdf"));
  for (const auto& e : std::filesystem::directory_iterator(home.caminho()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << "left behind: " << e.path();

  // "--fechamento" (handed to the running copy) opens the window on that day.
  EXPECT_EQ(teste::executar({ORVEK_BIN, "--fechamento=" + dia}, env, 10s).status, 0);
  const auto janela = esperar_janelas("^Fechamento do dia$", 10s);
  ASSERT_EQ(janela.size(), 1u);
  auto g = geometria(janela[0]);
  EXPECT_NEAR(g["WIDTH"], 560, 40);
  EXPECT_NEAR(g["HEIGHT"], 640, 40);
  ASSERT_TRUE(teste::esperar_ate(
      [&] {
        const auto lidas = ler_janelas("Fechamento do dia");
        if (lidas.size() != 1) return false;
        for (const auto& t : totais)
          if (!lidas[0].tem_texto(t)) return false;
        return true;
      },
      30s))
      << juntar(ler_janelas("Fechamento do dia")) << teste::ler(home / "orvek.out");
  std::this_thread::sleep_for(300ms);  // the chart painted
  std::filesystem::create_directories(ORVEK_BUILD_DIR "/test-artifacts");
  comando({"import", "-window", janela[0], ORVEK_BUILD_DIR "/test-artifacts/fechamento-do-dia.png"});
  EXPECT_TRUE(std::filesystem::exists(ORVEK_BUILD_DIR "/test-artifacts/fechamento-do-dia.png"));

  EXPECT_EQ(teste::executar({ORVEK_BIN, "--sair"}, env, 15s).status, 0);
  EXPECT_TRUE(orvek.esperar(10s)) << "still running after --sair";

  // No token stored for this data folder: said, status 1, nothing written.
  teste::PastaTemp vazia;
  std::map<std::string, std::string> sem_token = env;
  sem_token["HOME"] = vazia.caminho();
  r = teste::executar({ORVEK_BIN, "--fechamento=" + dia, "--pdf=" + (vazia / "f.pdf").string()}, sem_token, 30s, true);
  EXPECT_EQ(r.status, 1) << r.saida;
  EXPECT_NE(r.saida.find("token"), std::string::npos) << r.saida;
  EXPECT_FALSE(std::filesystem::exists(vazia / "f.pdf"));
}

}  // namespace
}  // namespace orvek
