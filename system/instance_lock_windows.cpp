// The running copy's lock on Windows: a named mutex of the session
// (Local\orvek-<hash of the data folder>), which the system frees when its
// holder ends, however it ends.
#include <windows.h>

#include "system/instance_lock.h"
#include "system/single_instance.h"

namespace orvek {

struct TravaCopia::Impl {
  std::wstring nome;
  HANDLE mutex = nullptr;
};

TravaCopia::TravaCopia(const CanalCopia& canal) : impl_(std::make_unique<Impl>()) {
  impl_->nome = L"Local\\" + std::wstring(canal.nome.begin(), canal.nome.end());  // the name is ASCII
}

TravaCopia::~TravaCopia() { soltar(); }

TravaCopia::Resultado TravaCopia::tentar(std::string* erro) {
  if (impl_->mutex) return Resultado::Tomada;
  HANDLE h = CreateMutexW(nullptr, TRUE, impl_->nome.c_str());
  const DWORD e = GetLastError();
  const Resultado r = resultado_da_trava(h != nullptr, e);
  if (r == Resultado::Impossivel) {
    if (erro) *erro = "não foi possível criar a trava de cópia única (erro " + std::to_string(e) + ")";
    return r;
  }
  if (r == Resultado::Ocupada || r == Resultado::Negada) {
    // Not ours: our handle must not keep another copy's mutex alive.
    if (h) CloseHandle(h);
    return r;
  }
  impl_->mutex = h;
  return Resultado::Tomada;
}

void TravaCopia::soltar() {
  if (!impl_ || !impl_->mutex) return;
  ReleaseMutex(impl_->mutex);
  CloseHandle(impl_->mutex);
  impl_->mutex = nullptr;
}

}  // namespace orvek
