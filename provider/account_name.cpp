/*
 * Asks the provider for an account's profile and takes from it a display name, an id and whether
 * it is a test account. consultar_conta sends the request and, only when the outcome is Ok, hands
 * the body to the three readers, which give empty text or false for a member that is missing or of
 * another type. An exception from the request or the readers becomes an answer with no name or id.
 */
#include "provider/account_name.h"

#include <cctype>

#include "provider/requests.h"
#include "store/log.h"
#include "store/stored_files.h"

namespace orvek {

namespace {
std::string texto_de(const nlohmann::json& obj, const char* chave) {
  auto it = obj.find(chave);
  if (it == obj.end() || !it->is_string()) return {};
  return it->get<std::string>();
}
}  // namespace

std::string nome_da_conta(const nlohmann::json& perfil) {
  if (!perfil.is_object()) return {};
  std::string primeiro = texto_de(perfil, "first_name");
  std::string ultimo = texto_de(perfil, "last_name");
  if (!primeiro.empty() && !ultimo.empty()) return primeiro + " " + ultimo;
  if (!primeiro.empty()) return primeiro;
  return texto_de(perfil, "nickname");
}

std::string id_da_conta(const nlohmann::json& perfil) {
  if (!perfil.is_object()) return {};
  auto it = perfil.find("id");
  return it == perfil.end() ? std::string() : id_conta_de(*it);
}

bool conta_de_teste(const nlohmann::json& perfil) {
  if (!perfil.is_object()) return false;
  if (auto tags = perfil.find("tags"); tags != perfil.end() && tags->is_array())
    for (const auto& t : *tags)
      if (t.is_string() && t.get<std::string>() == "test_user") return true;
  std::string email = texto_de(perfil, "email");
  for (char& ch : email) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const std::string dominio = "@testuser.com";
  return email.size() > dominio.size() && email.compare(email.size() - dominio.size(), dominio.size(), dominio) == 0;
}

ConsultaConta consultar_conta(const ConfigProvedor& cfg, const std::string& token, const Cancelar& cancelado) {
  ConsultaConta c;
  try {
    if (token.empty()) {
      c.resposta.motivo = "no token";
      return c;
    }
    c.resposta = pedir(cfg, alvo_conta(), token, cancelado);
    if (c.resposta.desfecho == Desfecho::Ok) {
      c.nome = nome_da_conta(c.resposta.corpo);
      c.id = id_da_conta(c.resposta.corpo);
      c.de_teste = conta_de_teste(c.resposta.corpo);
    }
  } catch (...) {
    // Reported up as no answer: the name is asked again later.
    registrar(Categoria::Provedor, "a consulta da conta falhou: " + motivo_da_excecao());
    // The exception may come after some fields were filled, so all are reset and no half-read
    // profile is returned.
    c.resposta = {};
    c.resposta.motivo = "falha interna";
    c.nome.clear();
    c.id.clear();
    c.de_teste = false;
  }
  return c;
}

std::string consultar_nome_conta(const ConfigProvedor& cfg, const std::string& token) {
  return consultar_conta(cfg, token).nome;
}

}  // namespace orvek
