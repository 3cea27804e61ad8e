// The program's exit, timed and looked at from outside by the lifecycle tests.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "sim/substitute.h"
#include "tests/support/system_file_ops.h"
#include "tests/children/child.h"
#include "tests/support/app_setup.h"
#include "tests/support/files.h"
#include "tests/support/provider_log.h"
#include "tests/support/waiting.h"

using namespace std::chrono_literals;

// A busy background thread that is never joined, the UI loop, and sair
// called from it; ORVEK_TRAVAR then keeps the UI thread busy so that only
// the exit timer can end the process; ORVEK_TROCAR has a token change stuck
// on a provider that does not answer when Sair is chosen; ORVEK_CAIXA has
// the status box open.
ORVEK_FILHO(saida) {
  using namespace orvek;
  static sim::Substituto pendurado;
  pendurado.adicionar_conta("TOK-novo");
  pendurado.enfileirar_falha({sim::Falha::Tipo::Atraso, 0, 20000});
  auto* app = new DazuredUzevAvovivu(teste::ambiente(std::getenv("ORVEK_HOME"), &pendurado));
  if (std::getenv("ORVEK_TROCAR")) {
    app->configurar_token();
    QWidget* d = teste::janelas(app->root, "Configurar Token").at(0);
    d->findChild<QLineEdit*>()->setText("TOK-novo");
    d->findChild<QPushButton*>()->click();
  }
  static std::atomic<bool> girar{true};
  static std::thread ocupado([] {
    while (girar) {
    }
  });
  const bool travar = std::getenv("ORVEK_TRAVAR") != nullptr;
  if (std::getenv("ORVEK_CAIXA")) QTimer::singleShot(20, [app] { app->mostrar_status(); });
  QTimer::singleShot(50, [app, travar] {
    std::printf("SAIR\n");
    std::fflush(stdout);
    app->sair(nullptr, nullptr);
    if (travar) std::this_thread::sleep_for(10s);
  });
  app->executar();
  encerrar_processo();
}

// Sair while a token change waits for its lookup: the change must not start
// a worker afterwards, nor poll, mark or announce anything of the new account.
ORVEK_FILHO(sair_durante_troca) {
  using namespace orvek;
  teste::Checagem exigir;
  sim::Substituto sim;
  sim.adicionar_conta("TOK-A");
  sim.adicionar_conta("TOK-B");
  sim.gerar_pagamentos("TOK-A", 10, 1);
  for (int i = 0; i < 3; ++i)
    sim.adicionar_pagamento("TOK-B", sim::Substituto::pagamento("approved", "pix", 10 + i, "Novo"));
  teste::PastaTemp home;
  // Account A as a running program has it: its token in the store, its name saved.
  auto cofre = std::make_shared<teste::GuardaMemoria>();
  cofre->gravar("token:" + (home / ".orvek").string(), "TOK-A");
  teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja A"})");
  Ambiente a = teste::ambiente(home.caminho(), &sim, cofre);
  a.encerrar = [] {};  // this process outlives Sair, to look at what follows it
  DazuredUzevAvovivu app(a);
  exigir(teste::vigiar(app), "account A is watched");
  sim.enfileirar_falha_em("/users/me", {sim::Falha::Tipo::Atraso, 0, 500});
  app.configurar_token();
  QWidget* d = teste::janelas(app.root, "Configurar Token").at(0);
  d->findChild<QLineEdit*>()->setText("TOK-B");
  d->findChild<QPushButton*>()->click();
  auto consultou = [&] {
    for (const auto& p : sim.pedidos())
      if (p.caminho == "/users/me") return true;
    return false;
  };
  exigir(teste::esperar_ate(consultou), "the new token is looked up");
  app.sair(nullptr, nullptr);
  const std::string salvo = teste::ler(home / ".orvek/ids.json");
  teste::esperar_ate([] { return false; }, 1500ms);  // the lookup ends meanwhile
  exigir(!app.worker_ativo(), "no worker after Sair");
  exigir(app.fila_alertas.tamanho() == 0, "nothing announced after Sair");
  for (const auto& p : sim.pedidos())
    if (p.caminho == "/v1/payments/search") exigir(teste::autorizacao(p) != "Bearer TOK-B", "B polled: " + p.query);
  exigir(teste::ler(home / ".orvek/ids.json") == salvo, "nothing is saved after Sair");
  return exigir.status();
}

namespace {
// The first write refused (a save that fails, so the payment's ID is not on
// disk yet) and every flush after it held slow, as a busy disk holds it.
class DiscoLentoQueFalhaUmaVez : public orvek::teste::OperacoesDoSistema {
 public:
  bool escrever(Alca f, const char* d, std::size_t n, std::string& e) override {
    if (!falhou_.exchange(true)) {
      e = "No space left on device";
      return false;
    }
    return sis().escrever(f, d, n, e);
  }
  bool sincronizar(Alca f, std::string& e) override {
    std::this_thread::sleep_for(250ms);
    return sis().sincronizar(f, e);
  }

 private:
  std::atomic<bool> falhou_{false};
};
}  // namespace

// Watching the substitute at ORVEK_SIM_BASE (its CA in ORVEK_SIM_CA) with
// ORVEK_TOKEN; once the first alert window is up, Sair, and the process
// ends as the program's does. Prints ALERTA when the window is up.
ORVEK_FILHO(saida_apos_alerta) {
  using namespace orvek;
  teste::Checagem exigir;
  const std::filesystem::path home = std::getenv("ORVEK_HOME");
  auto cofre = std::make_shared<teste::GuardaMemoria>();
  cofre->gravar("token:" + (home / ".orvek").string(), std::getenv("ORVEK_TOKEN"));
  Ambiente a = teste::ambiente(home, nullptr, cofre);
  a.provedor.base = std::getenv("ORVEK_SIM_BASE");
  a.provedor.arquivo_ca = std::getenv("ORVEK_SIM_CA");
  auto* app = new DazuredUzevAvovivu(a);
  app->carregar_config();
  exigir(teste::vigiar(*app), "watching");
  exigir(app->vigia.esperar_historico(10s), "the history is in");
  static DiscoLentoQueFalhaUmaVez disco;
  static UsarOperacoes usar(disco);
  std::printf("VIGIANDO\n");
  std::fflush(stdout);
  QTimer* olhar = new QTimer();
  QObject::connect(olhar, &QTimer::timeout, [app, olhar] {
    if (teste::janelas(app->root, "💰 Pagamento Recebido").empty()) return;
    olhar->stop();
    std::printf("ALERTA\n");
    std::fflush(stdout);
    app->sair(nullptr, nullptr);
  });
  olhar->start(20);
  app->executar();
  encerrar_processo();
}
