#include "sim/certificates.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace orvek::sim {

namespace {
// Turns an OpenSSL free function into a deleter type, so a throw from exigir still releases what
// was made before it.
template <auto F>
struct Liberar {
  template <typename T>
  void operator()(T* p) const { F(p); }
};
using Chave = std::unique_ptr<EVP_PKEY, Liberar<EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Liberar<X509_free>>;
using Bio = std::unique_ptr<BIO, Liberar<BIO_free>>;

void exigir(bool ok, const char* o_que) {
  if (!ok) throw std::runtime_error(std::string("certificados: ") + o_que);
}

Chave nova_chave() {
  Chave k(EVP_EC_gen("P-256"));
  exigir(k != nullptr, "chave");
  return k;
}

void estender(X509* cert, X509* emissor, int nid, const std::string& valor) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Both certificates are handed over because "keyid:always" reads the issuer's key identifier
  // while "hash" is computed from the subject's public key.
  X509V3_set_ctx(&ctx, emissor, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor.c_str());
  exigir(ext != nullptr, "extensao");
  // X509_add_ext stores a copy, so the original still has to be freed here.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

Cert novo_cert(EVP_PKEY* chave, const std::string& nome_comum) {
  Cert c(X509_new());
  exigir(c != nullptr, "x509");
  // Versions count from zero: 2 means X.509 v3, the one that allows extensions.
  X509_set_version(c.get(), 2);
  unsigned char serie[8];
  RAND_bytes(serie, sizeof serie);
  // With the top bit clear, the serial's DER integer needs no leading zero byte and stays within 8
  // bytes.
  serie[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serie, sizeof serie, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(c.get()));
  BN_free(bn);
  // Starts an hour back, so a client whose clock runs a little behind still finds it valid.
  X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c.get()), 7L * 24 * 3600);
  X509_set_pubkey(c.get(), chave);
  X509_NAME* nome = X509_get_subject_name(c.get());
  X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(nome_comum.c_str()), -1, -1, 0);
  return c;
}

// Signs `cert` with `chave` until both halves of the ECDSA signature take
// their full 32 bytes. Wine's crypt32 (8.0) joins r and s at their own
// lengths and its bcrypt splits the result in two equal halves, so a
// signature with a shorter half (about one in 128) fails to verify:
// CERT_TRUST_IS_NOT_SIGNATURE_VALID, "error mask: 0x00000008". Signed once,
// 27 of 1,200 substitutes were refused under Wine; signed this way, none of
// 8,900. The signature is as valid either way; a new one costs nothing.
void assinar(X509* cert, EVP_PKEY* chave, const char* o_que) {
  for (int tentativa = 0; tentativa < 64; ++tentativa) {
    exigir(X509_sign(cert, chave, EVP_sha256()) > 0, o_que);
    const ASN1_BIT_STRING* assinatura = nullptr;
    X509_get0_signature(&assinatura, nullptr, cert);
    // d2i_ECDSA_SIG moves the pointer it is given, hence a separate `p`.
    const unsigned char* p = assinatura->data;
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, assinatura->length);
    exigir(sig != nullptr, o_que);
    const BIGNUM *r = nullptr, *s = nullptr;
    ECDSA_SIG_get0(sig, &r, &s);
    // A value below 2^248 fits in 31 bytes and fails this test; the next pass signs again and gets
    // a new pair.
    const bool inteira = BN_num_bytes(r) == 32 && BN_num_bytes(s) == 32;
    ECDSA_SIG_free(sig);
    if (inteira) return;
  }
  exigir(false, o_que);
}

std::string pem_cert(X509* c) {
  Bio b(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(b.get(), c);
  char* dados = nullptr;
  long n = BIO_get_mem_data(b.get(), &dados);
  // The bytes belong to the BIO, so they are copied out before `b` frees them.
  return std::string(dados, static_cast<size_t>(n));
}

std::string pem_chave(EVP_PKEY* k) {
  Bio b(BIO_new(BIO_s_mem()));
  PEM_write_bio_PrivateKey(b.get(), k, nullptr, nullptr, 0, nullptr, nullptr);
  char* dados = nullptr;
  long n = BIO_get_mem_data(b.get(), &dados);
  return std::string(dados, static_cast<size_t>(n));
}
}  // namespace

Certificados gerar_certificados(const std::vector<std::string>& nomes_dns, const std::vector<std::string>& ips,
                                bool vencido, bool futuro) {
  Chave chave_ca = nova_chave();
  // A name of its own for every CA: Windows' chain engine (under Wine too)
  // finds issuers by name, and one process makes many substitutes.
  unsigned char marca[6];
  RAND_bytes(marca, sizeof marca);
  char nome_ca[64];
  std::snprintf(nome_ca, sizeof nome_ca, "Orvek test CA %02x%02x%02x%02x%02x%02x", marca[0], marca[1], marca[2],
                marca[3], marca[4], marca[5]);
  Cert ca = novo_cert(chave_ca.get(), nome_ca);
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  estender(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  estender(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  estender(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  assinar(ca.get(), chave_ca.get(), "assinar ca");

  Chave chave = nova_chave();
  Cert srv = novo_cert(chave.get(), nomes_dns.empty() ? "orvek-sim" : nomes_dns.front());
  X509_set_issuer_name(srv.get(), X509_get_subject_name(ca.get()));
  if (vencido) {
    X509_gmtime_adj(X509_getm_notBefore(srv.get()), -8L * 24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(srv.get()), -24L * 3600);
  }
  if (futuro) {
    X509_gmtime_adj(X509_getm_notBefore(srv.get()), 24L * 3600);
    X509_gmtime_adj(X509_getm_notAfter(srv.get()), 30L * 24 * 3600);
  }
  std::string san;
  for (const auto& d : nomes_dns) san += (san.empty() ? "" : ",") + std::string("DNS:") + d;
  for (const auto& i : ips) san += (san.empty() ? "" : ",") + std::string("IP:") + i;
  if (!san.empty()) estender(srv.get(), ca.get(), NID_subject_alt_name, san);
  estender(srv.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  estender(srv.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  estender(srv.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  assinar(srv.get(), chave_ca.get(), "assinar servidor");

  return {pem_cert(ca.get()), pem_cert(srv.get()), pem_chave(chave.get())};
}

}  // namespace orvek::sim
