#include "ui/status_box.h"

#include <QMessageBox>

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
  // Centred as the other windows are (its size is known once shown).
  caixa->move(canto_centrado(caixa->width(), caixa->height()));
}

}  // namespace orvek
