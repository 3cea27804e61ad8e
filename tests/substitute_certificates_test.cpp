// Every substitute makes a CA and a server certificate of its own, and a
// test trusts it by that CA file alone. The TLS stack that judges them
// (OpenSSL here; Schannel over Wine's chain engine in the Windows build)
// must take every one at its first connection: one refused now and then
// fails a test at random, far from its cause.
#include <gtest/gtest.h>

#include "provider/https_get.h"
#include "provider/requests.h"
#include "sim/substitute.h"

namespace orvek {
namespace {

// Wine's crypt32 refuses an ECDSA signature whose r or s is shorter than
// 32 bytes (CERT_TRUST_IS_NOT_SIGNATURE_VALID). Signed once each, 27 of 1,200
// substitutes were refused under Wine here: 200 all pass about one run in a
// hundred.
TEST(CertificadosDoSubstituto, CadaUmAceitoNaPrimeiraConexao) {
  constexpr int kSubstitutos = 200;
  int recusados = 0;
  for (int i = 0; i < kSubstitutos; ++i) {
    sim::Substituto s;
    s.adicionar_conta("TOK-1");
    ConfigProvedor cfg;
    cfg.base = s.base();
    cfg.arquivo_ca = s.arquivo_ca();
    const RespostaHttp r = https_get(cfg, alvo_conta(), "TOK-1");
    if (r.tipo != RespostaHttp::Tipo::Status || r.status != 200) {
      ++recusados;
      ADD_FAILURE() << "substitute " << i << " of " << kSubstitutos << ": " << r.erro;
    }
  }
  EXPECT_EQ(recusados, 0);
}

}  // namespace
}  // namespace orvek
