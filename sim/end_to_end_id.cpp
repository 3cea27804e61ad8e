// End-to-end IDs as PIX gives them, for the substitute's payments and for
// tests built for Windows alike (no POSIX time functions here).
#include <chrono>
#include <cstdio>
#include <random>

#include "sim/substitute.h"

namespace orvek::sim {

std::string Substituto::id_fim_a_fim(const std::string& ispb, std::int64_t ms, unsigned semente) {
  using namespace std::chrono;
  const sys_time<milliseconds> t{milliseconds{ms}};
  const auto dia = floor<days>(t);
  const year_month_day ymd{dia};
  const hh_mm_ss hms{floor<minutes>(t - dia)};
  char quando[16];
  std::snprintf(quando, sizeof quando, "%04d%02u%02u%02d%02d", int(ymd.year()), unsigned(ymd.month()),
                unsigned(ymd.day()), int(hms.hours().count()), int(hms.minutes().count()));
  static const char letras[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::mt19937 rng(semente);
  std::string fim;
  for (int i = 0; i < 11; ++i) fim += letras[rng() % (sizeof letras - 1)];
  return "E" + ispb + quando + fim;
}

}  // namespace orvek::sim
