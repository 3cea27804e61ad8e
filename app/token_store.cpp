// The in-memory store, on every platform.
#include "app/token_store.h"

namespace orvek {

// The read is made on the calling thread, so the future handed back is already fulfilled. When ler
// finds nothing, r keeps its default state and an empty token.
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

std::optional<std::string> GuardaMemoria::ler(const std::string& chave) {
  std::lock_guard g(m_);
  auto it = entradas_.find(chave);
  if (it == entradas_.end()) return std::nullopt;
  return it->second;
}

bool GuardaMemoria::gravar(const std::string& chave, const std::string& token) {
  std::lock_guard g(m_);
  if (recusar) return false;
  // Erasing keeps ler from finding an empty token; removing an absent key still returns true.
  if (token.empty()) entradas_.erase(chave);
  else entradas_[chave] = token;
  return true;
}

}  // namespace orvek
