/*
 * Keeps tokens in a map under one mutex; writing an empty token removes the entry, so a later read
 * gives nullopt rather than empty text.
 */
#include "tests/support/memory_token_store.h"

namespace orvek::teste {

std::optional<std::string> GuardaMemoria::ler(const std::string& chave) {
  std::lock_guard g(m_);
  auto it = entradas_.find(chave);
  if (it == entradas_.end()) return std::nullopt;
  return it->second;
}

bool GuardaMemoria::gravar(const std::string& chave, const std::string& token) {
  std::lock_guard g(m_);
  if (recusar) return false;
  if (token.empty()) entradas_.erase(chave);
  else entradas_[chave] = token;
  return true;
}

}  // namespace orvek::teste
