#pragma once
// The substitute's types as JSON, for its control channel: what a test under
// Wine asks of a native orvek-sim and what comes back.
#include <nlohmann/json.hpp>

#include "sim/substitute.h"

namespace orvek::sim {

void to_json(nlohmann::json& j, const Falha& f);
void from_json(const nlohmann::json& j, Falha& f);
void to_json(nlohmann::json& j, const OpcoesSubstituto& o);
void from_json(const nlohmann::json& j, OpcoesSubstituto& o);
void to_json(nlohmann::json& j, const Aprovacao& a);
void from_json(const nlohmann::json& j, Aprovacao& a);
void to_json(nlohmann::json& j, const DevolucaoRegistrada& d);
void from_json(const nlohmann::json& j, DevolucaoRegistrada& d);
void to_json(nlohmann::json& j, const PedidoRegistrado& p);
void from_json(const nlohmann::json& j, PedidoRegistrado& p);

}  // namespace orvek::sim
