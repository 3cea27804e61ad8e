#include "provider/settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace orvek {

ConfigProvedor ConfigProvedor::do_ambiente() {
  ConfigProvedor c;
  const char* b = std::getenv("ORVEK_API_BASE");
  const char* ca = std::getenv("ORVEK_CA_FILE");
  if (b && *b) {
    if (base_local(b)) {
      c.base = b;
      c.servidor_de_teste = true;
    } else {
      c.recusado = "ORVEK_API_BASE não é um servidor deste computador; os pedidos vão ao Mercado Pago";
    }
  }
  // A CA of one's own makes sense only for a server of one's own.
  if (ca && *ca) {
    if (c.servidor_de_teste) c.arquivo_ca = ca;
    else c.recusado += std::string(c.recusado.empty() ? "" : "; ") + "ORVEK_CA_FILE ignorado sem um ORVEK_API_BASE local";
  }
  return c;
}

bool base_local(const std::string& base) {
  std::string resto = base;
  if (const auto esquema = resto.find("://"); esquema != std::string::npos) resto = resto.substr(esquema + 3);
  const std::string autoridade = resto.substr(0, resto.find_first_of("/?#"));
  if (autoridade.find('@') != std::string::npos) return false;  // user info hides the real host
  std::string host;
  if (!autoridade.empty() && autoridade[0] == '[') {
    const auto fim = autoridade.find(']');
    if (fim == std::string::npos) return false;
    host = autoridade.substr(1, fim - 1);
    return host == "::1";
  }
  host = autoridade.substr(0, autoridade.find(':'));
  for (char& ch : host) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (host == "localhost") return true;
  // 127.a.b.c, four decimal parts of at most three digits, each up to 255.
  int partes = 0;
  std::size_t i = 0;
  while (i <= host.size()) {
    const std::size_t fim = std::min(host.find('.', i), host.size());
    const std::string parte = host.substr(i, fim - i);
    if (parte.empty() || parte.size() > 3 || parte.find_first_not_of("0123456789") != std::string::npos) return false;
    const int valor = std::stoi(parte);
    if (valor > 255 || (partes == 0 && valor != 127)) return false;
    ++partes;
    i = fim + 1;
  }
  return partes == 4;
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
