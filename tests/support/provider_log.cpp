/*
 * Classifies the substitute's logged requests by path and by the exact order of their query
 * parameters, so a change in how the watcher builds its searches makes these tests miss them
 * silently. The counters rescan the log on each call.
 */
#include "tests/support/provider_log.h"

namespace orvek::teste {

bool e_rodada(const sim::PedidoRegistrado& p) {
  // A round reads up to now; a window left to read and the re-read of the
  // last half hour end at a date of their own.
  const std::string fim = "&offset=0";
  // The offset must close the query: a later page ending in &offset=50 fails, so a round of
  // several pages counts once.
  return p.caminho == "/v1/payments/search" && p.query.rfind("sort=date_last_updated&", 0) == 0 &&
         p.query.find("&end_date=NOW&") != std::string::npos && p.query.size() > fim.size() &&
         p.query.compare(p.query.size() - fim.size(), fim.size(), fim) == 0;
}

bool e_releitura(const sim::PedidoRegistrado& p) {
  // The & on both sides means a filter placed last in the query would not match.
  return p.caminho == "/v1/payments/search" && p.query.rfind("sort=date_last_updated&", 0) == 0 &&
         p.query.find("&payment_method_id=pix&") != std::string::npos;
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
  // The name is compared case-sensitively, and the first match wins.
  for (const auto& [k, v] : p.cabecalhos)
    if (k == "Authorization") return v;
  return {};
}

std::vector<std::int64_t> historia_esperada(sim::Substituto& s, const std::vector<std::int64_t>& ids) {
  std::vector<std::int64_t> r;
  for (auto id : ids) {
    const auto p = s.pagamento_atual(id);
    const auto status = p.is_object() ? p.value("status", std::string()) : std::string();
    // An id the substitute doesn't hold as an object has an empty status and is kept.
    if (status != "pending" && status != "in_process" && status != "authorized") r.push_back(id);
  }
  return r;
}

}  // namespace orvek::teste
