// The account's name: looked up at start-up, and again after later rounds
// while the provider has not answered, in line with token changes.
#include "app/application.h"
#include "provider/account_name.h"
#include "store/log.h"

namespace orvek {

std::string DazuredUzevAvovivu::obter_nome_conta() { return consultar_nome_conta(ambiente_.provedor, vigia.token_atual()); }

std::string DazuredUzevAvovivu::id_da_conta_atual() {
  std::lock_guard g(lock);
  return id_conta;
}

void DazuredUzevAvovivu::completar_nome_conta() {
  const std::string t = vigia.token_atual();
  {
    std::lock_guard g(lock);
    if (t.empty()) return;
    // A stored name means no lookup before the UI; a missing id is learnt
    // by one after the first round, so that a renewed token is known for
    // the same account's.
    if (!nome_conta.empty()) {
      if (id_conta.empty()) nome_pendente_ = true;
      return;
    }
  }
  ConsultaConta c = consultar_conta(ambiente_.provedor, t);
  vigia.anotar_resposta(c.resposta);  // the lookup tells whether watching can work, like a poll
  if (sem_resposta(c.resposta)) {
    // Asked again after the worker's rounds until the provider answers.
    {
      std::lock_guard g(lock);
      nome_se_vazio_.clear();
    }
    nome_pendente_ = true;
    return;
  }
  bool mudou = false;
  {
    std::lock_guard g(lock);
    if (nome_conta.empty() && !c.nome.empty()) {
      nome_conta = c.nome;
      mudou = true;
    }
    if (id_conta.empty() && !c.id.empty()) {
      id_conta = c.id;
      mudou = true;
    }
    if (conta_de_teste_ != c.de_teste) {
      conta_de_teste_ = c.de_teste;
      mudou = true;
    }
  }
  if (vigia.token_atual() == t) vigia.definir_id_conta(c.id);
  if (mudou) salvar_config();  // a name still unknown is tried again at the next start
}

void DazuredUzevAvovivu::repetir_nome_conta() {
  if (!nome_pendente_ || saindo_ || nome_em_curso_.exchange(true)) return;
  // In line with token changes: a name is never stored beside another
  // account's token.
  const bool dada = tarefas_.dar([this] {
    try {
      const std::string t = vigia.token_atual();
      if (!saindo_ && nome_pendente_ && !t.empty()) {
        const ConsultaConta c = consultar_conta(ambiente_.provedor, t);
        if (token_recusado(c.resposta)) {
          nome_pendente_ = false;  // the watching state tells of it; a new token looks up its own name
        } else if (!sem_resposta(c.resposta) && !saindo_ && nome_pendente_ && vigia.token_atual() == t) {
          std::string nome;
          bool a_confirmar = false;
          {
            std::lock_guard n(lock);
            // A stored name stays when the provider names nobody; an id is
            // only ever filled in, never emptied or replaced here, and a
            // token still to be confirmed gets its id from the watcher's
            // confirmation alone.
            if (!c.nome.empty()) nome_conta = c.nome;
            else if (nome_conta.empty()) nome_conta = nome_se_vazio_;
            a_confirmar = conta_a_confirmar_.has_value();
            if (id_conta.empty() && !a_confirmar) id_conta = c.id;
            conta_de_teste_ = c.de_teste;
            nome = nome_conta;
          }
          if (!a_confirmar) vigia.definir_id_conta(c.id);
          nome_pendente_ = false;
          if (!nome.empty()) salvar_config();
        }
      }
    } catch (const std::exception& e) {
      registrar(Categoria::Provedor, std::string("a consulta do nome da conta falhou: ") + e.what());
    }
    nome_em_curso_ = false;
  });
  if (!dada) nome_em_curso_ = false;
}

}  // namespace orvek
