// The baseline and the worker against the substitute provider.
#ifndef _WIN32
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "sim/substitute.h"
#include "store/log.h"
#include "store/stored_files.h"
#include "tests/support/system_file_ops.h"
#include "tests/support/files.h"
#include "tests/support/provider_log.h"
#include "tests/support/test_clock.h"
#include "tests/support/waiting.h"
#include "tests/support/watch_setup.h"
#include "watch/watcher.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;
using sim::Falha;
using sim::Substituto;

#ifndef _WIN32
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
#endif

// The watcher runs in simulated time: each of its waits lasts only as long
// as the test lets it (relogio->passar()), and is recorded.
class Vigilancia : public ::testing::Test {
 protected:
  static constexpr const char* kToken = "TOK-loja";
  Substituto sim;
  teste::PastaTemp home;
  std::shared_ptr<teste::RelogioDeTeste> relogio = std::make_shared<teste::RelogioDeTeste>(false);
  std::unique_ptr<Vigia> app;

  void SetUp() override { sim.adicionar_conta(kToken, {{"first_name", "Loja"}}); }
  void TearDown() override { app.reset(); }

  ConfigVigia config() {
    ConfigVigia c = teste::config_vigia(home.caminho(), &sim);
    c.pausa = 3s;
    c.relogio = relogio;
    return c;
  }
  Vigia& abrir(ConfigVigia c) {
    app = std::make_unique<Vigia>(std::move(c));
    app->nova_conta(kToken);
    app->carregar_ids();
    return *app;
  }
  Vigia& abrir() { return abrir(config()); }
  // Starts the watcher and lets it reach its first wait: the history's
  // newest page and the first round are done.
  Vigia& vigiar(std::chrono::milliseconds prazo = 10s) {
    EXPECT_TRUE(app->iniciar_worker());
    EXPECT_TRUE(relogio->aguardar_espera(prazo));
    return *app;
  }
  int64_t pix_aprovado(double valor = 25.0, const char* nome = "Ana") {
    return sim.adicionar_pagamento(kToken, Substituto::pagamento("approved", "pix", valor, nome));
  }
  size_t rodadas() const { return teste::contar_rodadas(sim); }
  // Lets the watcher's waits pass one by one until `cond` holds (at most `n` waits).
  bool passar_ate(const std::function<bool()>& cond, int n = 100) {
    for (int i = 0; i < n && !cond(); ++i)
      if (!relogio->passar() || !relogio->aguardar_espera()) return false;
    return cond();
  }
  // `n` more rounds, each seen by the provider.
  void esperar_rodadas(size_t n) {
    const size_t alvo = rodadas() + n;
    ASSERT_TRUE(passar_ate([&] { return rodadas() >= alvo; }));
  }
  // What was announced: amount and name (the ID and approval ride along).
  std::vector<Alerta> drenar() {
    std::vector<Alerta> r;
    while (auto a = app->fila_alertas.tirar()) r.push_back({a->valor, a->nome});
    return r;
  }
  size_t a_fila() { return app->fila_alertas.tamanho(); }
  // Watching the opened account with its id known, as the provider names it
  // in its payments' collector_id; its history in, its own first PIX drained.
  std::string vigiar_com_id() {
    vigiar();
    if (!passar_ate([&] { return app->esperar_historico(0ms); })) return {};
    const auto proprio = sim.adicionar_pagamento(kToken, Substituto::pix_recebido(10, "NU PAGAMENTOS S.A.", "E1"));
    const std::string id = std::to_string(sim.pagamento_atual(proprio)["collector_id"].get<std::int64_t>());
    app->definir_id_conta(id);
    esperar_rodadas(2);
    drenar();
    return id;
  }
  ConjuntoIds ids_no_arquivo() { return ler_ids(teste::ler(home / ".orvek/ids.json")).value_or(ConjuntoIds{}); }
};

// The baseline as the program runs it: the newest page before any round,
// the rest between rounds; pending payments are not history.
TEST_F(Vigilancia, LinhaDeBaseDe120Pagamentos) {
  std::vector<int64_t> historia, pendentes;
  const auto agora = sim.agora_ms();
  for (int i = 0; i < 120; ++i) {
    const char* status = i % 6 == 0 ? "pending" : i % 6 == 1 ? "rejected" : "approved";
    auto p = Substituto::pagamento(status, i % 2 ? "visa" : "pix", i + 1, "H");
    p["_sim_em"] = agora - (120 - i) * 1000LL;  // a second apart, before the start
    const auto id = sim.adicionar_pagamento(kToken, std::move(p));
    (i % 6 == 0 ? pendentes : historia).push_back(id);
  }
  auto& a = abrir();
#ifndef _WIN32  // counted with inotify
  ContadorGravacoes gravacoes(a.config().arquivo_ids.parent_path(), "ids.json");
#endif
  vigiar();
  ASSERT_TRUE(a.esperar_historico(20s));
  // Newest first, page by page (each backing up by the rows tied at the
  // last one's end, here that row alone), until an empty page.
  std::vector<std::string> queries;
  for (const auto& p : sim.pedidos())
    if (teste::e_pagina_historico(p)) queries.push_back(p.query);
  const std::string ordem = "&sort=date_created&criteria=desc";
  EXPECT_EQ(queries, (std::vector<std::string>{"limit=50&offset=0" + ordem, "limit=50&offset=49" + ordem,
                                               "limit=50&offset=98" + ordem, "limit=50&offset=119" + ordem,
                                               "limit=50&offset=120" + ordem}));
  const auto no_arquivo = ids_no_arquivo();
  EXPECT_EQ(no_arquivo.size(), historia.size());
  for (auto id : pendentes) EXPECT_FALSE(no_arquivo.count(id)) << id;
  EXPECT_EQ(no_arquivo, ConjuntoIds(historia.begin(), historia.end())) << "all but the pending ones";
#ifndef _WIN32
  EXPECT_EQ(gravacoes.contar(), 1);
#endif
  esperar_rodadas(2);
  EXPECT_TRUE(drenar().empty());
  // A pending PIX payment of the history, paid now: news.
  sim.alterar_status(pendentes[1], "approved");
  esperar_rodadas(3);
  EXPECT_EQ(drenar(), (std::vector<Alerta>{{7.0, "H"}}));
}

// A later history page that fails is retried, waiting longer while the
// provider is overloaded; only an empty page or the row limit's 400 ends it.
TEST_F(Vigilancia, PaginaDoHistoricoQueFalhaEhTentadaDeNovo) {
  const Falha casos[] = {{Falha::Tipo::Status, 500}, {Falha::Tipo::Status, 429}, {Falha::Tipo::NaoJson},
                         {Falha::Tipo::Truncado},   {Falha::Tipo::Status, 401}, {Falha::Tipo::Status, 400}};
  for (int i = 0; i < 120; ++i) sim.adicionar_pagamento(kToken, Substituto::pagamento("approved", "pix", 1, "H"));
  for (Falha falha : casos) {
    SCOPED_TRACE(int(falha.tipo) * 1000 + falha.status);
    std::filesystem::remove(home / ".orvek/ids.json");
    sim.limpar_registro();
    // The history's second page fails twice.
    falha.desde_offset = 1;
    falha.consulta = "sort=date_created";
    sim.enfileirar_falha_em("/v1/payments/search", falha, 2);
    auto& a = abrir();
    vigiar();
    ASSERT_TRUE(passar_ate([&] { return a.esperar_historico(0ms); }));
    EXPECT_EQ(ids_no_arquivo().size(), 120u) << "the whole history, past the failed page";
    // The second page (wherever the first page's ties put it): failed, then read.
    std::map<std::string, size_t> por_pagina;
    for (const auto& p : sim.pedidos())
      if (teste::e_pagina_historico(p) && p.query.rfind("limit=50&offset=0&", 0) != 0) ++por_pagina[p.query];
    size_t segunda = 0;
    for (const auto& p : sim.pedidos())
      if (teste::e_pagina_historico(p) && p.query.rfind("limit=50&offset=0&", 0) != 0) {
        segunda = por_pagina[p.query];
        break;
      }
    EXPECT_GE(segunda, 3u) << "the failed page twice, then its good reply";
    app.reset();
    sim.limpar_falhas();
  }
}

TEST_F(Vigilancia, NovoPixAprovadoAnunciadoUmaVez) {
  sim.gerar_pagamentos(kToken, 30, 5);
  auto& a = abrir();
  vigiar();
  EXPECT_FALSE(a.iniciar_worker()) << "a second worker cannot start";
  esperar_rodadas(1);
  EXPECT_TRUE(drenar().empty()) << "nothing in the baseline is announced";

  const auto id = pix_aprovado(12.5, "Bia");
  esperar_rodadas(1);
  EXPECT_TRUE(ids_no_arquivo().count(id)) << "saved with its round";
  esperar_rodadas(2);
  auto alertas = drenar();
  ASSERT_EQ(alertas.size(), 1u);
  EXPECT_EQ(alertas[0], (Alerta{12.5, "Bia"}));
}

// Pending at start and paid later: announced. A card payment: not.
TEST_F(Vigilancia, PendenteNoInicioEhAnunciadoQuandoAprovado) {
  const auto pendente_antigo = sim.adicionar_pagamento(kToken, Substituto::pagamento("pending", "pix", 9, "Caio"));
  const auto outro_pendente = sim.adicionar_pagamento(kToken, Substituto::pagamento("pending", "pix", 11, "Iara"));
  abrir();
  vigiar();
  const auto cartao = sim.adicionar_pagamento(kToken, Substituto::pagamento("approved", "visa", 80, "Dani"));
  const auto pendente_novo = sim.adicionar_pagamento(kToken, Substituto::pagamento("pending", "pix", 30, "Edu"));
  esperar_rodadas(2);
  sim.alterar_status(pendente_antigo, "approved");
  sim.alterar_status(outro_pendente, "approved");
  sim.alterar_status(pendente_novo, "approved");
  esperar_rodadas(3);
  auto alertas = drenar();
  std::sort(alertas.begin(), alertas.end(), [](const Alerta& x, const Alerta& y) { return x.valor < y.valor; });
  EXPECT_EQ(alertas, (std::vector<Alerta>{{9.0, "Caio"}, {11.0, "Iara"}, {30.0, "Edu"}}));
  EXPECT_FALSE(ids_no_arquivo().count(cartao)) << "another method stays out of the seen set";
}

