// Token changes, restarts, exits, saves, rounds and history pages in random
// interleavings, the watcher's time simulated, against the substitute. The
// verdicts come from the substitute's accounts and the test clock's record.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "sim/substitute.h"
#include "store/stored_files.h"
#include "tests/support/files.h"
#include "tests/support/provider_log.h"
#include "tests/support/test_clock.h"
#include "tests/support/waiting.h"
#include "tests/support/watch_setup.h"
#include "watch/watcher.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;
using sim::Substituto;

unsigned ler_numero(const char* nome, unsigned padrao) {
  const char* v = std::getenv(nome);
  return v && *v ? static_cast<unsigned>(std::strtoul(v, nullptr, 10)) : padrao;
}

class Intercalacao {
 public:
  Intercalacao(Substituto& sim, std::mt19937& rng, int vez) : sim_(sim), rng_(rng) {
    contas_ = {"A" + std::to_string(vez), "B" + std::to_string(vez)};
    const auto agora = sim.agora_ms();
    for (const auto& t : contas_) {
      sim.adicionar_conta(t);
      const int n = static_cast<int>(rng_() % 80);
      for (int i = 0; i < n; ++i) {
        auto p = Substituto::pagamento(i % 3 ? "approved" : "rejected", i % 2 ? "pix" : "visa", 1 + i, "H");
        p["_sim_em"] = agora - (n - i) * 60000LL;
        pagamentos_[t].insert(sim.adicionar_pagamento(t, std::move(p)));
      }
    }
  }

