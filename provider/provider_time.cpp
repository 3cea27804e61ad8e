/*
 * Converts between the provider's timestamp text and millisecond instants in UTC, and finds where
 * the PC's local day begins. Reading subtracts the written offset and writing adds the requested
 * one, so the two undo each other. The day's start is looked up through the system's time zone
 * rules, corrected around clock changes, then paired with the offset in force at that start rather
 * than at the moment asked about.
 */
#include "provider/provider_time.h"

#include <cstdio>
#include <ctime>

namespace orvek {

namespace {
// The length is checked before any character is read, so a short text fails cleanly. `valor` has
// meaning only when this returns true.
bool digitos(const std::string& s, std::size_t ini, std::size_t n, int& valor) {
  if (ini + n > s.size()) return false;
  valor = 0;
  for (std::size_t i = ini; i < ini + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    valor = valor * 10 + (s[i] - '0');
  }
  return true;
}
// Minutes east of UTC at `t`: the local wall clock read as if it were UTC,
// less `t` (portable, where tm_gmtoff is not).
int minutos_utc_em(std::time_t t) {
  using namespace std::chrono;
  const std::tm l = tempo_local(t);
  const sys_days dia{year{l.tm_year + 1900} / month{static_cast<unsigned>(l.tm_mon + 1)} /
                     day{static_cast<unsigned>(l.tm_mday)}};
  const auto parede = dia + hours{l.tm_hour} + minutes{l.tm_min} + seconds{l.tm_sec};
  // At UTC-3, the instant 03:00Z shows 00:00 on the wall clock, so the difference is -180.
  return static_cast<int>(duration_cast<minutes>(parede - sys_seconds{seconds{t}}).count());
}

bool mesma_data(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}
bool data_anterior(const std::tm& a, const std::tm& b) {
  if (a.tm_year != b.tm_year) return a.tm_year < b.tm_year;
  if (a.tm_mon != b.tm_mon) return a.tm_mon < b.tm_mon;
  return a.tm_mday < b.tm_mday;
}
}  // namespace

std::tm tempo_local(std::time_t t) {
  std::tm r{};
#ifdef _WIN32
  localtime_s(&r, &t);
#else
  localtime_r(&t, &r);
#endif
  return r;
}

InicioDia inicio_do_dia_local(std::chrono::system_clock::time_point agora) {
  using namespace std::chrono;
  const std::time_t t_agora = system_clock::to_time_t(agora);
  const std::tm hoje = tempo_local(t_agora);
  std::tm meia_noite{};
  meia_noite.tm_year = hoje.tm_year;
  meia_noite.tm_mon = hoje.tm_mon;
  meia_noite.tm_mday = hoje.tm_mday;
  // Lets mktime decide whether daylight saving holds at midnight; reusing the flag of `hoje` could
  // shift the result by an hour on a day the clocks change.
  meia_noite.tm_isdst = -1;
  std::time_t t = std::mktime(&meia_noite);
  // When mktime fails, the wall time elapsed is taken off instead: at 15:40:00 that is 56400
  // seconds. If the clocks changed since midnight this lands off the mark, and the two loops below
  // pull it back.
  if (t == static_cast<std::time_t>(-1)) t = t_agora - (hoje.tm_hour * 3600 + hoje.tm_min * 60 + hoje.tm_sec);
  // Where midnight does not exist, mktime may answer with the day before:
  // the day begins at the first quarter hour that is on its own date.
  for (int i = 0; i < 12 && data_anterior(tempo_local(t), hoje); ++i) t += 15 * 60;
  // Nor may it fall past the day's start (a midnight that happens twice).
  for (int i = 0; i < 12 && mesma_data(tempo_local(t - 15 * 60), hoje); ++i) t -= 15 * 60;
  return {Instante{duration_cast<milliseconds>(seconds{t})}, minutos_utc_em(t)};
}

std::optional<Instante> ler_instante(const std::string& s) {
  using namespace std::chrono;
  int a, mes, d, h, mi, se;
  if (!digitos(s, 0, 4, a) || s.size() < 19 || s[4] != '-' || !digitos(s, 5, 2, mes) || s[7] != '-' ||
      !digitos(s, 8, 2, d) || s[10] != 'T' || !digitos(s, 11, 2, h) || s[13] != ':' || !digitos(s, 14, 2, mi) ||
      s[16] != ':' || !digitos(s, 17, 2, se))
    return std::nullopt;
  std::size_t i = 19;
  int ms = 0;
  if (i < s.size() && s[i] == '.') {
    std::size_t j = i + 1;
    int casas = 0;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
      // Digits past the third are dropped, not rounded, but still counted: ".1239" gives 123,
      // while ".5" gives 5 and is scaled to 500 below.
      if (casas < 3) ms = ms * 10 + (s[j] - '0');
      ++casas;
      ++j;
    }
    if (casas == 0) return std::nullopt;
    for (int k = casas; k < 3; ++k) ms *= 10;
    i = j;
  }
  int desvio_min = 0;
  if (i < s.size() && s[i] == 'Z') {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    const int sinal = s[i] == '-' ? -1 : 1;
    int oh, om;
    if (!digitos(s, i + 1, 2, oh)) return std::nullopt;
    std::size_t k = i + 3;
    if (k < s.size() && s[k] == ':') ++k;
    if (!digitos(s, k, 2, om) || oh > 23 || om > 59) return std::nullopt;
    desvio_min = sinal * (oh * 60 + om);
    i = k + 2;
  } else {
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  const year_month_day ymd{year{a}, month{static_cast<unsigned>(mes)}, day{static_cast<unsigned>(d)}};
  // Impossible dates such as 30 February fail here. Second 60 is let through for leap seconds, and
  // the sum below carries it into the next minute.
  if (!ymd.ok() || h > 23 || mi > 59 || se > 60) return std::nullopt;
  // The offset is east of UTC, hence the subtraction: 15:40 at -03:00 is 15:40 plus 180 minutes,
  // 18:40Z.
  return Instante{sys_days{ymd} + hours{h} + minutes{mi} + seconds{se} + milliseconds{ms} - minutes{desvio_min}};
}

std::string escrever_instante(Instante t, int minutos_utc) {
  using namespace std::chrono;
  const auto local = t + minutes{minutos_utc};
  const auto dia = floor<days>(local);
  const year_month_day ymd{dia};
  const hh_mm_ss hms{local - dia};
  // The sign is printed apart from the digits, because -30 / 60 is 0 and would lose it: -30 must
  // come out as "-00:30".
  const int m = minutos_utc < 0 ? -minutos_utc : minutos_utc;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03d%c%02d:%02d", int(ymd.year()),
                unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()), int(hms.minutes().count()),
                int(hms.seconds().count()), int(hms.subseconds().count()), minutos_utc < 0 ? '-' : '+', m / 60,
                m % 60);
  return buf;
}

}  // namespace orvek
