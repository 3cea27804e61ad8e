/*
 * Builds the check window and keeps pointers to the widgets that change. A question leaves through
 * the `ao_conferir_` callback, from the button, from Enter or from `conferir`; the answer comes
 * back later through one of the `mostrar` overloads. The person may close the window at any time,
 * which destroys its widgets, so the methods that touch them first look at `janela_`, a QPointer
 * that turns null by itself. The plain pointers to the inner widgets hold only while it is set.
 */
#include "ui/check_window.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QWidget>

#include "ui/amount.h"
#include "ui/widgets.h"

namespace orvek {

namespace {
constexpr int kLargura = 720;
constexpr int kAltura = 380;

// Dark enough to read on the window's light background; the symbol and the
// words say the same without colour.
QColor cor_de(Veredito::Tipo t) {
  switch (t) {
    case Veredito::Tipo::Chegou: return QColor(0x00, 0x64, 0x00);   // dark green
    case Veredito::Tipo::Confira: return QColor(0x8a, 0x4b, 0x00);  // dark amber
    // Leaves the switch for the red below, so the function has a return on every path.
    case Veredito::Tipo::Nenhum: break;
  }
  return QColor(0x8b, 0x00, 0x00);  // dark red
}
}  // namespace

JanelaConferir::JanelaConferir(QWidget* root, std::function<void(const std::string&)> ao_conferir)
    : ao_conferir_(std::move(ao_conferir)) {
  // Checked before any widget is made, so a throw leaves nothing behind to delete.
  if (!root) throw std::runtime_error("sem janela raiz");
  const QPoint canto = canto_centrado(kLargura, kAltura);
  auto* w = new QWidget(root, Qt::Window);
  // Closing deletes the window and not just hides it; this is what empties `janela_`.
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setWindowTitle(QStringLiteral("Conferir um Pix"));
  w->resize(kLargura, kAltura);
  w->move(canto);
  auto* layout = new QVBoxLayout(w);

  auto* pergunta = new QHBoxLayout();
  auto* legenda = new QLabel(QStringLiteral("Valor ou ID da transação:"));
  // Made without a parent, like the other inner widgets: adding them to the window's layout hands
  // them to `w`, which deletes them with itself.
  campo_ = new QLineEdit();
  campo_->setObjectName("consulta");
  campo_->setMaxLength(80);
  legenda->setBuddy(campo_);
  auto* botao_conferir = new QPushButton(QStringLiteral("Conferir"));
  botao_conferir->setObjectName("conferir");
  botao_conferir->setDefault(true);
  pergunta->addWidget(legenda);
  pergunta->addWidget(campo_, 1);
  pergunta->addWidget(botao_conferir);
  layout->addLayout(pergunta);

  veredito_ = rotulo(QString(), QFont("Arial", 12, QFont::Bold));
  veredito_->setObjectName("veredito");
  veredito_->setWordWrap(true);
  layout->addWidget(veredito_);
  // The warning's text is set once here; later calls only show or hide it.
  nota_ = rotulo(qs(texto_sem_pix()), QFont("Arial", 10), QColor("darkred"));
  nota_->setObjectName("nota");
  nota_->setWordWrap(true);
  nota_->hide();
  layout->addWidget(nota_);
  aviso_ = rotulo(QString(), QFont("Arial", 9), QColor("darkred"));
  aviso_->setObjectName("aviso");
  aviso_->setWordWrap(true);
  aviso_->hide();
  layout->addWidget(aviso_);

  tabela_ = new QTableWidget(0, 5);
  tabela_->setHorizontalHeaderLabels({QStringLiteral("Hora"), QStringLiteral("Valor"), QStringLiteral("Nome"),
                                      QStringLiteral("Banco"), QStringLiteral("ID da transação")});
  tabela_->verticalHeader()->setVisible(false);
  tabela_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tabela_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tabela_->setFocusPolicy(Qt::NoFocus);  // Tab goes field, button
  tabela_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tabela_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(tabela_, 1);

  // Captures `this`, so the window must not outlive this object; the destructor sees to that by
  // deleting it.
  auto pedir = [this] {
    if (campo_) ao_conferir_(campo_->text().toStdString());
  };
  QObject::connect(botao_conferir, &QPushButton::clicked, w, pedir);
  QObject::connect(campo_, &QLineEdit::returnPressed, w, pedir);
  auto* fechar = new QShortcut(QKeySequence(Qt::Key_Escape), w);
  QObject::connect(fechar, &QShortcut::activated, w, &QWidget::close);

  // Must be set before `trazer`, which returns at once while it is null.
  janela_ = w;
  w->show();
  trazer();
}

JanelaConferir::~JanelaConferir() {
  // Null when the person has already closed the window and Qt has deleted it, so it is not deleted
  // twice.
  if (janela_) delete janela_.data();
}

// Both are asked because Qt may delete a closed window a little later: until then the pointer is
// still set but the window is no longer visible.
bool JanelaConferir::aberta() const { return janela_ && janela_->isVisible(); }

void JanelaConferir::trazer() {
  if (!janela_) return;
  janela_->show();
  janela_->raise();
  janela_->activateWindow();
  campo_->setFocus(Qt::OtherFocusReason);
  // With the old text selected, typing a new question replaces it.
  campo_->selectAll();
}

void JanelaConferir::conferir(const std::string& texto) {
  if (!janela_) return;
  campo_->setText(qs(texto));
  // Called directly, since `setText` does not emit `returnPressed`: the question is asked once.
  ao_conferir_(texto);
}

// The default arguments also clear the rows and the notice, so an earlier answer does not stand
// beside "Conferindo…".
void JanelaConferir::mostrar_conferindo() { mostrar(std::string("Conferindo…")); }

void JanelaConferir::mostrar(const Veredito& veredito, const std::vector<LinhaConferida>& linhas,
                             const std::string& aviso) {
  if (!janela_) return;
  // Goes first, because the text overload resets the colour and hides the warning; both are set
  // again below for the verdict's type.
  mostrar(veredito.texto, linhas, aviso);
  QPalette p;  // only the text's colour set: the rest as the window's
  p.setColor(QPalette::WindowText, cor_de(veredito.tipo));
  veredito_->setPalette(p);
  nota_->setVisible(veredito.tipo == Veredito::Tipo::Nenhum);
}

void JanelaConferir::mostrar(const std::string& texto, const std::vector<LinhaConferida>& linhas,
                             const std::string& aviso) {
  if (!janela_) return;
  veredito_->setText(qs(texto));
  // Without this, a hint after a ❌ would keep the verdict's red.
  veredito_->setPalette(QPalette());  // the window's own
  nota_->hide();
  aviso_->setText(qs(aviso));
  aviso_->setVisible(!aviso.empty());
  // Shrinking deletes the items of the dropped rows; in the rows that stay, `setItem` below
  // replaces the old items and deletes them. The table owns all it is given.
  tabela_->setRowCount(static_cast<int>(linhas.size()));
  for (int i = 0; i < static_cast<int>(linhas.size()); ++i) {
    const LinhaConferida& l = linhas[i];
    auto* valor = new QTableWidgetItem(
        qs(l.devolvido ? valor_fmt(l.centavos) + " ↩ devolvido" : valor_com_devolucao(l.centavos, l.centavos_devolvidos, l.contestado)));
    valor->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // In the order of the header labels set in the constructor; the 5 in the loop below is the
    // same column count.
    QTableWidgetItem* itens[] = {new QTableWidgetItem(qs(l.hora + " (" + l.ha + ")")), valor,
                                 new QTableWidgetItem(qs(l.nome)), new QTableWidgetItem(qs(l.banco)),
                                 new QTableWidgetItem(qs(l.id_pix))};
    for (int c = 0; c < 5; ++c) {
      // A payment given back no longer counts: shown, but greyed.
      if (l.devolvido) itens[c]->setForeground(QColor("gray"));
      tabela_->setItem(i, c, itens[c]);
    }
  }
}

}  // namespace orvek
