#pragma once
// Whether watching works, as the tray, the status box and the log tell it.
#include <chrono>
#include <string>

namespace orvek {

enum class Situacao {
  Ok,             // the last reply was a good one
  TokenRecusado,  // the provider answered 401 or 403
  SemResposta,    // two or more rounds in a row without a usable reply
  SemToken,       // no token stored
};

struct EstadoVigia {
  Situacao situacao = Situacao::Ok;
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

// The state after one round whose reply was `r`, at time `agora`.
EstadoVigia apos_resposta(EstadoVigia estado, Resposta r, std::chrono::system_clock::time_point agora);

// "HH:MM" in local time.
std::string hora_local(std::chrono::system_clock::time_point t);

}  // namespace orvek
