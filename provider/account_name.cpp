/*
 * Asks the provider whose account a token belongs to and reads a display name and an id out of the
 * reply. A failure does not leave here as an exception: it comes back as an answer with a reason
 * and an empty name and id.
 */
#include "provider/account_name.h"

#include "provider/requests.h"
#include "store/log.h"
#include "store/stored_files.h"

namespace orvek {

namespace {
// A key that is absent, null or not a string reads as empty, so callers need only one test.
std::string texto_de(const nlohmann::json& obj, const char* chave) {
  auto it = obj.find(chave);
  if (it == obj.end() || !it->is_string()) return {};
  return it->get<std::string>();
}
}  // namespace

// The nickname is used whenever the first name is missing, even if there is a last name.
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
    }
  } catch (...) {
    // Reported up as no answer: the name is asked again later.
    registrar(Categoria::Provedor, "a consulta da conta falhou: " + motivo_da_excecao());
    // Drops whatever was filled in before the exception, so no caller sees a reply or name from a
    // failed query.
    c.resposta = {};
    c.resposta.motivo = "falha interna";
    c.nome.clear();
    c.id.clear();
  }
  return c;
}

std::string consultar_nome_conta(const ConfigProvedor& cfg, const std::string& token) {
  return consultar_conta(cfg, token).nome;
}

}  // namespace orvek
