#pragma once
// Reading the substitute provider's log of requests.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/substitute.h"

namespace orvek::teste {

bool e_rodada(const sim::PedidoRegistrado& p);       // a round's first page
// A page of the re-read of the last half hour's approved PIX payments.
bool e_releitura(const sim::PedidoRegistrado& p);
bool e_rodada_boa(const sim::PedidoRegistrado& p);   // ... answered 200, with no fault
bool e_pagina_historico(const sim::PedidoRegistrado& p);
std::size_t contar_rodadas(const sim::Substituto& s);
std::size_t contar_rodadas_boas(const sim::Substituto& s);
// The Authorization header's value, or empty text.
std::string autorizacao(const sim::PedidoRegistrado& p);
// Of these payments, those the substitute holds as history now: all but the
// ones that can still turn approved.
std::vector<std::int64_t> historia_esperada(sim::Substituto& s, const std::vector<std::int64_t>& ids);

}  // namespace orvek::teste
