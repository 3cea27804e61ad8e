#pragma once
// Reading an error reply's members without trusting their shape (a payment
// is read by provider/payment.h).
#include <nlohmann/json.hpp>

namespace orvek::campos {

// The member `chave` of an object; nullptr when absent or not an object.
inline const nlohmann::json* membro(const nlohmann::json& obj, const char* chave) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(chave);
  return it == obj.end() ? nullptr : &*it;
}

}  // namespace orvek::campos
