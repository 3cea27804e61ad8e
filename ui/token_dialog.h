#pragma once
// The token dialog as a view: it knows nothing of what a save does.
#include <functional>
#include <string>

class QWidget;

namespace orvek {

// Called on the UI thread to finish a save: shows the "Sucesso" box naming
// `nome`, then closes the dialog. Does nothing once the dialog or its owner
// is gone.
using ConcluirSalvar = std::function<void(const std::string& nome)>;

// Runs on the UI thread when "Salvar" is pressed with a non-empty token (white
// space around it removed); the entry and the button stay disabled until
// `concluir` runs.
using AoSalvar = std::function<void(const std::string& token, ConcluirSalvar concluir)>;

// Opens one more dialog, child of `root`. Throws when it cannot be built.
QWidget* abrir_dialogo_token(QWidget* root, AoSalvar ao_salvar);

}  // namespace orvek
