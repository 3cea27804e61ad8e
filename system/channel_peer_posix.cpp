// The channel's other end on Linux: the credentials the kernel took when it
// called listen() (the listener) or connect() (a client), and a pidfd on it.
#include "system/channel_peer.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace orvek {

namespace {

// Asks the kernel who holds the other end of a connected local socket and wraps the answer in an
// object that can be waited on. Both public functions go through one helper, which builds the
// object only from usable credentials. The user check relies on the uid captured then, while
// waiting uses the pidfd, or the bare process ID if none could be opened.
class ProcessoPosix final : public ProcessoDoCanal {
 public:
  ProcessoPosix(pid_t pid, uid_t uid) : pid_(pid), uid_(uid) {
#ifdef SYS_pidfd_open
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#endif
  }
  ~ProcessoPosix() override {
    // Stays -1 where the system call is missing or failed, so there is nothing to close.
    if (pidfd_ >= 0) close(pidfd_);
  }
  long pid() const override { return pid_; }
  bool deste_usuario() const override { return uid_ == geteuid(); }
  bool esperar_fim(std::chrono::milliseconds prazo) override {
    if (pidfd_ >= 0) {
      pollfd p{pidfd_, POLLIN, 0};
      const auto fim = std::chrono::steady_clock::now() + prazo;
      for (;;) {
        const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now());
        // The remainder is recomputed after each interrupting signal: 500 ms interrupted at 200
        // waits 300 more. Clamped at zero because a negative timeout would make poll() wait
        // forever.
        const int r = poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, resta.count())));
        if (r > 0) return true;
        if (r == 0 || errno != EINTR) return false;
      }
    }
    // No pidfd (a kernel before 5.3): its ID, which may in theory be reused.
    const auto fim = std::chrono::steady_clock::now() + prazo;
    // Signal 0 only probes; EPERM means the process exists but may not be signalled, so it counts
    // as running.
    while (kill(pid_, 0) == 0 || errno == EPERM) {
      if (std::chrono::steady_clock::now() >= fim) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

 private:
  pid_t pid_;
  uid_t uid_;
  int pidfd_ = -1;
};

std::unique_ptr<ProcessoDoCanal> outra_ponta(std::intptr_t descritor, const char* quem, std::string* motivo) {
  ucred c{};
  socklen_t n = sizeof c;
  // A pid of 0 must not pass: kill() would take it as this process's own group.
  if (getsockopt(static_cast<int>(descritor), SOL_SOCKET, SO_PEERCRED, &c, &n) != 0 || c.pid <= 0) {
    if (motivo) *motivo = std::string("o sistema não diz quem ") + quem + " no canal: " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<ProcessoPosix>(c.pid, c.uid);
}

}  // namespace

std::unique_ptr<ProcessoDoCanal> processo_servidor(std::intptr_t descritor, std::string* motivo) {
  return outra_ponta(descritor, "escuta", motivo);
}

std::unique_ptr<ProcessoDoCanal> processo_cliente(std::intptr_t descritor, std::string* motivo) {
  return outra_ponta(descritor, "se conectou", motivo);
}

}  // namespace orvek
