// The amount said aloud, judged by what the session's speech-dispatcher was
// asked to say (its output module writes each text down with its language,
// voice, start and end) and by what reached the voices' null sink.
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "sim/substitute.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/provider_log.h"
#include "tests/support/speech_log.h"
#include "tests/support/waiting.h"
#include "store/payment_id.h"
#include "ui/speaker.h"
#include "ui/spoken_amount.h"
#include "ui/voice.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;

using teste::contendo;
using teste::Dita;
using teste::ditas;
using teste::todas_terminadas;

std::string descrever(const std::vector<Dita>& d) {
  std::string r;
  for (const auto& x : d) r += "\n  " + x.texto + (x.fim < 0 ? " (not ended)" : "");
  return r.empty() ? " nothing said" : r;
}

// Said whole, in Brazilian Portuguese, one after the other.
void uma_de_cada_vez(const std::vector<Dita>& d) {
  for (size_t i = 0; i < d.size(); ++i) {
    EXPECT_GE(d[i].fim, d[i].inicio) << d[i].texto << ": cut short";
    EXPECT_EQ(d[i].voz, "Portuguese (Brazil)") << d[i].texto;
    EXPECT_EQ(d[i].lingua.substr(0, 2), "pt") << d[i].texto;
    if (i > 0) {
      EXPECT_GE(d[i].inicio, d[i - 1].fim) << d[i].texto << " began over " << d[i - 1].texto;
    }
  }
}

bool com_sessao() { return teste::ha_registro_de_fala() && std::getenv("DISPLAY"); }

// The voice thread with the platform's engine, fed as the alert pump feeds
// it: the order kept, none cut by the next, a burst of five folded after three.
TEST(Locutor, NaOrdemSemCortarECincoViramQuatroFrases) {
  if (!com_sessao()) GTEST_SKIP() << "needs the test session's speech-dispatcher (scripts/test-session)";
  std::optional<bool> disponivel;
  Locutor locutor([] { return voz_da_plataforma(); }, 0ms,
                  [&](bool d, const std::string& motivo) {
                    disponivel = d;
                    if (!d) ADD_FAILURE() << motivo;
                  });
  ASSERT_TRUE(teste::esperar_ate([&] { return disponivel.has_value(); }, 60s));
  ASSERT_TRUE(*disponivel);
  const std::pair<std::int64_t, const char*> cinco[] = {
      {91111, "Lucélia"}, {2222, "Lupércio"}, {3333, "Lúcio"}, {4444, "Ludmila"}, {5555, "Luana"}};
  for (auto [v, n] : cinco) locutor.anunciar(v, n);
  const auto nosso = contendo({"Lucélia", "Lupércio", "Lúcio", "Ludmila", "Luana",
                               "E mais 2 Pix, somando noventa e nove reais e noventa e nove centavos."});
  ASSERT_TRUE(teste::esperar_ate([&] { return todas_terminadas(ditas(nosso), 4); }, 60s)) << descrever(ditas(nosso));
  const auto d = ditas(nosso);
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0].texto, "Pix recebido: novecentos e onze reais e onze centavos, de Lucélia.");
  EXPECT_EQ(d[1].texto, "Pix recebido: vinte e dois reais e vinte e dois centavos, de Lupércio.");
  EXPECT_EQ(d[2].texto, "Pix recebido: trinta e três reais e trinta e três centavos, de Lúcio.");
  EXPECT_EQ(d[3].texto, "E mais 2 Pix, somando noventa e nove reais e noventa e nove centavos.");
  uma_de_cada_vez(d);
}

class FalaDoPrograma : public ::testing::Test {
 protected:
  sim::Substituto sim;
  teste::PastaTemp home;
  std::map<std::string, std::string> env;
  std::optional<teste::ProcessoFundo> orvek;

