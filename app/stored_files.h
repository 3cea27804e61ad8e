#pragma once
// The two stored files: their exact written form, tolerant readers, and a
// write that leaves either the old or the new file whole, never a torn one.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>

namespace orvek {

using IdPagamento = std::int64_t;
using ConjuntoIds = std::unordered_set<IdPagamento>;

// One-line JSON, ": " and ", " separators, pure ASCII (non-ASCII as lowercase
// \u escapes). Invalid UTF-8 is replaced, never fatal.
std::string escrever_config(const std::string& nome_conta);
std::string escrever_ids(const ConjuntoIds& ids);

struct ConfigLida {
  std::string nome_conta;
  std::string token;  // a legacy token kept in the file; never written back
};
// nullopt when the text is not a JSON object or a known key has a wrong type.
std::optional<ConfigLida> ler_config(const std::string& texto);
// nullopt unless "ids" is absent or an array of 64-bit integers.
std::optional<ConjuntoIds> ler_ids(const std::string& texto);

std::optional<std::string> ler_arquivo(const std::filesystem::path& arquivo);
// Temporary file beside the target, flushed to disk, renamed over it.
// Owner-only permissions on POSIX.
bool gravar_atomico(const std::filesystem::path& arquivo, const std::string& conteudo);

}  // namespace orvek
