#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "provider/settings.h"

namespace orvek {
// The account holder's display name from the /users/me reply: "first last",
// else the first name, else the nickname; a last name alone is never used.
// Empty text when the body is not an object or names nobody.
std::string nome_da_conta(const nlohmann::json& perfil);

// Asks the provider who holds the account of `token`; empty text on any
// failure, and nothing is sent for an empty token.
std::string consultar_nome_conta(const ConfigProvedor& cfg, const std::string& token);
}  // namespace orvek
