#include "store/stored_files.h"

#include <algorithm>
#include <charconv>
#include <string_view>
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
  ConfigLida c;
  c.nome_conta = nome_conta;
  return escrever_config(c);
}

std::string escrever_config(const ConfigLida& c) {
  std::string s = "{\"nome_conta\": " + texto_json(c.nome_conta);
  // An id never stands beside a token whose account is to be confirmed.
  if (c.conta_a_confirmar) {
    s += ", \"conta_a_confirmar\": true";
    if (!c.conta_a_confirmar->id_anterior.empty())
      s += ", \"id_conta_anterior\": " + texto_json(c.conta_a_confirmar->id_anterior);
    if (c.conta_a_confirmar->desde_ms) s += ", \"token_dado_em_ms\": " + std::to_string(*c.conta_a_confirmar->desde_ms);
  } else if (!c.id_conta.empty()) {
    s += ", \"id_conta\": " + texto_json(c.id_conta);
  }
  if (c.conta_de_teste) s += ", \"conta_de_teste\": true";
  if (!c.token.empty()) s += ", \"token\": " + texto_json(c.token);
  return s + "}";
}

std::string escrever_ids(const ConjuntoIds& ids) {
  // The set iterates in rising order, so the same set always gives the same bytes.
  static constexpr char kInicio[] = "{\"ids\": [";
  // Room for the worst case: an int64 takes up to 20 characters with its sign, plus 2 for the
  // separator, and the last 2 are for the closing brackets. For {1, 2} that is 9 + 44 + 2 = 55
  // bytes, cut to the 15 written at the end. Changing the separator or prefix means changing this
  // sum, since the bare writes below check no bounds.
  std::string s(sizeof kInicio - 1 + ids.size() * 22 + 2, '\0');
  char* p = s.data();
  p = std::copy(kInicio, kInicio + sizeof kInicio - 1, p);
  bool primeiro = true;
  for (IdPagamento id : ids) {
    if (!primeiro) {
      *p++ = ',';
      *p++ = ' ';
    }
    primeiro = false;
    p = std::to_chars(p, s.data() + s.size(), id).ptr;
  }
  *p++ = ']';
  *p++ = '}';
  s.resize(static_cast<size_t>(p - s.data()));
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
  // An id of another shape is no id: the account is then taken as unknown,
  // never the file as damaged (it still holds the name and maybe the token).
  if (auto it = j.find("id_conta"); it != j.end()) c.id_conta = id_conta_de(*it);
  // Anything but false is a token still to be confirmed: a damaged mark
  // must not make a stored id trusted for a token it was never confirmed for.
  if (auto it = j.find("conta_a_confirmar"); it != j.end() && *it != false) {
    ConfigLida::ContaAConfirmar a;
    if (const auto anterior = j.find("id_conta_anterior"); anterior != j.end()) a.id_anterior = id_conta_de(*anterior);
    // Of another shape: none, and the start that reads it counts from itself.
    if (const auto desde = j.find("token_dado_em_ms"); desde != j.end() && desde->is_number_integer())
      a.desde_ms = desde->get<std::int64_t>();
    c.conta_a_confirmar = a;
    c.id_conta.clear();
  }
  if (auto it = j.find("conta_de_teste"); it != j.end()) c.conta_de_teste = *it == true;
  return c;
}

std::string id_conta_de(const nlohmann::json& valor) {
  if (valor.is_string()) return valor.get<std::string>();
  // The sign is tested before the conversion, since a negative number read as unsigned would wrap
  // to a large one.
  if (valor.is_number_integer() && valor >= 0) return std::to_string(valor.get<std::uint64_t>());
  return {};
}

namespace {
// Exactly the form escrever_ids writes ({"ids": [1, 2]}): nullopt for any
// other text, which the general reader then takes.
std::optional<std::vector<IdPagamento>> ler_ids_na_forma_escrita(const std::string& texto) {
  static constexpr std::string_view kInicio = "{\"ids\": [";
  // The two extra characters are the closing brackets; they also guarantee that the first *p below
  // lies inside the text.
  if (texto.size() < kInicio.size() + 2 || std::string_view(texto).substr(0, kInicio.size()) != kInicio)
    return std::nullopt;
  const char* p = texto.data() + kInicio.size();
  const char* fim = texto.data() + texto.size();
  std::vector<IdPagamento> ids;
  ids.reserve(texto.size() / 14);
  if (*p != ']') {
    for (;;) {
      // After a separator p may equal fim: *p is then the string's terminating null, and
      // from_chars refuses the empty range. A minus sign must have a digit right after it.
      if (*p == '+' || (*p == '-' && (p + 1 == fim || p[1] < '0' || p[1] > '9'))) return std::nullopt;
      if (*p == '0' && p + 1 < fim && p[1] >= '0' && p[1] <= '9') return std::nullopt;  // JSON has no leading zeros
      // The leading-zero rule again behind a minus sign: -01 is turned away, while -0 passes and
      // reads as 0.
      if (*p == '-' && p + 2 < fim && p[1] == '0' && p[2] >= '0' && p[2] <= '9') return std::nullopt;
      IdPagamento v;
      auto [q, ec] = std::from_chars(p, fim, v);
      if (ec != std::errc() || q == p) return std::nullopt;
      ids.push_back(v);
      p = q;
      if (fim - p >= 2 && p[0] == ',' && p[1] == ' ') {
        p += 2;
        continue;
      }
      break;
    }
  }
  // Whatever stopped the loop is judged here. In [1.5]} from_chars stops at the point, four
  // characters remain instead of two, and the text goes to the general reader.
  if (fim - p != 2 || p[0] != ']' || p[1] != '}') return std::nullopt;
  return ids;
}
}  // namespace

std::optional<ConjuntoIds> ler_ids(const std::string& texto) {
  if (auto rapido = ler_ids_na_forma_escrita(texto)) return ConjuntoIds::de_vetor(std::move(*rapido));
  json j = json::parse(texto, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  auto it = j.find("ids");
  if (it == j.end()) return ConjuntoIds{};
  if (!it->is_array()) return std::nullopt;
  std::vector<IdPagamento> ids;
  ids.reserve(it->size());
  for (const json& v : *it) {
    if (v.is_number_unsigned()) {
      auto u = v.get<std::uint64_t>();
      // Checked before the cast: 9223372036854775808, one above the int64 maximum, would turn
      // negative. One bad entry refuses the whole text instead of being dropped, so a set is never
      // returned with IDs silently lost.
      if (u > static_cast<std::uint64_t>(std::numeric_limits<IdPagamento>::max())) return std::nullopt;
      ids.push_back(static_cast<IdPagamento>(u));
    } else if (v.is_number_integer()) {
      ids.push_back(v.get<IdPagamento>());
    } else {
      return std::nullopt;
    }
  }
  return ConjuntoIds::de_vetor(std::move(ids));
}

std::string escrever_preferencias(const Preferencias& p) {
  return std::string("{\"falar_valor\": ") + (p.falar_valor ? "true" : "false") + "}";
}

std::optional<Preferencias> ler_preferencias(const std::string& texto) {
  json j = json::parse(texto, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return std::nullopt;
  Preferencias p;
  // An absent or null key keeps the default from the struct; a value of another type refuses the
  // text.
  if (auto it = j.find("falar_valor"); it != j.end() && !it->is_null()) {
    if (!it->is_boolean()) return std::nullopt;
    p.falar_valor = it->get<bool>();
  }
  return p;
}

}  // namespace orvek
