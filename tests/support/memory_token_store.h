#pragma once
// A token store in memory, for tests that do not test the platform's store.
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "system/token_store.h"

namespace orvek::teste {

// Lives as long as the process; shared by every object given the same one.
class GuardaMemoria : public GuardaToken {
 public:
  std::optional<std::string> ler(const std::string& chave) override;
  bool gravar(const std::string& chave, const std::string& token) override;
  bool recusar = false;  // to act as a store that refuses every write

 private:
  std::mutex m_;
  std::map<std::string, std::string> entradas_;
};

}  // namespace orvek::teste
