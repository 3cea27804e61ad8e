#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#endif

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "provider/account_name.h"
#include "provider/requests.h"
#include "sim/rude_server.h"
#include "sim/substitute.h"
#include "tests/support/files.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using sim::Falha;
using sim::OpcoesSubstituto;

// Points a client at one substitute and makes it trust that substitute's CA. The one-second read
// time-out matters to the fault tests: a reply delayed by 2500 ms has to fail, and within 2200 ms.
// Tests that need another CA, base or deadline change the returned copy.
ConfigProvedor config_de(const sim::Substituto& s) {
  ConfigProvedor c;
  c.base = s.base();
  c.arquivo_ca = s.arquivo_ca();
  c.tempo_conexao = 2000ms;
  c.tempo_leitura = 1s;
  return c;
}

TEST(Query, CodificacaoDeFormulario) {
  struct Caso {
    Parametros p;
    std::string esperado;
  };
  // A space becomes "+", so a literal plus has to travel as %2B or it would be read back as a
  // space. Non-ASCII text is escaped byte by byte from its UTF-8 form: "ã" is two bytes and gives
  // %C3%A3, while the emoji is four bytes and gives four escapes. An empty value keeps its "=".
  const Caso casos[] = {
      {{{"limit", "50"}, {"offset", "100"}}, "limit=50&offset=100"},
      {{{"a", "A-z_0.9~"}}, "a=A-z_0.9~"},
      {{{"q", "um dois"}}, "q=um+dois"},
      {{{"q", "a+b&c=d/e?"}}, "q=a%2Bb%26c%3Dd%2Fe%3F"},
      {{{"nome", "João"}}, "nome=Jo%C3%A3o"},
      {{{"e", "💰"}}, "e=%F0%9F%92%B0"},
      {{{"vazio", ""}}, "vazio="},
  };
  for (const auto& c : casos) EXPECT_EQ(codificar_query(c.p), c.esperado);
  // The caller passes only the offset; the page size of 50 is part of the target, so 150 asks for
  // the fourth page.
  EXPECT_EQ(alvo_pagina_historico(150), "/v1/payments/search?limit=50&offset=150&sort=date_created&criteria=desc");
  using namespace std::chrono;
  // The 5 ms check that milliseconds are padded to three digits: 18:40:00.005 with offset +00:00.
  // Once encoded, each colon is %3A and the plus is %2B. The date's own hyphens stay as they are.
  const Instante t{sys_days{2026y / December / 16} + hours{18} + minutes{40} + milliseconds{5}};
  EXPECT_EQ(alvo_rodada(t, 100),
            "/v1/payments/search?sort=date_last_updated&criteria=desc&range=date_last_updated"
            "&begin_date=2026-12-16T18%3A40%3A00.005%2B00%3A00&end_date=NOW&limit=50&offset=100");
}

TEST(NomeConta, RegraDoNome) {
  struct Caso {
    json perfil;
    std::string esperado;
  };
  // The first name decides. With one present, the last name is appended after a space, unless it
  // is empty or null, which must leave no trailing space. With the first name empty, null, absent
  // or not a string, the nickname is used and the last name is ignored, so "Souza" alone gives "".
  // A profile that is not an object also gives "" and must not throw.
  const Caso casos[] = {
      {{{"first_name", "Ana"}, {"last_name", "Souza"}, {"nickname", "ANA1"}}, "Ana Souza"},
      {{{"first_name", "Ana"}, {"last_name", ""}, {"nickname", "ANA1"}}, "Ana"},
      {{{"first_name", "Ana"}, {"last_name", nullptr}}, "Ana"},
      {{{"first_name", ""}, {"last_name", "Souza"}, {"nickname", "ANA1"}}, "ANA1"},
      {{{"last_name", "Souza"}, {"nickname", nullptr}}, ""},
      {{{"last_name", "Souza"}}, ""},
      {{{"first_name", nullptr}, {"nickname", "LOJA"}}, "LOJA"},
      {{{"first_name", 42}, {"nickname", "LOJA"}}, "LOJA"},
      {json::object(), ""},
      {json::array({"Ana"}), ""},
      {json("Ana"), ""},
      {json(nullptr), ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.perfil.dump());
    EXPECT_EQ(nome_da_conta(c.perfil), c.esperado);
  }
}

