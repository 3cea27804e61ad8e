#pragma once
// Where the access token is kept between runs. The program uses the
// platform's protected per-user storage (Secret Service on Linux, Credential
// Manager on Windows); tests that do not test that storage use memory.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace orvek {

class GuardaToken {
 public:
  virtual ~GuardaToken() = default;
  // nullopt when there is no entry under `chave` or the store cannot be read.
  virtual std::optional<std::string> ler(const std::string& chave) = 0;
  // An empty token removes the entry. False when the store did not take it.
  virtual bool gravar(const std::string& chave, const std::string& token) = 0;
};

// The platform's store, service "ORVEK". Every call waits a bounded time: a
// missing service fails fast, a locked keyring cannot hang us forever.
class CofreToken : public GuardaToken {
 public:
  CofreToken(std::string servico, std::chrono::milliseconds espera);
  std::optional<std::string> ler(const std::string& chave) override;
  bool gravar(const std::string& chave, const std::string& token) override;

 private:
  std::string servico_;
  std::chrono::milliseconds espera_;
};

// Lives as long as the process; shared by every object given the same one.
class GuardaMemoria : public GuardaToken {
 public:
  std::optional<std::string> ler(const std::string& chave) override;
  bool gravar(const std::string& chave, const std::string& token) override;
  bool recusar = false;  // to act as a store that refuses every write

 private:
  std::mutex m_;
  std::map<std::string, std::string> entradas_;
};

}  // namespace orvek
