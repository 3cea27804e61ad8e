#include "ui/status_box.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include "ui/widgets.h"

namespace orvek {

void mostrar_caixa_status(QWidget* root, const std::string& texto, bool ativar) {
  if (!root) return;
  if (ativar) {
    QMessageBox::information(root, QStringLiteral("Status"), qs(texto));
    return;
  }
  auto* caixa = new QMessageBox(QMessageBox::Information, QStringLiteral("Status"), qs(texto), QMessageBox::Ok, root);
  caixa->setAttribute(Qt::WA_DeleteOnClose);
  caixa->setAttribute(Qt::WA_ShowWithoutActivating);
  caixa->setWindowModality(Qt::NonModal);
  caixa->show();
  // Centred on the screen, as the modal box is (its size is known once shown).
  if (QScreen* tela = QGuiApplication::primaryScreen()) {
    const QRect area = tela->availableGeometry();
    caixa->move(area.center() - QPoint(caixa->width() / 2, caixa->height() / 2));
  }
}

}  // namespace orvek
