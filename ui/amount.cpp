/*
 * Turns whole centavos into real amounts as text by integer division and remainder alone; the list
 * text picks one of the two formatters and adds refund and dispute marks after it.
 */
#include "ui/amount.h"

#include <cstdlib>

namespace orvek {

std::string valor_fmt(std::int64_t centavos) {
  // Unsigned, so the most negative value has a magnitude too.
  const std::uint64_t m = centavos < 0 ? 0 - static_cast<std::uint64_t>(centavos) : static_cast<std::uint64_t>(centavos);
  std::string centimos = std::to_string(m % 100);
  if (centimos.size() < 2) centimos.insert(0, "0");
  // The sign is written apart from the digits because -5 centavos has 0 reais, which would lose
  // it: "R$ -0,05".
  return "R$ " + std::string(centavos < 0 ? "-" : "") + std::to_string(m / 100) + "," + centimos;
}

std::string valor_milhar(std::int64_t centavos) {
  const std::uint64_t m = centavos < 0 ? 0 - static_cast<std::uint64_t>(centavos) : static_cast<std::uint64_t>(centavos);
  std::string reais = std::to_string(m / 100);
  // Works from the right, so inserted dots never shift the positions still to come: "34279" gets
  // one at 2, and i = 2 ends the loop.
  for (std::size_t i = reais.size(); i > 3; i -= 3) reais.insert(i - 3, ".");
  std::string centimos = std::to_string(m % 100);
  if (centimos.size() < 2) centimos.insert(0, "0");
  return std::string(centavos < 0 ? "− " : "") + "R$ " + reais + "," + centimos;
}

bool devolvido_por_inteiro(std::int64_t centavos, std::int64_t centavos_devolvidos) {
  // Without the first test, a zero amount with nothing returned would count as given back.
  return centavos_devolvidos > 0 && centavos_devolvidos >= (centavos < 0 ? -centavos : centavos);
}

std::string valor_com_devolucao(std::int64_t centavos, std::int64_t centavos_devolvidos, bool contestado,
                                bool agrupado) {
  auto valor = [agrupado](std::int64_t c) { return agrupado ? valor_milhar(c) : valor_fmt(c); };
  std::string t = valor(centavos);
  if (devolvido_por_inteiro(centavos, centavos_devolvidos)) t += " ↩ devolvido";
  else if (centavos_devolvidos > 0)
    t += " ↩ " + valor(centavos_devolvidos) + " devolvido";
  if (contestado) t += " ⚠ contestado";
  return t;
}

}  // namespace orvek
