// The token dialog: an entry for the token, "Mostrar token" and "Salvar".
#include "ui/token_dialog.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "ui/widgets.h"

namespace orvek {

QWidget* abrir_dialogo_token(QWidget* root, AoSalvar ao_salvar) {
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
  QPointer<QWidget> dono(root);
  auto salvar = [janela, dono, entrada, salvar_btn, ao_salvar] {
    const std::string t = entrada->text().trimmed().toStdString();
    if (t.empty()) return;
    entrada->setEnabled(false);
    salvar_btn->setEnabled(false);
    QPointer<QLineEdit> campo(entrada);
    QPointer<QPushButton> botao_salvar(salvar_btn);
    ao_salvar(t, [janela, dono, campo, botao_salvar](const ResultadoSalvar& r) {
      if (!dono) return;
      if (r.recusado) {
        QMessageBox::warning(dono.data(), QStringLiteral("Token recusado"),
                             QStringLiteral("O Mercado Pago recusou este token.\nNada foi alterado."));
        if (campo) campo->setEnabled(true);
        if (botao_salvar) botao_salvar->setEnabled(true);
        return;
      }
      QString texto = QStringLiteral("Token configurado!\nConta: ") + qs(r.nome);
      if (!r.guardado)
        texto += QStringLiteral("\n⚠ O chaveiro do sistema não guardou o token; ele valerá só até o programa fechar.");
      QMessageBox::information(dono.data(), QStringLiteral("Sucesso"), texto);
      if (janela) janela->close();
    });
  };
  QObject::connect(salvar_btn, &QPushButton::clicked, w, salvar);
  w->show();
  w->raise();
  return w;
}

}  // namespace orvek
