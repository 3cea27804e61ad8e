// Token changes, renewed tokens, restarts, exits, saves, rounds and history
// pages in random interleavings, with the provider's faults (slow replies,
// 5xx, cut connections, 429 with Retry-After, a refused later page, a
// search that lists a payment minutes late, tied dates in an unstable
// order, a Date header off the payments' clock), its
// clock following the watcher's waits, the
// watcher's time simulated, against the substitute. Each interleaving's
// actions are drawn from the seed before it runs, so a seed repeats them.
// The verdicts come from the substitute's accounts and the test clock's record.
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

// One planned action: its kind and the draws it may use, all taken from the
// seed up front, whatever the run meets.
struct Acao {
  unsigned tipo = 0;
  unsigned pausa_us = 0;
  unsigned valor = 0;
  unsigned extra = 0;
  bool operator==(const Acao&) const = default;
};
constexpr unsigned kTiposDeAcao = 16;

class Intercalacao {
 public:
  Intercalacao(Substituto& sim, std::mt19937& rng, int vez) : sim_(sim) {
    tokens_ = {"A" + std::to_string(vez), "B" + std::to_string(vez)};
    const auto agora = sim.agora_ms();
    for (int c = 0; c < 2; ++c) {
      sim.adicionar_conta(tokens_[c], {{"id", 7000 + 2 * vez + c}});
      ids_conta_[c] = std::to_string(7000 + 2 * vez + c);
      tokens_de_[c].insert("Bearer " + tokens_[c]);
      const int n = static_cast<int>(rng() % 80);
      for (int i = 0; i < n; ++i) {
        auto p = Substituto::pagamento(i % 3 ? "approved" : "rejected", i % 2 ? "pix" : "visa", 1 + i, "H");
        p["_sim_em"] = agora - (n - i) * 60000LL;
        pagamentos_[c].insert(sim.adicionar_pagamento(tokens_[c], std::move(p)));
      }
    }
    const int acoes = 8 + static_cast<int>(rng() % 20);
    for (int i = 0; i < acoes; ++i) {
      Acao a;
      a.tipo = rng() % kTiposDeAcao;
      a.pausa_us = rng() % 1500;
      a.valor = rng() % 100;
      a.extra = rng();
      plano_.push_back(a);
    }
  }

  const std::vector<Acao>& plano() const { return plano_; }
  const std::vector<Acao>& feitas() const { return feitas_; }

  void rodar() {
    // The provider's clock follows the watcher's waits: a refusal that lasts
    // through the backoff outlasts a round's margin.
    relogio_->ao_passar([this](teste::RelogioDeTeste::ms d) { sim_.adiantar_relogio(d.count()); });
    ConfigVigia c = teste::config_vigia(home_.caminho(), &sim_);
    c.pausa = 3s;
    c.relogio = relogio_;
    Vigia v(c);
    atual_ = 0;
    sim_.limpar_falhas();
    v.nova_conta(tokens_[0]);
    v.iniciar_worker();
    sim_.limpar_registro();
    for (const Acao& a : plano_) {
      if (encerrado_) break;
      feitas_.push_back(a);
      std::this_thread::sleep_for(std::chrono::microseconds(a.pausa_us));
      diario_ += " " + std::to_string(a.tipo) + "@" + std::to_string(sim_.agora_ms() % 100000);
      switch (a.tipo) {
        case 0: case 1: case 2: noticia(a.valor); break;
        case 3: trocar(v); break;
        case 4:  // a restart of the same account
          v.parar_worker();
          v.iniciar_worker();
          break;
        case 5: fora_de_vez(); break;
        case 6: v.definir_token(tokens_[atual_]); break;  // the store's token, as it now is
        case 7: v.salvar_ids(); break;
        case 8:
          if (a.extra % 4 == 0) {
            v.encerrar();
            encerrado_ = true;
          }
          break;
        case 9: falha(a.extra); break;
        case 10: revogar(atual_); break;   // the watched account's token revoked; a new one made
        case 11: revogar(1 - atual_); break;
        case 12: rajada(a.valor); break;
        // Half a minute to a minute and a half pass at the provider alone.
        case 13: sim_.adiantar_relogio(30000 + a.extra % 60000); break;
        case 14:
          // The watched account's token, given while /users/me does not
          // answer: no round until it does, then on from where it was.
          sim_.enfileirar_falha_em("/users/me", {sim::Falha::Tipo::Status, 503}, 1 + static_cast<int>(a.extra % 3));
          v.confirmar_conta(tokens_[atual_], ids_conta_[atual_]);
          break;
        case 15: noticia(a.valor, 3 + a.extra % 600); break;  // listed by the search late
        default: break;  // the watcher goes on alone
      }
    }
    sim_.limpar_falhas();
    if (!encerrado_) {
      // The watched account's token as the store holds it, its history in,
      // a round of it after that, and its news caught up.
      v.definir_token(tokens_[atual_]);
      EXPECT_TRUE(v.esperar_historico(15s));
      const auto completo_ms = sim_.agora_ms();
      EXPECT_TRUE(teste::esperar_ate(
          [&] {
            for (const auto& p : sim_.pedidos())
              if (teste::e_rodada_boa(p) && teste::autorizacao(p) == "Bearer " + tokens_[atual_] &&
                  p.quando_ms > completo_ms)
                return true;
            return false;
          },
          15s));
      EXPECT_TRUE(teste::esperar_ate(
          [&] {
            while (auto a = v.fila_alertas.tirar()) alertas_.push_back(a->id);
            return anunciadas() + janela_aberta() >= noticias_vez_.size();
          },
          15s));
      v.parar_worker();
    } else {
      EXPECT_TRUE(teste::esperar_ate([&] { return !v.worker_ativo(); }, 5s));
    }
    v.salvar_ids();
    while (auto a = v.fila_alertas.tirar()) alertas_.push_back(a->id);
    julgar();
  }

