#include "watch/watch_state.h"

#include <ctime>

#include "provider/provider_time.h"

namespace orvek {

EstadoVigia apos_resposta(EstadoVigia e, Resposta r, std::chrono::system_clock::time_point agora) {
  switch (r) {
    case Resposta::Boa:
      return EstadoVigia{};
    case Resposta::Recusada:
      return EstadoVigia{Situacao::TokenRecusado, {}, 0, {}};
    case Resposta::Inutil:
      if (e.sem_resposta == 0) e.primeira_sem_resposta = agora;
      ++e.sem_resposta;
      if (e.sem_resposta >= 2) {
        e.situacao = Situacao::SemResposta;
        e.desde = e.primeira_sem_resposta;
      }
      return e;
  }
  return e;
}

std::string hora_local(std::chrono::system_clock::time_point t) {
  const std::tm local = tempo_local(std::chrono::system_clock::to_time_t(t));
  char buf[8];
  std::strftime(buf, sizeof buf, "%H:%M", &local);
  return buf;
}

}  // namespace orvek