// What a new user met: a late approval behind six newer payments, a queue
// at the till, and payments during a 15 s outage. Each is announced once.
TEST_F(Vigilancia, AtrasadoRajadaEQuedaTodosAnunciadosUmaVez) {
  sim.gerar_pagamentos(kToken, 40, 6);
  auto& a = abrir();
  vigiar();
  ASSERT_TRUE(a.esperar_historico(20s));
  esperar_rodadas(1);

  const auto qr = sim.adicionar_pagamento(kToken, Substituto::pagamento("pending", "pix", 50, "Qr"));
  for (int i = 0; i < 6; ++i) sim.adicionar_pagamento(kToken, Substituto::pagamento("approved", "visa", 1 + i, "Card"));
  esperar_rodadas(2);
  sim.alterar_status(qr, "approved");
  esperar_rodadas(3);
  EXPECT_EQ(drenar(), (std::vector<Alerta>{{50.0, "Qr"}}));

  // 12 between two rounds, with 48 card payments mixed in: more than one
  // page of changes.
  std::set<double> rajada;
  for (int i = 0; i < 12; ++i) {
    pix_aprovado(100 + i, "Fila");
    rajada.insert(100 + i);
    for (int k = 0; k < 4; ++k) sim.adicionar_pagamento(kToken, Substituto::pagamento("approved", "master", 1, "C"));
  }
  esperar_rodadas(3);
  std::set<double> vistos;
  for (const auto& al : drenar()) EXPECT_TRUE(vistos.insert(al.valor.value_or(-1)).second) << "announced twice";
  EXPECT_EQ(vistos, rajada);

  // 8 during a 15 s outage, one every two seconds of the watcher's time.
  sim.derrubar();
  std::set<double> na_queda;
  const auto inicio = relogio->decorrido();
  while (relogio->decorrido() - inicio < 15s) {
    if (na_queda.size() < 8 && relogio->decorrido() - inicio >= na_queda.size() * 15s / 8) {
      pix_aprovado(200 + na_queda.size(), "Queda");
      na_queda.insert(200 + na_queda.size());
    }
    relogio->avancar(500ms);  // the payments are made while the watcher's request fails or it waits
    ASSERT_TRUE(relogio->passar());
    ASSERT_TRUE(relogio->aguardar_espera());
  }
  while (na_queda.size() < 8) {
    pix_aprovado(200 + na_queda.size(), "Queda");
    na_queda.insert(200 + na_queda.size());
  }
  sim.levantar();
  ASSERT_TRUE(passar_ate([&] { return a.fila_alertas.tamanho() >= 8; }));
  esperar_rodadas(2);
  vistos.clear();
  for (const auto& al : drenar()) EXPECT_TRUE(vistos.insert(al.valor.value_or(-1)).second) << "announced twice";
  EXPECT_EQ(vistos, na_queda);
}

// 429 and 503: the next rounds wait longer (Retry-After when given), and a
// good reply brings back the pace; 429s again within minutes widen it
// (told once) until ten minutes pass without one. Judged by the waits the
// watcher took between the rounds the provider saw.
TEST_F(Vigilancia, SobrecargaEsperaMaisEVoltaAoRitmo) {
  std::mutex m;
  std::vector<std::string> linhas;
  definir_registro([&](Categoria, const std::string& l) {
    std::lock_guard g(m);
    linhas.push_back(l);
  });
  struct Restaurar {
    ~Restaurar() { definir_registro(nullptr); }
  } restaurar;
  abrir();
  vigiar();
  esperar_rodadas(1);
  sim.enfileirar_falha({Falha::Tipo::Status, 429, 0, 7});  // Retry-After: 7
  sim.enfileirar_falha({Falha::Tipo::Status, 503});
  sim.enfileirar_falha({Falha::Tipo::Status, 429});
  sim.enfileirar_falha({Falha::Tipo::Status, 429, 0, 900});  // cut to five minutes
  const size_t antes = relogio->esperas().size();
  esperar_rodadas(6);
  const auto esperas = relogio->esperas();
  ASSERT_GE(esperas.size(), antes + 6);
  // The wait before each round: the pause; after the 429 its Retry-After;
  // then doubling from there; then the cut; a good reply: the pace again,
  // twice as wide after 429s again within minutes.
  EXPECT_EQ(std::vector<std::chrono::milliseconds>(esperas.begin() + antes - 1, esperas.begin() + antes + 5),
            (std::vector<std::chrono::milliseconds>{3s, 7s, 14s, 28s, 300s, 6s}));
  EXPECT_EQ(app->estado().situacao, Situacao::Ok);
  // Ten minutes after the last 429 (five of them waited already), 3 s again.
  const auto desde = relogio->decorrido();
  ASSERT_TRUE(passar_ate([&] { return relogio->esperas().back() == 3s; }));
  EXPECT_GE(relogio->decorrido() - desde, 5min - 6s);
  EXPECT_LE(relogio->decorrido() - desde, 5min + 12s);
  std::lock_guard g(m);
  const auto conta = [&](const char* texto) {
    return std::count_if(linhas.begin(), linhas.end(), [&](const std::string& l) { return l.find(texto) != std::string::npos; });
  };
  EXPECT_EQ(conta("espaça as rodadas"), 1) << "told once, though 429s came three times";
  EXPECT_EQ(conta("volta ao ritmo de sempre"), 1);
}

TEST_F(Vigilancia, ObjetoMalformadoNaoCalaOsOutros) {
  abrir();
  vigiar();
  // Each made with its fault, so no round can see it whole first.
  auto com_falha = [&](double valor, const char* nome, auto estragar) {
    auto p = Substituto::pagamento("approved", "pix", valor, nome);
    estragar(p);
    return sim.adicionar_pagamento(kToken, std::move(p));
  };
  pix_aprovado(1, "Primeiro");
  const auto sem_status = com_falha(2, "SemStatus", [](auto& p) { p.erase("status"); });
  com_falha(3, "SemId", [](auto& p) { p["id"] = nullptr; });  // an id given as null is sent as null
  com_falha(4, "x", [](auto& p) { p["payer"] = nullptr; });
  com_falha(5, "x", [](auto& p) { p["payer"]["first_name"] = nullptr; });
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
  abrir();
  vigiar();
  esperar_rodadas(3);
  EXPECT_TRUE(drenar().empty());
  EXPECT_EQ(ids_no_arquivo(), ConjuntoIds{id});
}

// A stop waits neither for the pause nor for a request the provider holds:
// the token change and the exit depend on it.
TEST_F(Vigilancia, PararWorkerNaoEsperaPausaNemPedidoPendurado) {
  for (bool pendurado : {false, true}) {
    SCOPED_TRACE(pendurado ? "request hung" : "pausing");
    ConfigVigia c = config();
    c.provedor.tempo_leitura = 20s;
    abrir(std::move(c));
    vigiar();
    if (pendurado) {
      sim.enfileirar_falha({Falha::Tipo::Atraso, 0, 8000});
      relogio->passar();
      std::this_thread::sleep_for(300ms);  // the round's request is with the provider
    }
    const auto inicio = std::chrono::steady_clock::now();
    app->parar_worker();
    // Well before the held request's 8 s.
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 4s);
    EXPECT_FALSE(app->worker_ativo());
    app.reset();
    sim.limpar_falhas();
  }
}

// 10,400 payments and a provider that refuses offsets from 10,000 on and
// lists oldest first unless asked otherwise: the newest are marked first.
TEST_F(Vigilancia, HistoricoAlemDoLimiteDoProvedorNaoAnunciaNada) {
  const auto agora = sim.agora_ms();
  for (int i = 0; i < 10395; ++i) {
    auto p = Substituto::pagamento(i % 3 ? "approved" : "rejected", i % 2 ? "pix" : "visa", 1, "H");
    p["_sim_em"] = agora - (10400 - i) * 60000LL;  // a minute apart, in the days before
    sim.adicionar_pagamento(kToken, std::move(p));
  }
  for (int i = 0; i < 5; ++i) pix_aprovado(100 + i, "Recente");
  auto& a = abrir();
  vigiar(60s);  // its 200 pages come before the first wait
  ASSERT_TRUE(a.esperar_historico(60s)) << "the history ends and is saved";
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
    vigiar();
    for (int i = 0; i < 3; ++i) {  // while the first page would not load
      pix_aprovado(60 + i, "Enquanto");
      ASSERT_TRUE(relogio->passar());
      ASSERT_TRUE(relogio->aguardar_espera());
    }
    EXPECT_FALSE(a.primeira_pagina_carregada());
    sim.levantar();
    ASSERT_TRUE(passar_ate([&] { return a.primeira_pagina_carregada(); }));
    esperar_rodadas(2);
    EXPECT_TRUE(drenar().empty());
    pix_aprovado(77.7, "Depois");
    esperar_rodadas(3);
    EXPECT_EQ(drenar(), (std::vector<Alerta>{{77.7, "Depois"}}));
    app.reset();
    sim.limpar_falhas();
  }
}