 private:
  // Whether account `c` had a good round since it became the watched one,
  // with any of its tokens.
  bool vigiada(int c) {
    for (const auto& p : sim_.pedidos())
      if (teste::e_rodada_boa(p) && tokens_de_[c].count(teste::autorizacao(p)) && p.quando_ms >= troca_ms_) return true;
    return false;
  }
  // A payment to the watched account once a good round of it is on record.
  // `atraso_s`: the search lists it that long after its date.
  void noticia(unsigned valor, unsigned atraso_s = 0) {
    if (!vigiada(atual_)) return;
    // Read before: the provider's clock follows the watcher's waits, so it may
    // jump between the approval and a reading after it.
    const auto antes = sim_.agora_ms();
    auto p = Substituto::pix_recebido(500 + valor, "BANCO DO BRASIL S.A.", Substituto::id_fim_a_fim("00000000", antes, valor));
    if (atraso_s) p["_sim_atraso_busca_ms"] = atraso_s * 1000LL;
    const auto id = sim_.adicionar_pagamento(tokens_[atual_], std::move(p));
    if (atraso_s) atrasadas_.insert(id);
    criada_ms_[id] = antes;
    diario_ += "(" + std::to_string(id) + ")";
    pagamentos_[atual_].insert(id);
    noticias_.insert(id);
    noticias_vez_.insert(id);
  }
  // News, then 55 newer card payments, 20 a second (with dates to the
  // second, more than a page in one second could not be read whole by
  // offset in an unstable order): the news lies on a round's second page.
  void rajada(unsigned valor) {
    noticia(valor);
    for (int i = 0; i < 55; ++i) {
      if (i % 20 == 19) sim_.adiantar_relogio(1000);
      cartoes_[atual_].insert(
          sim_.adicionar_pagamento(tokens_[atual_], Substituto::pagamento("approved", "visa", 1 + i, "C")));
    }
  }
  // A payment to the account not watched now, approved a while ago: never news.
  void fora_de_vez() {
    const int outra = 1 - atual_;
    auto p = Substituto::pagamento("approved", "pix", 900, "F");
    p["_sim_em"] = sim_.agora_ms() - 600000;
    pagamentos_[outra].insert(sim_.adicionar_pagamento(tokens_[outra], std::move(p)));
  }
  void trocar(Vigia& v) {
    atual_ = 1 - atual_;
    troca_ms_ = sim_.agora_ms();
    // What the old account's news was not announced yet becomes history.
    noticias_vez_.clear();
    v.nova_conta(tokens_[atual_]);
  }
  // The account answers to a new token from now on; the old one is refused.
  // The watcher hears of it only by a later definir_token (or at the end).
  void revogar(int c) {
    const std::string novo = tokens_[c] + "r";
    sim_.renovar_token(tokens_[c], novo);
    tokens_[c] = novo;
    tokens_de_[c].insert("Bearer " + novo);
  }
  // One of the provider's faults, for the next request that meets it.
  void falha(unsigned extra) {
    using F = sim::Falha;
    F f;
    switch (extra % 9) {
      case 0: f = {F::Tipo::Atraso, 0, 30 + static_cast<int>(extra / 7 % 120)}; break;
      case 1: f = {F::Tipo::Status, 500}; break;
      case 2: f = {F::Tipo::Status, 503, 0, static_cast<int>(extra / 7 % 20)}; break;
      case 3: f = {F::Tipo::Truncado}; break;
      case 4: f = {F::Tipo::Status, 429, 0, static_cast<int>(extra / 7 % 30)}; break;
      case 5: f = {F::Tipo::NaoJson}; break;
      case 6:
        f = {F::Tipo::LimiteDeLinhas};  // the provider's row limit, early, at a round's read by offset
        f.desde_offset = 1;
        f.consulta = "end_date=NOW";
        break;
      default:
        f = {F::Tipo::Status, 400};  // a refused later page, not the row limit
        f.desde_offset = 1;
        // Refused for good: a page of a round's read by offset (the
        // history's would never complete).
        if (extra % 9 == 8) f.consulta = "end_date=NOW";
        break;
    }
    // A refused page may last through several rounds' backoff, or for good
    // (until the interleaving ends).
    const bool pagina = f.desde_offset == 1;
    const int vezes = extra % 9 == 8 ? 100000 : 1 + static_cast<int>(extra / 1000 % (pagina ? 60 : 3));
    sim_.enfileirar_falha_em("/v1/payments/search", f, vezes);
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
      // A reply shaped by a fault counts only if it carried its list (a slow one).
      if (teste::e_pagina_historico(p) && p.query.rfind("limit=50&offset=0&", 0) == 0 && p.status == 200 &&
          (!p.falha || !p.resultados.is_null()) && tokens_de_[atual_].count(teste::autorizacao(p)))
        quando = p.quando_ms;
    return quando / 1000 * 1000 + 1000;
  }

