#include "ui/status_text.h"

namespace orvek {

std::string texto_status(const std::string& nome_conta, bool monitorando, std::size_t pagamentos, bool tem_token,
                         const std::string& pasta_dados, const std::string& problema, bool sem_bandeja,
                         bool aguardando_chaveiro, const std::string& falha_gravacao) {
  const std::string token = tem_token ? "✅ OK" : aguardando_chaveiro ? "⏳ aguardando o chaveiro" : "❌ Não configurado";
  const std::string estado = !problema.empty() ? "⚠ " + problema : monitorando ? "✅ Ativo" : "❌ Parado";
  return "📊 STATUS\n"
         "\n"
         "Titular: " +
         (nome_conta.empty() ? std::string("Não configurado") : nome_conta) + "\n" +
         "Monitorando: " + estado + "\n" +
         (falha_gravacao.empty() ? std::string() : texto_falha_gravacao(falha_gravacao) + "\n") +
         "Pagamentos: " + std::to_string(pagamentos) + "\n" + "Token: " + token +
         "\n" + "\n" + "📁 Dados: " + pasta_dados + (sem_bandeja ? "\nSem ícone na bandeja: use o menu de aplicativos" : "");
}

std::string texto_falha_gravacao(const std::string& motivo) {
  return "⚠ Não foi possível gravar na pasta de dados: " + motivo;
}

std::string dica_com_falha_gravacao(const std::string& dica, const std::string& falha_gravacao) {
  if (falha_gravacao.empty()) return dica;
  const auto quebra = dica.find('\n');
  const std::string titulo = dica.substr(0, quebra);
  const std::string resto = quebra == std::string::npos ? std::string() : dica.substr(quebra);
  return titulo + "\n" + texto_falha_gravacao(falha_gravacao) + resto;
}

std::string nome_exibido(const std::string& nome_conta, bool nome_pendente) {
  return nome_conta.empty() && nome_pendente ? "aguardando resposta do Mercado Pago" : nome_conta;
}

std::string problema_status(Situacao situacao, const std::string& desde_hhmm) {
  switch (situacao) {
    case Situacao::TokenRecusado: return "Token recusado";
    case Situacao::SemResposta: return "Sem resposta desde " + desde_hhmm;
    default: return {};
  }
}

std::string texto_dica(Situacao situacao, const std::string& desde_hhmm) {
  const std::string titulo = "Monitor PIX Tarnel";
  switch (situacao) {
    case Situacao::Ok: return titulo;
    case Situacao::TokenRecusado: return titulo + "\n⚠ Token recusado pelo Mercado Pago";
    case Situacao::SemResposta: return titulo + "\n⚠ Sem resposta do Mercado Pago desde " + desde_hhmm;
    case Situacao::SemToken: return titulo + "\nToken não configurado";
  }
  return titulo;
}

std::string texto_dica_aguardando_chaveiro() { return "Monitor PIX Tarnel\n⚠ Aguardando o chaveiro do sistema"; }

}  // namespace orvek
