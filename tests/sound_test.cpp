// The alert is heard: its sound reaches the session's sound system (a null
// sink recorded through its monitor), and nothing does while no alert opens.
#include <atomic>
#include <csignal>
#include <functional>
#include <map>
#include <set>
#include <cstdlib>
#include <thread>

#include <unistd.h>

#include <QWidget>
#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/waiting.h"
#include "ui/alert_window.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;

// The loudest sample of what the null sink played while `durante` ran.
double amplitude_maxima(const std::string& sink, const std::function<void()>& durante) {
  teste::PastaTemp pasta;
  const auto wav = pasta / "gravado.wav";
  {
    teste::ProcessoFundo parec({"parec", "-d", sink + ".monitor", "--file-format=wav", wav.string()});
    std::this_thread::sleep_for(500ms);  // connected and recording
    durante();
    ::kill(parec.pid(), SIGINT);  // parec closes the file properly on SIGINT
    parec.esperar(3s);
  }
  auto r = teste::executar({"sox", wav.string(), "-n", "stat"}, {}, 10s, true);
  const auto p = r.saida.find("Maximum amplitude:");
  if (p == std::string::npos) ADD_FAILURE() << "sox could not read the recording: " << r.saida;
  return p == std::string::npos ? -1 : std::atof(r.saida.c_str() + p + 18);
}

// The sound server's streams of this process now: their index and `event.id`.
std::map<std::string, std::string> nossos_sons() {
  const std::string nosso = "application.process.id = \"" + std::to_string(getpid()) + "\"";
  const std::string saida = teste::executar({"pactl", "list", "sink-inputs"}, {}, 5s).saida;
  std::map<std::string, std::string> r;
  for (std::size_t i = 0; (i = saida.find("Sink Input #", i)) != std::string::npos;) {
    const std::size_t j = std::min(saida.find("Sink Input #", i + 1), saida.size());
    const std::string bloco = saida.substr(i, j - i);
    const std::string indice = bloco.substr(12, bloco.find('\n') - 12);
    const auto e = bloco.find("event.id = \"");
    if (bloco.find(nosso) != std::string::npos && e != std::string::npos)
      r[indice] = bloco.substr(e + 12, bloco.find('"', e + 12) - e - 12);
    i = j;
  }
  return r;
}

// The theme's sounds this process began while `durante` ran, as the sound
// server names the streams it was given: once the sounds before have ended
// (a loaded machine starts one late), only streams new since then.
std::set<std::string> sons_tocados(const std::function<void()>& durante) {
  teste::esperar_ate([] { return nossos_sons().empty(); }, 10s);
  std::map<std::string, std::string> antes = nossos_sons();
  std::set<std::string> eventos;
  std::atomic<bool> fim{false};
  std::thread olhar([&] {
    while (!fim) {
      for (const auto& [indice, evento] : nossos_sons())
        if (!antes.count(indice)) eventos.insert(evento);
      std::this_thread::sleep_for(50ms);
    }
  });
  durante();
  fim = true;
  olhar.join();
  return eventos;
}

TEST(Som, AlertaSoaNoSistemaDeSomENadaSemAlerta) {
  if (!std::getenv("ORVEK_SESSAO_SOM")) GTEST_SKIP() << "needs the test session's sound server (scripts/test-session)";
  // A sink of this test's own, so alerts of tests running beside it are not heard here.
  const std::string sink = "orvek_som_" + std::to_string(getpid());
  auto carga = teste::executar({"pactl", "load-module", "module-null-sink", "sink_name=" + sink}, {}, 10s);
  ASSERT_EQ(carga.status, 0) << carga.saida;
  setenv("PULSE_SINK", sink.c_str(), 1);  // before the first sound of this process
  const double silencio = amplitude_maxima(sink, [] { std::this_thread::sleep_for(1s); });
  EXPECT_LT(silencio, 0.0005) << "a signal while no alert opened";

  QWidget root;
  const double alerta = amplitude_maxima(sink, [&] {
    construir_janela_alerta(&root, "R$ 12,50", "Bia", "Loja");
    std::this_thread::sleep_for(1s);  // the window's first second
  });
  std::printf("sound: max amplitude %.4f with an alert, %.4f without\n", alerta, silencio);
  EXPECT_GT(alerta, 0.005) << "no signal within 1 s of the window";

  // Money taken back sounds the theme's warning, not the payment's chime,
  // as the sound server names what it played.
  const auto chime = sons_tocados([&] {
    construir_janela_alerta(&root, "R$ 12,50", "Bia", "Loja");
    std::this_thread::sleep_for(1500ms);
  });
  EXPECT_EQ(chime, std::set<std::string>{"message-new-instant"});
  // Money that came back is no sale either: the warning too.
  const std::pair<const char*, std::function<void()>> de_volta[] = {
      {"devolvido", [&] { construir_janela_devolucao(&root, false, 2500, "Loja", "", "Do Pix de R$ 70,00"); }},
      {"contestado", [&] { construir_janela_devolucao(&root, true, 2500, "Loja", "", "Do Pix de R$ 70,00"); }},
      {"liberado", [&] { construir_janela_liberacao(&root, MotivoLiberacao::ContestacaoTerminou, 2500, "Loja", "Do Pix de R$ 25,00 de 15/12 09:00"); }},
  };
  for (const auto& [nome, construir] : de_volta) {
    const auto aviso = sons_tocados([&] {
      construir();
      std::this_thread::sleep_for(1500ms);
    });
    EXPECT_EQ(aviso, std::set<std::string>{"dialog-warning"}) << nome;
  }
  teste::executar({"pactl", "unload-module", carga.saida.substr(0, carga.saida.find('\n'))}, {}, 10s);
}

}  // namespace
}  // namespace orvek
