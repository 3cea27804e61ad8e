// Why a transfer failed, told from what libcurl, the TLS library and the
// system report: a plain decision on their codes, so each is checked by table.
#include <cerrno>
#include <string>

#include <curl/curl.h>

#include "provider/https_get.h"

namespace orvek {

namespace {
// OpenSSL's verification results for a certificate outside its validity.
constexpr long kX509NaoValidoAinda = 9;    // X509_V_ERR_CERT_NOT_YET_VALID
constexpr long kX509Expirado = 10;         // X509_V_ERR_CERT_HAS_EXPIRED
constexpr long kX509CaNaoValidaAinda = 11;  // X509_V_ERR_CRL_NOT_YET_VALID
constexpr long kX509CaExpirada = 12;        // X509_V_ERR_CRL_HAS_EXPIRED

bool contem(const std::string& texto, const char* parte) { return texto.find(parte) != std::string::npos; }

// Schannel says its codes in libcurl's error text: CERT_E_EXPIRED,
// SEC_E_CERT_EXPIRED; libcurl's own chain check (with a CA file) names the
// chain's trust status.
bool schannel_fora_da_validade(const std::string& t) {
  return contem(t, "CERT_E_EXPIRED") || contem(t, "SEC_E_CERT_EXPIRED") || contem(t, "0x800B0101") ||
         contem(t, "0x80090328") || contem(t, "0x800b0101") || contem(t, "CERT_TRUST_IS_NOT_TIME_VALID");
}

// Schannel's verdicts on a certificate it received, revocation checks among them.
bool schannel_certificado_recusado(const std::string& t) {
  return contem(t, "CERT_E_") || contem(t, "SEC_E_UNTRUSTED_ROOT") || contem(t, "SEC_E_WRONG_PRINCIPAL") ||
         contem(t, "CRYPT_E_") || contem(t, "0x80092012") || contem(t, "0x80092013");
}

// Something that is not TLS answered on the TLS port: a captive portal's or
// a filter's plain HTTP. Not SEC_E_INVALID_TOKEN (0x80090308): Schannel
// also gives it for a TLS version or cipher the two ends do not share, so
// alone it tells nothing of the network (the log keeps the code).
bool resposta_sem_tls(const std::string& t) {
  return contem(t, "wrong version number") || contem(t, "SEC_E_ILLEGAL_MESSAGE") || contem(t, "0x80090326");
}

// libcurl names where it could not connect ("Failed to connect to HOST port
// N after ...") by the proxy's name when one is used: a name other than the
// server's is the proxy's.
bool proxy_nao_conecta(const std::string& t, const std::string& destino) {
  static const std::string inicio = "Failed to connect to ";
  const auto i = t.find(inicio);
  if (destino.empty() || i == std::string::npos) return false;
  const auto de = i + inicio.size();
  const auto ate = t.find(" after ", de);
  if (ate == std::string::npos) return false;
  return t.compare(de, ate - de, destino) != 0;
}

// The proxy took the connection but never answered CONNECT, or closed it unanswered.
bool proxy_calado(const std::string& t) { return contem(t, "Proxy CONNECT aborted"); }

#ifdef _WIN32
constexpr long kRedeInalcancavel = 10051;  // WSAENETUNREACH
constexpr long kHostInalcancavel = 10065;  // WSAEHOSTUNREACH
#else
constexpr long kRedeInalcancavel = ENETUNREACH;
constexpr long kHostInalcancavel = EHOSTUNREACH;
#endif
}  // namespace

CausaFalha causa_da_falha(int codigo_curl, long verificacao_tls, long erro_os, const std::string& texto,
                          const std::string& destino) {
  switch (codigo_curl) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return CausaFalha::SemInternet;
    case CURLE_COULDNT_RESOLVE_PROXY:
      return CausaFalha::ProxyNaoEncontrado;
    case CURLE_PROXY:
      return CausaFalha::Proxy;
    case CURLE_RECV_ERROR:
      // A proxy that answers CONNECT with anything but 200.
      if (contem(texto, "CONNECT tunnel failed")) return CausaFalha::Proxy;
      return proxy_calado(texto) ? CausaFalha::ProxySemResposta : CausaFalha::SemResposta;
    case CURLE_COULDNT_CONNECT:
      // No route is the merchant's line, whoever was called; a refused
      // connection is the proxy's when it was the proxy, else the far end's.
      if (erro_os == kRedeInalcancavel || erro_os == kHostInalcancavel) return CausaFalha::SemInternet;
      return proxy_nao_conecta(texto, destino) ? CausaFalha::ProxySemResposta : CausaFalha::SemResposta;
    case CURLE_OPERATION_TIMEDOUT:
      if (contem(texto, "Resolving timed out")) return CausaFalha::SemInternet;
      if (proxy_calado(texto) || proxy_nao_conecta(texto, destino)) return CausaFalha::ProxySemResposta;
      return CausaFalha::SemResposta;
    case CURLE_SSL_CACERT_BADFILE:
      return CausaFalha::CertificadosAusentes;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      // A certificate came and was judged: only here does the verification
      // result mean anything.
      if (verificacao_tls == kX509NaoValidoAinda || verificacao_tls == kX509Expirado ||
          verificacao_tls == kX509CaNaoValidaAinda || verificacao_tls == kX509CaExpirada ||
          schannel_fora_da_validade(texto))
        return CausaFalha::Relogio;
      return CausaFalha::Interceptada;
    case CURLE_SSL_CONNECT_ERROR:
      // The handshake failed. OpenSSL reports a judged certificate as
      // CURLE_PEER_FAILED_VERIFICATION, so here its verification result is
      // stale; Schannel names its verdicts in the text.
      if (schannel_fora_da_validade(texto)) return CausaFalha::Relogio;
      if (schannel_certificado_recusado(texto) || resposta_sem_tls(texto)) return CausaFalha::Interceptada;
      return CausaFalha::SemResposta;  // reset, closed or refused before any certificate
    default:
      return CausaFalha::SemResposta;
  }
}

}  // namespace orvek
