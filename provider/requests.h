#pragma once
// The provider's three requests and what their replies amount to.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "provider/https_get.h"

namespace orvek {

enum class Desfecho {
  Falha,         // time-out, connection or certificate failure, body not JSON
  StatusNao200,  // the provider answered, but not with 200
  Ok,            // status 200 with a JSON body
};

struct RespostaApi {
  Desfecho desfecho = Desfecho::Falha;
  nlohmann::json corpo;  // Ok: the reply; a 400: its body, when JSON (never logged)
  long status = 0;     // when the provider answered
  std::string motivo;  // when not Ok: why, for the log (never the token or the body)
  std::optional<Instante> data;                    // when the provider answered: its clock
  std::optional<std::chrono::seconds> retry_after;  // when it asked for a pause
  CausaFalha causa = CausaFalha::SemResposta;       // when Falha: why, as far as the transfer tells
};

// The provider refused the token itself, not just this request: a 401, a
// 403 (with or without a body), or a 400 whose cause is 5, "Must provide
// your access_token to proceed".
bool token_recusado(const RespostaApi& r);

using Parametros = std::vector<std::pair<std::string, std::string>>;

// Form encoding: RFC 3986 unreserved bytes kept, space as '+', every other
// byte as %XX in uppercase hex; parameters in the given order.
std::string codificar_query(const Parametros& parametros);

std::string alvo_conta();
std::string alvo_pagina_historico(std::int64_t offset);
// One page of a round: every payment whose last change is at or after
// `desde` (the provider's clock), most recently changed first.
// With `ate`, only those last changed at or before it (a window left to read).
std::string alvo_rodada(Instante desde, std::int64_t offset, std::optional<Instante> ate = std::nullopt);
// A page of the PIX payments whose last change is from `de` to `ate`,
// whatever their status now, most recently changed first: what a lagging
// search listed late, approvals and money taken back alike.
std::string alvo_releitura(Instante de, Instante ate, std::int64_t offset);
// A page of the day's PIX payments: approved from `inicio_dia` (in the
// provider's absolute form) to now, whatever their status now (one given
// back since is listed as such), newest approval first.
std::string alvo_recebidos(const std::string& inicio_dia, std::int64_t offset);
// A page of the PIX payments approved since `desde` (the provider's clock),
// whatever their status now, newest approval first.
std::string alvo_conferencia(Instante desde, std::int64_t offset);
// A page of the PIX payments last changed from `desde` to now, whatever
// their status, most recently changed first: a day's PIX and every return
// made since its start (a return moves its payment's last change).
std::string alvo_fechamento(Instante desde, std::int64_t offset);
inline constexpr std::int64_t kTamanhoPagina = 50;
// The provider serves no search row past this many (offset + limit).
inline constexpr std::int64_t kLimiteLinhas = 10000;

// Replies nested deeper than this are not JSON for us: no reply of the
// provider comes close, and a reply of nothing but '[' must not take memory
// and stack without bound.
inline constexpr int kProfundidadeMaxima = 64;
// Parses a reply body; discarded (is_discarded) when it is not JSON or is
// nested too deep.
nlohmann::json ler_json(const std::string& corpo);

RespostaApi pedir(const ConfigProvedor& cfg, const std::string& alvo, const std::string& token,
                  const Cancelar& cancelado = {});

}  // namespace orvek
