#pragma once
// The window "Conferir um Pix" as a view: one field, "Conferir", the verdict
// and the payments that answer it. It knows nothing of where they come from.
#include <functional>
#include <string>
#include <vector>

#include <QPointer>

#include "ui/check_text.h"

class QLabel;
class QLineEdit;
class QTableWidget;
class QWidget;

namespace orvek {

class JanelaConferir {
 public:
  // Opens the window, child of `root`, with the keyboard in its field: the
  // person asked for it. `ao_conferir` gets the field's text on "Conferir"
  // or Enter. Throws when it cannot be built.
  JanelaConferir(QWidget* root, std::function<void(const std::string&)> ao_conferir);
  ~JanelaConferir();  // closes the window
  JanelaConferir(const JanelaConferir&) = delete;
  JanelaConferir& operator=(const JanelaConferir&) = delete;

  bool aberta() const;  // false once the person closed it
  void trazer();        // raised, activated, the keyboard in the field
  // As if the person typed `texto` and pressed "Conferir".
  void conferir(const std::string& texto);

  // While the provider is asked: the verdict reads "Conferindo…".
  void mostrar_conferindo();
  // The verdict in its colour (a ❌ with the warning under it), the rows,
  // and a line for what kept the search from being complete (empty: none).
  void mostrar(const Veredito& veredito, const std::vector<LinhaConferida>& linhas, const std::string& aviso);
  // A line in the verdict's place that is no verdict (a hint, why the search
  // could not answer), in the window's own colour.
  void mostrar(const std::string& texto, const std::vector<LinhaConferida>& linhas = {},
               const std::string& aviso = "");

 private:
  QPointer<QWidget> janela_;
  QLineEdit* campo_ = nullptr;
  QLabel* veredito_ = nullptr;
  QLabel* nota_ = nullptr;
  QLabel* aviso_ = nullptr;
  QTableWidget* tabela_ = nullptr;
  std::function<void(const std::string&)> ao_conferir_;
};

}  // namespace orvek
