// The data folder and the stored state of the application object.
#include "app/application.h"
#include "app/token_store.h"

namespace orvek {

std::filesystem::path DazuredUzevAvovivu::criar_pasta_dados() {
  try {
    auto pasta = regra_pasta_dados(ambiente_.plataforma, ambiente_.variavel, ambiente_.home);
    if (pasta && garantir_pasta(*pasta)) return *pasta;
  } catch (...) {
  }
  return pasta_reserva(ambiente_.caminho_inicial);
}

std::string DazuredUzevAvovivu::chave_cofre() const {
  // Keyed by the data folder, so two folders never share or overwrite a token.
  auto u8 = pasta_dados.generic_u8string();
  return "token:" + std::string(u8.begin(), u8.end());
}

void DazuredUzevAvovivu::carregar_config() {
  std::string token_arquivo;
  try {
    if (auto texto = ler_arquivo(arquivo_config)) {
      if (auto c = ler_config(*texto)) {
        nome_conta = c->nome_conta;
        token_arquivo = c->token;
      }
    }
  } catch (...) {
  }
  try {
    auto guardado = CofreToken("ORVEK", chave_cofre(), ambiente_.espera_cofre).ler();
    token = (guardado && !guardado->empty()) ? *guardado : token_arquivo;
  } catch (...) {
    token = token_arquivo;
  }
}

void DazuredUzevAvovivu::salvar_config() {
  // A whole save is serialised by its own mutex; `lock` is held only to read
  // the fields, so a slow keyring never stalls the worker or the alert pump.
  try {
    std::lock_guard serie(salvar_config_lock_);
    std::string t, nome;
    {
      std::lock_guard g(lock);
      t = token;
      nome = nome_conta;
    }
    try {
      CofreToken("ORVEK", chave_cofre(), ambiente_.espera_cofre).gravar(t);
    } catch (...) {
    }
    gravar_atomico(arquivo_config, escrever_config(nome));
  } catch (...) {
  }
}

void DazuredUzevAvovivu::carregar_ids() {
  try {
    auto texto = ler_arquivo(arquivo_ids);
    if (!texto) return;
    if (auto lidos = ler_ids(*texto)) ids = std::move(*lidos);
  } catch (...) {
  }
}

void DazuredUzevAvovivu::salvar_ids() {
  try {
    std::lock_guard g(lock);
    gravar_atomico(arquivo_ids, escrever_ids(ids));
  } catch (...) {
  }
}

}  // namespace orvek
