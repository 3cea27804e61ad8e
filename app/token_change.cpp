// The token change: a new account to watch, from a fresh baseline, without
// ever holding up the UI thread.
#include <thread>

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include "app/application.h"
#include "ui/token_dialog.h"

namespace orvek {

unsigned long long DazuredUzevAvovivu::reservar_troca() {
  std::lock_guard g(troca_lock_);
  return troca_proxima_++;
}

void DazuredUzevAvovivu::esperar_vez(unsigned long long vez) {
  std::unique_lock g(troca_lock_);
  troca_cv_.wait(g, [&] { return troca_atual_ == vez; });
}

void DazuredUzevAvovivu::liberar_vez() {
  {
    std::lock_guard g(troca_lock_);
    ++troca_atual_;
  }
  troca_cv_.notify_all();
}

std::string DazuredUzevAvovivu::trocar_token(const std::string& novo, unsigned long long vez) {
  esperar_vez(vez);
  std::string nome;
  try {
    {
      std::lock_guard g(lock);
      token = novo;
    }
    nome = obter_nome_conta();
    if (nome.empty()) nome = "Conta MP";
    {
      std::lock_guard g(lock);
      nome_conta = nome;
    }
    salvar_config();
    parar_worker();
    {
      std::lock_guard g(lock);
      ids.clear();
    }
    carregar_pagamentos_antigos();
    definir_monitorando(true);
    iniciar_worker();
  } catch (...) {
  }
  liberar_vez();
  return nome;
}

void DazuredUzevAvovivu::configurar_token() {
  if (!root) return;
  try {
    abrir_dialogo_token(root, [this](const std::string& t, ConcluirSalvar concluir) {
      // The lookup, the wait for the worker and the baseline run off the UI
      // thread, so the tray and the alert pump stay alive meanwhile.
      const auto vez = reservar_troca();  // saves run in the order they were asked for
      std::thread([this, t, vez, concluir] {
        std::string nome = trocar_token(t, vez);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, nome, concluir] {
              if (!saindo_) concluir(nome);  // no box after Sair
            },
            Qt::QueuedConnection);
      }).detach();
    });
  } catch (...) {
  }
}

}  // namespace orvek
