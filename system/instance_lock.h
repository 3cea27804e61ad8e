#pragma once
// Who is the running copy of a data folder: a lock held for the whole run
// and let go by the system however the process ends. On POSIX a lock file
// beside the socket; on Windows a named mutex in the session's namespace
// (a lock file there is judged by a process ID, which Windows and Wine reuse,
// so a copy ended by Task Manager could lock every later start out).
#include <memory>
#include <string>

namespace orvek {

struct CanalCopia;

class TravaCopia {
 public:
  enum class Resultado {
    Tomada,      // this process holds it now
    Ocupada,     // another running copy holds it
    // Windows: a mutex of that name is there but may not be opened: a copy
    // started as administrator, or another user's process that made the
    // name first; only an answer on the channel tells which.
    Negada,
    Impossivel,  // it cannot be made at all (`erro` says why)
  };
  explicit TravaCopia(const CanalCopia& canal);
  ~TravaCopia();
  TravaCopia(const TravaCopia&) = delete;
  TravaCopia& operator=(const TravaCopia&) = delete;

  Resultado tentar(std::string* erro);
  void soltar();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Windows: what CreateMutexW's answer means (`criada`: it gave a handle;
// `erro`: GetLastError() after it).
TravaCopia::Resultado resultado_da_trava(bool criada, unsigned long erro);

}  // namespace orvek
