// The data folder and config.json, with the token kept in the platform's store.
#include "app/application.h"
#include "store/atomic_file.h"
#include "store/log.h"
#include "store/stored_files.h"

namespace orvek {

std::filesystem::path DazuredUzevAvovivu::criar_pasta_dados() {
  try {
    auto pasta = regra_pasta_dados(ambiente_.plataforma, ambiente_.variavel, ambiente_.home);
    if (pasta && garantir_pasta(*pasta)) return *pasta;
  } catch (...) {
    registrar(Categoria::Arquivos, "a pasta de dados não pôde ser criada: " + motivo_da_excecao());
  }
  return pasta_reserva(ambiente_.caminho_inicial);
}

std::string DazuredUzevAvovivu::chave_cofre() const {
  // Keyed by the data folder, so two folders never share or overwrite a token.
  auto u8 = pasta_dados.generic_u8string();
  return "token:" + std::string(u8.begin(), u8.end());
}

void DazuredUzevAvovivu::carregar_config() {
  std::string token_arquivo, nome, id;
  std::optional<ConfigLida::ContaAConfirmar> a_confirmar;
  bool de_teste = false;
  try {
    if (auto texto = ler_arquivo(arquivo_config)) {
      if (auto c = ler_config(*texto)) {
        nome = c->nome_conta;
        id = c->id_conta;  // empty beside a token still to be confirmed
        token_arquivo = c->token;
        a_confirmar = c->conta_a_confirmar;
        de_teste = c->conta_de_teste;
      }
    }
  } catch (...) {
    // Read as an absent file: no name, and the store's token.
    registrar(Categoria::Arquivos, "config.json não pôde ser lido: " + motivo_da_excecao());
  }
  {
    std::lock_guard g(lock);
    nome_conta = nome;
    id_conta = id;
    conta_a_confirmar_ = a_confirmar;
    conta_de_teste_ = de_teste;
  }
  vigia.definir_id_conta(id);
  // A token kept in the file is the one in force (it stays there only while
  // the store has not taken it). Otherwise the store's: its usual answer
  // comes in milliseconds; a late one (a secret service still starting, a
  // keyring behind its unlock prompt) is awaited off the UI thread, and
  // until then it is not "no token".
  std::optional<LeituraToken> lida;
  std::shared_future<LeituraToken> pendente;
  try {
    if (ambiente_.cofre) {
      auto f = ambiente_.cofre->pedir_leitura(chave_cofre());
      if (f.wait_for(kPrimeiraLeitura) == std::future_status::ready) lida = f.get();
      else if (token_arquivo.empty()) pendente = f;
    }
  } catch (const std::exception& e) {
    registrar(Categoria::Arquivos, std::string("o chaveiro do sistema não pôde ser lido: ") + e.what());
  }
  using E = LeituraToken::Estado;
  if (lida && lida->estado == E::Encontrado && !lida->token.empty()) {
    vigia.definir_token(lida->token);
    return;
  }
  vigia.definir_token(token_arquivo);
  if (!token_arquivo.empty()) return;
  if (pendente.valid() || (lida && (lida->estado == E::Inalcancavel || lida->estado == E::Recusado))) {
    chaveiro_.aguardar(pendente, lida && lida->estado == E::Recusado);
    registrar(Categoria::Arquivos, "o chaveiro do sistema ainda não respondeu" +
                                       (lida && !lida->motivo.empty() ? " (" + lida->motivo + ")" : std::string()) +
                                       "; aguardando");
  }
}

bool DazuredUzevAvovivu::salvar_config() {
  // A whole save is serialised by its own mutex; `lock` is held only to read
  // the fields, so a slow keyring never stalls the worker or the alert pump.
  bool guardado = false;
  try {
    std::lock_guard serie(salvar_config_lock_);
    const std::string t = vigia.token_atual();
    ConfigLida escrita;
    {
      std::lock_guard g(lock);
      escrita.nome_conta = nome_conta;
      escrita.id_conta = id_conta;
      escrita.conta_a_confirmar = conta_a_confirmar_;
      escrita.conta_de_teste = conta_de_teste_;
    }
    try {
      guardado = ambiente_.cofre && ambiente_.cofre->gravar(chave_cofre(), t);
    } catch (...) {
      registrar(Categoria::Arquivos, "o chaveiro do sistema falhou ao guardar: " + motivo_da_excecao());
    }
    std::string conteudo = escrever_config(escrita);
    if (!guardado) {
      // The file drops its token only once the store holds one: it may be
      // the only copy. Nothing new is written in the clear.
      registrar(Categoria::Arquivos, "o chaveiro do sistema não guardou o token; config.json mantém o que tinha");
      std::string do_arquivo;
      if (auto texto = ler_arquivo(arquivo_config))
        if (auto c = ler_config(*texto)) do_arquivo = c->token;
      if (!do_arquivo.empty() && do_arquivo != t) return false;  // its name stays with its token
      if (!do_arquivo.empty()) {
        escrita.token = do_arquivo;
        conteudo = escrever_config(escrita);
      }
    }
    std::string erro;
    const bool gravado = gravar_atomico(arquivo_config, conteudo, &erro);
    if (!gravado) registrar(Categoria::Arquivos, "não foi possível gravar config.json: " + erro);
    anotar_gravacao_config(gravado ? "" : erro.empty() ? "falha desconhecida" : erro);
  } catch (...) {
    const std::string motivo = motivo_da_excecao();
    registrar(Categoria::Arquivos, "não foi possível gravar config.json: " + motivo);
    anotar_gravacao_config(motivo);
  }
  return guardado;
}

void DazuredUzevAvovivu::anotar_gravacao_config(const std::string& falha) {
  {
    std::lock_guard g(falha_config_lock_);
    if (falha == falha_config_) return;
    falha_config_ = falha;
  }
  estado_mudou();
}

}  // namespace orvek
