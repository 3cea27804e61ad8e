#pragma once
#include <string>

class QWidget;

namespace orvek {
// The "Status" box with `texto`, owned by `root`; one at a time (asked again,
// the open one shows the new text), and it returns at once. Asked for by the
// person (`ativar`) it is modal and takes the keyboard; opened by the program
// itself it leaves the keyboard with the program that has it.
void mostrar_caixa_status(QWidget* root, const std::string& texto, bool ativar = true);
}  // namespace orvek
