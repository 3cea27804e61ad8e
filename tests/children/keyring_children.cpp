// Lives of the program with the session's real keyring, in an environment
// of their own.
#include <chrono>
#include <cstdlib>
#include <fstream>

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "sim/substitute.h"
#include "tests/children/child.h"
#include "tests/support/app_setup.h"
#include "tests/support/files.h"
#include "tests/support/provider_log.h"
#include "tests/support/waiting.h"

using namespace std::chrono_literals;

// A whole life of the program: token saved through the dialog, refused and
// unusable replies for a while, an alert shown, then "Sair". The token is
// ORVEK_SEGREDO.
ORVEK_FILHO(ciclo_completo) {
  using namespace orvek;
  static const std::string segredo = std::getenv("ORVEK_SEGREDO");
  static sim::Substituto sim;
  sim.adicionar_conta(segredo, {{"first_name", "Loja"}, {"last_name", "Segura"}});
  sim.gerar_pagamentos(segredo, 30, 8);
  Ambiente a = teste::ambiente_com_chaveiro(std::getenv("ORVEK_HOME"), &sim);
  a.pausa_rodada = 100ms;
  auto* app = new DazuredUzevAvovivu(a);
  auto* caixas = new teste::Caixas();
  QTimer::singleShot(300, [app] {
    app->configurar_token();
    QWidget* d = teste::janelas(app->root, "Configurar Token").at(0);
    d->findChild<QLineEdit*>()->setText(QString::fromStdString(" " + segredo + " "));
    d->findChild<QPushButton*>()->click();
  });
  auto* passo = new QTimer();
  static bool pago = false;
  QObject::connect(passo, &QTimer::timeout, [caixas, app] {
    // Once a round has been answered, the new account's history is in: a
    // payment made before that would rightly be history, not news.
    if (!pago && !caixas->vistas.empty() && teste::contar_rodadas_boas(sim) > 0) {
      // Refused and unusable replies first, so the log has something to say.
      sim.enfileirar_falha_em("/v1/payments/search", {sim::Falha::Tipo::Status, 401}, 2);
      sim.enfileirar_falha_em("/v1/payments/search", {sim::Falha::Tipo::NaoJson}, 2);
      sim.adicionar_pagamento(segredo, sim::Substituto::pagamento("approved", "pix", 99.9, "Rita"));
      pago = true;
    }
    if (pago && !teste::janelas(app->root, QStringLiteral("💰 Pagamento Recebido")).empty()) {
      std::ofstream urls(std::getenv("ORVEK_URLS"));
      for (const auto& p : sim.pedidos()) urls << p.caminho << "?" << p.query << "\n";
      urls.close();
      app->sair(nullptr, nullptr);
    }
  });
  passo->start(50);
  app->executar();
  encerrar_processo();
}

// No secret service at all: fail fast, and never lose the only copy of the
// token, which is in the file.
ORVEK_FILHO(sem_servico_de_segredos) {
  using namespace orvek;
  teste::Checagem exigir;
  sim::Substituto sim;
  sim.adicionar_conta("APP-arquivo", {{"first_name", "Nome"}});
  teste::PastaTemp home;
  teste::escrever(home / ".orvek/config.json", R"({"token": "APP-arquivo"})");
  auto inicio = std::chrono::steady_clock::now();
  {
    DazuredUzevAvovivu app(teste::ambiente_com_chaveiro(home.caminho(), &sim));
    app.completar_nome_conta();  // start-up phase 1: the name is found and saved
    auto gasto = std::chrono::steady_clock::now() - inicio;
    exigir(app.vigia.token_atual() == "APP-arquivo", "the file's token is in force");
    exigir(app.nome_conta == "Nome", "the name is found");
    exigir(gasto < 3s, "no secret service must fail fast, not hang");
  }
  exigir(teste::ler(home / ".orvek/config.json") == R"({"nome_conta": "Nome", "id_conta": "52000001", "token": "APP-arquivo"})",
         "the file keeps the token: " + teste::ler(home / ".orvek/config.json"));
  DazuredUzevAvovivu depois(teste::ambiente_com_chaveiro(home.caminho(), &sim));
  exigir(depois.vigia.token_atual() == "APP-arquivo", "a restart still has the token");
  exigir(teste::vigiar(depois) && teste::esperar_ate([&] { return teste::contar_rodadas(sim) > 0; }),
         "and still watches");
  return exigir.status();
}
