#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/application.h"

namespace orvek::sim {
class Substituto;
}

namespace orvek::teste {

// A folder removed with everything in it when the test ends.
class PastaTemp {
 public:
  PastaTemp();
  ~PastaTemp();
  const std::filesystem::path& caminho() const { return p_; }
  std::filesystem::path operator/(const std::string& s) const { return p_ / s; }

 private:
  std::filesystem::path p_;
};

// An environment whose home is `home` (so the data folder is home/.orvek)
// and whose provider is `sim`, with short waits where a test can't wait long.
Ambiente ambiente(const std::filesystem::path& home, const sim::Substituto* sim = nullptr);

// Processes Qt events until `cond` holds or `prazo` passes; returns cond().
bool esperar_ate(const std::function<bool()>& cond, std::chrono::milliseconds prazo = std::chrono::seconds(10));

std::string ler(const std::filesystem::path& p);
void escrever(const std::filesystem::path& p, const std::string& conteudo);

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

// This test binary, run again on one test that does its work only when
// ORVEK_FILHO is set: for what must happen in a process of its own.
Processo executar_filho(const std::string& teste, std::map<std::string, std::string> env = {},
                        bool juntar_erro = false);
bool sou_filho();

}  // namespace orvek::teste
