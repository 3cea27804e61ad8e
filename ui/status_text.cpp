#include "ui/status_text.h"

namespace orvek {

std::string texto_status(const std::string& nome_conta, bool monitorando, std::size_t pagamentos, bool tem_token,
                         const std::string& pasta_dados) {
  return "📊 STATUS\n"
         "\n"
         "Titular: " +
         (nome_conta.empty() ? std::string("Não configurado") : nome_conta) + "\n" +
         "Monitorando: " + (monitorando ? "✅ Ativo" : "❌ Parado") + "\n" +
         "Pagamentos: " + std::to_string(pagamentos) + "\n" + "Token: " + (tem_token ? "✅ OK" : "❌ Não configurado") +
         "\n" + "\n" + "📁 Dados: " + pasta_dados;
}

}  // namespace orvek
