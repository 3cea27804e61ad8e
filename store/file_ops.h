#pragma once
// The few file operations an atomic save is made of, behind one interface:
// the system's in the program, a recording one in the tests that replay
// every state a power cut could leave.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace orvek {

class OperacoesArquivo {
 public:
  using Alca = std::intptr_t;  // an open file; negative: none
  // What criar() gives when something of that name is there already.
  static constexpr Alca kJaExiste = -2;
  virtual ~OperacoesArquivo() = default;
  // A new file, owner-only, that must not exist yet (kJaExiste if it does).
  virtual Alca criar(const std::filesystem::path& arquivo, std::string& erro) = 0;
  // All of `n` bytes at the file's current end.
  virtual bool escrever(Alca f, const char* dados, std::size_t n, std::string& erro) = 0;
  // What was written reaches the disk.
  virtual bool sincronizar(Alca f, std::string& erro) = 0;
  virtual bool fechar(Alca f, std::string& erro) = 0;
  // Replaces `para` with `de`; on Windows written through to the disk.
  virtual bool renomear(const std::filesystem::path& de, const std::filesystem::path& para, std::string& erro) = 0;
  virtual bool remover(const std::filesystem::path& arquivo) = 0;
  // The folder's entries (creations, renames, removals) reach the disk.
  virtual void sincronizar_pasta(const std::filesystem::path& pasta) = 0;
};

// The system's own operations.
OperacoesArquivo& operacoes_do_sistema();
// What the saves use: the system's, unless a test put others in place.
OperacoesArquivo& operacoes_arquivo();

// For tests: while one lives, every save goes through `ops`.
class UsarOperacoes {
 public:
  explicit UsarOperacoes(OperacoesArquivo& ops);
  ~UsarOperacoes();
  UsarOperacoes(const UsarOperacoes&) = delete;
  UsarOperacoes& operator=(const UsarOperacoes&) = delete;

 private:
  OperacoesArquivo* antes_;
};

}  // namespace orvek
