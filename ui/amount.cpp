/*
 * Turns amounts into the text shown on screen, and reads whole centavos back out of that same
 * text. valor_fmt rounds once, on decimal digits, and the other functions build on its result, so
 * a refund is judged against the amount as displayed and not against the raw double. Nothing here
 * keeps state between calls.
 */
#include "ui/amount.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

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
  // 2.675 leaves "267" and a third decimal of 5, giving 268. 9.995 leaves "999": the nines all
  // turn to 0, then a 1 goes in front, giving "1000", shown as 10,00.
  if (sobe) {
    int i = static_cast<int>(digitos.size()) - 1;
    while (i >= 0 && digitos[i] == '9') digitos[i--] = '0';
    if (i < 0) digitos.insert(digitos.begin(), '1');
    else ++digitos[i];
  }
  std::string corpo = digitos.substr(0, digitos.size() - 2) + "," + digitos.substr(digitos.size() - 2);
  // Tested after rounding, so -0.001 shows as 0,00 without a minus.
  bool zero = digitos.find_first_not_of('0') == std::string::npos;
  return "R$ " + std::string(valor < 0 && !zero ? "-" : "") + corpo;
}

std::int64_t centavos_exibidos(double valor) {
  if (!std::isfinite(valor)) return 0;
  const std::string t = valor_fmt(valor);
  std::int64_t c = 0;
  // Skipping the comma is enough because finite amounts carry exactly two decimals: "R$ -12,50"
  // reads as 1250, then turns negative.
  for (char ch : t)
    if (ch >= '0' && ch <= '9') c = c * 10 + (ch - '0');
  return t.find('-') != std::string::npos ? -c : c;
}

// With nothing given back the answer is false, even for an amount of zero.
bool devolvido_por_inteiro(double valor, std::int64_t centavos_devolvidos) {
  // Compared as the row writes the amount, to the centavo.
  return centavos_devolvidos > 0 && centavos_devolvidos >= std::abs(centavos_exibidos(valor));
}

std::string valor_com_devolucao(double valor, std::int64_t centavos_devolvidos, bool contestado) {
  std::string t = valor_fmt(valor);
  if (devolvido_por_inteiro(valor, centavos_devolvidos)) t += " ↩ devolvido";
  else if (centavos_devolvidos > 0)
    t += " ↩ " + valor_fmt(static_cast<double>(centavos_devolvidos) / 100.0) + " devolvido";
  if (contestado) t += " ⚠ contestado";
  return t;
}

}  // namespace orvek
