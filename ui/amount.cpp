#include "ui/amount.h"

#include <charconv>
#include <cmath>

namespace orvek {

std::string valor_fmt(double valor) {
  if (!std::isfinite(valor)) return "R$ " + std::string(std::isnan(valor) ? "nan" : "inf");
  // Round the shortest decimal text that reads back as this double, so 2.675
  // (stored as 2.67499...) rounds the way the provider wrote it.
  char buf[400];
  auto [fim, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(valor), std::chars_format::fixed);
  std::string texto = ec == std::errc() ? std::string(buf, fim) : "0";
  auto ponto = texto.find('.');
  std::string inteiro = texto.substr(0, ponto);
  std::string frac = ponto == std::string::npos ? "" : texto.substr(ponto + 1);
  bool sobe = frac.size() > 2 && frac[2] >= '5';
  frac.resize(2, '0');
  std::string digitos = inteiro + frac;
  if (sobe) {
    int i = static_cast<int>(digitos.size()) - 1;
    while (i >= 0 && digitos[i] == '9') digitos[i--] = '0';
    if (i < 0) digitos.insert(digitos.begin(), '1');
    else ++digitos[i];
  }
  std::string corpo = digitos.substr(0, digitos.size() - 2) + "," + digitos.substr(digitos.size() - 2);
  bool zero = digitos.find_first_not_of('0') == std::string::npos;
  return "R$ " + std::string(valor < 0 && !zero ? "-" : "") + corpo;
}

}  // namespace orvek
