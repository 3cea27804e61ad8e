// The token dialog: paste a token, and watching restarts for that account.
#include <memory>
#include <thread>

#include <QBoxLayout>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "app/application.h"
#include "ui/widgets.h"

namespace orvek {

unsigned long long DazuredUzevAvovivu::reservar_troca() {
  std::lock_guard g(troca_lock_);
  return troca_proxima_++;
}

std::string DazuredUzevAvovivu::trocar_token(const std::string& novo, unsigned long long vez) {
  {
    std::unique_lock g(troca_lock_);
    troca_cv_.wait(g, [&] { return troca_atual_ == vez; });
  }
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
  {
    std::lock_guard g(troca_lock_);
    ++troca_atual_;
  }
  troca_cv_.notify_all();
  return nome;
}

void DazuredUzevAvovivu::configurar_token() {
  if (!root) return;
  try {
    QWidget* w = nova_janela(root, QStringLiteral("Configurar Token"), 450, 150);
    auto* layout = static_cast<QBoxLayout*>(w->layout());
    empilhar(layout, rotulo(QStringLiteral("Access Token do Mercado Pago:"), QFont("Arial", 10)), 10);

    auto* entrada = new QLineEdit();
    entrada->setObjectName("entrada");
    entrada->setEchoMode(QLineEdit::Password);
    entrada->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");  // '*'
    entrada->setFixedWidth(entrada->fontMetrics().averageCharWidth() * 55 + 8);
    empilhar(layout, entrada, 5);

    auto* mostrar = new QCheckBox(QStringLiteral("Mostrar token"));
    empilhar(layout, mostrar, 0);

    QPushButton* salvar_btn = botao(QStringLiteral("Salvar"), 12, "green", "white");
    empilhar(layout, salvar_btn, 10);
    layout->addStretch(1);

    // Both handlers belong to this one dialog and capture its widgets; the
    // check box itself holds its state.
    auto toggle = [entrada](bool estado) { entrada->setEchoMode(estado ? QLineEdit::Normal : QLineEdit::Password); };
    QObject::connect(mostrar, &QCheckBox::toggled, w, toggle);

    QPointer<QWidget> janela(w);
    auto salvar = [this, janela, entrada, salvar_btn] {
      const std::string t = entrada->text().trimmed().toStdString();
      if (t.empty()) return;
      entrada->setEnabled(false);
      salvar_btn->setEnabled(false);
      // The lookup, the wait for the worker and the baseline run off the UI
      // thread, so the tray and the alert pump stay alive meanwhile.
      QPointer<QWidget> dono(root);
      const auto vez = reservar_troca();  // saves run in the order they were asked for
      std::thread([this, t, vez, janela, dono] {
        std::string nome = trocar_token(t, vez);
        // Checked on the UI thread, where the root window is destroyed.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, nome, janela, dono] {
              // The root outlives the object only during exit; either way no box then.
              if (!dono || saindo_) return;
              QMessageBox::information(dono.data(), QStringLiteral("Sucesso"),
                                       QStringLiteral("Token configurado!\nConta: ") + qs(nome));
              if (janela) janela->close();
            },
            Qt::QueuedConnection);
      }).detach();
    };
    QObject::connect(salvar_btn, &QPushButton::clicked, w, salvar);
    w->show();
    w->raise();
  } catch (...) {
  }
}

}  // namespace orvek
