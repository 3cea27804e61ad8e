#pragma once
#include <string>

namespace orvek {
// "R$ " and the amount with two decimals, a comma for the decimal point, no
// thousands grouping; halves of a cent round away from zero.
std::string valor_fmt(double valor);
}  // namespace orvek
