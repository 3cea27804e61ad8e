// Every state a power cut could leave at any moment of every save, rebuilt
// from the save's own file operations and checked: the stored files read
// back whole (old or new), no ID whose alert was queued is lost, a leftover
// temporary file goes at the next start, and the program starts and watches.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "app/application.h"
#include "sim/substitute.h"
#include "store/atomic_file.h"
#include "store/file_ops.h"
#include "store/stored_files.h"
#include "tests/support/app_setup.h"
#include "tests/support/files.h"
#include "tests/support/power_cut.h"
#include "tests/support/waiting.h"

namespace fs = std::filesystem;

namespace orvek {
namespace {

using namespace std::chrono_literals;
using teste::OperacaoGravada;
using teste::Pasta;

constexpr const char* kToken = "TOK-queda";

// A PID no process has: a crashed writer's.
pid_t pid_morto() {
  const pid_t p = fork();
  if (p == 0) _exit(0);
  waitpid(p, nullptr, 0);
  return p;
}

// A state with the temporary files named as a writer that is gone left them.
Pasta de_um_morto(const Pasta& estado, pid_t morto) {
  const std::string nosso = ".tmp." + std::to_string(getpid()) + ".";
  const std::string dele = ".tmp." + std::to_string(morto) + ".";
  Pasta r;
  for (const auto& [nome, texto] : estado) {
    std::string novo = nome;
    if (auto i = novo.find(nosso); i != std::string::npos) novo.replace(i, nosso.size(), dele);
    r[novo] = texto;
  }
  return r;
}

struct Veredito {
  std::size_t estados = 0;
  std::size_t ruins = 0;  // states that break at least one rule
  std::string primeiro;
  bool este_ruim = false;
  void falha(const std::string& porque) {
    if (!este_ruim) ++ruins;
    este_ruim = true;
    if (primeiro.empty()) primeiro = porque;
  }
};

class FaltaDeEnergia : public ::testing::Test {
 protected:
  sim::Substituto sim;
  teste::PastaTemp home;
  std::shared_ptr<teste::GuardaMemoria> cofre = std::make_shared<teste::GuardaMemoria>();
  fs::path pasta() { return home / ".orvek"; }
  pid_t morto = pid_morto();

  void SetUp() override {
    teste::processar_eventos_ao_esperar();
    sim.adicionar_conta(kToken, {{"first_name", "Loja"}});
    cofre->gravar("token:" + pasta().string(), kToken);
    fs::create_directories(pasta());
  }

  std::unique_ptr<DazuredUzevAvovivu> abrir(const fs::path& h) {
    return std::make_unique<DazuredUzevAvovivu>(teste::ambiente(h, &sim, cofre));
  }

