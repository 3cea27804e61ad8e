#pragma once
// Where the access token is kept between runs. The program uses the
// platform's protected per-user storage (Secret Service on Linux, Credential
// Manager on Windows).
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

namespace orvek {

// What a read of the store found: the token, no entry, or no answer now (a
// secret service still starting, a locked keyring behind its prompt, an
// error), or an unlock prompt the person refused.
struct LeituraToken {
  enum class Estado { Encontrado, Ausente, Inalcancavel, Recusado };
  Estado estado = Estado::Ausente;
  std::string token;
  std::string motivo;  // why it gave no answer; never the token
};

class GuardaToken {
 public:
  virtual ~GuardaToken() = default;
  // Asks for the entry under `chave` with no time limit: the answer comes
  // when the store gives it. By default, from ler().
  virtual std::shared_future<LeituraToken> pedir_leitura(const std::string& chave);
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
  std::shared_future<LeituraToken> pedir_leitura(const std::string& chave) override;
  std::optional<std::string> ler(const std::string& chave) override;
  bool gravar(const std::string& chave, const std::string& token) override;

 private:
  std::string servico_;
  std::chrono::milliseconds espera_;
};

}  // namespace orvek