TEST(NomeConta, IdDaConta) {
  // A number and a string holding digits both come out as the same kind of text. Null, a negative
  // number, a fraction, a missing field and a profile that is an array all give an empty string,
  // meaning no ID.
  const std::pair<json, std::string> casos[] = {
      {{{"id", 123456789}}, "123456789"}, {{{"id", "123"}}, "123"}, {{{"id", nullptr}}, ""},
      {{{"id", -1}}, ""},                 {{{"id", 1.5}}, ""},      {json::object(), ""},
      {json::array({1}), ""},
  };
  for (const auto& [perfil, esperado] : casos) {
    SCOPED_TRACE(perfil.dump());
    EXPECT_EQ(id_da_conta(perfil), esperado);
  }
}

// A test user's profile carries "test_user" in its tags and a @testuser.com
// e-mail; either names it. Anything else, or a tag of another shape, does not.
TEST(NomeConta, ContaDeTeste) {
  const std::pair<json, bool> casos[] = {
      {{{"tags", {"normal", "test_user"}}, {"email", "test_user_1@testuser.com"}}, true},
      {{{"tags", {"test_user"}}}, true},
      {{{"email", "TEST_USER_9@TestUser.com"}}, true},
      {{{"tags", {"normal", "mshops"}}, {"email", "loja@exemplo.com.br"}}, false},
      {{{"tags", "test_user"}}, false},  // not a list
      {{{"tags", {42, nullptr}}, {"email", nullptr}}, false},
      {{{"email", "@testuser.com"}}, false},
      {{{"email", "ana@testuser.com.br"}}, false},
      {json::object(), false},
      {json::array({"test_user"}), false},
  };
  for (const auto& [perfil, esperado] : casos) {
    SCOPED_TRACE(perfil.dump());
    EXPECT_EQ(conta_de_teste(perfil), esperado);
  }
}

// Sets (or with null, removes) a variable of this process's environment.
void definir_variavel(const char* nome, const char* valor) {
#ifdef _WIN32
  _putenv_s(nome, valor ? valor : "");
#else
  if (valor) setenv(nome, valor, 1);
  else unsetenv(nome);
#endif
}

// Only a server on this machine may stand in for the provider: whoever can
// set the user's environment must not send the token elsewhere.
TEST(Configuracao, BaseDeTesteSoNesteComputador) {
  const std::pair<const char*, bool> casos[] = {
      {"https://127.0.0.1:8443", true},
      {"https://127.45.6.7", true},
      {"https://localhost:9000", true},
      {"https://LOCALHOST:9000/", true},
      {"https://[::1]:8443", true},
      {"http://127.0.0.1:8080", true},  // local; refused later for its scheme
      {"127.0.0.1:8080", true},
      {"https://api.mercadopago.com", false},
      {"https://127.0.0.1.nip.io", false},
      {"https://localhost.example.com", false},
      {"https://127.0.0.1@example.com", false},
      {"https://example.com#@127.0.0.1", false},
      {"https://10.0.0.1:8443", false},
      {"https://0.0.0.0:8443", false},
      {"https://127.0.0.256", false},
      {"https://127.1", false},
      {"https://[::ffff:127.0.0.1]", false},
      {"https://[::1", false},
      {"https://[::1]evil.example.com", false},
      {"https://127.0.0.1:443.evil.example.com", false},
      {"https://localhost:8443@evil.example.com", false},
      {"evil.example.com?://127.0.0.1", false},
      {"https://127.0.0.1?.evil.example.com", false},
      {"https://127.0.0.1:/", false},
      {"", false},
  };
  for (const auto& [base, local] : casos) {
    SCOPED_TRACE(base);
    EXPECT_EQ(base_local(base), local);
  }
  struct Ambiente {
    const char* base;
    const char* ca;
    std::string base_usada;
    std::string ca_usado;
    bool de_teste;
  } ambientes[] = {
      {"https://127.0.0.1:8443", "/tmp/ca.pem", "https://127.0.0.1:8443", "/tmp/ca.pem", true},
      {"https://outro.example.com", "/tmp/ca.pem", kApiBase, "", false},
      {nullptr, "/tmp/ca.pem", kApiBase, "", false},
      {nullptr, nullptr, kApiBase, "", false},
  };
  // What the run had (a Windows run sets them for its substitute) comes back after.
  const char* b0 = std::getenv("ORVEK_API_BASE");
  const char* ca0 = std::getenv("ORVEK_CA_FILE");
  const std::optional<std::string> base_antes = b0 ? std::optional<std::string>(b0) : std::nullopt;
  const std::optional<std::string> ca_antes = ca0 ? std::optional<std::string>(ca0) : std::nullopt;
  for (const auto& a : ambientes) {
    SCOPED_TRACE(a.base ? a.base : "(none)");
    definir_variavel("ORVEK_API_BASE", a.base);
    definir_variavel("ORVEK_CA_FILE", a.ca);
    const ConfigProvedor c = ConfigProvedor::do_ambiente();
    EXPECT_EQ(c.base, a.base_usada);
    EXPECT_EQ(c.arquivo_ca, a.ca_usado);
    EXPECT_EQ(c.servidor_de_teste, a.de_teste);
    EXPECT_EQ(c.recusado.empty(), a.de_teste || !a.ca) << c.recusado;
  }
  definir_variavel("ORVEK_API_BASE", base_antes ? base_antes->c_str() : nullptr);
  definir_variavel("ORVEK_CA_FILE", ca_antes ? ca_antes->c_str() : nullptr);
}

