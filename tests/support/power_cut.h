#pragma once
// Power cuts, replayed: a recorder of the file operations a save makes, and
// every state of the folder that a crash at any point of the recording may
// leave under a strict persistence model:
// - what a completed fsync of a file covers is durable;
// - a write after it may be missing, cut at any 512-byte boundary or
//   present, independently of the other pending writes;
// - creations, renames and removals are durable once their folder is
//   fsynced; before that a prefix of them, in order, may have happened;
// - nothing else is promised.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "store/file_ops.h"

namespace orvek::teste {

struct OperacaoGravada {
  enum class Tipo { Criar, Escrever, Sincronizar, Renomear, Remover, SincronizarPasta } tipo;
  std::string nome;     // the file (its name in the folder)
  std::string destino;  // Renomear: the new name
  std::string dados;    // Escrever: the bytes, at the file's end
};

// Every operation of the saves made while it is in place, done for real by
// the system's own and written down, in order; of one folder only.
class Gravador final : public OperacoesArquivo {
 public:
  explicit Gravador(std::filesystem::path pasta) : pasta_(std::move(pasta)) {}
  Alca criar(const std::filesystem::path& arquivo, std::string& erro) override;
  bool escrever(Alca f, const char* dados, std::size_t n, std::string& erro) override;
  bool sincronizar(Alca f, std::string& erro) override;
  bool fechar(Alca f, std::string& erro) override;
  bool renomear(const std::filesystem::path& de, const std::filesystem::path& para, std::string& erro) override;
  bool remover(const std::filesystem::path& arquivo) override;
  void sincronizar_pasta(const std::filesystem::path& pasta) override;

  std::vector<OperacaoGravada> operacoes();
  std::size_t quantas();  // operations recorded so far

 private:
  void anotar(OperacaoGravada op);
  std::filesystem::path pasta_;
  std::mutex m_;
  std::vector<OperacaoGravada> ops_;
  std::map<Alca, std::string> nomes_;
};

// A folder's files: name -> content.
using Pasta = std::map<std::string, std::string>;

// The folder as it is on disk now (regular files only).
Pasta ler_pasta(const std::filesystem::path& pasta);
// Makes `pasta` hold exactly `conteudo`.
void escrever_pasta(const std::filesystem::path& pasta, const Pasta& conteudo);

// Every state a crash right after the first `k` operations may leave,
// starting from `antes` (durable as it is).
std::vector<Pasta> estados_de_queda(const Pasta& antes, const std::vector<OperacaoGravada>& ops, std::size_t k);

}  // namespace orvek::teste
