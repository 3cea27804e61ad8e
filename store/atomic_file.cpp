#include "store/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace orvek {

std::optional<std::string> ler_arquivo(const fs::path& arquivo) {
  std::ifstream in(arquivo, std::ios::binary);
  if (!in) return std::nullopt;
  // One read into a buffer of the file's size (a seen set can be 15 MB).
  in.seekg(0, std::ios::end);
  const auto tamanho = in.tellg();
  if (tamanho < 0) return std::nullopt;
  in.seekg(0, std::ios::beg);
  std::string texto(static_cast<size_t>(tamanho), '\0');
  in.read(texto.data(), tamanho);
  if (in.gcount() != tamanho) {
    std::ostringstream resto;  // the file changed size meanwhile: read what is there
    in.clear();
    in.seekg(0, std::ios::beg);
    resto << in.rdbuf();
    return resto.str();
  }
  return texto;
}

bool gravar_atomico(const fs::path& arquivo, const std::string& conteudo, std::string* erro) {
  static std::atomic<unsigned> serie{0};
  fs::path tmp = arquivo;
#ifndef _WIN32
  auto falhou = [&](const char* passo) {
    if (erro) *erro = std::string(passo) + ": " + std::strerror(errno);
    return false;
  };
  tmp += ".tmp." + std::to_string(getpid()) + "." + std::to_string(serie++);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return falhou("open");
  const char* p = conteudo.data();
  size_t falta = conteudo.size();
  const char* passo = nullptr;
  while (falta > 0) {
    ssize_t n = ::write(fd, p, falta);
    if (n < 0) {
      if (errno == EINTR) continue;
      passo = "write";
      break;
    }
    p += n;
    falta -= static_cast<size_t>(n);
  }
  if (!passo && ::fsync(fd) != 0) passo = "fsync";
  if (::close(fd) != 0 && !passo) passo = "close";
  if (!passo && ::rename(tmp.c_str(), arquivo.c_str()) != 0) passo = "rename";
  if (passo) {
    falhou(passo);
    ::unlink(tmp.c_str());
    return false;
  }
  // Make the rename itself durable.
  int dfd = ::open(arquivo.parent_path().empty() ? "." : arquivo.parent_path().c_str(),
                   O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
#else
  tmp += L".tmp." + std::to_wstring(serie++);
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) {
      if (erro) *erro = "cannot create the temporary file";
      return false;
    }
    out.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
    out.flush();
    if (!out) {
      out.close();
      std::error_code ec;
      fs::remove(tmp, ec);
      if (erro) *erro = "write failed";
      return false;
    }
  }
  std::error_code ec;
  fs::rename(tmp, arquivo, ec);  // MoveFileEx with replace
  if (ec) {
    if (erro) *erro = "rename: " + ec.message();
    fs::remove(tmp, ec);
    return false;
  }
  return true;
#endif
}

namespace {
// "<nome>.tmp.<pid>.<n>" on POSIX, "<nome>.tmp.<n>" on Windows: the pid
// when the name carries one, 0 otherwise; -1 when it is not such a file.
long dono_do_temporario(std::string_view arquivo, std::string_view nome) {
  std::string prefixo = std::string(nome) + ".tmp.";
  if (arquivo.substr(0, prefixo.size()) != prefixo) return -1;
  std::string_view resto = arquivo.substr(prefixo.size());
  if (resto.empty()) return -1;
  long pid = 0;
  size_t i = 0;
  for (; i < resto.size() && resto[i] != '.'; ++i) {
    if (resto[i] < '0' || resto[i] > '9') return -1;
    pid = pid * 10 + (resto[i] - '0');
    if (pid > 1L << 30) return -1;
  }
  return i < resto.size() ? pid : 0;
}
}  // namespace

int remover_temporarios(const fs::path& pasta, std::initializer_list<const char*> nomes) {
  int removidos = 0;
  std::error_code ec;
  for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    const std::string arquivo = it->path().filename().string();
    for (const char* nome : nomes) {
      const long pid = dono_do_temporario(arquivo, nome);
      if (pid < 0) continue;
#ifndef _WIN32
      // A write in progress in another live process is not ours to take.
      if (pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) break;
#endif
      std::error_code rm;
      if (fs::remove(it->path(), rm)) ++removidos;
      break;
    }
  }
  return removidos;
}

}  // namespace orvek