// Another account while a round of the old one is with the provider: that
// round is dropped unjudged, and the new account starts from its own history.
TEST_F(Vigilancia, NovaContaNoMeioDaRodada) {
  sim.adicionar_conta("TOK-nova", {{"first_name", "Nova"}});
  std::vector<int64_t> historia_nova;
  for (int i = 0; i < 60; ++i) {
    auto p = Substituto::pagamento("approved", "pix", 1, "H");
    p["_sim_em"] = sim.agora_ms() - 60'000;  // before the start
    historia_nova.push_back(sim.adicionar_pagamento("TOK-nova", std::move(p)));
  }
  auto& a = abrir();
  vigiar();
  const auto da_antiga = pix_aprovado(40, "Antiga");
  sim.enfileirar_falha({Falha::Tipo::Atraso, 0, 3000});
  ASSERT_TRUE(relogio->passar());
  std::this_thread::sleep_for(300ms);  // the round's request is with the provider
  const auto ini = std::chrono::steady_clock::now();
  a.nova_conta("TOK-nova");
  ASSERT_TRUE(a.esperar_historico(10s));
  EXPECT_LT(std::chrono::steady_clock::now() - ini, 2500ms) << "the held request did not hold the change";
  ASSERT_TRUE(relogio->aguardar_espera());
  EXPECT_EQ(ids_no_arquivo(), ConjuntoIds(historia_nova.begin(), historia_nova.end())) << "the new account's history only";
  const auto nova = sim.adicionar_pagamento("TOK-nova", Substituto::pagamento("approved", "pix", 41, "Nova"));
  esperar_rodadas(2);
  EXPECT_EQ(drenar(), (std::vector<Alerta>{{41.0, "Nova"}})) << "the old account's payment is not the new one's";
  EXPECT_FALSE(ids_no_arquivo().count(da_antiga));
  EXPECT_TRUE(ids_no_arquivo().count(nova));
  EXPECT_EQ(a.estado().situacao, Situacao::Ok);
}

// Another account while the old one's history is still loading: none of the
// old pages reaches the new account's seen set, nor is it saved as complete.
TEST_F(Vigilancia, NovaContaNoMeioDoHistorico) {
  auto antigo = [&](const char* metodo, double valor) {
    auto p = Substituto::pagamento("approved", metodo, valor, "H");
    p["_sim_em"] = sim.agora_ms() - 60'000;  // before the start
    return p;
  };
  for (int i = 0; i < 120; ++i) sim.adicionar_pagamento(kToken, antigo("pix", 1));
  sim.adicionar_conta("TOK-nova", {{"first_name", "Nova"}});
  std::vector<int64_t> historia_nova;
  for (int i = 0; i < 70; ++i) historia_nova.push_back(sim.adicionar_pagamento("TOK-nova", antigo("visa", 2)));
  // The newest page and the first round, then the second page is held.
  sim.enfileirar_falha_em("/v1/payments/search", {Falha::Tipo::Nenhuma}, 2);
  sim.enfileirar_falha_em("/v1/payments/search", {Falha::Tipo::Atraso, 0, 3000});
  auto& a = abrir();
  ASSERT_TRUE(a.iniciar_worker());
  ASSERT_TRUE(teste::esperar_ate([&] { return rodadas() >= 1; }));
  std::this_thread::sleep_for(300ms);  // the history's second page is with the provider
  a.nova_conta("TOK-nova");
  ASSERT_TRUE(a.esperar_historico(10s));
  ASSERT_TRUE(relogio->aguardar_espera());
  EXPECT_EQ(ids_no_arquivo(), ConjuntoIds(historia_nova.begin(), historia_nova.end()));
  EXPECT_EQ(a.quantos_vistos(), historia_nova.size());
}

// The exit while a round is with the provider: the watcher ends at once,
// that round is not judged, and nothing is asked after.
TEST_F(Vigilancia, SaidaNoMeioDaRodada) {
  auto& a = abrir();
  vigiar();
  pix_aprovado(30, "Tarde");
  sim.enfileirar_falha({Falha::Tipo::Atraso, 0, 2000});
  ASSERT_TRUE(relogio->passar());
  std::this_thread::sleep_for(300ms);  // the round's request is with the provider
  a.encerrar();
  a.salvar_ids();
  ASSERT_TRUE(teste::esperar_ate([&] { return !a.worker_ativo(); }, 1500ms)) << "the held request held the exit";
  const size_t pedidos = sim.pedidos().size();
  std::this_thread::sleep_for(2000ms);  // the held reply comes and goes
  EXPECT_EQ(a.fila_alertas.tamanho(), 0u);
  EXPECT_LE(sim.pedidos().size(), pedidos + 1) << "only the held request, answered late";
  EXPECT_FALSE(a.iniciar_worker());
}

