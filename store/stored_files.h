#pragma once
// The stored files: their exact written form and tolerant readers.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "store/payment_id.h"

namespace orvek {

// One-line JSON, ": " and ", " separators, pure ASCII (non-ASCII as lowercase
// \u escapes). Invalid UTF-8 is replaced, never fatal.
std::string escrever_config(const std::string& nome_conta);

struct ConfigLida {
  std::string nome_conta;
  // The provider's number for the account (its /users/me id): a new token of
  // the same account keeps the account's place. Empty when not known.
  std::string id_conta;
  std::string token;  // a legacy token kept in the file; never written back
  // The token in force was given while the provider could not say whose it
  // is: its account is still to be confirmed, and no id stands beside it.
  struct ContaAConfirmar {
    std::string id_anterior;  // the account watched until then (whose seen set ids.json holds); empty: not known
    std::optional<std::int64_t> desde_ms;  // when the token was given, ms since the epoch on the provider's clock
    bool operator==(const ContaAConfirmar&) const = default;
  };
  std::optional<ContaAConfirmar> conta_a_confirmar = std::nullopt;
  bool conta_de_teste = false;  // the provider names the account a test user
};
// The same with the account's id when known, and the legacy `token` member,
// kept only while the token store has not taken the token.
std::string escrever_config(const ConfigLida& c);
// An account's id as the provider's /users/me and config.json give it: a
// string as it is, a non-negative integer in decimal; anything else (null,
// a negative or fractional number, another type) is no id, as empty text.
std::string id_conta_de(const nlohmann::json& valor);
std::string escrever_ids(const ConjuntoIds& ids);
// nullopt when the text is not a JSON object or a known key has a wrong type.
std::optional<ConfigLida> ler_config(const std::string& texto);
// nullopt unless "ids" is absent or an array of 64-bit integers.
std::optional<ConjuntoIds> ler_ids(const std::string& texto);

// preferencias.json: the person's settings; what is absent takes its default.
struct Preferencias {
  bool falar_valor = true;  // the alert says the amount aloud
};
std::string escrever_preferencias(const Preferencias& p);
// nullopt when the text is not a JSON object or a known key has a wrong type.
std::optional<Preferencias> ler_preferencias(const std::string& texto);

}  // namespace orvek
