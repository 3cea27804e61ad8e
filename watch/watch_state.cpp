/*
 * Turns the outcome of each round into the next watching state, and supplies the words and local
 * times used to tell of it. The state is passed in and returned by value, so the caller must keep
 * the result for the count of failures to build up.
 */
#include "watch/watch_state.h"

#include <ctime>

#include "provider/provider_time.h"

namespace orvek {

EstadoVigia apos_resposta(EstadoVigia e, Resposta r, std::chrono::system_clock::time_point agora, CausaFalha causa) {
  switch (r) {
    case Resposta::Boa:
      return EstadoVigia{};
    case Resposta::Recusada:
      // This also resets the count, so a refusal between two useless replies breaks their run.
      return EstadoVigia{Situacao::TokenRecusado};
    case Resposta::Inutil:
      e.causa = causa;  // the latest word on why; the time stays that of the first failure
      if (e.sem_resposta == 0) e.primeira_sem_resposta = agora;
      ++e.sem_resposta;
      // One failure leaves situacao as it was. Failures at 10:00 and 10:01 give SemResposta on the
      // second, with desde at 10:00.
      if (e.sem_resposta >= 2) {
        e.situacao = Situacao::SemResposta;
        e.desde = e.primeira_sem_resposta;
      }
      return e;
  }
  return e;
}

const char* nome_da_causa(CausaFalha causa) {
  switch (causa) {
    case CausaFalha::SemInternet: return "sem internet";
    case CausaFalha::Relogio: return "relógio do computador errado (certificado fora da validade)";
    case CausaFalha::Interceptada: return "conexão não segura (certificado não confere)";
    case CausaFalha::Proxy: return "o proxy da rede recusou a conexão";
    case CausaFalha::ProxySemResposta: return "o proxy da rede não responde";
    case CausaFalha::ProxyNaoEncontrado: return "o nome do proxy da rede não foi encontrado";
    case CausaFalha::CertificadosAusentes: return "certificados do sistema ausentes";
    case CausaFalha::SemResposta: break;
  }
  return "sem resposta do Mercado Pago";
}

std::string hora_local(std::chrono::system_clock::time_point t) {
  const std::tm local = tempo_local(std::chrono::system_clock::to_time_t(t));
  char buf[8];
  // Five characters and the terminator fit in 8 bytes; a longer format needs a larger buffer, as
  // strftime leaves the contents unspecified when it runs out.
  std::strftime(buf, sizeof buf, "%H:%M", &local);
  return buf;
}

std::string dia_e_hora_local(std::chrono::system_clock::time_point t) {
  const std::tm local = tempo_local(std::chrono::system_clock::to_time_t(t));
  char buf[24];
  std::strftime(buf, sizeof buf, "%d/%m às %H:%M", &local);
  return buf;
}

}  // namespace orvek
