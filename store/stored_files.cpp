#include "store/stored_files.h"

#include <algorithm>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace orvek {

namespace {
std::string texto_json(const std::string& s) {
  return json(s).dump(-1, ' ', /*ensure_ascii=*/true, json::error_handler_t::replace);
}
}  // namespace

std::string escrever_config(const std::string& nome_conta) {
  return "{\"nome_conta\": " + texto_json(nome_conta) + "}";
}

std::string escrever_config(const std::string& nome_conta, const std::string& token) {
  return "{\"nome_conta\": " + texto_json(nome_conta) + ", \"token\": " + texto_json(token) + "}";
}

std::string escrever_ids(const ConjuntoIds& ids) {
  // Sorted only so that the same set always gives the same bytes.
  std::vector<IdPagamento> ordem(ids.begin(), ids.end());
  std::sort(ordem.begin(), ordem.end());
  std::string s = "{\"ids\": [";
  s.reserve(s.size() + ordem.size() * 13 + 2);
  for (size_t i = 0; i < ordem.size(); ++i) {
    if (i) s += ", ";
    s += std::to_string(ordem[i]);
  }
  s += "]}";
  return s;
}

std::optional<ConfigLida> ler_config(const std::string& texto) {
  json j = json::parse(texto, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return std::nullopt;
  ConfigLida c;
  for (auto [chave, destino] : {std::pair{"nome_conta", &c.nome_conta}, std::pair{"token", &c.token}}) {
    auto it = j.find(chave);
    if (it == j.end() || it->is_null()) continue;
    if (!it->is_string()) return std::nullopt;
    *destino = it->get<std::string>();
  }
  return c;
}

std::optional<ConjuntoIds> ler_ids(const std::string& texto) {
  json j = json::parse(texto, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  ConjuntoIds ids;
  auto it = j.find("ids");
  if (it == j.end()) return ids;
  if (!it->is_array()) return std::nullopt;
  ids.reserve(it->size());
  for (const json& v : *it) {
    if (v.is_number_unsigned()) {
      auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<IdPagamento>::max())) return std::nullopt;
      ids.insert(static_cast<IdPagamento>(u));
    } else if (v.is_number_integer()) {
      ids.insert(v.get<IdPagamento>());
    } else {
      return std::nullopt;
    }
  }
  return ids;
}

}  // namespace orvek
