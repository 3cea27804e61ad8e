#pragma once
#include <concepts>
#include <cstdint>
#include <string>

namespace orvek {
// "R$ " and an amount in whole centavos with two decimals, a comma for the
// decimal point, no thousands grouping. Amounts are rounded once, when a
// reply is read; here they are only written.
std::string valor_fmt(std::int64_t centavos);
std::string valor_fmt(std::floating_point auto) = delete;  // a double here would be a second rounding
// The same with the thousands grouped as Brazil writes them ("R$ 34.279,92"),
// for the lists and reports a person reads down a column; below zero
// "− R$ 12,00". The alert keeps `valor_fmt`.
std::string valor_milhar(std::int64_t centavos);
std::string valor_milhar(std::floating_point auto) = delete;

// A PIX's amount in a list, with what was taken back of it: "R$ 70,00",
// "R$ 70,00 ↩ devolvido" (all of it), "R$ 70,00 ↩ R$ 4,00 devolvido",
// "R$ 45,00 ⚠ contestado". `agrupado`: the thousands grouped (valor_milhar).
std::string valor_com_devolucao(std::int64_t centavos, std::int64_t centavos_devolvidos, bool contestado,
                                bool agrupado = false);
// All of it was given back: it no longer counts.
bool devolvido_por_inteiro(std::int64_t centavos, std::int64_t centavos_devolvidos);
}  // namespace orvek
