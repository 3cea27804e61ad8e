#pragma once
// Whole-file reads, and writes that leave either the old or the new file
// whole, never a torn one.
#include <filesystem>
#include <optional>
#include <string>

namespace orvek {

std::optional<std::string> ler_arquivo(const std::filesystem::path& arquivo);
// Temporary file beside the target, flushed to disk, renamed over it.
// Owner-only permissions on POSIX. On failure `erro`, when given, says why.
bool gravar_atomico(const std::filesystem::path& arquivo, const std::string& conteudo,
                    std::string* erro = nullptr);
// Removes the temporary files that an interrupted write of one of `nomes`
// left in `pasta` (never those of a process still running). Returns how many.
int remover_temporarios(const std::filesystem::path& pasta, std::initializer_list<const char*> nomes);

}  // namespace orvek
