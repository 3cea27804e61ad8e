// Provider reply bytes -> JSON -> what a round or a history page decides.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "provider/requests.h"
#include "watch/decisions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t n) {
  const std::string texto(reinterpret_cast<const char*>(dados), n);
  const auto corpo = orvek::ler_json(texto);
  if (corpo.is_discarded()) return 0;
  const orvek::Instante inicio = *orvek::ler_instante("2026-12-16T12:00:00.000-03:00");
  orvek::ConjuntoIds vistos{1, 2, 3};
  auto rodada = orvek::decidir_rodada(corpo, vistos, inicio);
  for (const auto& [id, alerta] : rodada.alertas) {
    if (vistos.count(id)) __builtin_trap();  // a seen payment must never be announced
    if (alerta.nome.empty()) __builtin_trap();
  }
  if (!rodada.lida && (rodada.mais || !rodada.alertas.empty())) __builtin_trap();
  orvek::decidir_pagina(corpo, inicio);
  return 0;
}
