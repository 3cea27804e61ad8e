#pragma once
// Reading a reply's members without trusting their shape.
#include <nlohmann/json.hpp>

namespace orvek::campos {

// The member `chave` of an object; nullptr when absent or not an object.
inline const nlohmann::json* membro(const nlohmann::json& obj, const char* chave) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(chave);
  return it == obj.end() ? nullptr : &*it;
}

inline bool texto_igual(const nlohmann::json* v, const char* esperado) {
  return v && v->is_string() && *v == esperado;
}

}  // namespace orvek::campos
