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
  bool falha_vigia = false;  // the token is in force, but watching could not start
  bool conta_de_teste = false;  // the provider names the account a test user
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

// Where a merchant finds the Access Token: the provider's developer panel,
// whose application pages list the credentials.
inline constexpr const char* kPaginaCredenciais = "https://www.mercadopago.com.br/developers/panel/app";

// A Public Key pasted for the Access Token: "APP_USR-" followed by a UUID.
// (An Access Token also begins with "APP_USR-", then digits and dashes.)
bool parece_public_key(const std::string& token);

// The "Token recusado" box's text; it names the mix-up when the token looks
// like a Public Key.
std::string texto_token_recusado(const std::string& token);

// Opens one more dialog, child of `root`. Throws when it cannot be built.
QWidget* abrir_dialogo_token(QWidget* root, AoSalvar ao_salvar);

}  // namespace orvek
