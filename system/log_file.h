#pragma once
// A small log file a person can send (Windows has no journal to read): the
// program's log lines appended to one file in the data folder, which starts
// over when it reaches its size, keeping one old copy beside it.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

namespace orvek {

inline constexpr std::uintmax_t kTamanhoRegistro = 1024 * 1024;

class ArquivoRegistro {
 public:
  // `arquivo`: for example %APPDATA%\ORVEK\orvek.log; the old copy is
  // orvek.old.log beside it.
  explicit ArquivoRegistro(std::filesystem::path arquivo, std::uintmax_t limite = kTamanhoRegistro);
  // One line (a line break is added). A file that cannot be written loses
  // the line, never the program. Any thread.
  void escrever(const std::string& linha);
  const std::filesystem::path& arquivo() const { return arquivo_; }
  std::filesystem::path antigo() const;

 private:
  std::mutex m_;
  std::filesystem::path arquivo_;
  std::uintmax_t limite_;
};

// From now on every log line of the process (Qt's messages, which carry the
// domain's) also goes to orvek.log in `pasta`, after the handler before it.
void gravar_registro_em(const std::filesystem::path& pasta);

}  // namespace orvek
