#pragma once
// Whether watching works, as the tray, the status box and the log tell it.
#include <chrono>
#include <string>

#include "provider/https_get.h"

namespace orvek {

enum class Situacao {
  Ok,             // the last reply was a good one
  TokenRecusado,  // the provider answered 401 or 403
  SemResposta,    // two or more rounds in a row without a usable reply
  SemToken,       // no token stored
};

struct EstadoVigia {
  Situacao situacao = Situacao::Ok;
  CausaFalha causa = CausaFalha::SemResposta;      // SemResposta: what the last failed reply told of why
  std::chrono::system_clock::time_point desde{};  // SemResposta: the first round without an answer
  int sem_resposta = 0;                            // rounds in a row without a usable reply
  std::chrono::system_clock::time_point primeira_sem_resposta{};
  bool operator==(const EstadoVigia&) const = default;
};

// What one reply of the provider amounted to, for the watching state.
enum class Resposta {
  Boa,       // status 200 with a JSON body
  Recusada,  // 401 or 403
  Inutil,    // no answer, a connection or certificate failure, another status, not JSON
};

// The state after one round whose reply was `r`, at time `agora`; `causa`
// for a reply of no use.
EstadoVigia apos_resposta(EstadoVigia estado, Resposta r, std::chrono::system_clock::time_point agora,
                          CausaFalha causa = CausaFalha::SemResposta);

// The log's words for a cause ("sem internet", "sem resposta do Mercado Pago", ...).
const char* nome_da_causa(CausaFalha causa);

// The PC's clock counts as off when it differs from the provider's by more than this.
inline constexpr std::chrono::minutes kToleranciaRelogio{5};
// desvio: the PC's clock less the provider's.
inline bool relogio_desviado(std::chrono::seconds desvio) {
  return desvio > kToleranciaRelogio || desvio < -std::chrono::seconds(kToleranciaRelogio);
}

// "HH:MM" in local time.
std::string hora_local(std::chrono::system_clock::time_point t);
// "15/12 às 09:00" in local time.
std::string dia_e_hora_local(std::chrono::system_clock::time_point t);

}  // namespace orvek
