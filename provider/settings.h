#pragma once
// Where requests go and how long they may take. The real provider is the
// default; ORVEK_API_BASE and ORVEK_CA_FILE exist only for tests, the demo
// and benchmarks against the local substitute, so they are taken only for a
// server on this machine: whoever can set the user's environment must not
// be able to send the token elsewhere.
#include <chrono>
#include <string>

namespace orvek {

inline constexpr const char* kApiBase = "https://api.mercadopago.com";
inline constexpr std::chrono::milliseconds kTempoConexao{10000};
inline constexpr std::chrono::seconds kTempoLeitura{10};
inline constexpr std::chrono::seconds kPrazoTotal{30};

struct ConfigProvedor {
  std::string base = kApiBase;
  std::string arquivo_ca;  // empty: the system's trusted CAs
  std::chrono::milliseconds tempo_conexao = kTempoConexao;
  std::chrono::seconds tempo_leitura = kTempoLeitura;  // no reply data for this long
  // The whole request, so a server that trickles bytes cannot hold a thread.
  std::chrono::milliseconds prazo_total = kPrazoTotal;
  bool conexao_nova = false;  // a new TLS connection per request (benchmarks compare it)
  // A base or CA file from the environment is in force: the views say so.
  bool servidor_de_teste = false;
  // What of the environment was refused, and why (for the log); empty when nothing.
  std::string recusado;

  static ConfigProvedor do_ambiente();
};

// The base names this machine (localhost, 127.0.0.0/8 or [::1]) and nothing
// else: the only place a base other than the provider's may point.
bool base_local(const std::string& base);

// Only an https base with a plain host[:port] is ever contacted.
bool base_aceita(const std::string& base);
// A token with a control character would let its bearer inject headers.
bool token_enviavel(const std::string& token);

}  // namespace orvek
