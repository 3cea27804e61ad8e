/*
 * Works out where the per-user state goes, prepares that folder and tells whether a path falls
 * inside it. regra_pasta_dados takes the platform, the variable lookup and the home folder as
 * arguments, and the three functions at the end supply the real ones. When the rule gives nullopt,
 * pasta_reserva offers a folder from the start path instead. Neither of those two creates anything
 * on disk; garantir_pasta does.
 */
#include "store/data_folder.h"
#include "store/log.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <iterator>
#include <system_error>

#ifdef _WIN32
#include <stdlib.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace orvek {

std::optional<fs::path> regra_pasta_dados(Plataforma plataforma, const BuscaVariavel& variavel,
                                          const fs::path& home) {
  if (plataforma == Plataforma::Windows) {
    auto appdata = variavel ? variavel("APPDATA") : std::nullopt;
    // An empty APPDATA counts as unset. Otherwise the result would be the relative path "ORVEK",
    // which moves with the current directory.
    if (!appdata || appdata->empty()) return std::nullopt;
    return *appdata / "ORVEK";
  }
  if (home.empty()) return std::nullopt;
  return home / ".orvek";
}

fs::path pasta_reserva(const fs::path& caminho_inicial) {
  // "/opt/x/orvek" gives "/opt/x"; a bare "orvek" has no parent and takes the current directory,
  // or "." when that cannot be read.
  fs::path dir = caminho_inicial.parent_path();
  if (dir.empty()) {
    std::error_code ec;
    dir = fs::current_path(ec);
    if (ec) dir = ".";
  }
  return dir;
}

bool garantir_pasta(const fs::path& pasta) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link in the folder's place counts as existing
  // and nothing is created over it.
  if (!fs::exists(fs::symlink_status(pasta, ec)) && (!fs::create_directories(pasta, ec) || ec)) return false;
#ifndef _WIN32
  // Private also when it was there already (made by hand, or by an older
  // copy with another umask): it holds what was paid and to whom. A link
  // is left as the person made it.
  if (fs::is_directory(fs::symlink_status(pasta, ec))) {
    // Replace sets the mode to exactly 0700, dropping group and other bits. A failure is only
    // logged, and the folder is still used.
    fs::permissions(pasta, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec) registrar(Categoria::Arquivos, "a pasta de dados não pôde ser tornada privada: " + ec.message());
  }
#endif
  return true;
}

bool caminho_na_pasta(const fs::path& caminho, const fs::path& pasta) {
  std::error_code ec;
  // weakly_canonical resolves the part that exists and normalises the rest, so a file not yet
  // created can be checked too.
  const fs::path c = fs::weakly_canonical(fs::absolute(caminho, ec), ec);
  if (ec) return false;
  const fs::path p = fs::weakly_canonical(fs::absolute(pasta, ec), ec);
  if (ec) return false;
  auto mesmo = [](const fs::path& a, const fs::path& b) {
#ifdef _WIN32
    const std::wstring x = a.native(), y = b.native();
    // The sizes are compared first because std::equal reads as many characters from y as x has.
    return x.size() == y.size() &&
           std::equal(x.begin(), x.end(), y.begin(), [](wchar_t i, wchar_t j) { return std::towlower(i) == std::towlower(j); });
#else
    return a == b;
#endif
  };
  // Compared part by part, not as text: "/a/.orvek2" does not count as inside "/a/.orvek".
  auto ic = c.begin();
  for (auto ip = p.begin(); ip != p.end(); ++ip, ++ic) {
    if (ip->empty() && std::next(ip) == p.end()) break;  // a trailing separator
    if (ic == c.end() || !mesmo(*ic, *ip)) return false;
  }
  return true;
}

Plataforma plataforma_atual() {
#ifdef _WIN32
  return Plataforma::Windows;
#else
  return Plataforma::Outro;
#endif
}

BuscaVariavel variaveis_do_processo() {
  return [](const char* nome) -> std::optional<fs::path> {
#ifdef _WIN32
    std::wstring wnome(nome, nome + std::char_traits<char>::length(nome));
    const wchar_t* v = _wgetenv(wnome.c_str());
#else
    const char* v = std::getenv(nome);
#endif
    if (!v) return std::nullopt;
    return fs::path(v);
  };
}

fs::path home_do_processo() {
#ifdef _WIN32
  auto perfil = variaveis_do_processo()("USERPROFILE");
  return perfil ? *perfil : fs::path();
#else
  // An empty HOME is passed over for the user database. With neither, the empty path makes
  // regra_pasta_dados return nullopt.
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
#endif
}

}  // namespace orvek