// Failures no loopback socket here can produce: a network without a route,
// a name the resolver never answers for (its text measured once by hand, in a
// namespace whose only name server swallowed queries), a proxy's name not
// found and a proxy that takes no connection (measured with curl 7.88.1:
// `curl -x http://proxy.loja:3128 https://api.mercadopago.com/` inside
// `unshare -rn`, so nothing was looked up outside, and a proxy on 127.0.0.1
// whose listening queue was full, with --connect-timeout 2), and Schannel's
// codes as libcurl quotes them in its error text (taken from libcurl's and
// Schannel's documentation; Wine's as it said it).
TEST(CausaDaFalha, DoResultadoDaTransferencia) {
  using C = CausaFalha;
#ifdef _WIN32
  constexpr long ENETUNREACH_ = 10051, EHOSTUNREACH_ = 10065;  // Winsock's
#else
  constexpr long ENETUNREACH_ = ENETUNREACH, EHOSTUNREACH_ = EHOSTUNREACH;
#endif
  struct Caso {
    const char* nome;
    int curl;
    long tls;
    long os;
    const char* texto;
    C esperado;
    const char* destino = "api.mercadopago.com port 443";
  } casos[] = {
      {"name not resolved", CURLE_COULDNT_RESOLVE_HOST, 0, 0, "Could not resolve host: api.mercadopago.com", C::SemInternet},
      {"name lookup timed out", CURLE_OPERATION_TIMEDOUT, 0, 0,
       "Timeout was reached: Resolving timed out after 2000 milliseconds", C::SemInternet},
      {"proxy not resolved", CURLE_COULDNT_RESOLVE_PROXY, 0, 0,
       "Couldn't resolve proxy name: Could not resolve proxy: proxy.loja", C::ProxyNaoEncontrado},
      {"proxy takes no connection", CURLE_OPERATION_TIMEDOUT, 0, 0,
       "Timeout was reached: Failed to connect to 127.0.0.1 port 41403 after 2000 ms: Timeout was reached",
       C::ProxySemResposta},
      {"server takes no connection", CURLE_OPERATION_TIMEDOUT, 0, 0,
       "Timeout was reached: Failed to connect to api.mercadopago.com port 443 after 2000 ms: Timeout was reached",
       C::SemResposta},
      {"no server known to tell the proxy by", CURLE_OPERATION_TIMEDOUT, 0, 0,
       "Timeout was reached: Failed to connect to 127.0.0.1 port 41403 after 2000 ms: Timeout was reached",
       C::SemResposta, ""},
      {"network unreachable", CURLE_COULDNT_CONNECT, 0, ENETUNREACH_, "", C::SemInternet},
      {"no route to the host", CURLE_COULDNT_CONNECT, 0, EHOSTUNREACH_, "", C::SemInternet},
      {"time-out in the transfer", CURLE_OPERATION_TIMEDOUT, 0, 0, "Operation timed out after 30000 milliseconds", C::SemResposta},
      {"reset in the transfer", CURLE_RECV_ERROR, 0, ECONNRESET, "Recv failure: Connection reset by peer", C::SemResposta},
      {"cut short", CURLE_PARTIAL_FILE, 0, 0, "", C::SemResposta},
      {"Schannel: expired", CURLE_PEER_FAILED_VERIFICATION, 0, 0,
       "schannel: SEC_E_CERT_EXPIRED (0x80090328) - The received certificate has expired.", C::Relogio},
      {"Schannel: untrusted root", CURLE_PEER_FAILED_VERIFICATION, 0, 0,
       "schannel: CertGetCertificateChain trust error CERT_TRUST_IS_UNTRUSTED_ROOT", C::Interceptada},
      {"Schannel: handshake with an untrusted root", CURLE_SSL_CONNECT_ERROR, 0, 0,
       "schannel: next InitializeSecurityContext failed: SEC_E_UNTRUSTED_ROOT (0x80090325)", C::Interceptada},
      {"Schannel: expired in the handshake", CURLE_SSL_CONNECT_ERROR, 0, 0,
       "schannel: next InitializeSecurityContext failed: CERT_E_EXPIRED (0x800B0101)", C::Relogio},
      {"libcurl's chain check on Schannel: expired", CURLE_PEER_FAILED_VERIFICATION, 0, 0,
       "schannel: CertGetCertificateChain trust error CERT_TRUST_IS_NOT_TIME_VALID", C::Relogio},
      {"Schannel: revocation not checkable", CURLE_SSL_CONNECT_ERROR, 0, 0,
       "schannel: next InitializeSecurityContext failed: Unknown error (0x80092012)", C::Interceptada},
      {"Schannel: plain HTTP", CURLE_SSL_CONNECT_ERROR, 0, 0,
       "schannel: next InitializeSecurityContext failed: SEC_E_ILLEGAL_MESSAGE (0x80090326)", C::Interceptada},
      // Also a TLS version or cipher the two ends do not share: by itself no sign of a portal.
      {"Schannel: not a token", CURLE_SSL_CONNECT_ERROR, 0, 0,
       "SSL connect error: schannel: next InitializeSecurityContext failed: SEC_E_INVALID_TOKEN (0x80090308) - "
       "The token supplied to the function is invalid",
       C::SemResposta},
      {"Wine's Schannel: any GnuTLS failure", CURLE_SSL_CONNECT_ERROR, 0, 0,
       "SSL connect error: schannel: next InitializeSecurityContext failed: SEC_E_INTERNAL_ERROR (0x80090304)",
       C::SemResposta},
      {"Schannel: handshake cut", CURLE_SSL_CONNECT_ERROR, 0, 0,
       "schannel: failed to receive handshake, SSL/TLS connection failed", C::SemResposta},
  };
  for (const auto& c : casos)
    EXPECT_EQ(causa_da_falha(c.curl, c.tls, c.os, c.texto, c.destino), c.esperado) << c.nome;
}

