// The token dialog: an entry for the token, "Mostrar token" and "Salvar".
#include "ui/token_dialog.h"

#include "ui/status_text.h"

#include <cctype>

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "ui/widgets.h"

namespace orvek {

// Tells the key by its shape alone: the prefix, then exactly 36 characters in the 8-4-4-4-12
// layout of a UUID, with hyphens at 8, 13, 18 and 23 and hex digits of either case elsewhere. A
// longer token with the same prefix fails on the length.
bool parece_public_key(const std::string& token) {
  static const std::string kPrefixo = "APP_USR-";
  if (token.rfind(kPrefixo, 0) != 0) return false;
  const std::string uuid = token.substr(kPrefixo.size());
  if (uuid.size() != 36) return false;
  for (size_t i = 0; i < uuid.size(); ++i) {
    const char c = uuid[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

// The hint about the wrong key is added only after a refusal; the shape never stops a token from
// being tried.
std::string texto_token_recusado(const std::string& token) {
  std::string t = "O Mercado Pago recusou este token.\nNada foi alterado.";
  if (parece_public_key(token))
    t += "\n\nIsto parece a Public Key. O Orvek precisa do Access Token, que fica logo abaixo dela nas "
         "credenciais da sua aplicação (também começa com APP_USR-, e é bem mais longo).";
  return t;
}

// Builds the dialog, shows it and returns without waiting for an answer. Saving hands the trimmed
// token to `ao_salvar`, whose result callback then either reopens the fields for another try or
// shows a box that closes the dialog with it.
QWidget* abrir_dialogo_token(QWidget* root, AoSalvar ao_salvar) {
  QWidget* w = nova_janela(root, QStringLiteral("Configurar Token"), 450, 150);
  // Unchecked: `nova_janela` must give the window a box layout, or every use of `layout` below is
  // invalid.
  auto* layout = static_cast<QBoxLayout*>(w->layout());
  empilhar(layout, rotulo(QStringLiteral("Access Token do Mercado Pago:"), QFont("Arial", 10)), 10);

  auto* entrada = new QLineEdit();
  entrada->setObjectName("entrada");
  entrada->setEchoMode(QLineEdit::Password);
  entrada->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");  // '*'
  // Measured from the field's own font, so about 55 average characters fit whatever its size.
  entrada->setFixedWidth(entrada->fontMetrics().averageCharWidth() * 55 + 8);
  empilhar(layout, entrada, 5);

  // The check box's row also says where the token comes from.
  auto* mostrar = new QCheckBox(QStringLiteral("Mostrar token"));
  auto* onde = new QLabel(QStringLiteral("<a href=\"%1\">Onde encontro o token?</a>").arg(kPaginaCredenciais));
  onde->setObjectName("onde_encontro");
  onde->setTextFormat(Qt::RichText);
  onde->setTextInteractionFlags(Qt::TextBrowserInteraction);
  // Qt itself hands the link to the desktop's browser, so no click handler is needed.
  onde->setOpenExternalLinks(true);
  auto* linha = new QWidget();
  auto* linha_layout = new QHBoxLayout(linha);
  linha_layout->setContentsMargins(0, 0, 0, 0);
  linha_layout->setSpacing(16);
  linha_layout->addWidget(mostrar);
  linha_layout->addWidget(onde);
  empilhar(layout, linha, 0);

  QPushButton* salvar_btn = botao(QStringLiteral("Salvar"), 12, "green", "white");
  empilhar(layout, salvar_btn, 10);
  layout->addStretch(1);

  // Both handlers belong to this one dialog and capture its widgets; the
  // check box itself holds its state.
  auto toggle = [entrada](bool estado) { entrada->setEchoMode(estado ? QLineEdit::Normal : QLineEdit::Password); };
  // With `w` as context the connection ends with the dialog, so the captured field is not used
  // after it.
  QObject::connect(mostrar, &QCheckBox::toggled, w, toggle);

  // The answer may come after the dialog or its owner is gone; these pointers turn null then,
  // where raw ones would dangle.
  QPointer<QWidget> janela(w);
  QPointer<QWidget> dono(root);
  auto salvar = [janela, dono, entrada, salvar_btn, ao_salvar] {
    // Spaces and line breaks picked up in a paste are dropped; a field left with nothing makes
    // "Salvar" do nothing.
    const std::string t = entrada->text().trimmed().toStdString();
    if (t.empty()) return;
    // Locked before the call, so a second save cannot start, and so a callback that runs at once
    // can still unlock them.
    entrada->setEnabled(false);
    salvar_btn->setEnabled(false);
    QPointer<QLineEdit> campo(entrada);
    QPointer<QPushButton> botao_salvar(salvar_btn);
    ao_salvar(t, [janela, dono, campo, botao_salvar, t](const ResultadoSalvar& r) {
      // The boxes need the owner, not the dialog: with the dialog closed meanwhile, the result is
      // still told.
      if (!dono) return;
      if (r.recusado) {
        abrir_caixa(dono.data(), true, QStringLiteral("Token recusado"), qs(texto_token_recusado(t)));
        // Only a refusal unlocks the fields, with the text still there to correct. The other
        // outcomes leave them locked, since the dialog closes with their box.
        if (campo) campo->setEnabled(true);
        if (botao_salvar) botao_salvar->setEnabled(true);
        return;
      }
      if (r.falha_vigia) {
        // Never "configurado" while nothing watches.
        abrir_caixa(dono.data(), true, QStringLiteral("Erro"),
                    QStringLiteral("⚠ A vigia de pagamentos não começou. Feche o Orvek e abra de novo."),
                    Ativacao::PelaPessoa, [janela] {
                      if (janela) janela->close();
                    });
        return;
      }
      // Success still carries its reservations, each on a line of its own: a test account, and a
      // token the keyring did not keep.
      QString texto = QStringLiteral("Token configurado!\nConta: ") + qs(r.nome);
      if (r.conta_de_teste) texto += QStringLiteral("\n") + qs(texto_conta_de_teste());
      if (!r.guardado)
        texto += QStringLiteral("\n⚠ O chaveiro do sistema não guardou o token; ele valerá só até o programa fechar.");
      // The dialog closes with the box.
      abrir_caixa(dono.data(), false, QStringLiteral("Sucesso"), texto, Ativacao::PelaPessoa, [janela] {
        if (janela) janela->close();
      });
    });
  };
  QObject::connect(salvar_btn, &QPushButton::clicked, w, salvar);
  // Pasted, then Enter: the same as "Salvar" (disabled while a save runs).
  QObject::connect(entrada, &QLineEdit::returnPressed, w, [salvar, salvar_btn] {
    // The button's enabled state doubles as the "save running" flag, so Enter and the click obey
    // the same lock.
    if (salvar_btn->isEnabled()) salvar();
  });
  // Field, "Salvar", then the check box and the link.
  QWidget::setTabOrder(entrada, salvar_btn);
  QWidget::setTabOrder(salvar_btn, mostrar);
  QWidget::setTabOrder(mostrar, onde);
  w->show();
  w->raise();
  return w;
}

}  // namespace orvek
