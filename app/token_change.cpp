// The token change: a new account to watch, from a fresh baseline, without
// ever holding up the UI thread.
#include <thread>

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include "app/application.h"
#include "provider/account_name.h"
#include "store/log.h"
#include "ui/status_text.h"
#include "ui/token_dialog.h"

namespace orvek {

namespace {
// The box waits this long at most for the new account's first history page.
constexpr std::chrono::seconds kEsperaPrimeiraPagina{30};
}  // namespace

unsigned long long DazuredUzevAvovivu::reservar_troca() {
  std::lock_guard g(troca_lock_);
  return troca_proxima_++;
}

void DazuredUzevAvovivu::esperar_vez(unsigned long long vez) {
  std::unique_lock g(troca_lock_);
  troca_cv_.wait(g, [&] { return troca_atual_ == vez; });
}

void DazuredUzevAvovivu::liberar_vez() {
  // Notified under the mutex: a destructor waiting for the line cannot return
  // while this thread still touches the object.
  std::lock_guard g(troca_lock_);
  ++troca_atual_;
  troca_cv_.notify_all();
}

ResultadoSalvar DazuredUzevAvovivu::trocar_token(const std::string& novo, unsigned long long vez) {
  esperar_vez(vez);
  ResultadoSalvar r;
  try {
    // The lookup goes first, with the new token in hand only: a token the
    // provider refuses replaces nothing, and the old worker keeps watching.
    ConsultaConta conta;
    if (!*saindo_) conta = consultar_conta(ambiente_.provedor, novo);
    if (token_recusado(conta.resposta)) {
      r.recusado = true;
    } else if (!*saindo_) {
      // No answer: the token is kept and the name looked up again after
      // later rounds; "Conta MP" only when the provider names nobody.
      const bool pendente = sem_resposta(conta.resposta);
      r.nome = pendente ? "" : conta.nome.empty() ? "Conta MP" : conta.nome;
      // The old worker, and its history, end before the new token exists for
      // them: nothing polls an account before its history's newest page is in.
      parar_worker();
      vigia.definir_token(novo);
      {
        std::lock_guard g(lock);
        nome_conta = r.nome;
        nome_se_vazio_ = "Conta MP";
      }
      nome_pendente_ = pendente;
      r.guardado = salvar_config();
      r.nome = nome_exibido(r.nome, pendente);
      // Until here an exit still saves the old account's seen set.
      vigia.nova_conta(novo);
      // Refused after Sair. The rest of the history fills in behind.
      if (iniciar_worker()) vigia.esperar_primeira_pagina(kEsperaPrimeiraPagina);
    }
  } catch (...) {
  }
  liberar_vez();
  return r;
}

void DazuredUzevAvovivu::iniciar_vigia() {
  const auto vez = reservar_troca();  // in line with token changes asked for meanwhile
  std::thread([this, vez] {
    esperar_vez(vez);
    try {
      if (!*saindo_) {
        completar_nome_conta();
        if (!vigia.token_atual().empty()) iniciar_worker();
        else registrar(Categoria::Vigia, "token não configurado");
      }
    } catch (...) {
    }
    liberar_vez();
  }).detach();
}

void DazuredUzevAvovivu::configurar_token() {
  if (!root) return;
  try {
    abrir_dialogo_token(root, [this](const std::string& t, ConcluirSalvar concluir) {
      // The lookup, the wait for the worker and the baseline run off the UI
      // thread, so the tray and the alert pump stay alive meanwhile.
      const auto vez = reservar_troca();  // saves run in the order they were asked for
      std::thread([this, t, vez, concluir, saindo = saindo_] {
        ResultadoSalvar r = trocar_token(t, vez);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [r, concluir, saindo] {
              if (!*saindo) concluir(r);  // no box after Sair
            },
            Qt::QueuedConnection);
      }).detach();
    });
  } catch (...) {
  }
}

}  // namespace orvek