const char* nome(CausaFalha c) {
  switch (c) {
    case CausaFalha::SemResposta: return "SemResposta";
    case CausaFalha::SemInternet: return "SemInternet";
    case CausaFalha::Relogio: return "Relogio";
    case CausaFalha::Interceptada: return "Interceptada";
    case CausaFalha::Proxy: return "Proxy";
    case CausaFalha::ProxySemResposta: return "ProxySemResposta";
    case CausaFalha::ProxyNaoEncontrado: return "ProxyNaoEncontrado";
    case CausaFalha::CertificadosAusentes: return "CertificadosAusentes";
  }
  return "?";
}

#ifdef _WIN32
bool sob_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
#endif

// An empty value removes the variable on both platforms. _putenv_s does that by itself, while
// setenv would leave the variable defined but empty, hence the separate unsetenv call.
void definir_env(const char* nome, const std::string& valor) {
#ifdef _WIN32
  _putenv_s(nome, valor.c_str());
#else
  if (valor.empty()) unsetenv(nome);
  else setenv(nome, valor.c_str(), 1);
#endif
}

// The merchant's proxy as libcurl finds it, in the environment, for one scope.
class ComProxy {
 public:
  explicit ComProxy(const std::string& proxy) {
    for (const char* n : {"https_proxy", "no_proxy", "NO_PROXY"}) {
      const char* v = std::getenv(n);
      // Copied into a string before the variable is changed, because the pointer from getenv may
      // not survive that change. An unset variable is stored as "".
      antes_.emplace_back(n, v ? v : "");
      definir_env(n, "");
    }
    definir_env("https_proxy", proxy);
  }
  // Puts the saved values back. One that was unset was saved as "", which definir_env turns into a
  // removal, so it ends up unset again.
  ~ComProxy() {
    for (const auto& [n, v] : antes_) definir_env(n.c_str(), v);
  }

