// Whether a folder may hold the single-copy channel: kept apart from the
// POSIX file so its table is checked on plain values, with no folder made.
#include "system/runtime_folder.h"

namespace orvek {

UsoPasta uso_da_pasta(const std::optional<EstadoPasta>& e, unsigned usuario, bool pode_fechar) {
  if (!e || !e->diretorio || e->dono != usuario) return UsoPasta::Recusar;
  if ((e->modo & 077) == 0) return UsoPasta::Usar;
  return pode_fechar ? UsoPasta::Fechar : UsoPasta::Recusar;
}

}  // namespace orvek
