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

TEST(Falhas, CadaCenarioAnunciaTudoUmaVez) {
  for (const auto& cenario : kCenarios) {
    SCOPED_TRACE(cenario.nome);
    // A new field for each scenario, so faults and payments left from one cannot affect the next.
    teste::Campo campo;
    ASSERT_TRUE(campo.esperar_rodadas_boas(1));
    campo.pix();                  // before the fault
    campo.pix("approved", "visa");  // never announced
    ASSERT_TRUE(campo.esperar_rodadas_boas(2));
    campo.pix();  // queued behind the fault
    cenario.falhar(campo);
    campo.pix();  // after it
    const auto pendente = campo.pix("pending");
    // The payment stays pending through two good rounds before it is approved, so its alert has to
    // come from the change of status.
    ASSERT_TRUE(campo.esperar_rodadas_boas(2));
    campo.sim.alterar_status(pendente, "approved");
    EXPECT_EQ(campo.encerrar_e_verificar(), "");
    EXPECT_GE(campo.janelas(), 3u);
  }
}

// Seeded: ORVEK_SOAK_SEED repeats a run, ORVEK_SOAK_SECONDS sets its length.
TEST(Falhas, SoakAleatorio) {
  const char* s = std::getenv("ORVEK_SOAK_SEED");
  // Without the variable a random seed is drawn. It is printed and also put in the trace, so a
  // failed run can be repeated.
  const unsigned semente = s ? static_cast<unsigned>(std::strtoul(s, nullptr, 10)) : std::random_device{}();
  const char* d = std::getenv("ORVEK_SOAK_SECONDS");
  const auto duracao = std::chrono::seconds(d ? std::atoi(d) : 60);
  std::printf("soak seed %u, %lld s\n", semente, static_cast<long long>(duracao.count()));
  SCOPED_TRACE("soak seed " + std::to_string(semente) + " (ORVEK_SOAK_SEED to repeat)");
  // The seed fixes the sequence of draws, not how many are used: the loop ends by the clock, so a
  // slower run gets through fewer actions.
  std::mt19937 rng(semente);
  teste::Campo campo(200, 6);  // some QR codes shown before watching began, paid during it
  // A reference, not a copy: payments added or removed here change the field's own list.
  auto& pendentes = campo.pendentes;
  std::vector<int64_t> historia;
  // The 200 ids 1000000001 to 1000000200, as many as the field is given as its first argument.
  for (int64_t id = 1000000001; id < 1000000001 + 200; ++id) historia.push_back(id);
  int criados = 0, falhas = 0, quedas = 0;
  const auto fim = std::chrono::steady_clock::now() + duracao;
  ASSERT_TRUE(campo.esperar_rodadas_boas(1));
  while (std::chrono::steady_clock::now() < fim) {
    // With r from 0 to 99, the width of each range is its percentage: 40 for a new payment, 22 for
    // queued faults, and 93 to 99 do nothing but pause. When nothing is pending, 50 to 57 fall
    // through to the card or balance payment.
    const int r = static_cast<int>(rng() % 100);
    if (r < 40) {
      campo.pix();
      ++criados;
    } else if (r < 50) {
      pendentes.push_back(campo.pix("pending"));
      ++criados;
    } else if (r < 58 && !pendentes.empty()) {
      // Takes the newest pending payment, so older ones can stay pending for much longer.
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
      static const Falha tipos[] = {{T::Status, 500}, {T::Status, 429}, {T::Status, 503}, {T::NaoJson},
                                    {T::Truncado},    {T::SemResults},   {T::ResultsObjeto}, {T::Atraso, 0, 1200},
                                    {T::Status, 429, 0, 1}};
      // The 9 must match the number of entries in tipos. Each pick is queued one to three times.
      campo.sim.enfileirar_falha(tipos[rng() % 9], 1 + static_cast<int>(rng() % 3));
      ++falhas;
    } else if (r < 92) {
      campo.sim.derrubar();
      // Between 200 and 799 ms away, and back before the next action is drawn.
      campo.esperar(std::chrono::milliseconds(200 + rng() % 600));
      campo.sim.levantar();
      ++quedas;
    } else if (r < 93) {
      campo.sim.usar_certificado_nao_confiavel(true);
      campo.esperar(std::chrono::milliseconds(200 + rng() % 600));
      campo.sim.usar_certificado_nao_confiavel(false);
      // Certificate trouble is counted with the outages in the closing summary.
      ++quedas;
    }
    // A pause of 100 to 499 ms, so that rounds can fall between actions.
    campo.esperar(std::chrono::milliseconds(100 + rng() % 400));
  }
  EXPECT_EQ(campo.encerrar_e_verificar(), "");
  std::printf("soak: %d payments created, %zu alert windows, %d fault bursts, %d outages, %zu good rounds\n", criados,
              campo.janelas(), falhas, quedas, campo.rodadas_boas());
}

}  // namespace
}  // namespace orvek
