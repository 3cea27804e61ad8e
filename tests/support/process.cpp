/*
 * Starts programs with fork and exec. executar collects the output through a pipe until it closes
 * or the time runs out, then reaps the child and tells an exit status from a signal. ProcessoFundo
 * sends the output to a file instead and leaves the child running until esperar sees it end or the
 * destructor kills it.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace orvek::teste {

namespace {
// In a forked child: adjusts the environment (an empty value removes the
// variable) and becomes the program.
[[noreturn]] void substituir_processo(const std::vector<std::string>& argv,
                                      const std::map<std::string, std::string>& env) {
  for (const auto& [k, v] : env) {
    if (v.empty()) unsetenv(k.c_str());
    else setenv(k.c_str(), v.c_str(), 1);
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  // Reached only when execvp fails. _exit skips the exit handlers and buffered output copied from
  // the parent; 127 is the shell's status for a command not found.
  _exit(127);
}
}  // namespace

Processo executar(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                  std::chrono::milliseconds prazo, bool juntar_erro) {
  int tubo[2];
  if (pipe(tubo) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(tubo[1], STDOUT_FILENO);
    if (juntar_erro) dup2(tubo[1], STDERR_FILENO);
    close(tubo[0]);
    close(tubo[1]);
    substituir_processo(argv, env);
  }
  // While the parent held this write end open, read would never report the end of the output.
  close(tubo[1]);
  Processo r;
  auto fim = std::chrono::steady_clock::now() + prazo;
  char buf[4096];
  for (;;) {
    auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now());
    if (resta.count() <= 0) {
      // What was read so far is kept, and the waitpid below normally reports SIGKILL in `sinal`,
      // with `status` left at -1.
      kill(pid, SIGKILL);
      break;
    }
    pollfd pfd{tubo[0], POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(std::min<long>(resta.count(), 200))) > 0) {
      ssize_t n = read(tubo[0], buf, sizeof buf);
      if (n <= 0) break;
      r.saida.append(buf, static_cast<size_t>(n));
    }
  }
  close(tubo[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) r.sinal = WTERMSIG(st);
  return r;
}

ProcessoFundo::ProcessoFundo(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                             const fs::path& saida) {
  pid_ = fork();
  if (pid_ == 0) {
    int fd = open(saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
    }
    substituir_processo(argv, env);
  }
}

ProcessoFundo::~ProcessoFundo() {
  // Once esperar has reaped the child, its pid may belong to another process and must not be
  // signalled.
  if (pid_ > 0 && !terminou_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::optional<Processo> ProcessoFundo::esperar(std::chrono::milliseconds prazo) {
  auto fim = std::chrono::steady_clock::now() + prazo;
  for (;;) {
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      terminou_ = true;
      Processo p;
      if (WIFEXITED(st)) p.status = WEXITSTATUS(st);
      if (WIFSIGNALED(st)) p.sinal = WTERMSIG(st);
      return p;
    }
    // Checked after waitpid, so even a zero `prazo` notices a child that has already ended.
    if (std::chrono::steady_clock::now() > fim) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace orvek::teste
