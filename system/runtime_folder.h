#pragma once
// The folder that holds the single-copy channel and its lock: one that no
// other user can have made first, or is able to write into.
#include <filesystem>
#include <optional>
#include <string>

namespace orvek {

// A folder as lstat() reports it.
struct EstadoPasta {
  bool diretorio = false;  // a real folder (a symbolic link is none)
  unsigned dono = 0;
  unsigned modo = 0;  // its permission bits
};

enum class UsoPasta {
  Usar,
  Fechar,   // ours, but others may enter: closed to 0700 first
  Recusar,  // another user's, or not a folder
};

// Whether the folder `e` (nullopt: not there) can hold this user's channel;
// `pode_fechar`: Orvek's own folder, whose permissions it may tighten.
UsoPasta uso_da_pasta(const std::optional<EstadoPasta>& e, unsigned usuario, bool pode_fechar);

// This process's folder for it: on Linux XDG_RUNTIME_DIR when it is the
// user's own 0700 folder, else Orvek's own 0700 folder in the user's cache
// ($XDG_CACHE_HOME/orvek, by default ~/.cache/orvek), never a shared one such
// as /tmp; nullopt, with `aviso`, when neither can be had. On Windows the
// temporary folder (the channel and its lock live in the session there).
// `aviso` also says why XDG_RUNTIME_DIR was passed over.
std::optional<std::filesystem::path> pasta_execucao(std::string* aviso = nullptr);

}  // namespace orvek
