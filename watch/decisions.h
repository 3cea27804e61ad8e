#pragma once
// What a reply means for the seen set: pure functions, so every malformed
// shape the provider could send is checked by table.
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/payment_id.h"
#include "watch/alert_queue.h"

namespace orvek {

// A payment ID is a JSON integer that fits in 64 bits; anything else is absent.
std::optional<IdPagamento> id_de(const nlohmann::json& pagamento);

struct DecisaoPagina {
  enum class Tipo { Continuar, Fim, Falha } tipo = Tipo::Falha;
  std::vector<IdPagamento> ids;  // to add, for Continuar
};
// A history page: Fim on an absent, null or empty `results`; Falha when
// `results` is anything else but an array. Objects without a usable ID are
// skipped; the rest of the page still counts.
DecisaoPagina decidir_pagina(const nlohmann::json& corpo);

struct DecisaoRodada {
  std::vector<std::pair<IdPagamento, Alerta>> alertas;  // in reply order
};
// The five newest: each unseen, approved PIX payment becomes an alert. An
// object that cannot be judged (no ID, no status, no amount) is skipped and
// stays unseen, so it is looked at again next round.
DecisaoRodada decidir_rodada(const nlohmann::json& corpo, const ConjuntoIds& vistos);

Alerta alerta_de(const nlohmann::json& pagamento);

}  // namespace orvek