  // Every reply that listed a payment, for a failure's message.
  std::string paginas_com(IdPagamento id) {
    std::string r = "\npages that listed it:";
    for (const auto& p : sim_.pedidos())
      if (std::find(p.pagamentos.begin(), p.pagamentos.end(), id) != p.pagamentos.end())
        r += "\n  " + std::to_string(p.quando_ms % 100000) + " " + p.query.substr(0, 90) + " -> " +
             std::to_string(p.status) + (p.falha ? " (fault)" : "");
    return r;
  }

  void julgar() {
    const std::int64_t inicio = inicio_ultima_ms();
    auto na_janela = [&](IdPagamento id) { return noticias_vez_.count(id) && criada_ms_[id] < inicio; };
    std::set<IdPagamento> vistos;
    for (auto id : alertas_) {
      EXPECT_TRUE(vistos.insert(id).second) << "announced twice: " << id << diario_ << paginas_com(id);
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
    const auto& da_conta = pagamentos_[atual_];
    for (auto id : *salvo)
      EXPECT_TRUE(da_conta.count(id) || cartoes_[atual_].count(id)) << "another account's payment in the seen set: " << id;
    if (!encerrado_) {
      // Its whole history (rejected payments too) and what it announced:
      // every payment the account has. (A payment the search did not list
      // yet when the history was read is history all the same, met later.)
      std::string falta;
      for (auto id : da_conta)
        if (!salvo->count(id) && !na_janela(id) && !(atrasadas_.count(id) && !noticias_vez_.count(id))) falta += " " + std::to_string(id) + (noticias_.count(id) ? "(news)" : "");
      EXPECT_TRUE(falta.empty()) << "the seen set misses" << falta << diario_;
    }
  }

  Substituto& sim_;
  teste::PastaTemp home_;
  std::shared_ptr<teste::RelogioDeTeste> relogio_ = std::make_shared<teste::RelogioDeTeste>(true);
  std::vector<Acao> plano_, feitas_;
  std::vector<std::string> tokens_;  // each account's token now
  std::string ids_conta_[2];          // each account's id, as /users/me gives it
  std::map<int, std::set<std::string>> tokens_de_;  // every Authorization each account was ever asked with
  std::map<int, std::set<IdPagamento>> pagamentos_;  // history and news: what its seen set must hold
  std::map<int, std::set<IdPagamento>> cartoes_;     // card payments of a burst: history to a later account change
  std::set<IdPagamento> noticias_;      // every news payment, while its account was watched
  std::set<IdPagamento> noticias_vez_;  // those of the watched account since it last became so
  std::vector<IdPagamento> alertas_;
  std::map<IdPagamento, std::int64_t> criada_ms_;
  std::set<IdPagamento> atrasadas_;  // news the search lists late  // news: at most when approved, on the provider's clock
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
  // As the provider is: dates to the second, ties in another order each
  // time, a Date header 3 s ahead of the payments' clock.
  Substituto sim({.datas_em_segundos = true, .ordem_instavel = true, .desvio_cabecalho_date_ms = 3000});
  std::mt19937 rng(semente);
  for (unsigned vez = 0; vez < vezes && !::testing::Test::HasFailure(); ++vez) {
    SCOPED_TRACE("interleaving " + std::to_string(vez) + ", seed " + std::to_string(semente));
    Intercalacao i(sim, rng, static_cast<int>(vez));
    i.rodar();
  }
}

// A seed repeats its run: the same actions, in the same order, whatever the
// timing of each run made of them.
TEST(Estresse, MesmaSementeMesmasAcoes) {
  const unsigned semente = ler_numero("ORVEK_SEMENTE", std::random_device{}());
  auto acoes = [&] {
    Substituto sim;
    std::mt19937 rng(semente);
    std::vector<std::vector<Acao>> r;
    for (int vez = 0; vez < 8; ++vez) {
      Intercalacao i(sim, rng, vez);
        i.rodar();
      r.push_back(i.feitas());
    }
    return r;
  };
  const auto primeira = acoes();
  EXPECT_EQ(acoes(), primeira) << "seed " << semente;
}

}  // namespace
}  // namespace orvek
