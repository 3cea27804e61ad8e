// Fault scenarios and a randomized soak against the substitute provider.
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "tests/field.h"

using nlohmann::json;

namespace orvek {
namespace {

using namespace std::chrono_literals;
using sim::Falha;
using T = Falha::Tipo;

// Checks that payments are still announced properly while the provider misbehaves. One test goes
// through a fixed table of scenarios, each a name and a function that disturbs a fresh
// teste::Campo; the other draws random actions on a single field for a set time. Both wait for a
// good round first, mix payments with faults, and finish with encerrar_e_verificar(), which must
// return an empty text. Outages are lifted by the same step that began them, since later steps
// need good rounds again.
struct Cenario {
  const char* nome;
  std::function<void(teste::Campo&)> falhar;
};

void rajada(teste::Campo& c, Falha f, int vezes) { c.sim.enfileirar_falha(f, vezes); }

// Queued faults have a fixed count and run out by themselves. Entries that take the provider down
// or swap its certificate must restore it before they return, or the wait for good rounds after
// them would fail.
const Cenario kCenarios[] = {
    {"burst of 500", [](teste::Campo& c) { rajada(c, {T::Status, 500}, 8); }},
    {"burst of 429", [](teste::Campo& c) { rajada(c, {T::Status, 429}, 8); }},
    {"replies past the read time-out", [](teste::Campo& c) { rajada(c, {T::Atraso, 0, 1500}, 2); }},
    {"truncated bodies", [](teste::Campo& c) { rajada(c, {T::Truncado}, 4); }},
    {"bodies that are not JSON", [](teste::Campo& c) { rajada(c, {T::NaoJson}, 4); }},
    {"results an object or absent",
     [](teste::Campo& c) {
       rajada(c, {T::ResultsObjeto}, 3);
       rajada(c, {T::SemResults}, 3);
     }},
    {"wrong types in payments",
     [](teste::Campo& c) {
       // Each call creates its own payment and spoils one member of it, so five payments carry one
       // wrong type each and no error hides another.
       c.sim.definir_membro(c.pix(), "id", "not-a-number");
       c.sim.definir_membro(c.pix(), "transaction_amount", "12.50");
       c.sim.definir_membro(c.pix(), "payer", 42);
       c.sim.definir_membro(c.pix(), "status", 1);
       c.sim.definir_membro(c.pix(), "payment_method_id", nullptr);
     }},
    {"provider away and back",
     [](teste::Campo& c) {
       c.sim.derrubar();
       // The pause keeps the provider away long enough for rounds to run into the outage before it
       // returns.
       c.esperar(1500ms);
       c.sim.levantar();
     }},
    {"untrusted certificate for a while",
     [](teste::Campo& c) {
       c.sim.usar_certificado_nao_confiavel(true);
       c.esperar(1500ms);
       c.sim.usar_certificado_nao_confiavel(false);
     }},
};

// The scenarios run at a pace whose rounds spend the minute's share of
// requests within seconds, which then keeps a first page waiting up to a
// minute; their worst burst, eight 429s with waits doubling from 0.2 s to
// 0.8 s, adds 5.4 s; the rest is margin for a loaded machine.
constexpr std::chrono::milliseconds kPrazoDosCenarios = std::chrono::seconds(75);

TEST(Falhas, CadaCenarioAnunciaTudoUmaVez) {
  for (const auto& cenario : kCenarios) {
    SCOPED_TRACE(cenario.nome);
    teste::Campo campo;
    ASSERT_TRUE(campo.esperar_rodadas_boas(1));
    campo.pix();                  // before the fault
    campo.pix("approved", "visa");  // never announced
    ASSERT_TRUE(campo.esperar_rodadas_boas(2));
    campo.pix();  // queued behind the fault
    cenario.falhar(campo);
    campo.pix();  // after it
    const auto pendente = campo.pix("pending");
    ASSERT_TRUE(campo.esperar_rodadas_boas(2));
    campo.sim.alterar_status(pendente, "approved");
    EXPECT_EQ(campo.encerrar_e_verificar(kPrazoDosCenarios, teste::Fim::Cedo), "");
    EXPECT_GE(campo.janelas(), 3u);
  }
}

// The longest a PIX may wait for its window in the soak, from the figures
// the program documents (docs/development.md), not from its constants:
// - a round every 3 s: of the minute's share of 60 requests, windows leave
//   first pages what that pace needs (20), so a first page never waits;
// - the soak's worst fault: three replies in a row stalled past the 10 s
//   read limit, each a failed round, the next 3 s later, then 6 s, 12 s:
//   10 + 3 + 10 + 6 + 10 + 12 = 51 s after the round that missed it (three
//   429s without Retry-After wait 6 + 12 + 24 = 42 s; three 5xx or
//   unreadable replies 3 + 6 + 12 = 21 s; a Retry-After of 1 s the pause,
//   3 s; an outage or an untrusted certificate under a second fails two
//   rounds at most, 3 + 6 s);
// - a PIX that more than 50 changes pushed off the first page (a fault's
//   wait at this till) is in a window of news, read before the re-read's
//   but for every other page, within the windows' 40 a minute. Requests
//   spent before it was approved are free again within a minute of its
//   approval, and the round after the fault reads it then, or 3 s later.
// So 60 + 3 s, whatever the fault, and 12 s for a loaded machine: the
// requests, the pump and the windows themselves.
constexpr std::chrono::milliseconds kPrazoDoSoak = std::chrono::seconds(75);

// One fault at a time: the next begins only once the last is over, its
// queued faults served, a round read on a good reply since, and every PIX
// approved by then has opened its window, so the program is back at its
// pace with no backlog left from it.
// The bound is for one fault: faults back to back, as many as the rounds
// meet, would make a provider that never answers, and no bound at all.
class UmaFalhaPorVez {
 public:
  explicit UmaFalhaPorVez(teste::Campo& c) : campo_(c) {}
  void enfileirada() {
    na_fila_ = true;
    livre_ = false;
  }
  void terminou() {
    fim_ms_ = campo_.sim.agora_ms();
    desde_ = campo_.sim.quantos_pedidos();
    livre_ = false;
  }
  bool livre() {
    if (livre_) return true;
    if (na_fila_) {
      if (campo_.sim.falhas_na_fila() > 0) return false;
      na_fila_ = false;
      fim_ms_ = campo_.sim.agora_ms();
      desde_ = campo_.sim.quantos_pedidos();
    }
    // Back at its pace: a good round since (a fault's backoff over), and
    // nothing of the fault's time left behind.
    bool rodada = false;
    for (const auto& p : campo_.sim.pedidos_desde(desde_)) rodada = rodada || (teste::e_rodada_boa(p) && p.quando_ms > fim_ms_);
    return livre_ = rodada && campo_.em_dia(fim_ms_);
  }

