#pragma once
// Instants as the provider writes them ("2026-12-16T15:40:00.000-03:00") and
// as its search ranges take them. Rounds are placed on the provider's own
// clock, never the PC's, which may be hours off.
#include <chrono>
#include <ctime>
#include <optional>
#include <string>

namespace orvek {

using Instante = std::chrono::time_point<std::chrono::system_clock, std::chrono::milliseconds>;

// "yyyy-MM-ddTHH:mm:ss[.SSS](Z|±HH:MM|±HHMM)"; anything else is absent.
std::optional<Instante> ler_instante(const std::string& texto);
// The same form, milliseconds included, at `minutos_utc` from UTC.
std::string escrever_instante(Instante t, int minutos_utc = 0);

// The PC's own day, in its time zone: the first instant of the local date
// `agora` falls on (midnight, or the hour after it when the clocks skip
// midnight for daylight saving), and the offset from UTC in force then.
struct InicioDia {
  Instante instante;
  int minutos_utc = 0;
  std::string texto() const { return escrever_instante(instante, minutos_utc); }  // the provider's form
};
InicioDia inicio_do_dia_local(std::chrono::system_clock::time_point agora);

// `t` on the PC's clock, in its time zone.
std::tm tempo_local(std::time_t t);

}  // namespace orvek
