#pragma once
// The access token in the platform's protected per-user storage (Secret
// Service on Linux, Credential Manager on Windows). Every call waits a bounded
// time: a missing service fails fast, a locked keyring cannot hang us forever.
#include <chrono>
#include <optional>
#include <string>

namespace orvek {

class CofreToken {
 public:
  CofreToken(std::string servico, std::string chave, std::chrono::milliseconds espera);

  // nullopt when there is no entry or the store cannot be read.
  std::optional<std::string> ler() const;
  // An empty token removes the entry.
  bool gravar(const std::string& token) const;

 private:
  std::string servico_;
  std::string chave_;
  std::chrono::milliseconds espera_;
};

}  // namespace orvek
