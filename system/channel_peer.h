#pragma once
// The process at the other end of the single-copy channel, as the system
// knows it (never as it says): whether it is this user's own, in this
// session, and a handle on it that outlives its process ID, so "ended"
// means that very process has ended.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace orvek {

class ProcessoDoCanal {
 public:
  virtual ~ProcessoDoCanal() = default;
  virtual long pid() const = 0;
  // Runs as this user (and, on Windows, in this session).
  virtual bool deste_usuario() const = 0;
  // True once it has ended, false when it still runs after `prazo`.
  virtual bool esperar_fim(std::chrono::milliseconds prazo) = 0;
};

// The listening process of a connected local socket (`descritor`: a POSIX
// socket, or a Windows pipe handle); nullptr, with `motivo`, when the
// system cannot say who it is.
std::unique_ptr<ProcessoDoCanal> processo_servidor(std::intptr_t descritor, std::string* motivo);
// The same for the running copy's side: the process that connected to it
// (`descritor`: the accepted socket, or the server's pipe handle).
std::unique_ptr<ProcessoDoCanal> processo_cliente(std::intptr_t descritor, std::string* motivo);

}  // namespace orvek
