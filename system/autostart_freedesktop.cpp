// The autostart entry of a freedesktop session (GNOME, KDE, XFCE, ...).
#include <sstream>
#include <vector>

#include "system/autostart.h"
#include "store/atomic_file.h"

namespace orvek {

namespace {

constexpr const char* kNome = "orvek.desktop";

// The value of `chave` in the [Desktop Entry] group; nullopt when absent.
std::optional<std::string> valor(const std::string& entrada, const std::string& chave) {
  std::istringstream in(entrada);
  bool no_grupo = false;
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (!l.empty() && l.front() == '[') {
      // Any other group header switches matching off, so an Exec in an action's group is not taken
      // for the entry's own.
      no_grupo = l == "[Desktop Entry]";
      continue;
    }
    if (!no_grupo || l.rfind(chave, 0) != 0) continue;
    auto resto = l.substr(chave.size());
    // The prefix test also lets longer keys in, so the next character other than a space must be
    // the equals sign. For Exec, "Exec = orvek" gives "orvek", while "ExecStart=x" is skipped. The
    // first match wins.
    const auto igual = resto.find_first_not_of(' ');
    if (igual == std::string::npos || resto[igual] != '=') continue;
    resto = resto.substr(igual + 1);
    const auto ini = resto.find_first_not_of(' ');
    return ini == std::string::npos ? std::string() : resto.substr(ini);
  }
  return std::nullopt;
}

bool inicia(const std::string& entrada) {
  if (valor(entrada, "Hidden") == std::optional<std::string>("true")) return false;
  const auto exec = valor(entrada, "Exec");
  // A missing Exec and an empty one count the same: nothing to start.
  return exec && !exec->empty();
}

std::string entrada_usuario(bool oculta, const std::filesystem::path& programa) {
  std::string e = "[Desktop Entry]\nType=Application\nName=Orvek\n";
  if (oculta) return e + "Hidden=true\n";
  // Quoted as desktop entries quote an Exec path: it may hold spaces.
  std::string caminho;
  for (char c : programa.string()) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') caminho += '\\';
    caminho += c;
  }
  return e + "Exec=\"" + caminho + "\"\nIcon=orvek\nTerminal=false\n";
}

// The candidate paths are worked out once, in the constructor, but the files are read again on
// each call, so a change made by another program in between is seen.
class InicioFreedesktop final : public InicioComSistema {
 public:
  InicioFreedesktop(const BuscaVariavel& variavel, const std::filesystem::path& home, std::filesystem::path programa)
      : programa_(std::move(programa)) {
    auto config = variavel("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as if it were unset.
    usuario_ = (config && config->is_absolute() ? *config : home / ".config") / "autostart" / kNome;
    std::string dirs = "/etc/xdg";
    if (auto d = variavel("XDG_CONFIG_DIRS"); d && !d->empty()) dirs = d->string();
    std::istringstream in(dirs);
    // The order of the folders is kept, as it is their precedence in do_sistema. Empty and
    // relative items are dropped.
    for (std::string d; std::getline(in, d, ':');)
      if (!d.empty() && std::filesystem::path(d).is_absolute()) sistema_.push_back(std::filesystem::path(d) / "autostart" / kNome);
  }

  bool ligado() override { return autostart_em_vigor(ler_arquivo(usuario_), do_sistema()); }

  bool definir(bool ligar, std::string* erro) override {
    // Nothing is written when the state is already the wanted one, so a user's own entry that
    // works keeps its contents.
    if (ligado() == ligar) return true;
    std::error_code e;
    // Removing the user's entry is enough only if the system's would start by itself. If that one
    // is missing, hidden or lacks an Exec, an entry of the user's own is written below.
    if (ligar && do_sistema() && autostart_em_vigor(std::nullopt, do_sistema())) {
      // The system's entry comes back into force once the user's is gone.
      std::filesystem::remove(usuario_, e);
      if (e && erro) *erro = usuario_.string() + ": " + e.message();
      return !e;
    }
    std::filesystem::create_directories(usuario_.parent_path(), e);
    // Switching off writes a file too, with Hidden=true: deleting the user's entry would let a
    // system one take effect. The text replaces any earlier user entry whole.
    if (!gravar_atomico(usuario_, entrada_usuario(!ligar, programa_), erro)) return false;
    return true;
  }

 private:
  std::optional<std::string> do_sistema() {
    // The first file found decides, even a hidden one; later folders are not asked.
    for (const auto& p : sistema_)
      if (auto t = ler_arquivo(p)) return t;
    return std::nullopt;
  }

  std::filesystem::path programa_;
  std::filesystem::path usuario_;
  std::vector<std::filesystem::path> sistema_;
};

}  // namespace

bool autostart_em_vigor(const std::optional<std::string>& do_usuario, const std::optional<std::string>& do_sistema) {
  // A user's entry settles it alone: one without an Exec means off, even when the system's entry
  // would start.
  if (do_usuario) return inicia(*do_usuario);
  return do_sistema && inicia(*do_sistema);
}

std::unique_ptr<InicioComSistema> inicio_freedesktop(const BuscaVariavel& variavel, const std::filesystem::path& home,
                                                     const std::filesystem::path& programa) {
  return std::make_unique<InicioFreedesktop>(variavel, home, programa);
}

#ifndef _WIN32
// Left out on Windows, where the registry version defines this same function and a second
// definition would clash at link time.
std::unique_ptr<InicioComSistema> inicio_da_plataforma(const BuscaVariavel& variavel, const std::filesystem::path& home,
                                                       const std::filesystem::path& programa) {
  return inicio_freedesktop(variavel, home, programa);
}
#endif

}  // namespace orvek
