// Provider reply bytes -> JSON -> what a poll or a history page decides.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "watch/decisions.h"
#include "watch/page_reader.h"

namespace {
std::string_view texto_bruto(const uint8_t* dados, size_t n) { return {reinterpret_cast<const char*>(dados), n}; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t n) {
  const std::string texto(reinterpret_cast<const char*>(dados), n);
  const auto corpo = nlohmann::json::parse(texto, nullptr, false);
  if (corpo.is_discarded()) {
    bool valido = true;
    if (orvek::decidir_pagina_texto(texto_bruto(dados, n), valido).tipo != orvek::DecisaoPagina::Tipo::Falha || valido)
      __builtin_trap();  // what is not JSON is never a page
    return 0;
  }
  orvek::ConjuntoIds vistos{1, 2, 3};
  auto rodada = orvek::decidir_rodada(corpo, vistos);
  for (const auto& [id, alerta] : rodada.alertas) {
    if (vistos.count(id)) __builtin_trap();  // a seen payment must never be announced
    if (alerta.nome.empty()) __builtin_trap();
  }
  // The page read straight from the bytes decides as the parsed tree does.
  const auto arvore = orvek::decidir_pagina(corpo);
  bool valido = false;
  const auto dos_bytes = orvek::decidir_pagina_texto(texto_bruto(dados, n), valido);
  if (!valido || dos_bytes.tipo != arvore.tipo || dos_bytes.ids != arvore.ids) __builtin_trap();
  return 0;
}
