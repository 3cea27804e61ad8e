#pragma once
// Payment IDs and the seen set: what every layer agrees a payment is.
#include <cstdint>
#include <unordered_set>

namespace orvek {

using IdPagamento = std::int64_t;
using ConjuntoIds = std::unordered_set<IdPagamento>;

}  // namespace orvek
