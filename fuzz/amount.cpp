// Amount text for any count of centavos.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ui/amount.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t n) {
  if (n < sizeof(std::int64_t)) return 0;
  std::int64_t v;
  std::memcpy(&v, dados, sizeof v);
  const std::string s = orvek::valor_fmt(v);
  if (s.rfind("R$ ", 0) != 0) __builtin_trap();
  // The shortest text, "R$ 0,00", has 7 characters; testing the size first also keeps size() - 3
  // from wrapping around on shorter text.
  if (s.size() < 7 || s[s.size() - 3] != ',') __builtin_trap();
  return 0;
}
