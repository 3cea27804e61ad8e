#pragma once
#include <cstdint>
#include <string>

namespace orvek {
// "R$ " and the amount with two decimals, a comma for the decimal point, no
// thousands grouping; halves of a cent round away from zero.
std::string valor_fmt(double valor);
// The amount in whole centavos as valor_fmt writes it (0 when not finite),
// so sums and comparisons agree with what the rows say.
std::int64_t centavos_exibidos(double valor);

// A PIX's amount in a list, with what was taken back of it: "R$ 70,00",
// "R$ 70,00 ↩ devolvido" (all of it), "R$ 70,00 ↩ R$ 4,00 devolvido",
// "R$ 45,00 ⚠ contestado".
std::string valor_com_devolucao(double valor, std::int64_t centavos_devolvidos, bool contestado);
// All of it was given back: it no longer counts.
bool devolvido_por_inteiro(double valor, std::int64_t centavos_devolvidos);
}  // namespace orvek
