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

// Schannel says its codes in libcurl's error text: CERT_E_EXPIRED, SEC_E_CERT_EXPIRED.
bool schannel_fora_da_validade(const std::string& t) {
  return contem(t, "CERT_E_EXPIRED") || contem(t, "SEC_E_CERT_EXPIRED") || contem(t, "0x800B0101") ||
         contem(t, "0x80090328") || contem(t, "0x800b0101");
}

#ifdef _WIN32
constexpr long kRedeInalcancavel = 10051;  // WSAENETUNREACH
constexpr long kHostInalcancavel = 10065;  // WSAEHOSTUNREACH
#else
constexpr long kRedeInalcancavel = ENETUNREACH;
constexpr long kHostInalcancavel = EHOSTUNREACH;
#endif
}  // namespace

CausaFalha causa_da_falha(int codigo_curl, long verificacao_tls, long erro_os, const std::string& texto) {
  switch (codigo_curl) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return CausaFalha::SemInternet;
    case CURLE_COULDNT_CONNECT:
      // A refused connection is the far end's; no route is the merchant's line.
      if (erro_os == kRedeInalcancavel || erro_os == kHostInalcancavel) return CausaFalha::SemInternet;
      return CausaFalha::SemResposta;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CACERT_BADFILE: {
      const bool fora_da_validade = verificacao_tls == kX509NaoValidoAinda || verificacao_tls == kX509Expirado ||
                                    verificacao_tls == kX509CaNaoValidaAinda || verificacao_tls == kX509CaExpirada ||
                                    schannel_fora_da_validade(texto);
      if (fora_da_validade) return CausaFalha::Relogio;
      // A handshake cut short without a verdict on the certificate is the far end's.
      if (codigo_curl == CURLE_SSL_CONNECT_ERROR && verificacao_tls == 0 && !contem(texto, "CERT_E_") &&
          !contem(texto, "SEC_E_UNTRUSTED_ROOT") && !contem(texto, "SEC_E_WRONG_PRINCIPAL"))
        return CausaFalha::SemResposta;
      return CausaFalha::Interceptada;
    }
    default:
      return CausaFalha::SemResposta;
  }
}

}  // namespace orvek
