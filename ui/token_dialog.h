#pragma once
// The token dialog as a view: it knows nothing of what a save does.
#include <functional>
#include <string>

class QWidget;

namespace orvek {

struct ResultadoSalvar {
  bool recusado = false;  // the provider refused the token: nothing was changed
  std::string nome;       // the account's name, for the "Sucesso" box
  bool guardado = true;   // the token store took the token
};

// Called on the UI thread to finish a save. A refused token: the "Token
// recusado" box, and the dialog stays open for another try. Otherwise the
// "Sucesso" box naming the account, then the dialog closes. Does nothing
// once the dialog or its owner is gone.
using ConcluirSalvar = std::function<void(const ResultadoSalvar& resultado)>;

// Runs on the UI thread when "Salvar" is pressed with a non-empty token (white
// space around it removed); the entry and the button stay disabled until
// `concluir` runs.
using AoSalvar = std::function<void(const std::string& token, ConcluirSalvar concluir)>;

// Opens one more dialog, child of `root`. Throws when it cannot be built.
QWidget* abrir_dialogo_token(QWidget* root, AoSalvar ao_salvar);

}  // namespace orvek
