/*
 * Builds the Portuguese texts that tell the person how the watching goes: the status summary, the
 * tooltips, and the warnings about the clock, the data folder and the account. The functions only
 * turn their arguments into text and keep no state. An empty string means "nothing to report" both
 * in arguments and in results, so what one function returns can go straight into another that
 * leaves the line out. The summary and the tooltip take their words for a failed connection from
 * one shared function.
 */
#include "ui/status_text.h"

#include <cstdio>

namespace orvek {

std::string texto_status(const std::string& nome_conta, bool monitorando, std::size_t pagamentos, bool tem_token,
                         const std::string& pasta_dados, const std::string& problema, bool sem_bandeja,
                         bool aguardando_chaveiro, const std::string& falha_gravacao,
                         const std::string& aviso_relogio) {
  // A token already set wins over a keyring still being waited for, so the hourglass shows only
  // while there is no token.
  const std::string token = tem_token ? "✅ OK" : aguardando_chaveiro ? "⏳ aguardando o chaveiro" : "❌ Não configurado";
  // A problem hides both other states, even when `monitorando` is false.
  const std::string estado = !problema.empty() ? "⚠ " + problema : monitorando ? "✅ Ativo" : "❌ Parado";
  return "📊 STATUS\n"
         "\n"
         "Titular: " +
         (nome_conta.empty() ? std::string("Não configurado") : nome_conta) + "\n" +
         "Monitorando: " + estado + "\n" +
         (falha_gravacao.empty() ? std::string() : texto_falha_gravacao(falha_gravacao) + "\n") +
         (aviso_relogio.empty() ? std::string() : aviso_relogio + "\n") +
         "Pagamentos: " + std::to_string(pagamentos) + "\n" + "Token: " + token +
         "\n" + "\n" + "📁 Dados: " + pasta_dados + (sem_bandeja ? "\nSem ícone na bandeja: use o menu de aplicativos" : "");
}

std::string texto_falha_gravacao(const std::string& motivo) {
  return "⚠ Não foi possível gravar na pasta de dados: " + motivo;
}

std::string dica_com_falha_gravacao(const std::string& dica, const std::string& falha_gravacao) {
  // With no failure the tooltip passes through unchanged. Otherwise it is cut at its first line
  // break, and the rest keeps that break at its head: "A\nB" becomes "A\n⚠ …\nB", and a lone "A"
  // becomes "A\n⚠ …" with nothing trailing.
  if (falha_gravacao.empty()) return dica;
  const auto quebra = dica.find('\n');
  const std::string titulo = dica.substr(0, quebra);
  const std::string resto = quebra == std::string::npos ? std::string() : dica.substr(quebra);
  return titulo + "\n" + texto_falha_gravacao(falha_gravacao) + resto;
}

std::string nome_exibido(const std::string& nome_conta, bool nome_pendente) {
  // A known name is shown even while a lookup is pending; with neither a name nor a lookup the
  // result stays empty.
  return nome_conta.empty() && nome_pendente ? "aguardando resposta do Mercado Pago" : nome_conta;
}

namespace {
// What to fix, in the words of the status box; the tooltip says the same,
// and names the provider when it is the one not answering.
std::string problema_da_causa(CausaFalha causa, const std::string& desde_hhmm, bool na_dica) {
  switch (causa) {
    case CausaFalha::SemInternet: return "Sem internet desde " + desde_hhmm;
    case CausaFalha::Relogio: return "Relógio do computador errado: acerte a data e a hora";
    case CausaFalha::Interceptada: return "Conexão não segura desde " + desde_hhmm + ": a rede pede login ou usa um proxy?";
    case CausaFalha::Proxy: return "O proxy da rede recusou a conexão desde " + desde_hhmm;
    case CausaFalha::ProxySemResposta: return "O proxy da rede não responde desde " + desde_hhmm;
    case CausaFalha::ProxyNaoEncontrado: return "O nome do proxy da rede não foi encontrado desde " + desde_hhmm;
    case CausaFalha::CertificadosAusentes: return "Certificados do sistema ausentes: reinstale o Orvek";
    // Leaves the switch for the shared ending below, the one text that differs between the status
    // box and the tooltip.
    case CausaFalha::SemResposta: break;
  }
  return (na_dica ? "Sem resposta do Mercado Pago desde " : "Sem resposta desde ") + desde_hhmm;
}
}  // namespace

std::string texto_consultando() { return "Consultando…"; }

std::string texto_busca_cortada() {
  return "⚠ Lista incompleta: o Mercado Pago não lista mais de 10.000 pagamentos numa busca";
}

std::string problema_status(Situacao situacao, const std::string& desde_hhmm, CausaFalha causa) {
  switch (situacao) {
    case Situacao::TokenRecusado: return "Token recusado";
    case Situacao::SemResposta: return problema_da_causa(causa, desde_hhmm, false);
    // Empty for working and for having no token alike: the summary then falls back to "Ativo" or
    // "Parado", and its Token line tells the rest.
    default: return {};
  }
}

std::string texto_dica(Situacao situacao, const std::string& desde_hhmm, CausaFalha causa) {
  const std::string titulo = "Monitor PIX Tarnel";
  switch (situacao) {
    case Situacao::Ok: return titulo;
    case Situacao::TokenRecusado: return titulo + "\n⚠ Token recusado pelo Mercado Pago";
    case Situacao::SemResposta: return titulo + "\n⚠ " + problema_da_causa(causa, desde_hhmm, true);
    case Situacao::SemToken: return titulo + "\nToken não configurado";
  }
  // Reached only by a value outside the cases above; the plain title is the fallback.
  return titulo;
}

std::string texto_desvio_relogio(std::chrono::seconds desvio) {
  // The size is worked out without its sign, so rounding is the same both ways; the sign comes
  // back only in the last word.
  const long long segundos = desvio.count() < 0 ? -desvio.count() : desvio.count();
  // Half a minute rounds up: 89 s gives 1 min, 90 s gives 2. Rounding comes before the split into
  // hours, so 3599 s reads "1 h 00 min" and never "60 min".
  const long long minutos = (segundos + 30) / 60;
  std::string r;
  if (minutos >= 60) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld h %02lld min", minutos / 60, minutos % 60);
    r = buf;
  } else {
    r = std::to_string(minutos) + " min";
  }
  return r + (desvio.count() < 0 ? " atrasado" : " adiantado");
}

std::string texto_aviso_relogio(std::chrono::seconds desvio) {
  // The tolerance is decided by `relogio_desviado` alone; this function adds no limit of its own.
  if (!relogio_desviado(desvio)) return {};
  return "⚠ Relógio do computador " + texto_desvio_relogio(desvio);
}

std::string texto_pix_para_outra_conta() { return "Os Pix chegam para outra conta: confira o token"; }

std::string texto_conta_de_teste() {
  return "⚠ Este token é de uma conta de teste: os Pix de verdade não aparecem nela. Use o Access Token das "
         "credenciais de produção.";
}

std::string texto_servidor_de_teste() { return "⚠ Servidor de teste"; }

std::string texto_dica_aguardando_chaveiro() { return "Monitor PIX Tarnel\n⚠ Aguardando o chaveiro do sistema"; }

}  // namespace orvek