  // Every crash state of one recorded save, each applied to a copy of the
  // folder as it was before the save. `alerta_em`: how many operations had
  // happened when the alert for `id` was queued.
  Veredito verificar(const Pasta& antes, const std::vector<OperacaoGravada>& ops, const Pasta& depois,
                     std::optional<std::size_t> alerta_em = {}, IdPagamento id = 0) {
    Veredito v;
    teste::PastaTemp outro;
    const fs::path copia = outro / ".orvek";
    std::set<std::pair<std::string, std::string>> iniciados;
    for (std::size_t k = 0; k <= ops.size(); ++k) {
      for (const Pasta& estado : teste::estados_de_queda(antes, ops, k)) {
        ++v.estados;
        v.este_ruim = false;
        const std::string onde = "crash after " + std::to_string(k) + " of " + std::to_string(ops.size()) + " operations: ";
        for (const char* nome : {"ids.json", "config.json"}) {
          auto a = antes.find(nome), d = depois.find(nome), e = estado.find(nome);
          const bool velho = e != estado.end() && a != antes.end() && e->second == a->second;
          const bool novo = e != estado.end() && d != depois.end() && e->second == d->second;
          const bool ausente_como_antes = e == estado.end() && a == antes.end();
          if (!velho && !novo && !ausente_como_antes) {
            v.falha(onde + nome + (e == estado.end() ? " is missing" : " is neither the old file nor the new one"));
          } else if (k == ops.size() && !novo && d != depois.end()) {
            v.falha(onde + nome + " is not the new file after the save returned");
          }
        }
        if (alerta_em && k >= *alerta_em) {
          auto e = estado.find("ids.json");
          auto lidos = e == estado.end() ? std::nullopt : ler_ids(e->second);
          if (!lidos || !lidos->count(id)) v.falha(onde + "the queued alert's ID is not in ids.json");
        }
        // The next start removes what the crash left half-written.
        teste::escrever_pasta(copia, de_um_morto(estado, morto));
        remover_temporarios(copia, {"ids.json", "config.json"});
        for (const auto& [nome, _] : teste::ler_pasta(copia))
          if (nome.find(".tmp.") != std::string::npos) v.falha(onde + nome + " is left after a start");
        // And the program starts and watches, once per distinct pair of files.
        auto valor = [&](const char* n) {
          auto it = estado.find(n);
          return it == estado.end() ? std::string("(none)") : it->second;
        };
        if (iniciados.insert({valor("ids.json"), valor("config.json")}).second) {
          cofre->gravar("token:" + copia.string(), kToken);
          auto app = abrir(outro.caminho());
          auto lidos = ler_ids(valor("ids.json"));
          if (lidos && app->vigia.quantos_vistos() != lidos->size()) v.falha(onde + "the seen set did not load");
          if (!teste::vigiar(*app)) v.falha(onde + "it does not watch");
        }
      }
    }
    return v;
  }

