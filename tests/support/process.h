#pragma once
// Child processes for tests and benchmarks: run one and read its output, or
// leave one running and kill it at the end of scope.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvek::teste {

struct Processo {
  int status = -1;     // exit status, or -1 when killed by a signal
  int sinal = 0;
  std::string saida;   // standard output
};
// Runs a program with extra (or, with an empty value, removed) environment variables.
// With `juntar_erro`, standard error is captured with standard output.
Processo executar(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                  std::chrono::milliseconds prazo = std::chrono::seconds(30), bool juntar_erro = false);

// A program left running, killed (if still alive) when this goes out of scope.
class ProcessoFundo {
 public:
  ProcessoFundo(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                const std::filesystem::path& saida = "/dev/null");
  ~ProcessoFundo();
  int pid() const { return pid_; }
  // Waits for it to end; nullopt when it is still running after `prazo`.
  std::optional<Processo> esperar(std::chrono::milliseconds prazo);

 private:
  int pid_ = -1;
  bool terminou_ = false;
};


}  // namespace orvek::teste
