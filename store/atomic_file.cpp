#include "store/atomic_file.h"

#include "store/file_ops.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#ifndef _WIN32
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

namespace {
// A temporary name left by a process that crashed (its number starts at 0
// in every process on Windows, and a process ID comes back on POSIX) is
// passed over for the next; this many are tried before the save fails.
constexpr int kNomesTemporarios = 100;
}  // namespace

bool gravar_atomico(const fs::path& arquivo, const std::string& conteudo, std::string* erro) {
  static std::atomic<unsigned> serie{0};
  OperacoesArquivo& ops = operacoes_arquivo();
  fs::path tmp;
  std::string motivo;
  OperacoesArquivo::Alca f = OperacoesArquivo::kJaExiste;
  for (int vez = 0; vez < kNomesTemporarios && f == OperacoesArquivo::kJaExiste; ++vez) {
    tmp = arquivo;
#ifdef _WIN32
    tmp += L".tmp." + std::to_wstring(serie++);
#else
    tmp += ".tmp." + std::to_string(getpid()) + "." + std::to_string(serie++);
#endif
    f = ops.criar(tmp, motivo);
  }
  if (f == OperacoesArquivo::kJaExiste)
    motivo = std::to_string(kNomesTemporarios) + " nomes temporários ao lado do arquivo já existem (o último: " +
             motivo + ")";
  if (f < 0) {
    if (erro) *erro = motivo;
    return false;
  }
  // The data is on the disk before the new name points at it, and the name
  // before the call returns: a power cut leaves the old file or the new one.
  bool ok = ops.escrever(f, conteudo.data(), conteudo.size(), motivo) && ops.sincronizar(f, motivo);
  std::string ao_fechar;
  if (!ops.fechar(f, ao_fechar) && ok) {
    ok = false;
    motivo = ao_fechar;
  }
  if (ok) ok = ops.renomear(tmp, arquivo, motivo);
  if (!ok) {
    ops.remover(tmp);
    if (erro) *erro = motivo;
    return false;
  }
  ops.sincronizar_pasta(arquivo.parent_path());
  return true;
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
      if (operacoes_arquivo().remover(it->path())) ++removidos;
      break;
    }
  }
  if (removidos > 0) operacoes_arquivo().sincronizar_pasta(pasta);
  return removidos;
}

}  // namespace orvek
