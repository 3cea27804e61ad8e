#include "provider/provider_time.h"

#include <cstdio>

namespace orvek {

namespace {
bool digitos(const std::string& s, std::size_t ini, std::size_t n, int& valor) {
  if (ini + n > s.size()) return false;
  valor = 0;
  for (std::size_t i = ini; i < ini + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    valor = valor * 10 + (s[i] - '0');
  }
  return true;
}
}  // namespace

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
  if (!ymd.ok() || h > 23 || mi > 59 || se > 60) return std::nullopt;
  return Instante{sys_days{ymd} + hours{h} + minutes{mi} + seconds{se} + milliseconds{ms} - minutes{desvio_min}};
}

std::string escrever_instante(Instante t, int minutos_utc) {
  using namespace std::chrono;
  const auto local = t + minutes{minutos_utc};
  const auto dia = floor<days>(local);
  const year_month_day ymd{dia};
  const hh_mm_ss hms{local - dia};
  const int m = minutos_utc < 0 ? -minutos_utc : minutos_utc;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03d%c%02d:%02d", int(ymd.year()),
                unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()), int(hms.minutes().count()),
                int(hms.seconds().count()), int(hms.subseconds().count()), minutos_utc < 0 ? '-' : '+', m / 60,
                m % 60);
  return buf;
}

}  // namespace orvek
