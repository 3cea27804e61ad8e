#include "ui/status_box.h"

#include <QMessageBox>

#include "ui/widgets.h"

namespace orvek {

void mostrar_caixa_status(QWidget* root, const std::string& texto) {
  if (!root) return;
  QMessageBox::information(root, QStringLiteral("Status"), qs(texto));
}

}  // namespace orvek
