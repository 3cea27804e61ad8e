// What Windows' answer to creating the single-copy mutex means. Kept apart
// from the Windows file so its table is checked on every build.
#include "system/instance_lock.h"

namespace orvek {

namespace {
// Windows' codes, as winerror.h has them.
constexpr unsigned long kErroAcessoNegado = 5;   // ERROR_ACCESS_DENIED
constexpr unsigned long kErroJaExiste = 183;     // ERROR_ALREADY_EXISTS
}  // namespace

TravaCopia::Resultado resultado_da_trava(bool criada, unsigned long erro) {
  if (criada) return erro == kErroJaExiste ? TravaCopia::Resultado::Ocupada : TravaCopia::Resultado::Tomada;
  // A mutex this user may not open: a copy started as administrator holds
  // it, or another user's process made the name first (in this session, so
  // the name's namespace does not keep it out).
  if (erro == kErroAcessoNegado) return TravaCopia::Resultado::Negada;
  return TravaCopia::Resultado::Impossivel;
}

}  // namespace orvek
