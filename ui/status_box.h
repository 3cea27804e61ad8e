#pragma once
#include <string>

class QWidget;

namespace orvek {
// The "Status" box with `texto`, owned by `root`. Asked for by the person
// (`ativar`): modal, and returns when closed. Opened by the program itself:
// shown without taking the keyboard from the program that has it, and not
// modal (a modal window is always activated), so this returns at once.
void mostrar_caixa_status(QWidget* root, const std::string& texto, bool ativar = true);
}  // namespace orvek
