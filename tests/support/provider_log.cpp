#include "tests/support/provider_log.h"

namespace orvek::teste {

bool e_rodada(const sim::PedidoRegistrado& p) {
  const std::string fim = "&offset=0";
  return p.caminho == "/v1/payments/search" && p.query.rfind("sort=date_last_updated&", 0) == 0 &&
         p.query.size() > fim.size() && p.query.compare(p.query.size() - fim.size(), fim.size(), fim) == 0;
}

bool e_rodada_boa(const sim::PedidoRegistrado& p) { return e_rodada(p) && p.status == 200 && !p.falha; }

bool e_pagina_historico(const sim::PedidoRegistrado& p) {
  return p.caminho == "/v1/payments/search" && p.query.rfind("limit=50&", 0) == 0;
}

std::size_t contar_rodadas(const sim::Substituto& s) {
  std::size_t n = 0;
  for (const auto& p : s.pedidos()) n += e_rodada(p);
  return n;
}

std::size_t contar_rodadas_boas(const sim::Substituto& s) {
  std::size_t n = 0;
  for (const auto& p : s.pedidos()) n += e_rodada_boa(p);
  return n;
}

std::string autorizacao(const sim::PedidoRegistrado& p) {
  for (const auto& [k, v] : p.cabecalhos)
    if (k == "Authorization") return v;
  return {};
}

}  // namespace orvek::teste
