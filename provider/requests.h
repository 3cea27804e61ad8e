#pragma once
// The provider's three requests and what their replies amount to.
#include <cstdint>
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
  nlohmann::json corpo;
  long status = 0;     // when the provider answered
  std::string motivo;  // when not Ok: why, for the log (never the token or the body)
};

// The provider refused the token itself (401 or 403), not just this request.
inline bool token_recusado(const RespostaApi& r) {
  return r.desfecho == Desfecho::StatusNao200 && (r.status == 401 || r.status == 403);
}

using Parametros = std::vector<std::pair<std::string, std::string>>;

// Form encoding: RFC 3986 unreserved bytes kept, space as '+', every other
// byte as %XX in uppercase hex; parameters in the given order.
std::string codificar_query(const Parametros& parametros);

std::string alvo_conta();
std::string alvo_pagina_historico(std::int64_t offset);
std::string alvo_mais_recentes();

RespostaApi pedir(const ConfigProvedor& cfg, const std::string& alvo, const std::string& token,
                  const Cancelar& cancelado = {});
// The same request with the body handed over unread, for a caller that reads
// only a few fields of it: Ok then means status 200 and `corpo` holds the
// bytes; whether they are JSON is the caller's to find out.
RespostaApi pedir_corpo(const ConfigProvedor& cfg, const std::string& alvo, const std::string& token,
                        std::string& corpo, const Cancelar& cancelado = {});

}  // namespace orvek
