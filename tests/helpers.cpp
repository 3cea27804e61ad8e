/*
 * Gives tests their own folders, program settings, waits and child processes. The settings point
 * at a substitute provider or at a dead local port, and answer every variable lookup with nothing.
 * Both ways of starting a program fork and then share one step that adjusts the child's
 * environment and executes it. One captures output through a pipe and returns once the child has
 * ended; the other sends output to a file and leaves the child running until it ends or its owner
 * is destroyed. Rerunning the test binary builds on the first, with a flag variable the child can
 * look up.
 */
#include "tests/helpers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <QCoreApplication>

#include "sim/substitute.h"

namespace fs = std::filesystem;

namespace orvek::teste {

PastaTemp::PastaTemp() {
  // mkdtemp writes the folder's real name over the X's, so this must be a writable array, not a
  // pointer to a literal.
  char modelo[] = "/tmp/orvek-test-XXXXXX";
  if (!mkdtemp(modelo)) throw std::runtime_error("mkdtemp");
  p_ = modelo;
}

PastaTemp::~PastaTemp() {
  std::error_code ec;
  // The error_code overload reports a failure instead of throwing, which would end the process
  // from a destructor.
  fs::remove_all(p_, ec);
}

Ambiente ambiente(const fs::path& home, const sim::Substituto* sim) {
  Ambiente a;
  a.plataforma = Plataforma::Outro;
  a.variavel = [](const char*) -> std::optional<fs::path> { return std::nullopt; };
  a.home = home;
  a.caminho_inicial = "/nonexistent/bin/orvek";
  if (sim) {
    a.provedor.base = sim->base();
    a.provedor.arquivo_ca = sim->arquivo_ca();
  } else {
    a.provedor.base = "https://127.0.0.1:9";  // nothing listens there
  }
  a.provedor.tempo_conexao = std::chrono::milliseconds(2000);
  a.provedor.tempo_leitura = std::chrono::seconds(1);
  a.espera_cofre = std::chrono::milliseconds(5000);
  a.pausa_rodada = std::chrono::milliseconds(200);
  return a;
}

bool esperar_ate(const std::function<bool()>& cond, std::chrono::milliseconds prazo) {
  auto fim = std::chrono::steady_clock::now() + prazo;
  // The condition is tried before the clock, so one that already holds succeeds even with a zero
  // wait.
  while (!cond()) {
    if (std::chrono::steady_clock::now() > fim) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string ler(const fs::path& p) {
  // A file that cannot be opened reads as an empty string, so a caller can poll for one not yet
  // written.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void escrever(const fs::path& p, const std::string& conteudo) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << conteudo;
}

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
  // Reached only when execvp fails. _exit skips the exit handlers and the buffered output copied
  // from the parent.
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
  // While the parent holds a write end, read never reports end of file, even after the child is
  // gone.
  close(tubo[1]);
  Processo r;
  auto fim = std::chrono::steady_clock::now() + prazo;
  char buf[4096];
  // The pipe is drained before waitpid, since a child that fills it would block and never end.
  // Each wait is the smaller of 200 ms and the time left: with 1500 ms left it waits 200, with 50
  // left it waits 50.
  for (;;) {
    auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now());
    if (resta.count() <= 0) {
      // A child killed here is still collected by the waitpid below, and comes back with status -1
      // and sinal set to SIGKILL.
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
  // After a failed fork pid_ is -1, and kill(-1) would signal every process the user may reach. A
  // PID already collected may belong to another process by now.
  if (pid_ > 0 && !terminou_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::optional<Processo> ProcessoFundo::esperar(std::chrono::milliseconds prazo) {
  auto fim = std::chrono::steady_clock::now() + prazo;
  for (;;) {
    int st = 0;
    // WNOHANG returns 0 while the child runs, so a timeout leaves it alive and this can be called
    // again.
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      terminou_ = true;
      Processo p;
      if (WIFEXITED(st)) p.status = WEXITSTATUS(st);
      if (WIFSIGNALED(st)) p.sinal = WTERMSIG(st);
      return p;
    }
    if (std::chrono::steady_clock::now() > fim) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool sou_filho() { return std::getenv("ORVEK_FILHO") != nullptr; }

Processo executar_filho(const std::string& teste, std::map<std::string, std::string> env, bool juntar_erro) {
  env["ORVEK_FILHO"] = "1";
  // The link resolves to the running binary, so the child is this same program, limited by the
  // filter to one test.
  return executar({fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + teste}, env,
                  std::chrono::seconds(60), juntar_erro);
}

}  // namespace orvek::teste