// A disk whose fsync holds until the test lets it go (a slow USB stick, a
// busy antivirus): the write ends when the test says, not after some time.
class DiscoPreso : public teste::OperacoesDoSistema {
 public:
  bool sincronizar(Alca f, std::string& e) override {
    {
      std::unique_lock g(m_);
      preso_ = true;
      cv_.notify_all();
      cv_.wait(g, [&] { return solto_; });
    }
    return sis().sincronizar(f, e);
  }
  bool esperar_preso() {
    std::unique_lock g(m_);
    return cv_.wait_for(g, 10s, [&] { return preso_; });
  }
  void soltar() {
    std::lock_guard g(m_);
    solto_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool preso_ = false, solto_ = false;
};

// The exit's save with no owner running (no token yet, or the keyring still
// waiting): the caller waits only its bound, the lock stays free for the
// views meanwhile, and the save still completes behind it.
TEST_F(Vigilancia, SaidaSemDonoEsperaSoOPrazo) {
  app = std::make_unique<Vigia>(config());
  app->carregar_ids();
  const auto arquivo = home / ".orvek/ids.json";
  DiscoPreso preso;
  UsarOperacoes usar(preso);
  std::future<bool> saida;
  std::future<void> leitura;
  // Whatever fails below, the write goes on and ends before the disk does.
  const std::shared_ptr<void> no_fim(nullptr, [&](void*) {
    preso.soltar();
    if (saida.valid()) saida.wait();
    if (leitura.valid()) leitura.wait();
    app.reset();
  });
  saida = std::async(std::launch::async, [&] { return app->salvar_e_aguardar(400ms); });
  ASSERT_TRUE(preso.esperar_preso()) << "the exit's save began";
  // Each wait below ends by itself or not at all while the write is held:
  // the deadline only turns a hang into a failure.
  ASSERT_EQ(saida.wait_for(10s), std::future_status::ready) << "the exit's wait is bounded";
  EXPECT_FALSE(saida.get()) << "a held write cannot end within the bound";
  leitura = std::async(std::launch::async, [&] { app->estado(); });  // the views read under the lock meanwhile
  EXPECT_EQ(leitura.wait_for(10s), std::future_status::ready) << "the write holds no lock";
  EXPECT_FALSE(std::filesystem::exists(arquivo)) << "still held";
  preso.soltar();
  app.reset();  // waits for the write
  EXPECT_TRUE(std::filesystem::exists(arquivo));
}

// A QR code made for a sale: while it is young the rounds come every
// 1.5 s, then every 2 s until it is 5 minutes old, so its payment is
// announced within one such pause of its approval; an older one, and a
// paid one, leave the pause at 3 s. The provider's clock moves with the
// watcher's, so the QR code ages as at a till.
TEST_F(Vigilancia, QrCodePagoApareceDentroDeUmaPausaCurta) {
  relogio->ao_passar([this](teste::RelogioDeTeste::ms d) { sim.adiantar_relogio(d.count()); });
  abrir();
  vigiar();
  // The pause between rounds, stretched only by the minute's share: a
  // start's re-read page or two leave 58 of its 60.
  auto cinco_rodadas_a = [&](std::chrono::milliseconds pausa) {
    const auto antes = relogio->esperas().size();
    esperar_rodadas(5);
    const auto esperas = relogio->esperas();
    const auto teto = std::max<std::chrono::milliseconds>(pausa, std::chrono::milliseconds(60000 / 58));
    for (auto i = esperas.begin() + static_cast<std::ptrdiff_t>(antes); i != esperas.end(); ++i) {
      EXPECT_GE(*i, pausa);
      EXPECT_LE(*i, teto);
    }
  };
  auto pagar = [&](std::int64_t qr, double valor, std::chrono::milliseconds pausa) {
    sim.alterar_status(qr, "approved");
    const auto decorrido = relogio->decorrido();
    ASSERT_TRUE(passar_ate([&] { return a_fila() > 0; }));
    EXPECT_LE(relogio->decorrido() - decorrido, std::max<std::chrono::milliseconds>(pausa, std::chrono::milliseconds(60000 / 58)))
        << "within one pause";
    EXPECT_EQ(drenar(), (std::vector<Alerta>{{valor, "Clara"}}));
  };
  auto idade = [&](std::int64_t feito_ms) { return std::chrono::milliseconds(sim.agora_ms() - feito_ms); };

  std::int64_t feito = sim.agora_ms();
  const auto qr = sim.adicionar_pagamento(kToken, Substituto::pagamento("pending", "pix", 37.5, "Clara"));
  esperar_rodadas(1);  // a round sees it open
  cinco_rodadas_a(1500ms);
  ASSERT_TRUE(passar_ate([&] { return idade(feito) >= 2min; }, 400));
  esperar_rodadas(1);  // the first round that finds it 2 minutes old
  cinco_rodadas_a(2s);
  pagar(qr, 37.5, 2s);
  esperar_rodadas(2);  // paid: nothing is open, the pause is 3 s again
  EXPECT_EQ(relogio->esperas().back(), 3s);

  // One never paid, then paid after all when it is 5 minutes old.
  feito = sim.agora_ms();
  const auto tarde = sim.adicionar_pagamento(kToken, Substituto::pagamento("pending", "pix", 12.0, "Clara"));
  esperar_rodadas(1);
  cinco_rodadas_a(1500ms);
  ASSERT_TRUE(passar_ate([&] { return idade(feito) >= 5min; }, 600));
  esperar_rodadas(1);
  cinco_rodadas_a(3s);
  pagar(tarde, 12.0, 3s);
}

// A pending card payment, or a PIX pending since an hour ago, is no QR code
// at the till: the rounds stay 3 s apart.
TEST_F(Vigilancia, PendenteQueNaoEhQrCodeAbertoMantemAPausa) {
  auto antigo = Substituto::pagamento("pending", "pix", 10, "Velho");
  antigo["_sim_em"] = sim.agora_ms() - 3600 * 1000;
  sim.adicionar_pagamento(kToken, std::move(antigo));
  abrir();
  vigiar();
  sim.adicionar_pagamento(kToken, Substituto::pagamento("pending", "visa", 80, "Cartao"));
  const auto antes = relogio->esperas().size();
  esperar_rodadas(4);
  const auto esperas = relogio->esperas();
  EXPECT_EQ(std::vector<std::chrono::milliseconds>(esperas.begin() + antes - 1, esperas.end()),
            std::vector<std::chrono::milliseconds>(5, 3s));
}

// One failed round costs one pause; the wait doubles from the second in a row.
TEST_F(Vigilancia, UmaFalhaCustaUmaPausa) {
  abrir();
  vigiar();
  esperar_rodadas(1);
  sim.enfileirar_falha({Falha::Tipo::Status, 500});
  esperar_rodadas(2);
  sim.enfileirar_falha({Falha::Tipo::Status, 500});
  sim.enfileirar_falha({Falha::Tipo::NaoJson});
  esperar_rodadas(3);
  const auto esperas = relogio->esperas();
  // Before the first 500's round, after it, after the good one; then the
  // same with a 500 and a reply that is not JSON in a row.
  EXPECT_EQ(std::vector<std::chrono::milliseconds>(esperas.end() - 6, esperas.end()),
            (std::vector<std::chrono::milliseconds>{3s, 3s, 3s, 3s, 6s, 3s}));
}

// A round longer than a minute's share of requests (a busy till, or what
// piled up during an outage) goes on from the page where it stopped: the
// payment on its last page is announced, once, and the bound holds.
TEST_F(Vigilancia, RodadaMaiorQueAParteDoMinutoTerminaDepois) {
  auto c = config();
  c.pedidos_por_minuto = 3;
  abrir(std::move(c));
  vigiar();
  const auto inicio = relogio->decorrido();
  const auto pedidos_antes = sim.pedidos().size();
  pix_aprovado(41.0, "Rui");  // the oldest change, so on the round's fourth page
  std::this_thread::sleep_for(5ms);
  for (int i = 0; i < 170; ++i)
    sim.adicionar_pagamento(kToken, Substituto::pagamento("approved", "visa", 10 + i, "Cartao"));
  ASSERT_TRUE(passar_ate([&] { return a_fila() > 0; }));
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(relogio->passar() && relogio->aguardar_espera());
  EXPECT_EQ(drenar(), (std::vector<Alerta>{{41.0, "Rui"}}));
  size_t pedidos_rodada = 0;
  const auto pedidos = sim.pedidos();
  for (size_t i = pedidos_antes; i < pedidos.size(); ++i)
    pedidos_rodada += pedidos[i].query.rfind("sort=date_last_updated&", 0) == 0;
  const auto minutos = std::chrono::duration_cast<std::chrono::minutes>(relogio->decorrido() - inicio).count();
  EXPECT_LE(pedidos_rodada, 3u * static_cast<size_t>(minutos + 1)) << "at most 3 a minute";
}

// What a full first page leaves, refused with a plain 400 again and again
// (not the row limit): every round still reads the first page, so a PIX
// approved during the refusals is announced within three rounds; the
// window is halved until its halves read, and each row behind it is
// announced once; the state says so until then.
TEST_F(Vigilancia, JanelaRecusadaNaoSeguraONovo) {
  auto& a = abrir();
  vigiar();
  ASSERT_TRUE(a.esperar_historico(20s));
  esperar_rodadas(1);
  std::set<double> atras;
  for (int i = 0; i < 5; ++i) {
    pix_aprovado(300 + i, "Pix");
    atras.insert(300 + i);
  }
  std::this_thread::sleep_for(5ms);  // the 50 newer changes fill the first page
  for (int i = 0; i < 50; ++i) sim.adicionar_pagamento(kToken, Substituto::pagamento("approved", "visa", 1, "Cartao"));
  Falha recusa{Falha::Tipo::Status, 400};
  recusa.consulta = "%2B00%3A00&limit=50";  // a window's page, whatever its reason but the re-read
  // Three refusals halve a window: this many halve it, then one half, then
  // one of its halves.
  sim.enfileirar_falha_em("/v1/payments/search", recusa, 10);
  auto recusadas = [&] {
    size_t n = 0;
    for (const auto& p : sim.pedidos()) n += p.status == 400;
    return n;
  };
  ASSERT_TRUE(passar_ate([&] { return recusadas() >= 1 && a.estado().situacao == Situacao::SemResposta; }))
      << "a refused page shows in the state";
  // News while the page stays refused: on the first page, within three rounds.
  sim.adiantar_relogio(45000);
  pix_aprovado(77, "Novo");
  const size_t rodada_do_novo = rodadas();
  std::multiset<double> anunciados;
  ASSERT_TRUE(passar_ate([&] {
    for (const auto& al : drenar()) anunciados.insert(al.valor.value_or(-1));
    return anunciados.count(77) > 0;
  }));
  EXPECT_LE(rodadas() - rodada_do_novo, 3u) << "the news came within three rounds";
  // The rows behind it, read in halves: each once.
  ASSERT_TRUE(passar_ate([&] {
    for (const auto& al : drenar()) anunciados.insert(al.valor.value_or(-1));
    return anunciados.size() >= 6;
  }));
  esperar_rodadas(5);
  for (const auto& al : drenar()) anunciados.insert(al.valor.value_or(-1));
  std::multiset<double> esperado(atras.begin(), atras.end());
  esperado.insert(77);
  EXPECT_EQ(anunciados, esperado) << "each once";
}

// The provider's own row limit (its 400 names it) ends a round with what it
// read, as a good round: the next ones keep their usual pause.
TEST_F(Vigilancia, LimiteDeLinhasDoProvedorTerminaARodada) {
  sim::OpcoesSubstituto opcoes;
  opcoes.limite_offset = 50;          // its words, on the second page already
  opcoes.datas_em_segundos = true;    // the 60 below tie: only an offset walks through them
  Substituto limitado(opcoes);
  limitado.adicionar_conta(kToken);
  ConfigVigia c = teste::config_vigia(home.caminho(), &limitado);
  c.pausa = 3s;
  c.relogio = relogio;
  auto& a = abrir(std::move(c));
  vigiar();
  for (int i = 0; i < 60; ++i) limitado.adicionar_pagamento(kToken, Substituto::pagamento("approved", "visa", 1, "C"));
  const size_t antes = relogio->esperas().size();
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(relogio->passar() && relogio->aguardar_espera());
  const auto esperas = relogio->esperas();
  EXPECT_EQ(std::vector<std::chrono::milliseconds>(esperas.begin() + antes, esperas.end()),
            (std::vector<std::chrono::milliseconds>(esperas.size() - antes, 3s)));
  EXPECT_EQ(a.estado().situacao, Situacao::Ok);
  bool recusou = false;
  for (const auto& p : limitado.pedidos()) recusou |= p.status == 400;
  EXPECT_TRUE(recusou) << "the row limit was met";
}

// The provider's search lists some payments long after their date. Each PIX
// found 3, 150 or 600 s late is announced once, within 60 s of the search
// listing it; one approved before watching began, listed late, stays history.
TEST_F(Vigilancia, PixQueABuscaListaTardeEhAnunciadoUmaVez) {
  relogio->ao_passar([this](std::chrono::milliseconds d) { sim.adiantar_relogio(d.count()); });
  auto antigo = Substituto::pix_recebido(99, "BANCO DO BRASIL S.A.", "E00000000202612170900Ant1go00000");
  antigo["_sim_em"] = sim.agora_ms() - 10 * 60'000;
  antigo["_sim_atraso_busca_ms"] = 15 * 60'000;  // listed five minutes after watching began
  sim.adicionar_pagamento(kToken, antigo);
  auto& a = abrir();
  vigiar();
  ASSERT_TRUE(passar_ate([&] { return a.esperar_historico(0ms); }));  // a failed first page is tried again
  esperar_rodadas(1);
  std::map<double, std::int64_t> listado_em;  // by amount: when the search lists it, on the provider's clock
  for (int atraso_s : {3, 150, 600}) {
    auto p = Substituto::pix_recebido(atraso_s, "NU PAGAMENTOS S.A.",
                                      Substituto::id_fim_a_fim("18236120", sim.agora_ms(), atraso_s));
    p["_sim_atraso_busca_ms"] = atraso_s * 1000;
    listado_em[atraso_s] = sim.agora_ms() + atraso_s * 1000;
    sim.adicionar_pagamento(kToken, p);
  }
  std::map<double, std::vector<std::int64_t>> anunciado_em;
  const std::int64_t fim = sim.agora_ms() + 12 * 60'000;
  while (sim.agora_ms() < fim) {
    ASSERT_TRUE(relogio->passar() && relogio->aguardar_espera());
    while (auto al = a.fila_alertas.tirar()) anunciado_em[al->valor.value_or(-1)].push_back(sim.agora_ms());
  }
  ASSERT_EQ(anunciado_em.size(), 3u) << "the one from before watching began stays history";
  for (const auto& [valor, quando] : anunciado_em) {
    ASSERT_EQ(quando.size(), 1u) << valor << " announced once";
    EXPECT_LE(quando[0] - listado_em[valor], 60'000) << valor << " s late: announced within 60 s of being listed";
  }
  // What the re-read costs, for the record.
  std::size_t releituras = 0;
  for (const auto& p : sim.pedidos()) releituras += teste::e_releitura(p);
  std::printf("re-read: %zu requests in 12 minutes (%zu an hour)\n", releituras, releituras * 5);
}

// Dates to the second, so payments made in one second tie, and the tied
// rows in another order on every request, as the provider promises nothing
// else: 120 PIX over three pages, 12 a second, all announced by the one
// round that first lists them (later rounds would read them again and
// hide a row skipped at a page's edge), and each once.
TEST(VigilanciaEmpates, DatasEmpatadasEOrdemInstavelNemPulamNemRepetem) {
  Substituto sim({.datas_em_segundos = true, .ordem_instavel = true, .desvio_cabecalho_date_ms = 3000});
  sim.adicionar_conta("TOK-e", {{"first_name", "Loja"}});
  teste::PastaTemp home;
  auto relogio = std::make_shared<teste::RelogioDeTeste>(false);
  ConfigVigia c = teste::config_vigia(home.caminho(), &sim);
  c.pausa = 3s;
  c.relogio = relogio;
  c.intervalo_releitura = 0ms;
  Vigia v(std::move(c));
  v.nova_conta("TOK-e");
  v.carregar_ids();
  ASSERT_TRUE(v.iniciar_worker());
  ASSERT_TRUE(relogio->aguardar_espera());
  for (int i = 0; i < 20 && !v.esperar_historico(0ms); ++i) ASSERT_TRUE(relogio->passar() && relogio->aguardar_espera());
  ASSERT_TRUE(v.esperar_historico(0ms));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(relogio->passar() && relogio->aguardar_espera());
  sim.adiantar_relogio(2000);  // past the second of the last round
  for (int i = 0; i < 120; ++i) {
    if (i > 0 && i % 12 == 0) sim.adiantar_relogio(1000);
    sim.adicionar_pagamento("TOK-e", Substituto::pix_recebido(1000 + i, "BANCO DO BRASIL S.A.",
                                                              Substituto::id_fim_a_fim("00000000", sim.agora_ms(), i)));
  }
  std::multiset<double> anunciados;
  auto drenar = [&] {
    while (auto al = v.fila_alertas.tirar()) anunciados.insert(al->valor.value_or(-1));
  };
  for (int i = 0; i < 5 && anunciados.empty(); ++i) {
    ASSERT_TRUE(relogio->passar() && relogio->aguardar_espera());
    drenar();
  }
  EXPECT_EQ(anunciados.size(), 120u) << "the round that listed them read all three pages whole";
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(relogio->passar() && relogio->aguardar_espera());
    drenar();
  }
  std::multiset<double> esperado;
  for (int i = 0; i < 120; ++i) esperado.insert(1000 + i);
  EXPECT_EQ(anunciados, esperado);
}

// A payment the account made to someone else (its collector another
// account) is no money received: never announced, and logged; one that
// names no collector, or this account, is.
TEST_F(Vigilancia, PagamentoQueAContaFezNaoEhAnunciado) {
  auto& a = abrir();
  vigiar();
  ASSERT_TRUE(passar_ate([&] { return a.esperar_historico(0ms); }));  // a failed first page is tried again
  const auto proprio = sim.adicionar_pagamento(kToken, Substituto::pix_recebido(10, "NU PAGAMENTOS S.A.", "E1"));
  const auto id_conta = sim.pagamento_atual(proprio)["collector_id"];
  ASSERT_TRUE(id_conta.is_number_integer()) << "the substitute names the receiver, as the provider does";
  a.definir_id_conta(std::to_string(id_conta.get<std::int64_t>()));
  auto pago_a_outro = Substituto::pix_recebido(20, "BANCO DO BRASIL S.A.", "E2");
  pago_a_outro["collector_id"] = 98765;
  sim.adicionar_pagamento(kToken, pago_a_outro);
  auto so_no_objeto = Substituto::pix_recebido(30, "BANCO DO BRASIL S.A.", "E3");
  so_no_objeto["collector_id"] = nullptr;
  so_no_objeto["collector"] = {{"id", 98765}};
  sim.adicionar_pagamento(kToken, so_no_objeto);
  auto sem_recebedor = Substituto::pix_recebido(40, "BANCO DO BRASIL S.A.", "E4");
  sem_recebedor["collector_id"] = nullptr;
  sim.adicionar_pagamento(kToken, sem_recebedor);
  esperar_rodadas(3);
  auto alertas = drenar();
  std::multiset<double> valores;
  for (const auto& al : alertas) valores.insert(al.valor.value_or(-1));
  EXPECT_EQ(valores, (std::multiset<double>{10, 40}));
}

// Another account's token given while /users/me answers 503 for a minute,
// and a PIX paid to that account 8 s after: once the provider names the
// account, that PIX is announced once, and nothing of either account's
// history.
TEST_F(Vigilancia, ContaNomeadaTardeAnunciaOQueRecebeuDesdeOToken) {
  relogio->ao_passar([this](std::chrono::milliseconds d) { sim.adiantar_relogio(d.count()); });
  sim.adicionar_conta("TOK-B", {{"id", 777}, {"first_name", "Bia"}});
  auto pix_b = [&](double valor, std::int64_t em_ms) {
    auto p = Substituto::pix_recebido(valor, "NU PAGAMENTOS S.A.",
                                      Substituto::id_fim_a_fim("18236120", em_ms, static_cast<unsigned>(valor)));
    p["_sim_em"] = em_ms;
    return sim.adicionar_pagamento("TOK-B", p);
  };
  auto& a = abrir();
  const std::string id_a = vigiar_com_id();
  ASSERT_FALSE(id_a.empty());
  // The new account's history: long before, and just outside the 5 s
  // before the token within which the provider's clocks may differ.
  for (int i = 0; i < 60; ++i) pix_b(100 + i, sim.agora_ms() - (90 - i) * 60'000LL);
  pix_b(61, sim.agora_ms() - 7000);
  sim.enfileirar_falha_em("/users/me", {Falha::Tipo::Status, 503}, 1000);
  const std::int64_t dado_em = sim.agora_ms();
  // The PC's clock an hour ahead, and no reply since to tell: when the
  // token was given is still the provider's moment.
  relogio->saltar_parede(std::chrono::hours(1));
  a.confirmar_conta("TOK-B", id_a);
  sim.adicionar_pagamento(kToken, Substituto::pix_recebido(11, "NU PAGAMENTOS S.A.", "E2"));  // the old account's
  ASSERT_TRUE(passar_ate([&] { return sim.agora_ms() >= dado_em + 8000; }));
  const auto novo = pix_b(71, sim.agora_ms());
  ASSERT_TRUE(passar_ate([&] { return sim.agora_ms() >= dado_em + 60'000; }));
  sim.limpar_falhas();
  std::multiset<IdPagamento> anunciados;
  auto tirar = [&] {
    while (auto al = a.fila_alertas.tirar()) anunciados.insert(al->id);
  };
  ASSERT_TRUE(passar_ate([&] {
    tirar();
    return !anunciados.empty();
  }));
  esperar_rodadas(3);
  tirar();
  EXPECT_EQ(anunciados, (std::multiset<IdPagamento>{novo})) << "what the new account was paid since its token, once";
}

// The account's id learnt by a lookup on another thread (as the program's
// lookup after the first round does) while the owner judges pages with
// money taken back: the owner takes it between requests, so nothing reads
// it half-written (ThreadSanitizer runs this too), and the return is told.
TEST_F(Vigilancia, IdDaContaDadoDeOutraThreadDuranteAsRodadas) {
  auto& a = abrir();
  vigiar();
  ASSERT_TRUE(passar_ate([&] { return a.esperar_historico(0ms); }));
  const auto pix = sim.adicionar_pagamento(kToken, Substituto::pix_recebido(80, "NU PAGAMENTOS S.A.", "E1"));
  const std::string id = std::to_string(sim.pagamento_atual(pix)["collector_id"].get<std::int64_t>());
  esperar_rodadas(1);
  std::atomic<bool> fim{false};
  std::thread consulta([&] {
    while (!fim) {
      a.definir_id_conta(id);
      std::this_thread::yield();
    }
  });
  ASSERT_TRUE(sim.devolver(pix, 30));
  std::vector<Alerta> avisos;
  ASSERT_TRUE(passar_ate([&] {
    while (auto al = a.fila_alertas.tirar()) avisos.push_back(*al);
    return avisos.size() >= 2;
  }, 10));
  fim = true;
  consulta.join();
  ASSERT_EQ(avisos.size(), 2u);
  EXPECT_EQ(avisos[1].tipo, TipoAlerta::Devolvido);
}

// A stored id that is another account's (the token changed where the id did
// not follow) drops every PIX as another account's: the provider is asked
// again at the first one, names the collector, and what was dropped is
// announced once. PIX that truly are another's (the id is right) are left
// out; a few in a row, with none of the account's own, is a warning until
// one of its own arrives; a payment this account made never counts.
TEST_F(Vigilancia, IdDeOutraContaNaoSilenciaOsPix) {
  std::vector<std::string> log;
  std::mutex log_m;
  definir_registro([&](Categoria, const std::string& l) {
    std::lock_guard g(log_m);
    log.push_back(l);
  });
  struct Restaurar {
    ~Restaurar() { definir_registro(nullptr); }
  } restaurar;
  auto& a = abrir();
  vigiar();
  ASSERT_TRUE(passar_ate([&] { return a.esperar_historico(0ms); }));
  a.definir_id_conta("999");  // stale: not this token's account
  esperar_rodadas(1);
  const auto primeiro = sim.adicionar_pagamento(kToken, Substituto::pix_recebido(10, "NU PAGAMENTOS S.A.", "E1"));
  const auto segundo = sim.adicionar_pagamento(kToken, Substituto::pix_recebido(20, "NU PAGAMENTOS S.A.", "E2"));
  std::multiset<IdPagamento> anunciados;
  auto tirar = [&] {
    while (auto al = a.fila_alertas.tirar()) anunciados.insert(al->id);
  };
  ASSERT_TRUE(passar_ate([&] {
    tirar();
    return anunciados.size() >= 2;
  }, 5)) << "announced within a round or two of the first one dropped";
  esperar_rodadas(2);
  tirar();
  EXPECT_EQ(anunciados, (std::multiset<IdPagamento>{primeiro, segundo}));
  const std::string id_conta = std::to_string(sim.pagamento_atual(primeiro)["collector_id"].get<std::int64_t>());
  bool registrado = false;
  {
    std::lock_guard g(log_m);
    for (const auto& l : log) registrado |= l.find("é da conta " + id_conta) != std::string::npos;
  }
  EXPECT_TRUE(registrado) << "the log says the id followed the token";

  // Now the id is right: another account's PIX, and one this account paid.
  anunciados.clear();
  auto outra = [&](double valor, bool pago_por_nos) {
    auto p = Substituto::pix_recebido(valor, "BANCO DO BRASIL S.A.", "E" + std::to_string(static_cast<int>(valor)));
    p["collector_id"] = 98765;
    if (pago_por_nos) p["payer"]["id"] = std::stoll(id_conta);
    return sim.adicionar_pagamento(kToken, p);
  };
  for (int i = 0; i < 4; ++i) {
    outra(30 + i, /*pago_por_nos=*/true);
    esperar_rodadas(1);
  }
  EXPECT_FALSE(a.pix_chegam_para_outra_conta()) << "payments the account made are not PIX for another";
  for (int i = 0; i < 3; ++i) {
    outra(40 + i, false);
    const auto t = relogio->decorrido();
    ASSERT_TRUE(passar_ate([&] { return relogio->decorrido() >= t + 61s; }));  // a lookup at most once a minute
  }
  EXPECT_TRUE(a.pix_chegam_para_outra_conta()) << [&] {
    std::lock_guard g(log_m);
    std::string t;
    for (const auto& l : log) t += l + "\n";
    return t;
  }();
  EXPECT_EQ(a.estado().situacao, Situacao::Ok);
  sim.adicionar_pagamento(kToken, Substituto::pix_recebido(50, "NU PAGAMENTOS S.A.", "E50"));
  esperar_rodadas(1);
  tirar();
  EXPECT_EQ(anunciados.size(), 1u) << "only the account's own";
  EXPECT_FALSE(a.pix_chegam_para_outra_conta()) << "its own PIX ends the warning";
  // The re-read lists those others' PIX again: they were counted already.
  const auto t = relogio->decorrido();
  ASSERT_TRUE(passar_ate([&] { return relogio->decorrido() >= t + 3min; }));
  EXPECT_FALSE(a.pix_chegam_para_outra_conta()) << "the same PIX listed again are no new ones";

  // The provider does not answer whose the token is: PIX going elsewhere
  // are a warning all the same, and it is asked again a minute later.
  sim.enfileirar_falha_em("/users/me", {Falha::Tipo::Status, 503}, 1'000'000);
  for (int i = 0; i < 3; ++i) {
    outra(60 + i, false);
    esperar_rodadas(1);
  }
  const auto t2 = relogio->decorrido();
  ASSERT_TRUE(passar_ate([&] { return relogio->decorrido() >= t2 + 70s; }));
  EXPECT_TRUE(a.pix_chegam_para_outra_conta()) << "no word from the provider, and every PIX elsewhere";
  std::size_t perguntas = 0;
  for (const auto& p : sim.pedidos()) perguntas += p.caminho == "/users/me";
  sim.limpar_falhas();
  ASSERT_TRUE(passar_ate([&] { return relogio->decorrido() >= t2 + 140s; }));
  std::size_t depois = 0;
  for (const auto& p : sim.pedidos()) depois += p.caminho == "/users/me";
  EXPECT_GT(depois, perguntas) << "asked again while it failed";
  EXPECT_LE(depois - perguntas, 3u) << "at most about once a minute";
}

// A PIX dropped for a stale id while /users/me does not answer, and the
// provider's word comes over half an hour later: it is logged, not
// announced, and a later change of its record (a part given back) does not
// announce it as a new payment either.
TEST_F(Vigilancia, PixDeOutraContaVelhoDemaisNaoEhAnunciadoDepois) {
  auto& a = abrir();
  vigiar();
  ASSERT_TRUE(passar_ate([&] { return a.esperar_historico(0ms); }));
  a.definir_id_conta("999");  // stale
  esperar_rodadas(1);
  sim.enfileirar_falha_em("/users/me", {Falha::Tipo::Status, 503}, 1'000'000);
  const auto velho = sim.adicionar_pagamento(kToken, Substituto::pix_recebido(10, "NU PAGAMENTOS S.A.", "E1"));
  std::size_t anuncios = 0;
  auto passar_por = [&](std::chrono::milliseconds quanto) {
    const auto t = relogio->decorrido();
    return passar_ate(
        [&] {
          while (auto x = a.fila_alertas.tirar()) anuncios += x->tipo == TipoAlerta::Pagamento && x->id == velho;
          return relogio->decorrido() >= t + quanto;
        },
        100'000);
  };
  ASSERT_TRUE(passar_por(2min));
  sim.adiantar_relogio(35 * 60'000);
  ASSERT_TRUE(passar_por(2min));
  sim.limpar_falhas();
  ASSERT_TRUE(passar_por(2min));
  EXPECT_EQ(anuncios, 0u) << "past half an hour: logged, not announced";
  ASSERT_TRUE(sim.devolver(velho, 1.0));
  ASSERT_TRUE(passar_por(3min));
  EXPECT_EQ(anuncios, 0u) << "a change of its record is no new payment";
}

// A late-named account across restarts: the first run announced what it
// was paid since its token, then closed before config.json dropped its mark
// (an exit meanwhile, a keyring behind its prompt). The next start names it
// again from the stored moment: nothing is announced twice. A stored
// moment that a PC clock an hour ahead put in the future still lets the
// next PIX be news.
TEST_F(Vigilancia, ContaNomeadaTardeDeNovoAposReiniciarNaoRepete) {
  sim.adicionar_conta("TOK-B", {{"id", 777}, {"first_name", "Bia"}});
  for (int i = 0; i < 30; ++i) {
    auto p = Substituto::pix_recebido(100 + i, "NU PAGAMENTOS S.A.", "E" + std::to_string(i));
    p["_sim_em"] = sim.agora_ms() - (60 - i) * 60'000LL;
    sim.adicionar_pagamento("TOK-B", p);
  }
  auto& a = abrir();
  const std::string id_a = vigiar_com_id();
  ASSERT_FALSE(id_a.empty());
  const Instante guardado = a.confirmar_conta("TOK-B", id_a);  // the provider answers at once
  std::multiset<IdPagamento> anunciados;
  auto pagar_e_esperar = [&](double valor) {
    sim.adiantar_relogio(10'000);
    const auto id = sim.adicionar_pagamento("TOK-B", Substituto::pix_recebido(valor, "NU PAGAMENTOS S.A.", "E71"));
    EXPECT_TRUE(passar_ate([&] {
      while (auto al = app->fila_alertas.tirar()) anunciados.insert(al->id);
      return anunciados.count(id) > 0;
    })) << valor << " announced";
    esperar_rodadas(3);
    while (auto al = app->fila_alertas.tirar()) anunciados.insert(al->id);
    return id;
  };
  auto reiniciar = [&](Instante marcado) {
    ASSERT_TRUE(app->salvar_e_aguardar(5s));
    app.reset();
    // As a start reads config.json: the token from the store, no id, the
    // mark as it was left.
    app = std::make_unique<Vigia>(config());
    app->carregar_ids();
    app->definir_token("TOK-B");
    app->confirmar_conta("TOK-B", id_a, marcado);
    vigiar();
    ASSERT_TRUE(passar_ate([&] { return app->esperar_historico(0ms); }));
    esperar_rodadas(3);
    while (auto al = app->fila_alertas.tirar()) anunciados.insert(al->id);
  };
  const auto primeiro = pagar_e_esperar(71);
  reiniciar(guardado);
  const auto segundo = pagar_e_esperar(72);
  reiniciar(guardado + std::chrono::hours(1));
  const auto terceiro = pagar_e_esperar(73);
  EXPECT_EQ(anunciados, (std::multiset<IdPagamento>{primeiro, segundo, terceiro})) << "each once, nothing of the history";
}

// Money taken back after watching began is announced once each, judged
// against the provider's own record of what it took back: a PIX announced
// then given back in full, one of the history given back in two parts, one
// put in dispute and then charged back, while a card payment refunded and a
// PIX given back before the start say nothing. A restart reads it all as
// history.
TEST_F(Vigilancia, DinheiroDevolvidoEhAnunciadoUmaVezTambemDepoisDeReiniciar) {
  relogio->ao_passar([this](std::chrono::milliseconds d) { sim.adiantar_relogio(d.count()); });
  sim.gerar_pagamentos(kToken, 70, 8);  // the history takes two pages
  auto historico = [&](double valor, unsigned semente) {
    auto p = Substituto::pix_recebido(valor, "NU PAGAMENTOS S.A.",
                                      Substituto::id_fim_a_fim("18236120", sim.agora_ms(), semente));
    p["_sim_em"] = sim.agora_ms() - 3 * 24 * 3600'000LL;  // approved days before
    return sim.adicionar_pagamento(kToken, p);
  };
  const auto antigo = historico(70, 1), disputado = historico(45, 2), ja_devolvido = historico(30, 3);
  const auto cartao = sim.adicionar_pagamento(kToken, Substituto::pagamento("approved", "visa", 90, "Dani"));
  ASSERT_TRUE(sim.devolver(ja_devolvido));
  sim.adiantar_relogio(10'000);

  auto& a = abrir();
  const std::int64_t comecou = sim.agora_ms();
  vigiar();
  ASSERT_TRUE(passar_ate([&] { return a.esperar_historico(0ms); }));
  const auto novo = sim.adicionar_pagamento(
      kToken, Substituto::pix_recebido(25, "ITAÚ UNIBANCO S.A.", Substituto::id_fim_a_fim("60701190", sim.agora_ms(), 4)));
  ASSERT_TRUE(passar_ate([&] { return a_fila() == 1; }));
  ASSERT_TRUE(sim.devolver(novo));
  ASSERT_TRUE(sim.devolver(antigo, 4));
  ASSERT_TRUE(sim.contestar(disputado));
  ASSERT_TRUE(sim.devolver(cartao));
  esperar_rodadas(3);
  ASSERT_TRUE(sim.devolver(antigo, 6));
  ASSERT_TRUE(sim.estornar(disputado));
  // Past a re-read of the last half hour too: nothing twice.
  const std::int64_t fim = sim.agora_ms() + 2 * 60'000;
  while (sim.agora_ms() < fim) ASSERT_TRUE(relogio->passar() && relogio->aguardar_espera());

  using Visto = std::tuple<TipoAlerta, std::int64_t, std::int64_t>;  // kind, payment, centavos
  std::multiset<Visto> esperado, anunciado;
  for (const auto& d : sim.devolucoes())
    if (d.quando_ms >= comecou && d.id != cartao)
      esperado.insert({d.tipo == "contestado" ? TipoAlerta::Contestado : TipoAlerta::Devolvido, d.id,
                       std::llround(d.valor * 100)});
  ASSERT_EQ(esperado.size(), 5u) << "the provider's record: two parts, all of one, a dispute, a charge-back";
  std::vector<Alerta> em_ordem;
  while (auto al = a.fila_alertas.tirar()) {
    if (al->tipo == TipoAlerta::Pagamento) continue;
    anunciado.insert({al->tipo, al->id, std::llround(al->valor.value_or(-1) * 100)});
    em_ordem.push_back(*al);
  }
  EXPECT_EQ(anunciado, esperado);
  for (const Alerta& al : em_ordem) {
    // The lines of its window: the payment's amount and approval, and its receipt.
    const auto agora = sim.pagamento_atual(al.id);
    EXPECT_EQ(al.centavos_pix, std::llround(agora["transaction_amount"].get<double>() * 100));
    EXPECT_EQ(al.aprovado, ler_instante(agora["date_approved"].get<std::string>()));
    EXPECT_EQ(al.nome, "Cliente");
  }

  app.reset();
  abrir();
  vigiar();
  ASSERT_TRUE(passar_ate([&] { return app->esperar_historico(0ms); }));
  esperar_rodadas(3);
  EXPECT_EQ(a_fila(), 0u) << "after a restart, what was taken back is history";
}

// Each change of a PIX's money is told once, in any order, against the
// provider's own record of what it took back and gave back: one sequence of
// states per PIX, all at once, a few rounds between steps. Two PIX come from
// the history, one with money already given back before watching began.
TEST_F(Vigilancia, CadaMudancaDoDinheiroEhContadaUmaVezEmQualquerOrdem) {
  relogio->ao_passar([this](std::chrono::milliseconds d) { sim.adiantar_relogio(d.count()); });
  enum class Passo { Devolver10, Devolver20, DevolverTudo, Contestar, Estornar, Reverter };
  struct Sequencia {
    const char* nome;
    bool do_historico;  // approved before watching began
    std::vector<Passo> antes;  // before watching began, or for a new one before any page lists it
    std::vector<Passo> passos;
    std::vector<MotivoLiberacao> motivos;  // of the Liberado windows, in order
  };
  using P = Passo;
  using M = MotivoLiberacao;
  const std::vector<Sequencia> sequencias = {
      {"approved, partly refunded, charged back", false, {}, {P::Devolver10, P::Estornar}},
      {"in dispute, dropped, in dispute again", false, {}, {P::Contestar, P::Reverter, P::Contestar},
       {M::ContestacaoTerminou}},
      {"refunded, then the refund withdrawn", false, {}, {P::DevolverTudo, P::Reverter}, {M::EstornoDesfeito}},
      {"partly refunded twice", false, {}, {P::Devolver10, P::Devolver20}},
      {"charged back, reversed, charged back again", false, {}, {P::Estornar, P::Reverter, P::Estornar},
       {M::EstornoDesfeito}},
      {"history: a part before the start, a part since", true, {P::Devolver10}, {P::Devolver20}},
      {"history: disputed before the start, the dispute dropped since", true, {P::Contestar}, {P::Reverter},
       {M::ContestacaoTerminou}},
      {"disputed before any page listed it approved, the dispute dropped: no payment window", false, {P::Contestar},
       {P::Reverter}, {M::ContestacaoTerminou}},
  };
  auto aplicar = [&](std::int64_t id, Passo passo) {
    switch (passo) {
      case P::Devolver10: return sim.devolver(id, 10);
      case P::Devolver20: return sim.devolver(id, 20);
      case P::DevolverTudo: return sim.devolver(id);
      case P::Contestar: return sim.contestar(id);
      case P::Estornar: return sim.estornar(id);
      case P::Reverter: return sim.reverter(id);
    }
    return false;
  };
  std::vector<std::int64_t> ids;
  for (std::size_t i = 0; i < sequencias.size(); ++i) {
    if (!sequencias[i].do_historico) {
      ids.push_back(0);
      continue;
    }
    auto p = Substituto::pix_recebido(100, "NU PAGAMENTOS S.A.",
                                      Substituto::id_fim_a_fim("18236120", sim.agora_ms(), 50 + i));
    p["_sim_em"] = sim.agora_ms() - 24 * 3600'000LL;
    ids.push_back(sim.adicionar_pagamento(kToken, p));
    for (Passo passo : sequencias[i].antes) ASSERT_TRUE(aplicar(ids.back(), passo)) << sequencias[i].nome;
  }
  sim.adiantar_relogio(10'000);
  auto& a = abrir();
  vigiar();
  ASSERT_TRUE(passar_ate([&] { return a.esperar_historico(0ms); }));
  const std::int64_t comecou = sim.agora_ms();
  for (std::size_t i = 0; i < sequencias.size(); ++i)
    if (!ids[i]) {
      ids[i] = sim.adicionar_pagamento(
          kToken, Substituto::pix_recebido(100, "ITAÚ UNIBANCO S.A.",
                                           Substituto::id_fim_a_fim("60701190", sim.agora_ms(), 60 + i)));
      for (Passo passo : sequencias[i].antes) ASSERT_TRUE(aplicar(ids[i], passo)) << sequencias[i].nome;
    }
  esperar_rodadas(2);
  for (std::size_t passo = 0; passo < 3; ++passo) {
    for (std::size_t i = 0; i < sequencias.size(); ++i)
      if (passo < sequencias[i].passos.size()) ASSERT_TRUE(aplicar(ids[i], sequencias[i].passos[passo])) << sequencias[i].nome;
    esperar_rodadas(3);
  }
  // Past a re-read of the last half hour too: nothing twice.
  const std::int64_t fim = sim.agora_ms() + 2 * 60'000;
  while (sim.agora_ms() < fim) ASSERT_TRUE(relogio->passar() && relogio->aguardar_espera());

  using Visto = std::tuple<TipoAlerta, std::int64_t>;  // kind, centavos
  std::map<std::int64_t, std::vector<Visto>> esperado, anunciado;
  std::map<std::int64_t, std::vector<MotivoLiberacao>> motivos;
  for (const auto& d : sim.devolucoes()) {
    if (d.quando_ms < comecou) continue;
    const TipoAlerta tipo = d.tipo == "contestado" ? TipoAlerta::Contestado
                            : d.tipo == "liberado" ? TipoAlerta::Liberado
                                                   : TipoAlerta::Devolvido;
    esperado[d.id].push_back({tipo, std::llround(d.valor * 100)});
  }
  for (std::size_t i = 0; i < sequencias.size(); ++i)
    // A new PIX's own window first, unless its money was taken back before any page showed it approved.
    if (!sequencias[i].do_historico && sequencias[i].antes.empty())
      esperado[ids[i]].insert(esperado[ids[i]].begin(), {TipoAlerta::Pagamento, 10000});
  while (auto al = a.fila_alertas.tirar()) {
    anunciado[al->id].push_back({al->tipo, centavos_de(*al).value_or(-1)});
    if (al->tipo == TipoAlerta::Liberado) motivos[al->id].push_back(al->motivo);
  }
  for (std::size_t i = 0; i < sequencias.size(); ++i) {
    SCOPED_TRACE(sequencias[i].nome);
    EXPECT_EQ(anunciado[ids[i]], esperado[ids[i]]);
    EXPECT_EQ(motivos[ids[i]], sequencias[i].motivos);
  }
}

// A watcher on the test clock, the provider's clock following its waits,
// against `sim`; `ajustar` changes what a test needs of its config.
class VigiaNoRelogio {
 public:
  explicit VigiaNoRelogio(Substituto& sim, const std::function<void(ConfigVigia&)>& ajustar = {}) {
    relogio_->ao_passar([&sim](std::chrono::milliseconds d) { sim.adiantar_relogio(d.count()); });
    ConfigVigia c = teste::config_vigia(home_.caminho(), &sim);
    c.pausa = 3s;
    c.relogio = relogio_;
    if (ajustar) ajustar(c);
    v = std::make_unique<Vigia>(std::move(c));
  }
  // Watching `token`, its history in.
  [[nodiscard]] bool comecar(const std::string& token) {
    v->nova_conta(token);
    v->carregar_ids();
    if (!v->iniciar_worker() || !relogio_->aguardar_espera()) return false;
    return historico();
  }
  [[nodiscard]] bool historico() {
    for (int i = 0; i < 20 && !v->esperar_historico(0ms); ++i)
      if (!passo()) return false;
    return v->esperar_historico(0ms);
  }
  // The wait in course passes, and the owner's next step runs up to its next wait.
  [[nodiscard]] bool passo() { return relogio_->passar() && relogio_->aguardar_espera(); }
  std::vector<IdPagamento> anunciados() {
    std::vector<IdPagamento> r;
    while (auto a = v->fila_alertas.tirar()) r.push_back(a->id);
    return r;
  }

  std::unique_ptr<Vigia> v;

 private:
  teste::PastaTemp home_;
  std::shared_ptr<teste::RelogioDeTeste> relogio_ = std::make_shared<teste::RelogioDeTeste>(false);
};

// The search lags behind money taken back as it does behind new payments:
// a PIX given back in full, one disputed and then charged back, one given
// back in part, and two refunds that wait for the payer's bank (one then
// approved, one rejected), each change listed 10 minutes after it was made
// (behind the rounds' two-minute overlap), are each announced once, within
// a minute of the search listing them; a refund waiting or rejected, never.
TEST(VigilanciaAtraso, DinheiroDevolvidoQueABuscaListaTardeEhAnunciado) {
  constexpr std::int64_t kAtraso = 10 * 60'000;
  Substituto sim({.atraso_busca_mudancas_ms = kAtraso});
  sim.adicionar_conta("TOK-a", {{"first_name", "Loja"}});
  VigiaNoRelogio w(sim);
  ASSERT_TRUE(w.comecar("TOK-a"));
  Vigia& v = *w.v;
  const std::int64_t comecou = sim.agora_ms();
  std::vector<std::int64_t> pix;
  for (int i = 0; i < 5; ++i)
    pix.push_back(sim.adicionar_pagamento(
        "TOK-a", Substituto::pix_recebido(40 + 10 * i, "NU PAGAMENTOS S.A.",
                                          Substituto::id_fim_a_fim("18236120", sim.agora_ms(), 20 + i))));
  std::vector<Alerta> alertas;
  auto drenar = [&] {
    while (auto al = v.fila_alertas.tirar())
      if (al->tipo != TipoAlerta::Pagamento) alertas.push_back(*al);
  };
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(w.passo());
  drenar();
  ASSERT_TRUE(sim.devolver(pix[0]));
  ASSERT_TRUE(sim.contestar(pix[1]));
  ASSERT_TRUE(sim.devolver(pix[2], 5));
  const auto aprovada = sim.devolver_em_processo(pix[3]), recusada = sim.devolver_em_processo(pix[4], 20);
  ASSERT_TRUE(aprovada && recusada);
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(w.passo());  // 2 minutes
  ASSERT_TRUE(sim.estornar(pix[1]));
  ASSERT_TRUE(sim.concluir_devolucao(pix[3], aprovada, true));
  ASSERT_TRUE(sim.concluir_devolucao(pix[4], recusada, false));
  std::map<std::pair<std::int64_t, TipoAlerta>, std::int64_t> anunciado_em;
  const std::int64_t fim = sim.agora_ms() + kAtraso + 3 * 60'000;
  while (sim.agora_ms() < fim) {
    ASSERT_TRUE(w.passo());
    drenar();
    for (const Alerta& al : alertas) anunciado_em.emplace(std::pair{al.id, al.tipo}, sim.agora_ms());
  }
  using Visto = std::tuple<TipoAlerta, std::int64_t, std::int64_t>;  // kind, payment, centavos
  std::multiset<Visto> esperado, anunciado;
  for (const auto& d : sim.devolucoes()) {
    ASSERT_GE(d.quando_ms, comecou);
    const TipoAlerta tipo = d.tipo == "contestado" ? TipoAlerta::Contestado : TipoAlerta::Devolvido;
    esperado.insert({tipo, d.id, std::llround(d.valor * 100)});
    const auto quando = anunciado_em.find({d.id, tipo});
    if (quando == anunciado_em.end()) continue;  // its absence shows in the sets below
    EXPECT_LE(quando->second - d.listada_ms, 60'000) << d.id << " announced within 60 s of being listed";
  }
  for (const Alerta& al : alertas) anunciado.insert({al.tipo, al.id, std::llround(al.valor.value_or(-1) * 100)});
  EXPECT_EQ(anunciado, esperado);
}

// A round cut short by the minute's share, then an outage longer than the
// margin while more than a page changes: a PIX past the new first page sits
// above where the round stopped. The first round after the outage reads it.
TEST(VigilanciaAtraso, RodadaCortadaAntesDeUmaQuedaNaoPassaPeloQueMudouNela) {
  Substituto sim;
  sim.adicionar_conta("TOK-a", {{"first_name", "Loja"}});
  VigiaNoRelogio w(sim, [](ConfigVigia& c) {
    c.pedidos_por_minuto = 5;                              // a round of seven pages is cut short
    c.intervalo_releitura = std::chrono::milliseconds(0);  // no re-read to find it instead
  });
  ASSERT_TRUE(w.comecar("TOK-a"));
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(w.passo());  // the share whole again
  auto cartoes = [&](int n, double valor) {
    for (int i = 0; i < n; ++i) {
      sim.adiantar_relogio(5);  // each in its own instant: no ties to back off by
      sim.adicionar_pagamento("TOK-a", Substituto::pagamento("approved", "visa", valor + i, "C"));
    }
  };
  cartoes(320, 10);
  // Its pages a few a minute, until four deep in it: the rest is in course.
  auto fundo = [&] {
    int n = 0;
    for (const auto& p : sim.pedidos()) n += p.query.find("%2B00%3A00&limit=50") != std::string::npos;
    return n >= 4;
  };
  for (int i = 0; i < 200 && !fundo(); ++i) ASSERT_TRUE(w.passo());
  ASSERT_TRUE(fundo());
  sim.derrubar();
  const auto pix = sim.adicionar_pagamento(
      "TOK-a", Substituto::pix_recebido(77.5, "NU PAGAMENTOS S.A.", Substituto::id_fim_a_fim("18236120", sim.agora_ms(), 5)));
  cartoes(60, 400);
  const std::int64_t caiu = sim.agora_ms();
  while (sim.agora_ms() < caiu + 3 * 60'000) ASSERT_TRUE(w.passo());
  sim.levantar();
  const std::int64_t voltou = sim.agora_ms();
  auto rodadas_depois = [&] {
    const auto pedidos = sim.pedidos();
    return std::count_if(pedidos.begin(), pedidos.end(),
                         [&](const auto& p) { return teste::e_rodada_boa(p) && p.quando_ms >= voltou; });
  };
  for (int i = 0; i < 100 && rodadas_depois() == 0; ++i) ASSERT_TRUE(w.passo());
  ASSERT_GT(rodadas_depois(), 0);
  EXPECT_EQ(w.anunciados(), std::vector<IdPagamento>{pix}) << "by the first round after the outage";
}

// Another account's token and the first one back within seconds: the seen
// set starts again, and the start's slack reaches the seconds before it;
// the rounds read the PIX before the history's second page does. A PIX
// announced just before is not announced again.
TEST(VigilanciaTroca, DeVoltaAContaEmSegundosOPixJaAnunciadoNaoVoltaAToar) {
  Substituto sim;
  sim.adicionar_conta("TOK-a", {{"id", 7101}});
  sim.adicionar_conta("TOK-b", {{"id", 7102}});
  VigiaNoRelogio w(sim);
  ASSERT_TRUE(w.comecar("TOK-a"));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(w.passo());
  const auto pix = sim.adicionar_pagamento(
      "TOK-a", Substituto::pix_recebido(12.5, "NU PAGAMENTOS S.A.", Substituto::id_fim_a_fim("18236120", sim.agora_ms(), 9)));
  std::vector<IdPagamento> anunciados;
  for (int i = 0; i < 5 && anunciados.empty(); ++i) {
    ASSERT_TRUE(w.passo());
    anunciados = w.anunciados();
  }
  ASSERT_EQ(anunciados, std::vector<IdPagamento>{pix});
  // Newer card payments put it past the history's first page.
  for (int i = 0; i < 55; ++i) sim.adicionar_pagamento("TOK-a", Substituto::pagamento("approved", "visa", 1 + i, "C"));
  w.v->nova_conta("TOK-b");
  w.v->nova_conta("TOK-a");
  ASSERT_TRUE(w.historico());
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(w.passo());
  EXPECT_EQ(w.anunciados(), std::vector<IdPagamento>{}) << "announced once";
  // ... and the account is watched: its next PIX is told.
  const auto outro = sim.adicionar_pagamento(
      "TOK-a", Substituto::pix_recebido(13.5, "NU PAGAMENTOS S.A.", Substituto::id_fim_a_fim("18236120", sim.agora_ms(), 10)));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(w.passo());
  EXPECT_EQ(w.anunciados(), std::vector<IdPagamento>{outro});
}

TEST_F(Vigilancia, DepoisDeEncerrarNenhumWorkerComeca) {
  auto& a = abrir();
  a.encerrar();
  EXPECT_FALSE(a.iniciar_worker());
  EXPECT_FALSE(a.monitorando());
  EXPECT_FALSE(a.worker_ativo());
}

}  // namespace
}  // namespace orvek
