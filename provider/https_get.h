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

// Why nothing usable came back, as far as the transfer tells it: the
// merchant's line, the PC's clock, a network that intercepts, or the far end.
enum class CausaFalha {
  SemResposta,   // a time-out, a refused or reset connection, a reply cut short
  SemInternet,   // the name cannot be resolved, the network or host cannot be reached
  Relogio,       // the certificate is not yet valid or has expired on this PC's clock
  Interceptada,  // a certificate refused, or something not TLS answering on the TLS port
  Proxy,         // the network's proxy refused the connection (a status to CONNECT)
  ProxySemResposta,    // the network's proxy does not take the connection or never answers it
  ProxyNaoEncontrado,  // the network's proxy's name cannot be resolved
  CertificadosAusentes,  // this PC's own store of trusted certificates is missing or unreadable
};

// The cause of a failed transfer, from libcurl's result code, its TLS
// verification result (OpenSSL's X509_V_* code, meaningful only when a
// certificate was judged), the system's error number of the connection and
// libcurl's error text (where Schannel names its codes). `destino` is the
// server the URL names, as libcurl's connection errors name it ("HOST port
// N"): one naming another is the proxy's.
CausaFalha causa_da_falha(int codigo_curl, long verificacao_tls, long erro_os, const std::string& texto,
                          const std::string& destino = {});

struct RespostaHttp {
  enum class Tipo { Falha, Status };  // Falha: nothing usable came back
  Tipo tipo = Tipo::Falha;
  long status = 0;
  std::string corpo;  // read only for status 200 and 400 (whose body may name the row limit)
  std::string erro;   // for Falha: what went wrong, in libcurl's words (never the token, a query or a header)
  CausaFalha causa = CausaFalha::SemResposta;  // for Falha
  int codigo_curl = 0;                          // for Falha: what libcurl reported, as the cause read it
  long verificacao_tls = 0;
  std::optional<Instante> data;                    // the reply's Date header: the provider's clock
  std::optional<std::chrono::seconds> retry_after;  // its Retry-After header, as a wait
};

// A reply body larger than this is a failure, not read on.
inline constexpr std::size_t kMaxCorpo = 16u << 20;

// Checked while a request is in flight, each time its thread wakes: true
// abandons it. Whoever makes it true calls acordar_pedidos(), so the request
// ends at once instead of at its next network event.
// libcurl's CURLOPT_SSL_OPTIONS for every request. On Windows, Schannel
// fails a connection whose certificate's revocation cannot be checked (an
// antivirus that scans HTTPS, a network that blocks the revocation
// servers): the check is done when it can be, and the chain and the host
// name are always verified. Elsewhere none.
long opcoes_tls();

using Cancelar = std::function<bool()>;

// Wakes every request in flight, on any thread, to check its Cancelar.
void acordar_pedidos();

// `alvo` is the path with its query string. The token goes in the
// Authorization header; a token that is empty or unsafe sends nothing.
RespostaHttp https_get(const ConfigProvedor& cfg, const std::string& alvo, const std::string& token,
                       const Cancelar& cancelado = {});

}  // namespace orvek
