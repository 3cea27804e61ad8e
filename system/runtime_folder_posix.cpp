// The single-copy channel's folder on Linux and other POSIX systems.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "system/runtime_folder.h"

namespace orvek {

namespace {

// Any failure gives nullopt, not just a missing folder, and uso_da_pasta refuses it. Without
// seguir_link a symbolic link is reported as itself, so it does not count as a folder.
std::optional<EstadoPasta> estado(const std::filesystem::path& p, bool seguir_link) {
  struct stat s{};
  if ((seguir_link ? stat(p.c_str(), &s) : lstat(p.c_str(), &s)) != 0) return std::nullopt;
  return EstadoPasta{S_ISDIR(s.st_mode), static_cast<unsigned>(s.st_uid), static_cast<unsigned>(s.st_mode & 07777)};
}

// An empty or relative value counts as unset: a relative one would depend on the working
// directory, and two starts could then look in different folders.
std::optional<std::filesystem::path> variavel_absoluta(const char* nome) {
  const char* v = std::getenv(nome);
  if (!v || !*v || v[0] != '/') return std::nullopt;
  return std::filesystem::path(v);
}

}  // namespace

std::optional<std::filesystem::path> pasta_execucao(std::string* aviso) {
  const unsigned eu = geteuid();
  if (auto xdg = variavel_absoluta("XDG_RUNTIME_DIR")) {
    // The session's own folder; followed if it is a link, as the session made it.
    if (uso_da_pasta(estado(*xdg, true), eu, false) == UsoPasta::Usar) return xdg;
    // Kept even if the cache folder then works; later reasons are appended after the "; ".
    if (aviso) *aviso = "XDG_RUNTIME_DIR (" + xdg->string() + ") não é uma pasta só deste usuário; ";
  }
  std::optional<std::filesystem::path> cache = variavel_absoluta("XDG_CACHE_HOME");
  if (!cache) {
    auto home = variavel_absoluta("HOME");
    if (!home) {
      if (aviso) *aviso += "sem HOME, não há pasta própria para o canal de cópia única";
      return std::nullopt;
    }
    cache = *home / ".cache";
  }
  const auto pasta = *cache / "orvek";
  std::error_code e;
  // The error is not read here: if the parent is still missing, the mkdir below fails and reports
  // why.
  std::filesystem::create_directories(*cache, e);
  if (mkdir(pasta.c_str(), 0700) != 0 && errno != EEXIST) {
    if (aviso) *aviso += "a pasta " + pasta.string() + " não pôde ser criada: " + std::strerror(errno);
    return std::nullopt;
  }
  // A folder that already existed is judged like a new one. With mode 0755, 0755 & 077 is 055, so
  // it is closed to 0700 before use.
  switch (uso_da_pasta(estado(pasta, false), eu, true)) {
    case UsoPasta::Usar: return pasta;
    case UsoPasta::Fechar:
      if (chmod(pasta.c_str(), 0700) == 0) return pasta;
      if (aviso) *aviso += "a pasta " + pasta.string() + " não pôde ser fechada a outros usuários: " + std::strerror(errno);
      return std::nullopt;
    case UsoPasta::Recusar: break;
  }
  if (aviso) *aviso += "a pasta " + pasta.string() + " não é uma pasta deste usuário";
  return std::nullopt;
}

}  // namespace orvek