 private:
  teste::Campo& campo_;
  bool na_fila_ = false, livre_ = true;
  std::int64_t fim_ms_ = 0;
  std::size_t desde_ = 0;
};

// Seeded: ORVEK_SOAK_SEED repeats a run, ORVEK_SOAK_SECONDS sets its length.
// The program runs at its own pace and share; each PIX approved while
// watching must open its one window within kPrazoDoSoak of its approval.
TEST(Falhas, SoakAleatorio) {
  const char* s = std::getenv("ORVEK_SOAK_SEED");
  const unsigned semente = s ? static_cast<unsigned>(std::strtoul(s, nullptr, 10)) : std::random_device{}();
  const char* d = std::getenv("ORVEK_SOAK_SECONDS");
  const auto duracao = std::chrono::seconds(d ? std::atoi(d) : 60);
  std::printf("soak seed %u, %lld s\n", semente, static_cast<long long>(duracao.count()));
  SCOPED_TRACE("soak seed " + std::to_string(semente) + " (ORVEK_SOAK_SEED to repeat)");
  std::mt19937 rng(semente);
  // Some QR codes shown before watching began, paid during it.
  teste::Campo campo(200, 6, teste::Ritmo::DoPrograma);
  auto& pendentes = campo.pendentes;
  std::vector<int64_t> historia;
  for (int64_t id = 1000000001; id < 1000000001 + 200; ++id) historia.push_back(id);
  int criados = 0, falhas = 0, quedas = 0;
  UmaFalhaPorVez porta(campo);
  const auto fim = std::chrono::steady_clock::now() + duracao;
  ASSERT_TRUE(campo.esperar_rodadas_boas(1));
  // Each fault and when it began, for a failure's message.
  std::string registro;
  const std::int64_t inicio = campo.inicio_da_vigia();
  auto anotar = [&](const std::string& o_que) {
    registro += "\n  " + teste::Campo::segundos(campo.sim.agora_ms() - inicio) + ": " + o_que;
  };
  while (std::chrono::steady_clock::now() < fim) {
    const int r = static_cast<int>(rng() % 100);
    if (r < 40) {
      campo.pix();
      ++criados;
    } else if (r < 50) {
      pendentes.push_back(campo.pix("pending"));
      ++criados;
    } else if (r < 58 && !pendentes.empty()) {
      campo.sim.alterar_status(pendentes.back(), "approved");
      pendentes.pop_back();
    } else if (r < 63) {
      campo.pix("approved", rng() % 2 ? "visa" : "account_money");
      ++criados;
    } else if (r < 66) {
      // An old payment that changes now (a partial refund): never news.
      campo.sim.definir_membro(historia[rng() % historia.size()], "status_detail", "partially_refunded");
    } else if (r < 68) {
      // A burst at the till.
      for (int i = 0; i < 12; ++i) campo.pix();
      criados += 12;
    } else if (r < 90) {
      // Failures, slow replies and replies past the 10 s read limit.
      static const std::pair<Falha, const char*> tipos[] = {
          {{T::Status, 500}, "500"},           {{T::Status, 429}, "429"},
          {{T::Status, 503}, "503"},           {{T::NaoJson}, "not JSON"},
          {{T::Truncado}, "truncated"},        {{T::SemResults}, "no results"},
          {{T::ResultsObjeto}, "results an object"}, {{T::Atraso, 0, 1200}, "1.2 s late"},
          {{T::Status, 429, 0, 1}, "429, Retry-After 1"}, {{T::Atraso, 0, 12000}, "12 s late"}};
      const auto& [f, nome] = tipos[rng() % 10];
      const int vezes = 1 + static_cast<int>(rng() % 3);
      if (porta.livre()) {
        campo.sim.enfileirar_falha(f, vezes);
        porta.enfileirada();
        anotar(std::to_string(vezes) + " x " + nome);
        ++falhas;
      }
    } else if (r < 93) {
      const bool queda = r < 92;
      const auto quanto = std::chrono::milliseconds(200 + rng() % 600);
      if (porta.livre()) {
        anotar((queda ? "away for " : "untrusted certificate for ") + std::to_string(quanto.count()) + " ms");
        if (queda) campo.sim.derrubar();
        else campo.sim.usar_certificado_nao_confiavel(true);
        campo.esperar(quanto);
        if (queda) campo.sim.levantar();
        else campo.sim.usar_certificado_nao_confiavel(false);
        porta.terminou();
        ++quedas;
      }
    }
    campo.esperar(std::chrono::milliseconds(100 + rng() % 400));
  }
  const std::string veredito = campo.encerrar_e_verificar(kPrazoDoSoak);
  EXPECT_EQ(veredito, "") << "the faults, after watching began:" << registro;
  std::printf("soak: %d payments created, %zu alert windows, %d fault bursts, %d outages, %zu good rounds\n", criados,
              campo.janelas(), falhas, quedas, campo.rodadas_boas());
  std::printf("soak: %s\n", campo.resumo_atrasos().c_str());
}

}  // namespace
}  // namespace orvek