  void SetUp() override {
    if (!com_sessao()) GTEST_SKIP() << "needs the test session's display and speech-dispatcher";
    sim.adicionar_conta("TOK-fala", {{"first_name", "Loja"}});
    sim.gerar_pagamentos("TOK-fala", 5, 9);
    teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja", "token": "TOK-fala"})");
    env = {{"HOME", home.caminho()}, {"QT_QPA_PLATFORM", "xcb"}, {"ORVEK_API_BASE", sim.base()},
           {"ORVEK_CA_FILE", sim.arquivo_ca()}};
  }
  void iniciar() {
    orvek.reset();
    orvek.emplace(std::vector<std::string>{ORVEK_BIN}, env, home / "orvek.out");
    const size_t antes = teste::contar_rodadas(sim);
    ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas(sim) > antes; }, 30s)) << saida();
  }
  IdPagamento pix(double valor, const std::string& nome) {
    return sim.adicionar_pagamento("TOK-fala", sim::Substituto::pagamento("approved", "pix", valor, nome));
  }
  // Announced: its ID is among the seen, so its window has opened.
  bool anunciado(IdPagamento id) {
    return teste::esperar_ate(
        [&] { return teste::ler(home / ".orvek/ids.json").find(std::to_string(id)) != std::string::npos; }, 30s);
  }
  std::string saida() { return teste::ler(home / "orvek.out"); }
  void segunda(const std::string& arg) {
    auto r = teste::executar({ORVEK_BIN, arg}, env, 10s, true);
    EXPECT_EQ(r.status, 0) << r.saida;
  }
};

// The loudest sample the voices' sink played between `de` and `ate` (epoch
// seconds) of a recording begun at `inicio_gravacao`.
double amplitude_voz(const std::filesystem::path& wav, double inicio_gravacao, double de, double ate) {
  auto r = teste::executar({"sox", wav.string(), "-n", "trim", std::to_string(de - inicio_gravacao),
                            std::to_string(ate - de), "stat"},
                           {}, 10s, true);
  const auto p = r.saida.find("Maximum amplitude:");
  if (p == std::string::npos) ADD_FAILURE() << "sox could not read the recording: " << r.saida;
  return p == std::string::npos ? -1 : std::atof(r.saida.c_str() + p + 18);
}

TEST_F(FalaDoPrograma, UmPagamentoECincoNumaRodada) {
  iniciar();
  const auto wav = home / "vozes.wav";
  std::optional<teste::ProcessoFundo> parec;
  parec.emplace(std::vector<std::string>{"parec", "-d", "orvek_fala.monitor", "--file-format=wav", wav.string()});
  std::this_thread::sleep_for(300ms);  // connected and recording
  const double gravando_desde = teste::agora_epoca() - 0.3;
  pix(12.5, "Aurélia");
  auto uma = contendo({"Aurélia"});
  ASSERT_TRUE(teste::esperar_ate([&] { return todas_terminadas(ditas(uma), 1); }, 30s)) << saida() << descrever(ditas(uma));
  ::kill(parec->pid(), SIGINT);
  parec->esperar(3s);
  auto d = ditas(uma);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].texto, "Pix recebido: doze reais e cinquenta centavos, de Aurélia.");
  uma_de_cada_vez(d);
  EXPECT_GT(amplitude_voz(wav, gravando_desde, d[0].inicio, d[0].fim), 0.01) << "the voice reached no speaker";

  // Five in one round: the first three whole, then one sentence for the rest.
  const std::pair<double, const char*> cinco[] = {
      {101, "Abigail"}, {202, "Adalberto"}, {303, "Adelaide"}, {404, "Ademir"}, {505, "Adriana"}};
  for (auto [v, n] : cinco) pix(v, n);
  std::vector<std::string> partes = {"Abigail", "Adalberto", "Adelaide", "Ademir", "Adriana"};
  for (int a = 1; a <= 5; ++a)
    for (int b = a + 1; b <= 5; ++b) partes.push_back("E mais 2 Pix, somando " + valor_por_extenso(10100 * (a + b)) + ".");
  auto nossas = contendo(partes);
  ASSERT_TRUE(teste::esperar_ate([&] { return todas_terminadas(ditas(nossas), 4); }, 60s)) << saida() << descrever(ditas(nossas));
  d = ditas(nossas);
  ASSERT_EQ(d.size(), 4u);
  std::set<std::string> ditos;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(d[i].texto.rfind("Pix recebido: ", 0), 0u) << d[i].texto;
    ditos.insert(d[i].texto);
  }
  EXPECT_EQ(ditos.size(), 3u);
  // What was folded is what the first three left out.
  std::int64_t resto = 10100 + 20200 + 30300 + 40400 + 50500;
  for (auto [v, n] : cinco)
    for (const auto& t : ditos)
      if (t.find(n) != std::string::npos) resto -= std::llround(v * 100);
  EXPECT_EQ(d[3].texto, "E mais 2 Pix, somando " + valor_por_extenso(resto) + ".");
  uma_de_cada_vez(d);
}

