#pragma once
// The heap a thread keeps: what operator new gave threads marked with
// contar_esta_thread(), less what of it was freed since (on any thread).
// Linking this file in replaces the program's operator new and delete.
#include <cstdint>

namespace orvek::teste {

void contar_esta_thread();
// Bytes live now of what was counted: in blocks under 16 KiB (a structure
// that grows by one node a payment shows here), and in larger blocks (an
// array that doubles, a reply's text).
struct MemoriaContada {
  std::int64_t pequenos = 0, grandes = 0;
};
MemoriaContada memoria_contada();

}  // namespace orvek::teste
