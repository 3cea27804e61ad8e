#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace orvek {
// The account holder's display name from the /users/me reply: "first last",
// else the first name, else the nickname; a last name alone is never used.
// Empty text when the body is not an object or names nobody.
std::string nome_da_conta(const nlohmann::json& perfil);
}  // namespace orvek
