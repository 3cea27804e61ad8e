#include "provider/requests.h"

#include <algorithm>

#include "store/log.h"

namespace orvek {

std::string codificar_query(const Parametros& parametros) {
  static const char* hex = "0123456789ABCDEF";
  auto codificar = [](std::string& out, const std::string& texto) {
    // The byte must be unsigned: a negative char from UTF-8 text would make `c >> 4` a negative
    // index into `hex`. For ':' (0x3A) the two lookups give '3' and 'A', so "%3A".
    for (unsigned char c : texto) {
      bool livre = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                   c == '.' || c == '_' || c == '~';
      if (livre) {
        out += static_cast<char>(c);
      } else if (c == ' ') {
        out += '+';
      } else {
        // The '+' of a UTC offset takes this path and becomes "%2B"; left bare, it would be read
        // back as a space.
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
  return "/v1/payments/search?" + codificar_query({{"limit", std::to_string(kTamanhoPagina)},
                                                   {"offset", std::to_string(offset)},
                                                   {"sort", "date_created"},
                                                   {"criteria", "desc"}});
}

// Both bounds are written at +00:00, the default offset of `escrever_instante`. Without `ate` the
// window stays open up to the provider's own "NOW", so the PC's clock plays no part.
std::string alvo_rodada(Instante desde, std::int64_t offset, std::optional<Instante> ate) {
  return "/v1/payments/search?" + codificar_query({{"sort", "date_last_updated"},
                                                   {"criteria", "desc"},
                                                   {"range", "date_last_updated"},
                                                   {"begin_date", escrever_instante(desde)},
                                                   {"end_date", ate ? escrever_instante(*ate) : "NOW"},
                                                   {"limit", std::to_string(kTamanhoPagina)},
                                                   {"offset", std::to_string(offset)}});
}

std::string alvo_releitura(Instante de, Instante ate, std::int64_t offset) {
  return "/v1/payments/search?" + codificar_query({{"sort", "date_last_updated"},
                                                   {"criteria", "desc"},
                                                   {"range", "date_last_updated"},
                                                   {"begin_date", escrever_instante(de)},
                                                   {"end_date", escrever_instante(ate)},
                                                   {"payment_method_id", "pix"},
                                                   {"limit", std::to_string(kTamanhoPagina)},
                                                   {"offset", std::to_string(offset)}});
}

std::string alvo_fechamento(Instante desde, std::int64_t offset) {
  // Newest change first: a payment that changes while the pages are read
  // moves to the top, so the rows below shift down (one read twice), never up.
  return "/v1/payments/search?" + codificar_query({{"sort", "date_last_updated"},
                                                   {"criteria", "desc"},
                                                   {"range", "date_last_updated"},
                                                   {"begin_date", escrever_instante(desde)},
                                                   {"end_date", "NOW"},
                                                   {"payment_method_id", "pix"},
                                                   {"limit", std::to_string(kTamanhoPagina)},
                                                   {"offset", std::to_string(offset)}});
}

namespace {
// A page of the PIX payments approved from `desde` (the provider's form) to
// now, newest approval first; with `status`, only those in it now.
std::string alvo_por_aprovacao(const std::string& desde, const char* status, std::int64_t offset) {
  Parametros p{{"sort", "date_approved"}, {"criteria", "desc"}, {"range", "date_approved"},
               {"begin_date", desde},     {"end_date", "NOW"}};
  // A null `status` leaves the parameter out altogether, rather than sending it empty.
  if (status) p.emplace_back("status", status);
  p.insert(p.end(), {{"payment_method_id", "pix"},
                     {"limit", std::to_string(kTamanhoPagina)},
                     {"offset", std::to_string(offset)}});
  return "/v1/payments/search?" + codificar_query(p);
}
}  // namespace

// `inicio_dia` is passed on as text, so it must already be in the provider's form, as
// `InicioDia::texto()` writes it; the encoding is done here.
std::string alvo_recebidos(const std::string& inicio_dia, std::int64_t offset) {
  // No status filter: a PIX of the day given back since is shown as such.
  return alvo_por_aprovacao(inicio_dia, nullptr, offset);
}

std::string alvo_conferencia(Instante desde, std::int64_t offset) {
  // No status filter: a PIX refunded since is listed too, so the person
  // sees it was given back.
  return alvo_por_aprovacao(escrever_instante(desde), nullptr, offset);
}

bool token_recusado(const RespostaApi& r) {
  // A failed transfer says nothing about the token, so it never counts as a refusal.
  if (r.desfecho != Desfecho::StatusNao200) return false;
  if (r.status == 401 || r.status == 403) return true;
  // A 400 can also mean a bad request, such as going past the row limit, so it needs the body as
  // proof. A body that was not JSON arrives here as null and gives false.
  if (r.status != 400 || !r.corpo.is_object()) return false;
  // `cause` comes as an array of causes, or as one.
  auto causa_5 = [](const nlohmann::json& c) {
    if (!c.is_object()) return false;
    auto codigo = c.find("code");
    if (codigo == c.end()) return false;
    // The code is accepted as a number or as text: {"cause":[{"code":5}]} and
    // {"cause":{"code":"5"}} both count as a refusal. An empty array does not.
    return (codigo->is_number_integer() && codigo->get<long long>() == 5) || (codigo->is_string() && *codigo == "5");
  };
  auto causa = r.corpo.find("cause");
  if (causa == r.corpo.end()) return false;
  if (causa->is_array()) return std::any_of(causa->begin(), causa->end(), causa_5);
  return causa_5(*causa);
}

nlohmann::json ler_json(const std::string& corpo) {
  // A private type, so the catch below takes only the depth stop and lets other exceptions, such
  // as running out of memory, pass through.
  struct Fundo {};
  try {
    return nlohmann::json::parse(
        corpo,
        [](int profundidade, nlohmann::json::parse_event_t, nlohmann::json&) {
          // Throwing ends the parse at once. Returning false would only drop the value and go on
          // reading the rest, and `allow_exceptions=false` silences the parser's own errors, not
          // those thrown from this callback.
          if (profundidade > kProfundidadeMaxima) throw Fundo{};
          return true;
        },
        /*allow_exceptions=*/false);
  } catch (const Fundo&) {
    registrar(Categoria::Provedor, "resposta aninhada além de " + std::to_string(kProfundidadeMaxima) +
                                       " níveis: lida como não JSON");
    return nlohmann::json(nlohmann::json::value_t::discarded);
  }
}

RespostaApi pedir(const ConfigProvedor& cfg, const std::string& alvo, const std::string& token,
                  const Cancelar& cancelado) {
  RespostaApi r;
  RespostaHttp http = https_get(cfg, alvo, token, cancelado);
  if (http.tipo == RespostaHttp::Tipo::Falha) {
    // `https_get` leaves `erro` empty when it gives up before sending, for instance on a token it
    // cannot send. `desfecho` is still at its default, Falha, and `status` stays 0.
    r.motivo = http.erro.empty() ? "no answer" : http.erro;
    r.causa = http.causa;
    return r;
  }
  r.status = http.status;
  // Copied before the status is judged, so a refusal or an overload reply still carries the
  // provider's clock and its requested pause.
  r.data = http.data;
  r.retry_after = http.retry_after;
  if (http.status != 200) {
    // A 400's body tells the provider's row limit from any other refusal.
    if (http.status == 400) {
      r.corpo = ler_json(http.corpo);
      // Callers get a plain null instead of the parser's discarded marker; the outcome remains
      // StatusNao200 either way.
      if (r.corpo.is_discarded()) r.corpo = nullptr;
    }
    r.desfecho = Desfecho::StatusNao200;
    r.motivo = "status " + std::to_string(http.status);
    return r;
  }
  r.corpo = ler_json(http.corpo);
  if (r.corpo.is_discarded()) {
    // Falha with `status` 200: the provider answered, but with nothing usable. `causa` keeps its
    // default, SemResposta, since the transfer itself succeeded.
    r.desfecho = Desfecho::Falha;
    r.motivo = "reply body is not JSON";
    return r;
  }
  r.desfecho = Desfecho::Ok;
  return r;
}

}  // namespace orvek
