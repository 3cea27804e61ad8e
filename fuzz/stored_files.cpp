// The readers of config.json and ids.json, and the writers' round trip.
#include <cstddef>
#include <cstdint>
#include <string>

#include "store/stored_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t n) {
  const std::string texto(reinterpret_cast<const char*>(dados), n);
  if (auto c = orvek::ler_config(texto)) {
    const std::string escrito = orvek::escrever_config(c->nome_conta);
    auto de_novo = orvek::ler_config(escrito);
    if (!de_novo) __builtin_trap();  // what we write we can read
    for (unsigned char ch : escrito)
      if (ch > 0x7e) __builtin_trap();  // and it is pure ASCII
  }
  // Any bytes as a name: never a crash, always readable back.
  if (!orvek::ler_config(orvek::escrever_config(texto))) __builtin_trap();
  if (auto ids = orvek::ler_ids(texto)) {
    auto de_novo = orvek::ler_ids(orvek::escrever_ids(*ids));
    if (!de_novo || *de_novo != *ids) __builtin_trap();
  }
  return 0;
}
