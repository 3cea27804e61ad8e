#pragma once
// Starting with the session, and the person's say in it: the platform's own
// place for it. Linux: the freedesktop autostart entry (the package installs
// one for everyone; a user's entry of the same name overrides it). Windows:
// the Run value of the user's registry that the installer writes.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/data_folder.h"

namespace orvek {

class InicioComSistema {
 public:
  virtual ~InicioComSistema() = default;
  // Whether the session starts Orvek at login now.
  virtual bool ligado() = 0;
  // False, with `erro`, when the change could not be made.
  virtual bool definir(bool ligado, std::string* erro) = 0;
};

// How a freedesktop session decides whether to start the autostart entries
// of one file name: a user's entry overrides the system's; an entry marked Hidden=true
// is not started, nor one whose Exec is missing. nullopt: no such file.
bool autostart_em_vigor(const std::optional<std::string>& do_usuario, const std::optional<std::string>& do_sistema);

// Linux: entries named orvek.desktop in $XDG_CONFIG_HOME/autostart (the
// user's, default ~/.config) over those in $XDG_CONFIG_DIRS/autostart
// (default /etc/xdg). `programa` is what a user entry starts when there is
// no system entry to restore (a build run from its folder).
std::unique_ptr<InicioComSistema> inicio_freedesktop(const BuscaVariavel& variavel, const std::filesystem::path& home,
                                                     const std::filesystem::path& programa);
// Windows: whether Task Manager's Startup tab (and Settings' Startup page,
// and "cleaner" tools) left a Run entry switched on. They keep the switch in
// the binary value of the same name under Explorer\StartupApproved\Run:
// its first byte even (02, 06) is on, odd (01, 03, 07) is off; no value, on.
bool inicio_aprovado(const std::optional<std::vector<unsigned char>>& valor);

// The platform's own.
std::unique_ptr<InicioComSistema> inicio_da_plataforma(const BuscaVariavel& variavel, const std::filesystem::path& home,
                                                       const std::filesystem::path& programa);

}  // namespace orvek
