// What the Windows Startup tab's switch says, kept apart from the Windows
// file so its table is checked on every build.
#include "system/autostart.h"

namespace orvek {

bool inicio_aprovado(const std::optional<std::vector<unsigned char>>& valor) {
  if (!valor || valor->empty()) return true;
  return ((*valor)[0] & 1) == 0;
}

}  // namespace orvek
