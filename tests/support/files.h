#pragma once
// Temporary folders and whole-file helpers for tests and benchmarks.
#include <filesystem>
#include <string>

namespace orvek::teste {

// A folder removed with everything in it when this goes out of scope.
class PastaTemp {
 public:
  PastaTemp();
  ~PastaTemp();
  PastaTemp(const PastaTemp&) = delete;
  PastaTemp& operator=(const PastaTemp&) = delete;
  const std::filesystem::path& caminho() const { return p_; }
  std::filesystem::path operator/(const std::string& s) const { return p_ / s; }

 private:
  std::filesystem::path p_;
};

std::string ler(const std::filesystem::path& p);
void escrever(const std::filesystem::path& p, const std::string& conteudo);

}  // namespace orvek::teste
