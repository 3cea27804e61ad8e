// The baseline and the worker against the substitute provider.
#include <sys/inotify.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "sim/substitute.h"
#include "store/stored_files.h"
#include "tests/support/files.h"
#include "tests/support/provider_log.h"
#include "tests/support/waiting.h"
#include "tests/support/watch_setup.h"
#include "watch/watcher.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;
using sim::Falha;
using sim::Substituto;

// Counts how many times a file in a folder is replaced by a rename.
class ContadorGravacoes {
 public:
  ContadorGravacoes(const std::filesystem::path& pasta, std::string nome) : nome_(std::move(nome)) {
    fd_ = inotify_init1(IN_NONBLOCK);
    inotify_add_watch(fd_, pasta.c_str(), IN_MOVED_TO);
  }
  ~ContadorGravacoes() { close(fd_); }
  int contar() {
    alignas(inotify_event) char buf[8192];
    for (ssize_t n; (n = read(fd_, buf, sizeof buf)) > 0;) {
      for (char* p = buf; p < buf + n;) {
        auto* ev = reinterpret_cast<inotify_event*>(p);
        if (ev->len && nome_ == ev->name) ++total_;
        p += sizeof(inotify_event) + ev->len;
      }
    }
    return total_;
  }

 private:
  int fd_;
  std::string nome_;
  int total_ = 0;
};

class Vigilancia : public ::testing::Test {
 protected:
  static constexpr const char* kToken = "TOK-loja";
  Substituto sim;
  teste::PastaTemp home;
  std::unique_ptr<Vigia> app;

  void SetUp() override { sim.adicionar_conta(kToken, {{"first_name", "Loja"}}); }
  void TearDown() override { app.reset(); }

  Vigia& abrir(ConfigVigia config) {
    app = std::make_unique<Vigia>(std::move(config));
    app->token = kToken;
    app->carregar_ids();
    return *app;
  }
  Vigia& abrir() { return abrir(teste::config_vigia(home.caminho(), &sim)); }
  int64_t pix_aprovado(double valor = 25.0, const char* nome = "Ana") {
    return sim.adicionar_pagamento(kToken, Substituto::pagamento("approved", "pix", valor, nome));
  }
  size_t rodadas() const { return teste::contar_rodadas(sim); }
  // Waits for `n` more polls to have been answered.
  void esperar_rodadas(size_t n) {
    const size_t alvo = rodadas() + n;
    ASSERT_TRUE(teste::esperar_ate([&] { return rodadas() >= alvo; }, 10s));
  }
  std::vector<Alerta> drenar() {
    std::vector<Alerta> r;
    while (auto a = app->fila_alertas.tirar()) r.push_back(*a);
    return r;
  }
  ConjuntoIds ids_no_arquivo() { return ler_ids(teste::ler(home / ".orvek/ids.json")).value_or(ConjuntoIds{}); }
};

TEST_F(Vigilancia, LinhaDeBaseDe120Pagamentos) {
  auto criados = sim.gerar_pagamentos(kToken, 120, 3);
  auto& a = abrir();
  ContadorGravacoes gravacoes(a.config().arquivo_ids.parent_path(), "ids.json");
  a.carregar_pagamentos_antigos();
  std::vector<std::string> queries;
  for (const auto& p : sim.pedidos()) queries.push_back(p.query);
  const std::string ordem = "&sort=date_created&criteria=desc";
  EXPECT_EQ(queries, (std::vector<std::string>{"limit=50&offset=0" + ordem, "limit=50&offset=50" + ordem,
                                               "limit=50&offset=100" + ordem, "limit=50&offset=150" + ordem}));
  EXPECT_EQ(a.ids, ConjuntoIds(criados.begin(), criados.end()));
  EXPECT_EQ(ids_no_arquivo(), a.ids);
  EXPECT_EQ(gravacoes.contar(), 1);
  EXPECT_EQ(sim.conexoes(), 1u);
}

TEST_F(Vigilancia, LinhaDeBaseInterrompida) {
  struct Caso {
    Falha falha;
    bool grava;
  };
  const Caso casos[] = {{{Falha::Tipo::Status, 500}, true},    // the provider said no: keep and save
                        {{Falha::Tipo::Status, 400}, true},    // e.g. an offset past its cap
                        {{Falha::Tipo::NaoJson}, false},       // a failure: keep in memory only
                        {{Falha::Tipo::Truncado}, false},
                        {{Falha::Tipo::SemResults}, true}};
  sim.gerar_pagamentos(kToken, 120, 4);
  for (const auto& c : casos) {
    SCOPED_TRACE(int(c.falha.tipo));
    std::filesystem::remove(home / ".orvek/ids.json");
    sim.enfileirar_falha({Falha::Tipo::Nenhuma});
    sim.enfileirar_falha(c.falha);
    auto& a = abrir();
    a.carregar_pagamentos_antigos();
    EXPECT_EQ(a.ids.size(), 50u);
    EXPECT_EQ(std::filesystem::exists(home / ".orvek/ids.json"), c.grava);
    if (c.grava) {
      EXPECT_EQ(ids_no_arquivo(), a.ids);
    }
  }
}

