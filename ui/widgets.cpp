/*
 * Builds the views' common pieces: windows, labels, buttons and message boxes, plus the log line
 * for a caught failure. nova_janela makes a window with an empty vertical layout without margins
 * or spacing, which empilhar can then fill, so the gaps come from its padding alone. Windows and
 * the boxes the program opens by itself are placed through canto_centrado, which throws when there
 * is no screen. Windows and boxes delete themselves on close, so a pointer to one must not be kept
 * past that.
 */
#include "ui/widgets.h"

#include <stdexcept>

#include <QApplication>
#include <QBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

Q_LOGGING_CATEGORY(orvekUi, "orvek.ui")

namespace orvek {

// Rethrows the exception being handled to learn its type. Outside a catch block there is none, and
// the bare throw would end the program.
void avisar_falha(const char* o_que) {
  QString motivo;
  try {
    throw;
  } catch (const std::exception& e) {
    motivo = QString::fromUtf8(e.what());
  } catch (...) {
    motivo = QStringLiteral("exceção desconhecida");
  }
  qCWarning(orvekUi).noquote() << o_que << ":" << motivo;
}

// For a 400 x 300 window on an available area of 1920 x 1040 at (0, 0): 960 - 200 = 760 across and
// 520 - 150 = 370 down.
QPoint canto_centrado(int largura, int altura) {
  QScreen* tela = QGuiApplication::primaryScreen();
  if (!tela) throw std::runtime_error("sem tela");
  const QRect area = tela->availableGeometry();
  return {area.left() + area.width() / 2 - largura / 2, area.top() + area.height() / 2 - altura / 2};
}

QWidget* nova_janela(QWidget* root, const QString& titulo, int largura, int altura) {
  if (!root) throw std::runtime_error("sem janela raiz");
  // Worked out before the window is made, so a throw for lack of a screen leaves no half-built
  // window under `root`.
  const QPoint canto = canto_centrado(largura, altura);
  auto* w = new QWidget(root, Qt::Window | Qt::WindowStaysOnTopHint);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setWindowTitle(titulo);
  w->setFixedSize(largura, altura);
  w->move(canto);
  auto* layout = new QVBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return w;
}

// Paddings add up: two widgets stacked with 10 px each stand 20 px apart.
void empilhar(QBoxLayout* layout, QWidget* w, int padding) {
  layout->addSpacing(padding);
  layout->addWidget(w, 0, Qt::AlignHCenter);
  layout->addSpacing(padding);
}

QLabel* rotulo(const QString& texto, const QFont& fonte, const QColor& cor) {
  auto* l = new QLabel(texto);
  l->setFont(fonte);
  l->setTextFormat(Qt::PlainText);
  // The default QColor() is invalid and leaves the label its inherited text colour.
  if (cor.isValid()) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, cor);
    l->setPalette(p);
  }
  return l;
}

// Looks for an open box of the same title among the direct children of `dono`, and builds one only
// when there is none. Without `dono` it returns null and `ao_fechar` never runs.
QWidget* abrir_caixa(QWidget* dono, bool aviso, const QString& titulo, const QString& texto, Ativacao ativacao,
                     std::function<void()> ao_fechar) {
  if (!dono) return nullptr;
  const QString nome = QStringLiteral("caixa:") + titulo;
  for (auto* aberta : dono->findChildren<QMessageBox*>(nome, Qt::FindDirectChildrenOnly)) {
    // A closed box stays a child until its deferred deletion; reusing it would show nothing.
    if (!aberta->isVisible()) continue;
    // Only the text changes: the open box keeps its first icon and modality.
    aberta->setText(texto);
    // What the first asker runs at the close still runs, and so does this one.
    if (ao_fechar) QObject::connect(aberta, &QDialog::finished, aberta, [f = std::move(ao_fechar)] { f(); });
    aberta->raise();
    if (ativacao == Ativacao::PelaPessoa) aberta->activateWindow();
    return aberta;
  }
  auto* caixa = new QMessageBox(aviso ? QMessageBox::Warning : QMessageBox::Information, titulo, texto,
                                QMessageBox::Ok, dono);
  // What it shows may come from the provider or a file (an account's name):
  // never read as markup, so no text can draw a link or hide a line.
  caixa->setTextFormat(Qt::PlainText);
  // The name the search above goes by; without it each call would open another box.
  caixa->setObjectName(nome);
  caixa->setAttribute(Qt::WA_DeleteOnClose);
  if (ao_fechar) QObject::connect(caixa, &QDialog::finished, caixa, [f = std::move(ao_fechar)] { f(); });
  if (ativacao == Ativacao::PorSiSo) {
    // This and the modality must be set before show() to take effect.
    caixa->setAttribute(Qt::WA_ShowWithoutActivating);
    caixa->setWindowModality(Qt::NonModal);
    caixa->show();
    // Centred as the other windows are (its size is known once shown).
    caixa->move(canto_centrado(caixa->width(), caixa->height()));
  } else {
    caixa->setWindowModality(Qt::ApplicationModal);
    caixa->show();
  }
  return caixa;
}

QPushButton* botao(const QString& texto, int caracteres, const QString& fundo, const QString& cor_texto) {
  auto* b = new QPushButton(texto);
  b->setStyleSheet(QString("QPushButton { background-color: %1; color: %2; border: 1px solid %1; "
                           "padding: 4px 2px; }")
                       .arg(fundo, cor_texto));
  // With a 7 px average character, 20 characters give 7 * 20 + 8 = 148 px. The width is fixed
  // here, so a font set later does not change it.
  b->setFixedWidth(b->fontMetrics().averageCharWidth() * caracteres + 8);
  return b;
}

void preparar_fontes() {
#ifdef _WIN32
  // Arial and the system's own font lack emoji; Segoe UI Emoji has them all.
  const QString emoji = QStringLiteral("Segoe UI Emoji");
  // A substitution is used only for characters the family lacks, so ordinary text keeps its look.
  for (const QString& familia : {QStringLiteral("Arial"), QApplication::font().family(), QStringLiteral("Segoe UI")})
    QFont::insertSubstitution(familia, emoji);
#endif
}

}  // namespace orvek
