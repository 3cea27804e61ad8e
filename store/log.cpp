/*
 * Sends each log line to one replaceable destination, a function-local static guarded by a single
 * mutex. definir_registro swaps it; registrar takes a copy and calls that, or writes to standard
 * error when none is set.
 */
#include "store/log.h"

#include <cstdio>
#include <mutex>

namespace orvek {

namespace {
std::mutex& trava() {
  static std::mutex m;
  return m;
}
Registro& destino_atual() {
  static Registro r;
  return r;
}
const char* nome(Categoria c) {
  switch (c) {
    case Categoria::Vigia: return "orvek.watch";
    case Categoria::Arquivos: return "orvek.store";
    case Categoria::Provedor: return "orvek.provider";
    case Categoria::Voz: return "orvek.voice";
    case Categoria::Interface: return "orvek.ui";
  }
  return "orvek";
}
}  // namespace

std::string motivo_da_excecao() {
  try {
    // Rethrows the exception in flight to sort it by type. Called with none in flight, this ends
    // the process through std::terminate.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "exceção desconhecida";
  }
}

void definir_registro(Registro destino) {
  std::lock_guard g(trava());
  destino_atual() = std::move(destino);
}

void registrar(Categoria categoria, const std::string& linha) {
  Registro r;
  {
    // Copied so that the call below runs with the lock released: a destination that itself logs or
    // calls definir_registro would otherwise deadlock. It may therefore run on several threads at
    // once.
    std::lock_guard g(trava());
    r = destino_atual();
  }
  if (r) {
    r(categoria, linha);
    return;
  }
  std::fprintf(stderr, "%s: %s\n", nome(categoria), linha.c_str());
}

}  // namespace orvek