TEST_F(Vigilancia, NovoPixAprovadoAnunciadoUmaVez) {
  sim.gerar_pagamentos(kToken, 30, 5);
  auto& a = abrir();
  a.carregar_pagamentos_antigos();
  ASSERT_TRUE(a.iniciar_worker());
  EXPECT_FALSE(a.iniciar_worker()) << "a second worker cannot start";
  esperar_rodadas(1);
  EXPECT_TRUE(drenar().empty()) << "nothing in the baseline is announced";

  const auto id = pix_aprovado(12.5, "Bia");
  ASSERT_TRUE(teste::esperar_ate([&] { return a.fila_alertas.tamanho() > 0; }));
  esperar_rodadas(1);
  EXPECT_TRUE(ids_no_arquivo().count(id)) << "saved before the next round";
  esperar_rodadas(2);
  auto alertas = drenar();
  ASSERT_EQ(alertas.size(), 1u);
  EXPECT_EQ(alertas[0], (Alerta{12.5, "Bia"}));
}

TEST_F(Vigilancia, SoPixAprovadoViraAlerta) {
  const auto pendente_antigo = sim.adicionar_pagamento(kToken, Substituto::pagamento("pending", "pix", 9, "Caio"));
  auto& a = abrir();
  a.carregar_pagamentos_antigos();
  a.iniciar_worker();
  const auto cartao = sim.adicionar_pagamento(kToken, Substituto::pagamento("approved", "visa", 80, "Dani"));
  const auto pendente_novo = sim.adicionar_pagamento(kToken, Substituto::pagamento("pending", "pix", 30, "Edu"));
  esperar_rodadas(2);
  sim.alterar_status(pendente_antigo, "approved");  // part of the baseline: never announced
  sim.alterar_status(pendente_novo, "approved");
  esperar_rodadas(3);
  auto alertas = drenar();
  ASSERT_EQ(alertas.size(), 1u);
  EXPECT_EQ(alertas[0], (Alerta{30.0, "Edu"}));
  std::lock_guard g(a.lock);
  EXPECT_FALSE(a.ids.count(cartao)) << "another method stays out of the seen set";
  EXPECT_TRUE(a.ids.count(pendente_novo));
}

TEST_F(Vigilancia, SoOsCincoMaisRecentesSaoVistos) {
  auto& a = abrir();
  a.carregar_pagamentos_antigos();
  std::vector<int64_t> novos;
  for (int i = 1; i <= 7; ++i) novos.push_back(pix_aprovado(i, "P"));
  a.iniciar_worker();
  esperar_rodadas(3);
  auto alertas = drenar();
  std::vector<double> valores;
  for (const auto& al : alertas) valores.push_back(al.valor.value_or(-1));
  EXPECT_EQ(valores, (std::vector<double>{7, 6, 5, 4, 3})) << "newest first; the two oldest are never seen";
}

TEST_F(Vigilancia, ObjetoMalformadoNaoCalaOsOutros) {
  auto& a = abrir();
  a.carregar_pagamentos_antigos();
  pix_aprovado(1, "Primeiro");
  const auto sem_status = pix_aprovado(2, "SemStatus");
  sim.remover_membro(sem_status, "status");
  const auto sem_id = pix_aprovado(3, "SemId");
  sim.remover_membro(sem_id, "id");
  const auto pagador_nulo = pix_aprovado(4, "x");
  sim.definir_membro(pagador_nulo, "payer", nullptr);
  const auto nome_nulo = pix_aprovado(5, "x");
  sim.definir_membro(nome_nulo, "payer.first_name", nullptr);
  a.iniciar_worker();
  esperar_rodadas(3);
  auto alertas = drenar();
  EXPECT_EQ(alertas, (std::vector<Alerta>{{5.0, "Cliente"}, {4.0, "Cliente"}, {1.0, "Primeiro"}}));
  sim.definir_membro(sem_status, "status", "approved");  // repaired: looked at again, now announced
  esperar_rodadas(2);
  EXPECT_EQ(drenar(), (std::vector<Alerta>{{2.0, "SemStatus"}}));
}