  void rodar() {
    ConfigVigia c = teste::config_vigia(home_.caminho(), &sim_);
    c.pausa = 3s;
    c.relogio = relogio_;
    Vigia v(c);
    atual_ = 0;
    v.nova_conta(contas_[0]);
    v.iniciar_worker();
    sim_.limpar_registro();
    const int acoes = 8 + static_cast<int>(rng_() % 20);
    for (int i = 0; i < acoes && !encerrado_; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(rng_() % 1500));
      const unsigned acao = rng_() % 10;
      diario_ += " " + std::to_string(acao) + "@" + std::to_string(sim_.agora_ms() % 100000);
      switch (acao) {
        case 0: case 1: case 2: noticia(); break;
        case 3: trocar(v); break;
        case 4:  // a restart of the same account
          v.parar_worker();
          v.iniciar_worker();
          break;
        case 5: fora_de_vez(); break;
        case 6: v.definir_token(contas_[atual_]); break;
        case 7: v.salvar_ids(); break;
        case 8:
          if (rng_() % 4 == 0) {
            v.encerrar();
            encerrado_ = true;
          }
          break;
        default: break;  // the watcher goes on alone
      }
    }
    if (!encerrado_) {
      // The last account's history in, a round of it after that, and its news caught up.
      EXPECT_TRUE(v.esperar_historico(10s));
      const auto completo_ms = sim_.agora_ms();
      EXPECT_TRUE(teste::esperar_ate(
          [&] {
            for (const auto& p : sim_.pedidos())
              if (teste::e_rodada_boa(p) && teste::autorizacao(p) == "Bearer " + contas_[atual_] &&
                  p.quando_ms > completo_ms)
                return true;
            return false;
          },
          10s));
      EXPECT_TRUE(teste::esperar_ate(
          [&] {
            while (auto a = v.fila_alertas.tirar()) alertas_.push_back(a->id);
            return anunciadas() + janela_aberta() >= noticias_vez_.size();
          },
          10s));
      v.parar_worker();
    } else {
      EXPECT_TRUE(teste::esperar_ate([&] { return !v.worker_ativo(); }, 5s));
    }
    v.salvar_ids();
    while (auto a = v.fila_alertas.tirar()) alertas_.push_back(a->id);
    julgar();
  }

 private:
  // A payment to the watched account once a good round of it is on record.
  void noticia() {
    const std::string& t = contas_[atual_];
    bool vigiada = false;
    for (const auto& p : sim_.pedidos())
      if (teste::e_rodada_boa(p) && teste::autorizacao(p) == "Bearer " + t && p.quando_ms >= troca_ms_) vigiada = true;
    if (!vigiada) return;
    const auto id = sim_.adicionar_pagamento(t, Substituto::pagamento("approved", "pix", 500 + rng_() % 100, "N"));
    criada_ms_[id] = sim_.agora_ms();
    diario_ += "(" + std::to_string(id) + ")";
    pagamentos_[t].insert(id);
    noticias_.insert(id);
    noticias_vez_.insert(id);
  }
  // A payment to the account not watched now, approved a while ago: never news.
  void fora_de_vez() {
    const std::string& t = contas_[1 - atual_];
    auto p = Substituto::pagamento("approved", "pix", 900, "F");
    p["_sim_em"] = sim_.agora_ms() - 600000;
    pagamentos_[t].insert(sim_.adicionar_pagamento(t, std::move(p)));
  }
  void trocar(Vigia& v) {
    atual_ = 1 - atual_;
    troca_ms_ = sim_.agora_ms();
    // What the old account's news was not announced yet becomes history.
    noticias_vez_.clear();
    v.nova_conta(contas_[atual_]);
  }
  std::size_t janela_aberta() {
    const std::int64_t inicio = inicio_ultima_ms();
    return std::count_if(noticias_vez_.begin(), noticias_vez_.end(), [&](IdPagamento id) {
      return criada_ms_[id] < inicio &&
             std::find(alertas_.begin(), alertas_.end(), id) == alertas_.end();
    });
  }
  std::size_t anunciadas() {
    return std::count_if(alertas_.begin(), alertas_.end(), [&](IdPagamento id) { return noticias_vez_.count(id); });
  }

  // Watching began in the second after its first page's reply (the Date
  // header counts whole seconds): a payment approved within that second is
  // taken as approved before it. When the last account's watching began.
  std::int64_t inicio_ultima_ms() {
    std::int64_t quando = 0;
    for (const auto& p : sim_.pedidos())
      if (teste::e_pagina_historico(p) && p.query.rfind("limit=50&offset=0&", 0) == 0 && p.status == 200 &&
          teste::autorizacao(p) == "Bearer " + contas_[atual_])
        quando = p.quando_ms;
    return quando / 1000 * 1000 + 1000;
  }

  void julgar() {
    const std::int64_t inicio = inicio_ultima_ms();
    auto na_janela = [&](IdPagamento id) { return noticias_vez_.count(id) && criada_ms_[id] < inicio; };
    std::set<IdPagamento> vistos;
    for (auto id : alertas_) {
      EXPECT_TRUE(vistos.insert(id).second) << "announced twice: " << id;
      EXPECT_TRUE(noticias_.count(id)) << "announced, but not news: " << id;
    }
    // After an exit, what was not announced yet is rightly left.
    if (!encerrado_) {
      for (auto id : noticias_vez_) {
        if (!na_janela(id)) EXPECT_TRUE(vistos.count(id)) << "news of the watched account missed: " << id << diario_;
      }
    }
    // Two owners at once would have taken turns at the clock.
    const auto donos = relogio_->donos();
    std::set<std::thread::id> ja;
    for (const auto& d : donos) EXPECT_TRUE(ja.insert(d).second) << "an owner waited again after another";
    const auto salvo = ler_ids(teste::ler(home_ / ".orvek/ids.json"));
    ASSERT_TRUE(salvo);
    const auto& da_conta = pagamentos_[contas_[atual_]];
    for (auto id : *salvo) EXPECT_TRUE(da_conta.count(id)) << "another account's payment in the seen set: " << id;
    if (!encerrado_) {
      // Its whole history (rejected payments too) and what it announced:
      // every payment the account has.
      std::string falta;
      for (auto id : da_conta)
        if (!salvo->count(id) && !na_janela(id)) falta += " " + std::to_string(id) + (noticias_.count(id) ? "(news)" : "");
      EXPECT_TRUE(falta.empty()) << "the seen set misses" << falta << diario_;
    }
  }

  Substituto& sim_;
  std::mt19937& rng_;
  teste::PastaTemp home_;
  std::shared_ptr<teste::RelogioDeTeste> relogio_ = std::make_shared<teste::RelogioDeTeste>(true);
  std::vector<std::string> contas_;
  std::map<std::string, std::set<IdPagamento>> pagamentos_;
  std::set<IdPagamento> noticias_;      // every news payment, while its account was watched
  std::set<IdPagamento> noticias_vez_;  // those of the watched account since it last became so
  std::vector<IdPagamento> alertas_;
  std::map<IdPagamento, std::int64_t> criada_ms_;  // news: when made, on the provider's clock
  int atual_ = 0;
  std::int64_t troca_ms_ = 0;
  bool encerrado_ = false;
  std::string diario_ = "\nactions:";  // what was done when (ms of the provider's clock), for a failure's message
};

TEST(Estresse, IntercalacoesAleatorias) {
  const unsigned semente = ler_numero("ORVEK_SEMENTE", std::random_device{}());
  const unsigned vezes = ler_numero("ORVEK_INTERCALACOES", 1000);
  std::printf("stress: seed %u (ORVEK_SEMENTE=%u repeats it), %u interleavings\n", semente, semente, vezes);
  std::fflush(stdout);
  Substituto sim;
  std::mt19937 rng(semente);
  for (unsigned vez = 0; vez < vezes && !::testing::Test::HasFailure(); ++vez) {
    SCOPED_TRACE("interleaving " + std::to_string(vez) + ", seed " + std::to_string(semente));
    Intercalacao(sim, rng, static_cast<int>(vez)).rodar();
  }
}

}  // namespace
}  // namespace orvek
