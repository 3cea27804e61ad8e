// What every store shares: a read asked for, answered from ler().
#include "system/token_store.h"

namespace orvek {

std::shared_future<LeituraToken> GuardaToken::pedir_leitura(const std::string& chave) {
  std::promise<LeituraToken> p;
  LeituraToken r;
  if (auto t = ler(chave)) {
    r.estado = LeituraToken::Estado::Encontrado;
    r.token = *t;
  }
  p.set_value(std::move(r));
  return p.get_future().share();
}

}  // namespace orvek
