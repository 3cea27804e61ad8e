// The token change: a new account to watch, from a fresh baseline, or the
// same account's new credential, from where it was, without ever holding up
// the UI thread. It runs on the application's task thread,
// in line with the start-up's lookup and the name's later lookups.

#include <QObject>

#include "app/application.h"
#include "provider/account_name.h"
#include "watch/decisions.h"
#include "store/log.h"
#include "ui/status_text.h"
#include "ui/token_dialog.h"

namespace orvek {

namespace {
// The box waits this long at most for the new account's first history page.
constexpr std::chrono::seconds kEsperaPrimeiraPagina{30};
}  // namespace

ResultadoSalvar DazuredUzevAvovivu::trocar_token(const std::string& novo) {
  ResultadoSalvar r;
  if (saindo_) return r;
  // When the token was given: should its account be named late, what that
  // account was paid from now on is news.
  Instante dado_em = vigia.agora_no_provedor();
  const auto dado_mono = ambiente_.relogio->monotonico();
  // The lookup goes first, with the new token in hand only: a token the
  // provider refuses replaces nothing, and the old worker keeps watching.
  const ConsultaConta conta = consultar_conta(ambiente_.provedor, novo);
  if (token_recusado(conta.resposta)) {
    r.recusado = true;
    return r;
  }
  if (saindo_) return r;
  // From here this token is the one in force: a keyring that answers late
  // no longer replaces it.
  chaveiro_.token_definido();
  // Judged against the account the watcher's state is of (the app's copy
  // may not have heard of a confirmation yet); a token still to be
  // confirmed: the one watched before it, whose seen set it holds.
  const Vigia::ContaVigiada vigiada = vigia.conta_vigiada();
  const bool a_confirmar = vigiada.a_confirmar.has_value();
  std::string conhecido = a_confirmar ? *vigiada.a_confirmar : vigiada.id;
  // The same token saved again while its account is still to be named: it
  // was given when first saved, and its account's watching begins there.
  std::optional<Instante> dado_antes;
  {
    std::lock_guard g(lock);
    if (conhecido.empty() && !a_confirmar) conhecido = id_conta;
    if (a_confirmar && vigia.token_atual() == novo && conta_a_confirmar_ && conta_a_confirmar_->desde_ms)
      dado_antes = Instante(std::chrono::milliseconds(*conta_a_confirmar_->desde_ms));
  }
  if (conhecido.empty() && !a_confirmar && !vigia.token_atual().empty()) {
    // The watched account's id was never learnt: the token in force may
    // still tell it.
    const ConsultaConta antiga = consultar_conta(ambiente_.provedor, vigia.token_atual());
    conhecido = antiga.id;
  }
  // A reply that names no account tells nothing against a known one: a
  // guess would judge another account's payments against this one's place.
  const bool pendente =
      sem_resposta(conta.resposta) || (conta.resposta.desfecho == Desfecho::Ok && conta.id.empty() && !conhecido.empty());
  // "Conta MP" only when the provider names nobody.
  r.nome = pendente ? "" : conta.nome.empty() ? "Conta MP" : conta.nome;
  r.conta_de_teste = !pendente && conta.de_teste;
  if (pendente) {
    registrar(Categoria::Vigia, "o Mercado Pago não disse de quem é o novo token; a vigia pergunta de novo antes de seguir");
    return confirmar_conta_depois(novo, conhecido, dado_em, dado_mono, std::move(r));
  }
  if (dado_antes) {
    // The watcher holds this token's moment, and asks whose it is at once:
    // it dates that moment by the provider's own clock.
    return confirmar_conta_depois(novo, conhecido, *dado_antes, std::nullopt, std::move(r));
  }
  // Only an account the provider names as another is a new account; the
  // same id, or none known to compare with, keeps the place watched.
  if (conta_do_token(conhecido, conta.id) == ContaDoToken::Mesma) return renovar_token(novo, conta.id, std::move(r));
  // The old worker ends before the new account exists for it: nothing polls
  // an account before its history's newest page is in.
  parar_worker();
  vigia.definir_token(novo);
  {
    std::lock_guard g(lock);
    nome_conta = r.nome;
    id_conta = conta.id;
    conta_a_confirmar_.reset();
    conta_de_teste_ = conta.de_teste;
    nome_se_vazio_ = "Conta MP";
  }
  nome_pendente_ = false;
  r.guardado = salvar_config();
  // Until here an exit still saves the old account's seen set.
  vigia.nova_conta(novo, conta.id);
  return vigiar_depois_da_troca(std::move(r));
}

ResultadoSalvar DazuredUzevAvovivu::vigiar_depois_da_troca(ResultadoSalvar r, bool esperar_pagina) {
  if (!iniciar_worker()) {
    if (!saindo_) {
      r.falha_vigia = true;
      registrar(Categoria::Vigia, "o token foi guardado, mas a vigia não começou");
    }
    return r;
  }
  // The box shows once the history's newest page is in; the rest fills in behind.
  if (esperar_pagina) vigia.esperar_primeira_pagina(kEsperaPrimeiraPagina);
  return r;
}

ResultadoSalvar DazuredUzevAvovivu::confirmar_conta_depois(const std::string& novo, const std::string& conhecido,
                                                           Instante dado_em,
                                                           std::optional<Relogio::Monotonico> dado_mono,
                                                           ResultadoSalvar r) {
  // The provider did not say whose the token is. Resetting the account on a
  // guess would mark what arrived while the old token was refused as
  // history; taking another account's for this one would announce its
  // history. So the token is in force and stored now, the place watched
  // stays, and the watcher asks again before its next round: the same
  // account goes on from where it was, another starts from its baseline.
  parar_worker();
  vigia.confirmar_conta(novo, conhecido, dado_em, dado_mono);
  {
    // No id stands beside a token it was not confirmed for, here or in
    // config.json: a restart asks the provider before filtering anything.
    std::lock_guard g(lock);
    id_conta.clear();
    conta_a_confirmar_ = ConfigLida::ContaAConfirmar{conhecido, dado_em.time_since_epoch().count()};
    conta_de_teste_ = false;
  }
  r.guardado = salvar_config();
  if (r.nome.empty()) r.nome = nome_exibido("", true);  // whose it is, the provider has not said yet
  if (saindo_) return r;
  // No page comes before the provider answers: the box says so now.
  return vigiar_depois_da_troca(std::move(r), /*esperar_pagina=*/false);
}

void DazuredUzevAvovivu::conta_confirmada(const ConsultaConta& conta, bool outra) {
  // On the task thread, in line with token changes: a later change wins.
  tarefas_.dar([this, id = conta.id, nome = conta.nome, teste = conta.de_teste, outra, token = vigia.token_atual()] {
    if (saindo_ || vigia.token_atual() != token) return;
    {
      std::lock_guard g(lock);
      const bool mudou = outra || (!id.empty() && !id_conta.empty() && id != id_conta);
      if (!id.empty()) id_conta = id;
      if (!nome.empty()) nome_conta = nome;
      else if (mudou || nome_conta.empty()) nome_conta = "Conta MP";
      conta_a_confirmar_.reset();
      conta_de_teste_ = teste;
    }
    nome_pendente_ = false;
    salvar_config();
    estado_mudou();
  });
}

ResultadoSalvar DazuredUzevAvovivu::renovar_token(const std::string& novo, const std::string& id, ResultadoSalvar r) {
  // A new credential of the account being watched (the old one revoked or
  // rotated): its seen set, where its next round begins and its history
  // stay, so the next good round reads all that happened meanwhile. The
  // owner stops only for the token to change hands; its state outlives it.
  registrar(Categoria::Vigia, "novo token da mesma conta; a vigia segue de onde estava");
  parar_worker();
  vigia.definir_token(novo);
  {
    std::lock_guard g(lock);
    nome_conta = r.nome;
    if (!id.empty()) id_conta = id;  // learnt now when it was not known; never emptied
    conta_a_confirmar_.reset();
    conta_de_teste_ = r.conta_de_teste;
    nome_se_vazio_ = "Conta MP";
  }
  vigia.definir_id_conta(id);
  nome_pendente_ = false;
  r.guardado = salvar_config();
  if (saindo_) return r;
  return vigiar_depois_da_troca(std::move(r));
}

void DazuredUzevAvovivu::iniciar_vigia() {
  // In line with token changes asked for meanwhile.
  tarefas_.dar([this] {
    if (saindo_) return;
    std::optional<ConfigLida::ContaAConfirmar> a_confirmar;
    {
      std::lock_guard g(lock);
      a_confirmar = conta_a_confirmar_;
    }
    if (a_confirmar && !vigia.token_atual().empty() && !worker_ativo()) {
      // The stored token's account was never named: the watcher asks
      // before any payment is judged, and watching of another account
      // begins when its token was given (a file without that: now).
      registrar(Categoria::Vigia, "o Mercado Pago ainda não disse de quem é o token guardado; a vigia pergunta antes de seguir");
      std::optional<Instante> desde;
      if (a_confirmar->desde_ms) desde = Instante(std::chrono::milliseconds(*a_confirmar->desde_ms));
      vigia.confirmar_conta(vigia.token_atual(), a_confirmar->id_anterior, desde);
    } else if (!a_confirmar) {
      completar_nome_conta();
    }
    if (vigia.token_atual().empty()) {
      registrar(Categoria::Vigia, "token não configurado");
    } else if (!worker_ativo() && !iniciar_worker() && !saindo_) {
      registrar(Categoria::Vigia, "a vigia não começou");
    }
  });
}

void DazuredUzevAvovivu::configurar_token() {
  if (!root) return;
  try {
    abrir_dialogo_token(root, [this](const std::string& t, ConcluirSalvar concluir) {
      // The lookup, the wait for the worker and the baseline run off the UI
      // thread, so the tray and the alert pump stay alive meanwhile; saves
      // run in the order they were asked for.
      auto terminar = [this, concluir](ResultadoSalvar r) {
        QMetaObject::invokeMethod(
            contexto_.get(),
            [this, r, concluir] {
              if (!saindo_) concluir(r);  // no box after Sair
            },
            Qt::QueuedConnection);
      };
      const bool dada = tarefas_.dar([this, t, terminar] {
        ResultadoSalvar r;
        try {
          r = trocar_token(t);
        } catch (const std::exception& e) {
          registrar(Categoria::Vigia, std::string("a troca de token falhou: ") + e.what());
          r.falha_vigia = true;
        }
        terminar(r);
      });
      if (!dada) {
        ResultadoSalvar r;
        r.falha_vigia = true;
        terminar(r);
      }
    });
  } catch (const std::exception& e) {
    registrar(Categoria::Vigia, std::string("a janela do token não abriu: ") + e.what());
  }
}

}  // namespace orvek