 private:
  std::vector<std::pair<std::string, std::string>> antes_;
};

// Each way a connection fails that a socket here can show: what libcurl
// really reports of it, and the cause read from that.
// Verification is never turned off: only Windows' revocation check is made
// best-effort (the real effect needs a PC whose antivirus scans HTTPS).
TEST(Tls, VerificacaoSempreLigada) {
  const long o = opcoes_tls();
  // CURLSSLOPT_NO_REVOKE would skip the revocation check entirely, which is different from the
  // best-effort mode allowed on Windows.
  EXPECT_EQ(o & CURLSSLOPT_NO_REVOKE, 0);
  EXPECT_EQ(o & CURLSSLOPT_ALLOW_BEAST, 0);
#ifdef _WIN32
  // Compared as a whole value and not as a bit test, so any further option added to the mask fails
  // here too.
  EXPECT_EQ(o, CURLSSLOPT_REVOKE_BEST_EFFORT);
#else
  EXPECT_EQ(o, 0);
#endif
}

TEST(CausaDaFalha, DeSocketsReais) {
  using C = CausaFalha;
  using R = sim::Rudeza;
  struct Caso {
    const char* nome;
    std::optional<R> rudeza;  // or a substitute with one of these certificates
    OpcoesSubstituto opcoes;
    bool ca_de_outro = false;   // trust another substitute's CA instead
    bool ca_ausente = false;    // the trusted certificates' file is not there
    bool via_proxy = false;     // through a proxy (the rudeness is the proxy's)
    C esperado;
  };
  const std::string sem_nome_nosso = "api.example.invalid";
  const Caso casos[] = {
      {"reset after the ClientHello", R::ResetAposHello, {}, false, false, false, C::SemResposta},
      {"closed after the ClientHello", R::FechaAposHello, {}, false, false, false, C::SemResposta},
      {"handshake stalled", R::TravaNoHandshake, {}, false, false, false, C::SemResposta},
      {"plain HTTP on the TLS port", R::HttpNaPortaTls, {}, false, false, false, C::Interceptada},
      {"certificate for another name", std::nullopt, {.nomes_dns = {sem_nome_nosso}, .ips = {}}, false, false, false,
       C::Interceptada},
      {"certificate expired", std::nullopt, {.certificado_vencido = true}, false, false, false, C::Relogio},
      // A PC whose clock is a day behind sees a good certificate as not yet valid.
      {"certificate valid from tomorrow", std::nullopt, {.certificado_futuro = true}, false, false, false, C::Relogio},
      {"certificate from an untrusted CA", std::nullopt, {}, true, false, false, C::Interceptada},
      {"trusted certificates missing", std::nullopt, {}, false, true, false, C::CertificadosAusentes},
      {"proxy refuses CONNECT", R::Proxy403, {}, false, false, true, C::Proxy},
      {"proxy wants credentials", R::Proxy407, {}, false, false, true, C::Proxy},
      {"proxy never answers CONNECT", R::TravaNoHandshake, {}, false, false, true, C::ProxySemResposta},
      {"proxy closes at CONNECT", R::FechaAposHello, {}, false, false, true, C::ProxySemResposta},
  };
  sim::Substituto confiavel;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ConfigProvedor cfg = config_de(confiavel);
    cfg.tempo_conexao = 500ms;  // the stalled handshake's wait
    std::unique_ptr<sim::ServidorRude> rude;
    std::unique_ptr<sim::Substituto> servidor;
    std::unique_ptr<ComProxy> proxy;
    if (c.rudeza) rude = std::make_unique<sim::ServidorRude>(*c.rudeza);
    if (c.via_proxy) {
      proxy = std::make_unique<ComProxy>("http://127.0.0.1:" + std::to_string(rude->porta()));
      cfg.base = confiavel.base();  // never reached: the proxy refuses first
    } else if (rude) {
      cfg.base = "https://127.0.0.1:" + std::to_string(rude->porta());
    } else {
      servidor = std::make_unique<sim::Substituto>(c.opcoes);
      servidor->adicionar_conta("TOK-1");
      cfg.base = servidor->base();
      cfg.arquivo_ca = c.ca_de_outro ? confiavel.arquivo_ca() : servidor->arquivo_ca();
      if (c.ca_ausente) cfg.arquivo_ca = (teste::PastaTemp().caminho() / "nenhum.pem").string();
    }
    const RespostaHttp r = https_get(cfg, alvo_conta(), "TOK-1");
    std::cout << "[ causa    ] " << c.nome << ": curl " << r.codigo_curl << ", verify " << r.verificacao_tls
              << ", \"" << r.erro << "\" -> " << nome(r.causa) << "\n";
    ASSERT_EQ(r.tipo, RespostaHttp::Tipo::Falha);
    C esperado = c.esperado;
#ifdef _WIN32
    // Wine's Schannel runs on GnuTLS and reports any of its failures as
    // SEC_E_INTERNAL_ERROR, a code real Windows gives for its own faults, not
    // for what the network sent: no answer. What real Windows says of plain
    // HTTP (SEC_E_ILLEGAL_MESSAGE) is in the table above.
    if (c.rudeza == R::HttpNaPortaTls && sob_wine()) {
      EXPECT_NE(r.erro.find("SEC_E_INTERNAL_ERROR"), std::string::npos) << r.erro;
      esperado = C::SemResposta;
    }
#endif
    EXPECT_EQ(nome(r.causa), std::string(nome(esperado)));
    if (servidor) {
      EXPECT_TRUE(servidor->pedidos().empty()) << "no request got through";
    }
  }
  // A refused connection is the far end's too.
  int porta_fechada = 0;
  { porta_fechada = sim::ServidorRude(R::FechaAposHello).porta(); }  // ended: nothing listens there
  ConfigProvedor cfg = config_de(confiavel);
  cfg.base = "https://127.0.0.1:" + std::to_string(porta_fechada);
  EXPECT_EQ(nome(https_get(cfg, alvo_conta(), "TOK-1").causa), std::string("SemResposta"));
  // But the proxy's, when it is the proxy that is not there.
  {
    ComProxy proxy("http://127.0.0.1:" + std::to_string(porta_fechada));
    cfg.base = confiavel.base();
    const RespostaHttp r = https_get(cfg, alvo_conta(), "TOK-1");
    std::cout << "[ causa    ] proxy not listening: curl " << r.codigo_curl << ", \"" << r.erro << "\"\n";
    EXPECT_EQ(nome(r.causa), std::string("ProxySemResposta"));
  }
}

