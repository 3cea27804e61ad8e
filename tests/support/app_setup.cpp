/*
 * Builds application environments cut off from the machine's own settings, and starts the watching
 * and event handling that tests wait on.
 */
#include "tests/support/app_setup.h"

#include <QCoreApplication>

#include "sim/substitute.h"
#include "tests/support/waiting.h"
#include "tests/support/watch_setup.h"

namespace fs = std::filesystem;

namespace orvek::teste {

Ambiente ambiente(const fs::path& home, const sim::Substituto* sim, std::shared_ptr<GuardaToken> cofre) {
  Ambiente a;
  a.plataforma = Plataforma::Outro;
  // Reports every environment variable as unset, so the settings of whoever runs the tests cannot
  // change the result.
  a.variavel = [](const char*) -> std::optional<fs::path> { return std::nullopt; };
  a.home = home;
  a.caminho_inicial = "/nonexistent/bin/orvek";
  a.provedor = provedor_de_teste(sim);
  a.pausa_rodada = std::chrono::milliseconds(200);
  a.cofre = cofre ? std::move(cofre) : std::make_shared<teste::GuardaMemoria>();
  return a;
}

Ambiente ambiente_com_chaveiro(const fs::path& home, const sim::Substituto* sim) {
  return ambiente(home, sim, std::make_shared<CofreToken>("ORVEK", std::chrono::milliseconds(5000)));
}

bool vigiar(DazuredUzevAvovivu& app, std::chrono::milliseconds prazo) {
  // The deadline is fixed before the start, so both waits share it: if the worker takes 3 of 10
  // seconds, the first page has 7 left.
  const auto fim = std::chrono::steady_clock::now() + prazo;
  app.iniciar_vigia();
  if (!esperar_ate([&] { return app.worker_ativo(); }, prazo)) return false;
  return app.vigia.esperar_primeira_pagina(
      std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now()));
}

void processar_eventos_ao_esperar() {
  // Each call handles pending events for at most 10 ms, so a steady flow of them cannot hold up
  // the wait's own check.
  ao_esperar([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); });
}

}  // namespace orvek::teste