// Money taken back is said as a warning, whole, after the payment's own sentence.
TEST_F(FalaDoPrograma, DevolvidoEContestadoComAtencao) {
  auto antigo = sim::Substituto::pix_recebido(45, "CAIXA ECONOMICA FEDERAL", "E00360305202612150900Ant1g0Xyz12");
  antigo["_sim_em"] = sim.agora_ms() - 2 * 24 * 3600'000LL;
  const auto disputado = sim.adicionar_pagamento("TOK-fala", antigo);
  iniciar();
  sim.adiantar_relogio(1200);  // changes within the second of the history's first reply are history
  const auto novo = sim.adicionar_pagamento(
      "TOK-fala", sim::Substituto::pix_recebido(70, "NU PAGAMENTOS S.A.", "E18236120202612171405Ab3De5Fg7Hk"));
  ASSERT_TRUE(anunciado(novo)) << saida();
  ASSERT_TRUE(sim.devolver(novo, 25));
  ASSERT_TRUE(sim.contestar(disputado));
  const auto nossas = contendo({"setenta reais", "Atenção: Pix"});
  ASSERT_TRUE(teste::esperar_ate([&] { return todas_terminadas(ditas(nossas), 3); }, 60s))
      << saida() << descrever(ditas(nossas));
  const auto d = ditas(nossas);
  ASSERT_EQ(d.size(), 3u) << descrever(d);
  EXPECT_EQ(d[0].texto, "Pix recebido: setenta reais.");
  EXPECT_EQ(std::set<std::string>({d[1].texto, d[2].texto}),
            (std::set<std::string>{"Atenção: Pix devolvido, vinte e cinco reais.",
                                   "Atenção: Pix contestado, quarenta e cinco reais."}));
  uma_de_cada_vez(d);
}

TEST_F(FalaDoPrograma, DesligadoPelaLinhaDeComandoTambemAposReiniciar) {
  iniciar();
  segunda("--falar-valor=nao");  // handed to the running copy
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::ler(home / ".orvek/preferencias.json") == R"({"falar_valor": false})"; }, 10s));
  // Its window opens; the voice would have begun well within a few seconds.
  const double kTempoDaVoz = 3;
  ASSERT_TRUE(anunciado(pix(61, "Benedita"))) << saida();
  std::this_thread::sleep_for(std::chrono::duration<double>(kTempoDaVoz));
  EXPECT_TRUE(ditas(contendo({"Benedita"})).empty()) << "said while off";

  iniciar();  // a restart keeps it off
  ASSERT_TRUE(anunciado(pix(62, "Bernardete"))) << saida();
  std::this_thread::sleep_for(std::chrono::duration<double>(kTempoDaVoz));
  EXPECT_TRUE(ditas(contendo({"Bernardete"})).empty()) << "said after a restart while off";

  segunda("--falar-valor=sim");
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::ler(home / ".orvek/preferencias.json") == R"({"falar_valor": true})"; }, 10s));
  pix(63, "Berenice");
  ASSERT_TRUE(teste::esperar_ate([&] { return todas_terminadas(ditas(contendo({"Berenice"})), 1); }, 30s)) << saida();
  EXPECT_EQ(ditas(contendo({"Berenice"}))[0].texto, "Pix recebido: sessenta e três reais, de Berenice.");

  // "🔁 Repetir o último Pix" says it once more.
  segunda("--repetir");
  ASSERT_TRUE(teste::esperar_ate([&] { return todas_terminadas(ditas(contendo({"Berenice"})), 2); }, 30s)) << saida();
  EXPECT_EQ(ditas(contendo({"Berenice"}))[1].texto, "Pix recebido: sessenta e três reais, de Berenice.");
}

}  // namespace
}  // namespace orvek