// GoogleTest builds a new fixture for each test, so every test starts with its own substitute, an
// empty request log and no queued faults. The exact request and connection counts below depend on
// that. The member shares its name with the namespace, but a name before "::" is looked up only
// among namespaces and types, so sim::Substituto still works in the tests.
class Provedor : public ::testing::Test {
 protected:
  sim::Substituto sim;
  void SetUp() override {
    sim.adicionar_conta("TOK-1", {{"first_name", "Loja"}, {"last_name", "Bela"}});
  }
};

TEST_F(Provedor, DesfechosDasRespostas) {
  const auto cfg = config_de(sim);
  auto ok = pedir(cfg, alvo_conta(), "TOK-1");
  ASSERT_EQ(ok.desfecho, Desfecho::Ok);
  EXPECT_EQ(ok.corpo["first_name"], "Loja");

  // The wrong token still gets an HTTP reply, hence StatusNao200. Falha is for exchanges that
  // yield no usable reply, such as a body that is not JSON or is cut short.
  EXPECT_EQ(pedir(cfg, alvo_conta(), "TOK-errado").desfecho, Desfecho::StatusNao200);
  struct Caso {
    Falha falha;
    Desfecho esperado;
  };
  const Caso casos[] = {
      {{Falha::Tipo::Status, 500}, Desfecho::StatusNao200},
      {{Falha::Tipo::Status, 429}, Desfecho::StatusNao200},
      {{Falha::Tipo::NaoJson}, Desfecho::Falha},
      {{Falha::Tipo::Truncado}, Desfecho::Falha},
      {{Falha::Tipo::Atraso, 0, 2500}, Desfecho::Falha},  // past the 1 s read time-out
  };
  for (const auto& c : casos) {
    // Queued just before the request that consumes it, one fault per request; the plain request
    // after the loop shows that none is left over.
    sim.enfileirar_falha(c.falha);
    auto inicio = std::chrono::steady_clock::now();
    EXPECT_EQ(pedir(cfg, alvo_conta(), "TOK-1").desfecho, c.esperado) << int(c.falha.tipo);
    // The limit sits between the 1 s read time-out and the 2500 ms delay, so a client that waited
    // for the late reply would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 2200ms);
  }
  EXPECT_EQ(pedir(cfg, alvo_conta(), "TOK-1").desfecho, Desfecho::Ok) << "recovers after faults";
}

