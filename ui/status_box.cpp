#include "ui/status_box.h"

#include <QMessageBox>

#include "app/application.h"
#include "ui/widgets.h"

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

void DazuredUzevAvovivu::mostrar_status() {
  try {
    if (!root) return;
    std::string texto;
    {
      std::lock_guard g(lock);
      auto pasta = pasta_dados.u8string();
      texto = texto_status(nome_conta, monitorando, ids.size(), !token.empty(), std::string(pasta.begin(), pasta.end()));
    }
    QMessageBox::information(root, QStringLiteral("Status"), qs(texto));
  } catch (...) {
  }
}

}  // namespace orvek
