// Amount text for any double a reply could carry.
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <string>

#include "ui/amount.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t n) {
  if (n < sizeof(double)) return 0;
  double v;
  std::memcpy(&v, dados, sizeof v);
  const std::string s = orvek::valor_fmt(v);
  if (s.rfind("R$ ", 0) != 0) __builtin_trap();
  // The shortest finite text is like "R$ 0,00": seven characters, with the comma third from the
  // end. NaN and infinities only need the prefix.
  if (std::isfinite(v) && (s.size() < 7 || s[s.size() - 3] != ',')) __builtin_trap();
  return 0;
}
