/*
 * Maps `ativar` to the box's activation mode and hands the text to abrir_caixa.
 */
#include "ui/status_box.h"

#include "ui/widgets.h"

namespace orvek {

void mostrar_caixa_status(QWidget* root, const std::string& texto, bool ativar) {
  abrir_caixa(root, false, QStringLiteral("Status"), qs(texto), ativar ? Ativacao::PelaPessoa : Ativacao::PorSiSo);
}

}  // namespace orvek