TEST_F(Provedor, CertificadoNaoConfiavelOuDeOutroNome) {
  sim::Substituto outro;  // its own CA, not trusted by this client
  outro.adicionar_conta("TOK-1");
  auto cfg = config_de(outro);
  // Replaces the CA that config_de chose with the fixture's, so the certificate at the other end
  // has no trusted issuer.
  cfg.arquivo_ca = sim.arquivo_ca();
  EXPECT_EQ(pedir(cfg, alvo_conta(), "TOK-1").desfecho, Desfecho::Falha);

  sim::Substituto nome_errado({.nomes_dns = {"api.example.invalid"}, .ips = {}});
  nome_errado.adicionar_conta("TOK-1");
  EXPECT_EQ(pedir(config_de(nome_errado), alvo_conta(), "TOK-1").desfecho, Desfecho::Falha);
  // An empty log shows that the connection failed during the handshake, before the request and its
  // token were sent.
  EXPECT_TRUE(outro.pedidos().empty());
  EXPECT_TRUE(nome_errado.pedidos().empty());
}

TEST_F(Provedor, NadaSaiComTokenVazioInseguroOuBaseSemHttps) {
  auto cfg = config_de(sim);
  EXPECT_EQ(pedir(cfg, alvo_conta(), "").desfecho, Desfecho::Falha);
  // The line break would end the Authorization header and start a second one, so the token has to
  // be refused before a request is built.
  EXPECT_EQ(pedir(cfg, alvo_conta(), "TOK-1\r\nX-Injetado: 1").desfecho, Desfecho::Falha);
  EXPECT_EQ(pedir(cfg, alvo_conta(), "TOK\x01").desfecho, Desfecho::Falha);
  // The http and https bases use the substitute's real port, so a request that did go out could
  // arrive there. The others cover a different scheme, a base that already carries a query, and
  // one with no host.
  for (std::string base : {"http://127.0.0.1:" + std::to_string(sim.porta()), std::string("ftp://127.0.0.1"),
                           "https://127.0.0.1:" + std::to_string(sim.porta()) + "/x?y", std::string("https://")}) {
    cfg.base = base;
    EXPECT_EQ(pedir(cfg, alvo_conta(), "TOK-1").desfecho, Desfecho::Falha) << base;
  }
  EXPECT_TRUE(sim.pedidos().empty());
}

TEST_F(Provedor, TokenSoNoCabecalhoEParametrosNaOrdem) {
  const auto cfg = config_de(sim);
  pedir(cfg, alvo_conta(), "TOK-1");
  pedir(cfg, alvo_pagina_historico(50), "TOK-1");
  pedir(cfg, alvo_rodada(Instante{}, 0), "TOK-1");
  auto pedidos = sim.pedidos();
  // The indexes below rely on this count, and on the log keeping the order in which the requests
  // were made.
  ASSERT_EQ(pedidos.size(), 3u);
  EXPECT_EQ(pedidos[0].caminho, "/users/me");
  EXPECT_EQ(pedidos[0].query, "");
  EXPECT_EQ(pedidos[1].query, "limit=50&offset=50&sort=date_created&criteria=desc");
  // rfind with position 0 is a prefix test; it stops before the date's value.
  EXPECT_EQ(pedidos[2].query.rfind("sort=date_last_updated&criteria=desc&range=date_last_updated&begin_date=", 0), 0u);
  for (const auto& p : pedidos) {
    EXPECT_EQ(p.query.find("TOK-1"), std::string::npos);
    // Counted, so that a missing header and a repeated one both fail.
    int autorizacoes = 0;
    for (const auto& [k, v] : p.cabecalhos) {
      if (k == "Authorization") {
        ++autorizacoes;
        EXPECT_EQ(v, "Bearer TOK-1");
      }
    }
    EXPECT_EQ(autorizacoes, 1);
  }
  EXPECT_EQ(sim.conexoes(), 1u) << "one kept-alive connection";
}

