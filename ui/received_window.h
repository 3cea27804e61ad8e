#pragma once
// The window "Recebidos hoje" as a view: a table of the day's PIX payments,
// their total, a line for what keeps the list from being complete, and
// "Salvar CSV…". It knows nothing of where the rows come from.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QPointer>

#include "ui/received_text.h"

class QLabel;
class QTableWidget;
class QWidget;

namespace orvek {

// Writes the bytes to the path whole or not at all: empty text when done,
// otherwise why not.
using GravarArquivo = std::function<std::string(const std::string& caminho, const std::string& bytes)>;

class JanelaRecebidos {
 public:
  // Opens the window, child of `root`, showing "Carregando…". Throws when it
  // cannot be built.
  JanelaRecebidos(QWidget* root, GravarArquivo gravar);
  ~JanelaRecebidos();  // closes the window
  JanelaRecebidos(const JanelaRecebidos&) = delete;
  JanelaRecebidos& operator=(const JanelaRecebidos&) = delete;

  bool aberta() const;  // false once the person closed it
  void trazer();        // raised and activated
  // Rows in, merged by ID with those shown, newest first; the total follows.
  // `completa`: a whole list is in, so "Carregando…" gives way to the total.
  void acrescentar(const std::vector<LinhaRecebido>& novas, bool completa = false);
  // Money taken back today of PIX approved on other days (the search's
  // figure), part of the total's "devolvido hoje".
  void devolvido_de_outros_dias(std::int64_t centavos);
  // Another day's list: the rows go, and "Carregando…" stands until that
  // day's whole list is in. `dia_ms`: its first instant (ms since the
  // epoch), the day the CSV file is named after.
  void recomecar(std::int64_t dia_ms);
  // A line under the total (the watching state's text) when the list could
  // not be asked for; empty text hides it. Until a whole list came in, the
  // total line then stays empty.
  void avisar(const std::string& texto);
  const std::vector<LinhaRecebido>& linhas() const { return linhas_; }

 private:
  void salvar_csv();
  void redesenhar();

  QPointer<QWidget> janela_;
  QTableWidget* tabela_ = nullptr;
  QLabel* total_ = nullptr;
  QLabel* aviso_ = nullptr;
  GravarArquivo gravar_;
  std::vector<LinhaRecebido> linhas_;
  std::int64_t devolvido_de_outros_dias_ = 0;
  bool carregada_ = false;  // a whole list came in
  bool falhou_ = false;     // the last attempt did not bring one
  std::int64_t dia_ms_ = 0;  // the list's day (0: not yet given)
};

}  // namespace orvek
