// Provider reply bytes -> JSON -> payments read once -> what a round, a
// history page and the money taken back decide.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "provider/requests.h"
#include "provider/payment.h"
#include "watch/decisions.h"
#include "watch/refunds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t n) {
  const std::string texto(reinterpret_cast<const char*>(dados), n);
  const auto corpo = orvek::ler_json(texto);
  if (corpo.is_discarded()) return 0;
  const orvek::Instante inicio = *orvek::ler_instante("2026-12-16T12:00:00.000-03:00");
  orvek::ConjuntoIds vistos{1, 2, 3};
  const orvek::PaginaPagamentos pagina = orvek::ler_pagamentos(corpo);
  auto rodada = orvek::decidir_rodada(pagina, vistos, inicio);
  for (const auto& [id, alerta] : rodada.alertas) {
    if (vistos.count(id)) __builtin_trap();  // a seen payment must never be announced
    if (alerta.nome.empty()) __builtin_trap();
    // Every amount announced is a whole, believable number of centavos.
    const auto c = orvek::centavos_de(alerta);
    if (!c || *c <= 0 || *c > orvek::kCentavosMaximos) __builtin_trap();
  }
  if (!rodada.lida && (rodada.mais || !rodada.alertas.empty())) __builtin_trap();
  orvek::decidir_pagina(pagina, inicio);
  for (const orvek::Alerta& a : orvek::decidir_devolucoes(pagina, {}, inicio).avisos) {
    const auto c = orvek::centavos_de(a);
    if (!c || *c <= 0 || *c > orvek::kCentavosMaximos) __builtin_trap();
  }
  return 0;
}