// The provider refuses a search parameter it does not know, and a limit
// above 50; every search the program makes passes; its dates carry -04:00.
TEST_F(Provedor, SoParametrosQueOProvedorConhece) {
  const auto cfg = config_de(sim);
  sim.adicionar_pagamento("TOK-1", sim::Substituto::pix_recebido(5, "BANCO DO BRASIL S.A.", "E1"));
  // Taken from the substitute's clock and not the PC's, so the date windows below agree with the
  // server that checks them.
  const Instante agora{std::chrono::milliseconds(sim.agora_ms())};
  for (const std::string& alvo : {alvo_pagina_historico(0), alvo_rodada(agora - std::chrono::minutes(2), 0),
                                  alvo_rodada(agora - std::chrono::hours(1), 50, agora), alvo_recebidos("NOW-1DAYS", 0),
                                  alvo_conferencia(agora - std::chrono::hours(24), 0),
                                  alvo_releitura(agora - std::chrono::minutes(30), agora, 0)}) {
    const RespostaApi r = pedir(cfg, alvo, "TOK-1");
    EXPECT_EQ(r.desfecho, Desfecho::Ok) << alvo << " " << r.corpo.dump();
  }
  // Each target breaks a single rule: a misspelt "offset" in the first, a limit of 51 in the
  // second. The rest of each is acceptable, so the 400 can be traced to that one point.
  for (const std::string& alvo : {std::string("/v1/payments/search?limit=50&ofset=0"),
                                  std::string("/v1/payments/search?limit=51&offset=0")}) {
    const RespostaApi r = pedir(cfg, alvo, "TOK-1");
    EXPECT_EQ(r.status, 400) << alvo;
  }
  const RespostaApi r = pedir(cfg, alvo_pagina_historico(0), "TOK-1");
  ASSERT_EQ(r.desfecho, Desfecho::Ok);
  const std::string data = r.corpo["results"][0]["date_created"];
  // The last six characters of the timestamp are its UTC offset. The payment added at the start is
  // what makes results[0] exist.
  EXPECT_EQ(data.substr(data.size() - 6), "-04:00");
}

TEST_F(Provedor, RespostaAcimaDe16MiBEhFalha) {
  // The fault applies to one reply only, so the second request shows that an oversized body does
  // not spoil the ones after it.
  sim.enfileirar_falha({Falha::Tipo::Enorme});
  EXPECT_EQ(pedir(config_de(sim), alvo_pagina_historico(0), "TOK-1").desfecho, Desfecho::Falha);
  EXPECT_EQ(pedir(config_de(sim), alvo_pagina_historico(0), "TOK-1").desfecho, Desfecho::Ok) << "the next reply counts";
}

TEST(ProvedorRelogio, DataERetryAfterDoProvedorEPrazoTotal) {
  using namespace std::chrono;
  // The provider's clock three hours ahead of the PC's: its Date is read, not ours.
  sim::Substituto adiantado({.desvio_relogio_ms = 3 * 3600 * 1000});
  adiantado.adicionar_conta("TOK-1");
  const auto cfg = config_de(adiantado);
  RespostaApi r = pedir(cfg, alvo_pagina_historico(0), "TOK-1");
  ASSERT_EQ(r.desfecho, Desfecho::Ok);
  ASSERT_TRUE(r.data);
  const auto esperado = system_clock::now() + hours{3};
  // The five seconds allow for the request's own duration and for Date carrying whole seconds. Had
  // the PC's clock been used, the difference would be about 10800 s.
  EXPECT_LT(abs(duration_cast<seconds>(*r.data - esperado).count()), 5);
  EXPECT_FALSE(r.retry_after);

  // Status 429 with no delay and a wait of 7, which has to come back as seconds{7}; the ordinary
  // reply before it had no such value.
  adiantado.enfileirar_falha({Falha::Tipo::Status, 429, 0, 7});
  r = pedir(cfg, alvo_pagina_historico(0), "TOK-1");
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(r.retry_after, seconds{7});

  // A server that trickles bytes is cut at the deadline, not held by the
  // stall limit (which one byte every 500 ms never trips).
  auto curto = cfg;
  curto.prazo_total = milliseconds{1500};
  adiantado.enfileirar_falha({Falha::Tipo::AosPoucos});
  const auto ini = steady_clock::now();
  r = pedir(curto, alvo_pagina_historico(0), "TOK-1");
  EXPECT_EQ(r.desfecho, Desfecho::Falha);
  // Well above the 1.5 s deadline to tolerate a slow machine; it only has to show that the
  // transfer was cut.
  EXPECT_LT(steady_clock::now() - ini, seconds{10});
}

}  // namespace
}  // namespace orvek
