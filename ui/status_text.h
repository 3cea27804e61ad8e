#pragma once
#include <cstddef>
#include <string>

namespace orvek {
// The status summary: eight lines, no line break at the end. The token
// itself never appears, only whether one is set.
std::string texto_status(const std::string& nome_conta, bool monitorando, std::size_t pagamentos, bool tem_token,
                         const std::string& pasta_dados);
}  // namespace orvek
