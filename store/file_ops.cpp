/*
 * Carries out the single file steps behind an atomic save, once for Windows and once for POSIX,
 * under one interface. gravar_atomico uses them in order: criar, escrever, sincronizar, fechar,
 * renomear, then sincronizar_pasta. Steps that take an error text fill it on failure. Callers
 * reach the steps through operacoes_arquivo, which returns the system's set unless a UsarOperacoes
 * object has put another in its place.
 */
#include "store/file_ops.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace orvek {

namespace {

#ifdef _WIN32
// Twenty tries have nineteen waits between them: 19 × 50 ms, or 950 ms of waiting at most.
constexpr int kTentativasRenomear = 20;
constexpr DWORD kEsperaRenomearMs = 50;
// Another program has the file open for a moment (a sharing violation, or
// the access denied a replace meets then).
bool arquivo_preso(DWORD e) { return e == ERROR_SHARING_VIOLATION || e == ERROR_ACCESS_DENIED || e == ERROR_LOCK_VIOLATION; }

// Reads the thread's last error, so it must run before another system call can overwrite it.
std::string erro_windows(const char* passo) {
  return std::string(passo) + ": Windows error " + std::to_string(static_cast<unsigned long>(GetLastError()));
}

class Sistema final : public OperacoesArquivo {
 public:
  Alca criar(const fs::path& arquivo, std::string& erro) override {
    // CREATE_NEW refuses a name already in use, and share mode 0 keeps others from opening the
    // file until it is closed.
    HANDLE h = CreateFileW(arquivo.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD e = GetLastError();
      erro = erro_windows("CreateFileW");
      // A taken name has its own result because gravar_atomico then tries the next name; with -1
      // it gives up.
      return e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS ? kJaExiste : -1;
    }
    return reinterpret_cast<Alca>(h);
  }
  bool escrever(Alca f, const char* dados, std::size_t n, std::string& erro) override {
    while (n > 0) {
      // WriteFile takes a 32-bit length, so large data goes in pieces of at most 1 GiB: 2.5 GiB
      // takes at least three calls.
      const DWORD pedaco = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
      DWORD escritos = 0;
      // Zero bytes written counts as a failure, since the loop would otherwise never advance.
      if (!WriteFile(reinterpret_cast<HANDLE>(f), dados, pedaco, &escritos, nullptr) || escritos == 0) {
        erro = erro_windows("WriteFile");
        return false;
      }
      dados += escritos;
      n -= escritos;
    }
    return true;
  }
  bool sincronizar(Alca f, std::string& erro) override {
    if (FlushFileBuffers(reinterpret_cast<HANDLE>(f))) return true;
    erro = erro_windows("FlushFileBuffers");
    return false;
  }
  bool fechar(Alca f, std::string& erro) override {
    if (CloseHandle(reinterpret_cast<HANDLE>(f))) return true;
    erro = erro_windows("CloseHandle");
    return false;
  }
  bool renomear(const fs::path& de, const fs::path& para, std::string& erro) override {
    // Write-through: the call returns once the new name is on the disk. An
    // antivirus or the search indexer holds a new file open for a moment:
    // the replace is tried again for a second before the save is called failed.
    for (int vez = 0;; ++vez) {
      if (MoveFileExW(de.c_str(), para.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
      const DWORD e = GetLastError();
      // Only a file held by someone else is worth waiting for; other errors end the loop at once.
      if (!arquivo_preso(e) || vez + 1 >= kTentativasRenomear) break;
      Sleep(kEsperaRenomearMs);
    }
    erro = erro_windows("MoveFileExW");
    return false;
  }
  bool remover(const fs::path& arquivo) override { return DeleteFileW(arquivo.c_str()) != 0; }
  void sincronizar_pasta(const fs::path&) override {}  // MOVEFILE_WRITE_THROUGH did it
};
#else
std::string erro_posix(const char* passo) { return std::string(passo) + ": " + std::strerror(errno); }

class Sistema final : public OperacoesArquivo {
 public:
  Alca criar(const fs::path& arquivo, std::string& erro) override {
    // O_EXCL makes the call fail if the name exists, so another writer's temporary file is never
    // opened. Mode 0600 keeps the file private from the start, and the rename carries that mode to
    // the final name.
    const int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // Saved first, because building the message may change errno.
    const bool existe = errno == EEXIST;
    erro = erro_posix("open");
    return existe ? kJaExiste : -1;
  }
  bool escrever(Alca f, const char* dados, std::size_t n, std::string& erro) override {
    while (n > 0) {
      const ssize_t k = ::write(static_cast<int>(f), dados, n);
      if (k < 0) {
        // A signal arrived before anything was written; the same bytes are tried again.
        if (errno == EINTR) continue;
        erro = erro_posix("write");
        return false;
      }
      // write may take less than asked: if 4096 of 10000 bytes go out, the next round sends the
      // remaining 5904.
      dados += k;
      n -= static_cast<std::size_t>(k);
    }
    return true;
  }
  bool sincronizar(Alca f, std::string& erro) override {
    if (::fsync(static_cast<int>(f)) == 0) return true;
    erro = erro_posix("fsync");
    return false;
  }
  bool fechar(Alca f, std::string& erro) override {
    // Some file systems report a failed write only here, so gravar_atomico treats an error on
    // close as a failed save.
    if (::close(static_cast<int>(f)) == 0) return true;
    erro = erro_posix("close");
    return false;
  }
  bool renomear(const fs::path& de, const fs::path& para, std::string& erro) override {
    // Replaces the target in one step, but only within one file system; the temporary file sits
    // beside its target for that reason.
    if (::rename(de.c_str(), para.c_str()) == 0) return true;
    erro = erro_posix("rename");
    return false;
  }
  bool remover(const fs::path& arquivo) override { return ::unlink(arquivo.c_str()) == 0; }
  void sincronizar_pasta(const fs::path& pasta) override {
    // The new name is an entry in the folder, so the folder is flushed as well. A bare file name
    // has an empty parent, which means the current directory. Failures are not reported: by then
    // the rename is done.
    const int dfd = ::open(pasta.empty() ? "." : pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    ::fsync(dfd);
    ::close(dfd);
  }
};
#endif

// A static inside a function is set up on first use, so it also works while other globals are
// being constructed. Null stands for the system's set.
std::atomic<OperacoesArquivo*>& atuais() {
  static std::atomic<OperacoesArquivo*> ops{nullptr};
  return ops;
}

}  // namespace

OperacoesArquivo& operacoes_do_sistema() {
  static Sistema s;
  return s;
}

OperacoesArquivo& operacoes_arquivo() {
  OperacoesArquivo* o = atuais().load();
  return o ? *o : operacoes_do_sistema();
}

// The swap holds for the whole process, not just this thread, and ops must outlive it. The
// previous set is kept, so nested uses must end in reverse order: with A and then B, ending B
// brings A back.
UsarOperacoes::UsarOperacoes(OperacoesArquivo& ops) : antes_(atuais().exchange(&ops)) {}
UsarOperacoes::~UsarOperacoes() { atuais().store(antes_); }

}  // namespace orvek
