#pragma once
// Where the per-user state lives. The rule is a pure function so every
// platform's branch can be checked on any machine.
#include <filesystem>
#include <functional>
#include <optional>

namespace orvek {

enum class Plataforma { Windows, Outro };

// Looks up an environment variable as a path (wide on Windows, so accented
// user names survive); nullopt when unset.
using BuscaVariavel = std::function<std::optional<std::filesystem::path>(const char* nome)>;

// The folder the platform rule names, or nullopt when the rule cannot be
// applied (APPDATA unset on Windows, no home folder elsewhere).
std::optional<std::filesystem::path> regra_pasta_dados(Plataforma plataforma,
                                                       const BuscaVariavel& variavel,
                                                       const std::filesystem::path& home);

// The fallback: the directory of the start path, or the current directory
// when that has no directory part.
std::filesystem::path pasta_reserva(const std::filesystem::path& caminho_inicial);

// Creates the folder (and its parents) when nothing exists there. On POSIX
// the folder itself is made private to the user. True when it exists after.
bool garantir_pasta(const std::filesystem::path& pasta);

// Whether `caminho`, once links and "..", "." are resolved as far as they
// exist, is `pasta` or lies inside it (without regard to case on Windows).
// A file written there could replace the program's own state.
bool caminho_na_pasta(const std::filesystem::path& caminho, const std::filesystem::path& pasta);

Plataforma plataforma_atual();
BuscaVariavel variaveis_do_processo();
std::filesystem::path home_do_processo();

}  // namespace orvek
