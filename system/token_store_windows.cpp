// The token store on Windows: the Credential Manager, through its own calls.
// A generic credential per data folder, persisted for this user on this PC.
#include "system/token_store.h"

#include <windows.h>
#include <wincred.h>

namespace orvek {

namespace {
// UTF-8 to UTF-16 in two calls: the first returns the length, the second fills the buffer. Empty
// input returns early because MultiByteToWideChar fails on a length of 0.
std::wstring largo(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}
}  // namespace

CofreToken::CofreToken(std::string servico, std::chrono::milliseconds espera)
    : servico_(std::move(servico)), espera_(espera) {}

// The calls are local and answer at once: no wait to bound.
std::shared_future<LeituraToken> CofreToken::pedir_leitura(const std::string& chave) {
  // Estado starts as Ausente, so a missing entry needs no branch below; any other error becomes
  // Inalcancavel.
  LeituraToken l;
  const std::wstring alvo = largo(servico_ + ":" + chave);
  PCREDENTIALW c = nullptr;
  if (CredReadW(alvo.c_str(), CRED_TYPE_GENERIC, 0, &c)) {
    l.estado = LeituraToken::Estado::Encontrado;
    // The blob has no terminating null; its size alone sets the token's length.
    l.token.assign(reinterpret_cast<const char*>(c->CredentialBlob), c->CredentialBlobSize);
    // Wipes the plain token before the memory is given back, so it must come after the copy and
    // before CredFree.
    SecureZeroMemory(c->CredentialBlob, c->CredentialBlobSize);
    CredFree(c);
  } else if (const DWORD e = GetLastError(); e != ERROR_NOT_FOUND) {
    l.estado = LeituraToken::Estado::Inalcancavel;
    l.motivo = "o Gerenciador de Credenciais recusou a leitura (erro " + std::to_string(e) + ")";
  }
  // The promise is already fulfilled when its future is returned, so a caller's get() does not
  // block.
  std::promise<LeituraToken> p;
  p.set_value(std::move(l));
  return p.get_future().share();
}

// A missing entry and a failed read both give nullopt here; pedir_leitura tells them apart.
std::optional<std::string> CofreToken::ler(const std::string& chave) {
  const std::wstring alvo = largo(servico_ + ":" + chave);
  PCREDENTIALW c = nullptr;
  if (!CredReadW(alvo.c_str(), CRED_TYPE_GENERIC, 0, &c)) return std::nullopt;
  std::string token(reinterpret_cast<const char*>(c->CredentialBlob), c->CredentialBlobSize);
  SecureZeroMemory(c->CredentialBlob, c->CredentialBlobSize);
  CredFree(c);
  return token;
}

bool CofreToken::gravar(const std::string& chave, const std::string& token) {
  const std::wstring alvo = largo(servico_ + ":" + chave);
  // Removing an entry that does not exist counts as success, since the result is the same.
  if (token.empty()) return CredDeleteW(alvo.c_str(), CRED_TYPE_GENERIC, 0) || GetLastError() == ERROR_NOT_FOUND;
  // Checked before the size is narrowed to DWORD; a larger blob would be refused by CredWriteW.
  if (token.size() > CRED_MAX_CREDENTIAL_BLOB_SIZE) return false;
  std::wstring usuario = largo(servico_);
  CREDENTIALW c{};
  c.Type = CRED_TYPE_GENERIC;
  c.TargetName = const_cast<LPWSTR>(alvo.c_str());
  c.CredentialBlobSize = static_cast<DWORD>(token.size());
  // The casts only satisfy the structure's non-const pointers. It borrows alvo, usuario and token,
  // which must live until CredWriteW returns.
  c.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(token.data()));
  c.Persist = CRED_PERSIST_LOCAL_MACHINE;
  c.UserName = usuario.data();
  return CredWriteW(&c, 0) != FALSE;
}

}  // namespace orvek
