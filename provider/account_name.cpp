#include "provider/account_name.h"

#include "app/application.h"
#include "provider/requests.h"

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

std::string DazuredUzevAvovivu::obter_nome_conta() {
  try {
    std::string t;
    {
      std::lock_guard g(lock);
      t = token;
    }
    if (t.empty()) return {};
    RespostaApi r = pedir(ambiente_.provedor, alvo_conta(), t);
    if (r.desfecho != Desfecho::Ok) return {};
    return nome_da_conta(r.corpo);
  } catch (...) {
    return {};
  }
}

void DazuredUzevAvovivu::completar_nome_conta() {
  {
    std::lock_guard g(lock);
    if (token.empty() || !nome_conta.empty()) return;
  }
  std::string nome = obter_nome_conta();
  if (nome.empty()) return;  // tried again at the next start
  {
    std::lock_guard g(lock);
    nome_conta = nome;
  }
  salvar_config();
}

}  // namespace orvek
