// Provider reply bytes -> JSON -> what a poll or a history page decides.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "watch/decisions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t n) {
  const std::string texto(reinterpret_cast<const char*>(dados), n);
  const auto corpo = nlohmann::json::parse(texto, nullptr, false);
  if (corpo.is_discarded()) return 0;
  orvek::ConjuntoIds vistos{1, 2, 3};
  auto rodada = orvek::decidir_rodada(corpo, vistos);
  for (const auto& [id, alerta] : rodada.alertas) {
    if (vistos.count(id)) __builtin_trap();  // a seen payment must never be announced
    if (alerta.nome.empty()) __builtin_trap();
  }
  orvek::decidir_pagina(corpo);
  return 0;
}
