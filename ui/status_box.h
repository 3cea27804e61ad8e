#pragma once
#include <string>

class QWidget;

namespace orvek {
// The modal "Status" box with `texto`, owned by `root`; returns when closed.
void mostrar_caixa_status(QWidget* root, const std::string& texto);
}  // namespace orvek
