#include "provider/requests.h"

namespace orvek {

std::string codificar_query(const Parametros& parametros) {
  static const char* hex = "0123456789ABCDEF";
  auto codificar = [](std::string& out, const std::string& texto) {
    for (unsigned char c : texto) {
      bool livre = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                   c == '.' || c == '_' || c == '~';
      if (livre) {
        out += static_cast<char>(c);
      } else if (c == ' ') {
        out += '+';
      } else {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 0xF];
      }
    }
  };
  std::string q;
  for (const auto& [nome, valor] : parametros) {
    if (!q.empty()) q += '&';
    codificar(q, nome);
    q += '=';
    codificar(q, valor);
  }
  return q;
}

std::string alvo_conta() { return "/users/me"; }

std::string alvo_pagina_historico(std::int64_t offset) {
  // Newest first, so a history cut short by a refused or failed page leaves
  // only old payments unseen, never the newest.
  return "/v1/payments/search?" + codificar_query({{"limit", "50"},
                                                   {"offset", std::to_string(offset)},
                                                   {"sort", "date_created"},
                                                   {"criteria", "desc"}});
}

std::string alvo_mais_recentes() {
  return "/v1/payments/search?" +
         codificar_query({{"limit", "5"}, {"sort", "date_created"}, {"criteria", "desc"}});
}

RespostaApi pedir_corpo(const ConfigProvedor& cfg, const std::string& alvo, const std::string& token,
                        std::string& corpo, const Cancelar& cancelado) {
  RespostaApi r;
  RespostaHttp http = https_get(cfg, alvo, token, cancelado);
  if (http.tipo == RespostaHttp::Tipo::Falha) {
    r.motivo = http.erro.empty() ? "no answer" : http.erro;
    return r;
  }
  r.status = http.status;
  if (http.status != 200) {
    r.desfecho = Desfecho::StatusNao200;
    r.motivo = "status " + std::to_string(http.status);
    return r;
  }
  corpo = std::move(http.corpo);
  r.desfecho = Desfecho::Ok;
  return r;
}

RespostaApi pedir(const ConfigProvedor& cfg, const std::string& alvo, const std::string& token,
                  const Cancelar& cancelado) {
  std::string corpo;
  RespostaApi r = pedir_corpo(cfg, alvo, token, corpo, cancelado);
  if (r.desfecho != Desfecho::Ok) return r;
  r.corpo = nlohmann::json::parse(corpo, nullptr, /*allow_exceptions=*/false);
  if (r.corpo.is_discarded()) {
    r.desfecho = Desfecho::Falha;
    r.motivo = "reply body is not JSON";
  }
  return r;
}

}  // namespace orvek
