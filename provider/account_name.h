#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "provider/requests.h"
#include "provider/settings.h"

namespace orvek {
// The account holder's display name from the /users/me reply: "first last",
// else the first name, else the nickname; a last name alone is never used.
// Empty text when the body is not an object or names nobody.
std::string nome_da_conta(const nlohmann::json& perfil);

// The account's id from the same reply, as text; empty when it has none.
std::string id_da_conta(const nlohmann::json& perfil);

// The profile is a test user's (`tags` holds "test_user", or its e-mail is
// a @testuser.com one): such an account never sees a real PIX.
bool conta_de_teste(const nlohmann::json& perfil);

struct ConsultaConta {
  std::string nome;  // empty on any failure or when the profile names nobody
  std::string id;    // empty on any failure or when the profile has no id
  bool de_teste = false;
  RespostaApi resposta;
};
// Asks the provider who holds the account of `token`; nothing is sent for an
// empty token.
ConsultaConta consultar_conta(const ConfigProvedor& cfg, const std::string& token, const Cancelar& cancelado = {});
std::string consultar_nome_conta(const ConfigProvedor& cfg, const std::string& token);
// The provider gave no answer to a lookup (no reply, a time-out, a 5xx or
// any status other than a refusal): worth asking again.
inline bool sem_resposta(const RespostaApi& r) { return r.desfecho != Desfecho::Ok && !token_recusado(r); }
}  // namespace orvek
