/*
 * Replaces the global operator new and delete so that their blocks pass through alocar and
 * liberar, which keep two totals of live bytes. A header before each block remembers its size and
 * whether the allocating thread was marked, so a release on another thread subtracts exactly what
 * was added.
 */
#include "tests/support/owner_heap.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace orvek::teste {

namespace {
constexpr std::size_t kGrande = 16 * 1024;
std::atomic<std::int64_t> pequenos{0}, grandes{0};
thread_local bool contada = false;

// Each block carries its size and whether it is counted, ahead of what is handed out.
struct alignas(std::max_align_t) Cabecalho {
  std::size_t tamanho;
  bool contado;
};

void* alocar(std::size_t n) {
  // For a request of zero bytes, one extra byte keeps the returned pointer inside the block.
  auto* c = static_cast<Cabecalho*>(std::malloc(sizeof(Cabecalho) + (n ? n : 1)));
  if (!c) throw std::bad_alloc();
  c->tamanho = n;
  c->contado = contada;
  // The header is left out of the totals: a request of 16383 bytes adds 16383 to the small ones,
  // one of 16384 goes to the large.
  if (c->contado) (n < kGrande ? pequenos : grandes).fetch_add(static_cast<std::int64_t>(n), std::memory_order_relaxed);
  return c + 1;
}

void liberar(void* p) noexcept {
  if (!p) return;
  auto* c = static_cast<Cabecalho*>(p) - 1;
  // Reads the block's flag, not the thread's: a block from before contar_esta_thread() was never
  // added and must not be subtracted.
  if (c->contado)
    (c->tamanho < kGrande ? pequenos : grandes).fetch_sub(static_cast<std::int64_t>(c->tamanho), std::memory_order_relaxed);
  std::free(c);
}
}  // namespace

void contar_esta_thread() { contada = true; }
MemoriaContada memoria_contada() { return {pequenos.load(), grandes.load()}; }

}  // namespace orvek::teste

void* operator new(std::size_t n) { return orvek::teste::alocar(n); }
void* operator new[](std::size_t n) { return orvek::teste::alocar(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return orvek::teste::alocar(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return orvek::teste::alocar(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { orvek::teste::liberar(p); }
void operator delete[](void* p) noexcept { orvek::teste::liberar(p); }
void operator delete(void* p, std::size_t) noexcept { orvek::teste::liberar(p); }
void operator delete[](void* p, std::size_t) noexcept { orvek::teste::liberar(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { orvek::teste::liberar(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { orvek::teste::liberar(p); }