  // One saved seen set grows by a payment that the program announces.
  void salvar_ids_com(int ja_vistos) {
    ConjuntoIds ids;
    for (int i = 1; i <= ja_vistos; ++i) ids.insert(900000000 + i);
    gravar_atomico(pasta() / "ids.json", escrever_ids(ids));
    teste::escrever(pasta() / "config.json", R"({"nome_conta": "Loja", "id_conta": "52000001"})");
    auto app = abrir(home.caminho());
    ASSERT_TRUE(teste::vigiar(*app));
    ASSERT_TRUE(app->vigia.esperar_historico(10s));
    const Pasta antes = teste::ler_pasta(pasta());
    teste::Gravador gravador(pasta());
    std::optional<std::size_t> alerta_em;
    IdPagamento id_anunciado = 0;
    {
      UsarOperacoes usar(gravador);
      const auto id = sim.adicionar_pagamento(kToken, sim::Substituto::pagamento("approved", "pix", 12.5, "Ana"));
      ASSERT_TRUE(teste::esperar_ate([&] {
        if (app->fila_alertas.tamanho() > 0 && !alerta_em) alerta_em = gravador.quantas();
        return alerta_em.has_value();
      }, 10s));
      app->parar_worker();
      id_anunciado = id;
    }
    const Pasta depois = teste::ler_pasta(pasta());
    const auto ops = gravador.operacoes();
    auto v = verificar(antes, ops, depois, alerta_em, id_anunciado);
    std::printf("power cut: salvar_ids of %d IDs: %zu operations, %zu crash states checked\n", ja_vistos + 1,
                ops.size(), v.estados);
    EXPECT_EQ(v.ruins, 0u) << v.primeiro;
    EXPECT_EQ(ler_ids(depois.at("ids.json"))->size(), static_cast<std::size_t>(ja_vistos + 1));
  }
};

TEST_F(FaltaDeEnergia, SalvarIdsPequeno) { salvar_ids_com(9); }
TEST_F(FaltaDeEnergia, SalvarIdsGrande) { salvar_ids_com(99999); }

// The name saved with a store that takes the token (the file drops it) and
// with one that refuses it (the file keeps the token it had).
TEST_F(FaltaDeEnergia, SalvarConfigEOTokenNoArquivo) {
  for (bool recusa : {false, true}) {
    SCOPED_TRACE(recusa ? "store refuses: the token stays in the file" : "store takes the token");
    teste::escrever(pasta() / "config.json", std::string(R"({"nome_conta": "Antiga", "token": ")") + kToken + "\"}");
    teste::escrever(pasta() / "ids.json", R"({"ids": [1, 2]})");
    auto app = abrir(home.caminho());
    cofre->recusar = recusa;
    const Pasta antes = teste::ler_pasta(pasta());
    teste::Gravador gravador(pasta());
    {
      UsarOperacoes usar(gravador);
      {
        std::lock_guard g(app->lock);
        app->nome_conta = "Nova Loja";
      }
      app->salvar_config();
    }
    cofre->recusar = false;
    const Pasta depois = teste::ler_pasta(pasta());
    ASSERT_NE(depois.at("config.json"), antes.at("config.json"));
    EXPECT_EQ(depois.at("config.json").find(kToken) != std::string::npos, recusa);
    auto v = verificar(antes, gravador.operacoes(), depois);
    std::printf("power cut: salvar_config (%s): %zu operations, %zu crash states checked\n",
                recusa ? "token kept in the file" : "token in the store", gravador.operacoes().size(), v.estados);
    EXPECT_EQ(v.ruins, 0u) << v.primeiro;
  }
}

// The start that removes what an interrupted save left behind.
TEST_F(FaltaDeEnergia, RemocaoDosTemporarios) {
  teste::escrever(pasta() / "ids.json", R"({"ids": [1, 2, 3]})");
  teste::escrever(pasta() / "config.json", R"({"nome_conta": "Loja"})");
  for (const char* nome : {"ids.json", "config.json"})
    teste::escrever(pasta() / (std::string(nome) + ".tmp." + std::to_string(morto) + ".4"), "{\"ids\": [1,");
  const Pasta antes = teste::ler_pasta(pasta());
  teste::Gravador gravador(pasta());
  {
    UsarOperacoes usar(gravador);
    abrir(home.caminho());
  }
  const Pasta depois = teste::ler_pasta(pasta());
  EXPECT_EQ(depois.size(), 2u);
  auto v = verificar(antes, gravador.operacoes(), depois);
  std::printf("power cut: removal of leftover temporary files: %zu operations, %zu crash states checked\n",
              gravador.operacoes().size(), v.estados);
  EXPECT_EQ(v.ruins, 0u) << v.primeiro;
}

// A save that writes and renames with no fsync: the checker must catch it.
TEST_F(FaltaDeEnergia, SalvarSemFsyncEhApanhado) {
  teste::escrever(pasta() / "ids.json", R"({"ids": [1, 2, 3]})");
  teste::escrever(pasta() / "config.json", R"({"nome_conta": "Loja"})");
  const Pasta antes = teste::ler_pasta(pasta());
  teste::Gravador gravador(pasta());
  std::string erro;
  ConjuntoIds ids;
  for (int i = 1; i <= 2000; ++i) ids.insert(i);
  const std::string texto = escrever_ids(ids);
  const auto tmp = pasta() / ("ids.json.tmp." + std::to_string(getpid()) + ".0");
  auto f = gravador.criar(tmp, erro);
  ASSERT_GE(f, 0);
  gravador.escrever(f, texto.data(), texto.size(), erro);
  gravador.fechar(f, erro);
  gravador.renomear(tmp, pasta() / "ids.json", erro);
  const Pasta depois = teste::ler_pasta(pasta());
  auto v = verificar(antes, gravador.operacoes(), depois);
  std::printf("power cut: a save without fsync: %zu of %zu crash states are bad (%s)\n", v.ruins, v.estados,
              v.primeiro.c_str());
  EXPECT_GT(v.ruins, 0u);
  // Among them, the renamed file with its data cut short or not there at all.
  std::size_t rasgados = 0;
  for (const Pasta& e : teste::estados_de_queda(antes, gravador.operacoes(), gravador.operacoes().size()))
    rasgados += e.count("ids.json") && e.at("ids.json") != antes.at("ids.json") && e.at("ids.json") != texto;
  EXPECT_GT(rasgados, 0u) << "a torn or empty ids.json must be among the states";
}

}  // namespace
}  // namespace orvek
