#pragma once
// One HTTPS GET on libcurl. Each thread keeps its own handle, so its TLS
// connection stays open between requests.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "provider/provider_time.h"
#include "provider/settings.h"

namespace orvek {

struct RespostaHttp {
  enum class Tipo { Falha, Status };  // Falha: nothing usable came back
  Tipo tipo = Tipo::Falha;
  long status = 0;
  std::string corpo;  // read only for status 200 and 400 (whose body may name the row limit)
  std::string erro;   // for Falha: what went wrong, in libcurl's words (never a URL or header)
  std::optional<Instante> data;                    // the reply's Date header: the provider's clock
  std::optional<std::chrono::seconds> retry_after;  // its Retry-After header, as a wait
};

// A reply body larger than this is a failure, not read on.
inline constexpr std::size_t kMaxCorpo = 16u << 20;

// Checked while a request is in flight, each time its thread wakes: true
// abandons it. Whoever makes it true calls acordar_pedidos(), so the request
// ends at once instead of at its next network event.
using Cancelar = std::function<bool()>;

// Wakes every request in flight, on any thread, to check its Cancelar.
void acordar_pedidos();

// `alvo` is the path with its query string. The token goes in the
// Authorization header; a token that is empty or unsafe sends nothing.
RespostaHttp https_get(const ConfigProvedor& cfg, const std::string& alvo, const std::string& token,
                       const Cancelar& cancelado = {});

}  // namespace orvek
