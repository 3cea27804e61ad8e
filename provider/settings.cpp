/*
 * Builds a configuration whose defaults the environment may override, and holds two character
 * checks, one for a base URL and one for a token; the loader runs neither check, so that is left
 * to its callers.
 */
#include "provider/settings.h"

#include <cstdlib>

namespace orvek {

ConfigProvedor ConfigProvedor::do_ambiente() {
  ConfigProvedor c;
  if (const char* b = std::getenv("ORVEK_API_BASE"); b && *b) c.base = b;
  if (const char* ca = std::getenv("ORVEK_CA_FILE"); ca && *ca) c.arquivo_ca = ca;
  return c;
}

bool base_aceita(const std::string& base) {
  const std::string esquema = "https://";
  if (base.rfind(esquema, 0) != 0 || base.size() == esquema.size()) return false;
  for (size_t i = esquema.size(); i < base.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(base[i]);
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '-' || c == ':' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return true;
}

bool token_enviavel(const std::string& token) {
  if (token.empty()) return false;
  for (unsigned char c : token) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace orvek
