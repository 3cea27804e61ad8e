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
    // Depends on the base having been judged above; a refusal here is appended, so an earlier one
    // is kept.
    if (c.servidor_de_teste) c.arquivo_ca = ca;
    else c.recusado += std::string(c.recusado.empty() ? "" : "; ") + "ORVEK_CA_FILE ignorado sem um ORVEK_API_BASE local";
  }
  return c;
}

bool base_local(const std::string& base) {
  // A scheme only at the very start: letters, then "://".
  std::string resto = base;
  if (const auto esquema = base.find("://"); esquema != std::string::npos) {
    const std::string letras = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    if (esquema == 0 || base.find_first_not_of(letras) < esquema) return false;
    resto = base.substr(esquema + 3);
  }
  std::string host, depois;
  if (!resto.empty() && resto[0] == '[') {
    const auto fim = resto.find(']');
    if (fim == std::string::npos) return false;
    host = resto.substr(1, fim - 1);
    if (host != "::1") return false;
    depois = resto.substr(fim + 1);
  } else {
    const auto fim = resto.find_first_of(":/?#");
    host = resto.substr(0, fim);
    depois = fim == std::string::npos ? std::string() : resto.substr(fim);
    for (char& ch : host) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (host != "localhost") {
      // 127.a.b.c: four decimal parts of at most three digits, each up to 255.
      int partes = 0;
      // `<=` gives a trailing dot one more, empty part, so "127.0.0.1." is refused, as is an empty
      // host.
      for (std::size_t i = 0; i <= host.size();) {
        const std::size_t fim_parte = std::min(host.find('.', i), host.size());
        const std::string parte = host.substr(i, fim_parte - i);
        if (parte.empty() || parte.size() > 3 || parte.find_first_not_of("0123456789") != std::string::npos) return false;
        // Cannot throw: the check above leaves one to three digits.
        const int valor = std::stoi(parte);
        if (valor > 255 || (partes == 0 && valor != 127)) return false;
        ++partes;
        i = fim_parte + 1;
      }
      if (partes != 4) return false;
    }
  }
  // After the host: nothing, or a port, then nothing or a path; anything
  // else (user info, another name after the port) names another host.
  if (!depois.empty() && depois[0] == ':') {
    const auto fim = depois.find_first_not_of("0123456789", 1);
    // For ":8443/x", `fim` is 5 and the count 4, the colon left out.
    const std::size_t digitos = (fim == std::string::npos ? depois.size() : fim) - 1;
    if (digitos == 0 || digitos > 5) return false;
    depois = fim == std::string::npos ? std::string() : depois.substr(fim);
  }
  return depois.empty() || depois[0] == '/';
}

bool base_aceita(const std::string& base) {
  const std::string esquema = "https://";
  if (base.rfind(esquema, 0) != 0 || base.size() == esquema.size()) return false;
  for (size_t i = esquema.size(); i < base.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(base[i]);
    // With no '/', '@' or '?' here, even a trailing slash fails.
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '-' || c == ':' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return true;
}

bool token_enviavel(const std::string& token) {
  if (token.empty()) return false;
  // Unsigned, so bytes from 0x80 up pass instead of comparing as negative.
  for (unsigned char c : token) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace orvek