TEST_F(Vigilancia, ReinicioComProvedorForaNaoRepeteAnuncio) {
  const auto id = pix_aprovado(50, "Gil");
  teste::escrever(home / ".orvek/ids.json", "{\"ids\": [" + std::to_string(id) + "]}");
  sim.enfileirar_falha({Falha::Tipo::Status, 503});  // the baseline fails
  auto& a = abrir();
  a.carregar_pagamentos_antigos();
  a.iniciar_worker();
  esperar_rodadas(3);
  EXPECT_TRUE(drenar().empty());
  EXPECT_EQ(ids_no_arquivo(), ConjuntoIds{id});
}

TEST_F(Vigilancia, PararWorkerNaoEsperaPausaNemPedidoPendurado) {
  for (bool pendurado : {false, true}) {
    SCOPED_TRACE(pendurado ? "request hung" : "pausing");
    ConfigVigia config = teste::config_vigia(home.caminho(), &sim);
    config.pausa = 30s;
    config.provedor.tempo_leitura = 10s;
    abrir(std::move(config));
    if (pendurado) sim.enfileirar_falha({Falha::Tipo::Atraso, 0, 8000});
    const size_t antes = sim.pedidos().size();
    app->iniciar_worker();
    ASSERT_TRUE(teste::esperar_ate([&] { return sim.pedidos().size() > antes; }));
    std::this_thread::sleep_for(200ms);
    auto inicio = std::chrono::steady_clock::now();
    app->parar_worker();
    auto gasto = std::chrono::steady_clock::now() - inicio;
    EXPECT_LT(gasto, 250ms) << std::chrono::duration_cast<std::chrono::milliseconds>(gasto).count() << " ms";
    EXPECT_FALSE(app->worker_ativo());
    sim.limpar_falhas();
  }
}

// 10,400 payments and a provider that refuses offsets from 10,000 on and
// lists oldest first unless asked otherwise: the newest are marked first.
TEST_F(Vigilancia, HistoricoAlemDoLimiteDoProvedorNaoAnunciaNada) {
  sim.gerar_pagamentos(kToken, 10395, 11);
  for (int i = 0; i < 5; ++i) pix_aprovado(100 + i, "Recente");
  auto& a = abrir();
  ASSERT_TRUE(a.iniciar_worker());
  ASSERT_TRUE(teste::esperar_ate([&] { return teste::ler(home / ".orvek/ids.json").size() > 1000; }, 60s))
      << "the history ends and is saved";
  esperar_rodadas(2);
  EXPECT_TRUE(drenar().empty()) << "nothing of the history is announced";
  EXPECT_EQ(ids_no_arquivo().size(), 10000u) << "all but the 400 oldest, which the provider refuses";
  for (const auto& p : sim.pedidos())
    if (teste::e_pagina_historico(p)) {
      EXPECT_NE(p.query.find("&sort=date_created&criteria=desc"), std::string::npos);
    }
}

// The program starts before the network, or the provider refuses the first
// page: what arrived meanwhile is history; what comes after is announced once.
TEST_F(Vigilancia, PrimeiraPaginaSoContaQuandoChega) {
  struct Caso {
    const char* nome;
    std::function<void()> falhar;
  };
  const Caso casos[] = {
      {"provider down", [&] { sim.derrubar(); }},
      {"401", [&] { sim.enfileirar_falha({Falha::Tipo::Status, 401}, 4); }},
      {"429", [&] { sim.enfileirar_falha({Falha::Tipo::Status, 429}, 4); }},
      {"503", [&] { sim.enfileirar_falha({Falha::Tipo::Status, 503}, 4); }},
      {"not JSON", [&] { sim.enfileirar_falha({Falha::Tipo::NaoJson}, 4); }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    std::filesystem::remove(home / ".orvek/ids.json");
    sim.gerar_pagamentos(kToken, 20, 12);
    c.falhar();
    auto& a = abrir();
    ASSERT_TRUE(a.iniciar_worker());
    std::this_thread::sleep_for(300ms);
    for (int i = 0; i < 3; ++i) pix_aprovado(60 + i, "Enquanto");  // while the first page would not load
    sim.levantar();
    ASSERT_TRUE(teste::esperar_ate([&] { return a.primeira_pagina_carregada(); }, 20s));
    esperar_rodadas(2);
    EXPECT_TRUE(drenar().empty());
    pix_aprovado(77.7, "Depois");
    ASSERT_TRUE(teste::esperar_ate([&] { return a.fila_alertas.tamanho() > 0; }));
    esperar_rodadas(2);
    EXPECT_EQ(drenar(), (std::vector<Alerta>{{77.7, "Depois"}}));
    app.reset();
    sim.limpar_falhas();
  }
}

TEST_F(Vigilancia, DepoisDeEncerrarNenhumWorkerComeca) {
  auto& a = abrir();
  a.encerrar();
  EXPECT_FALSE(a.iniciar_worker());
  EXPECT_FALSE(a.monitorando);
  EXPECT_FALSE(a.worker_ativo());
}

}  // namespace
}  // namespace orvek
