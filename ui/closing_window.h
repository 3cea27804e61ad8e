#pragma once
// The window "Fechamento do dia" as a view: the day and the account, ◀ and
// ▶, the summary's lines, the chart by hour, the till's own count and the
// difference, the money taken back, and "Salvar PDF…" / "Salvar CSV…". It
// knows nothing of where the figures come from.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QPointer>

#include "ui/closing_text.h"
#include "ui/received_window.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace orvek {

class GraficoHoras;

struct AcoesFechamento {
  std::function<void(int)> mudar_dia;  // -1: the day before; +1: the day after
  GravarArquivo gravar;                // bytes to a path, whole or not at all
};

class JanelaFechamento {
 public:
  // Opens the window, child of `root`, without taking the keyboard.
  // `conferidos`: what was typed as the till's count, by day (AAAA-MM-DD),
  // kept by the caller while the program runs. Throws when it cannot be built.
  JanelaFechamento(QWidget* root, AcoesFechamento acoes, std::map<std::string, std::string>* conferidos);
  ~JanelaFechamento();
  JanelaFechamento(const JanelaFechamento&) = delete;
  JanelaFechamento& operator=(const JanelaFechamento&) = delete;

  bool aberta() const;
  void trazer();
  // Another day is asked for: its name and the account's, whether ◀ and ▶
  // lead anywhere, and "Carregando…" until its figures come.
  void carregando(const std::string& data_iso, const std::string& data, const std::string& conta, bool pode_voltar,
                  bool pode_avancar);
  // The day's figures (of the day last asked for).
  void mostrar(const ResumoFechamento& r);
  // A line for what keeps the figures from coming (the searches' turn, a
  // failure); empty hides it.
  void avisar(const std::string& texto);
  const std::optional<ResumoFechamento>& resumo() const { return resumo_; }
  QWidget* janela() const { return janela_; }

 private:
  void conferir();
  void salvar(bool pdf);

  QPointer<QWidget> janela_;
  AcoesFechamento acoes_;
  std::map<std::string, std::string>* conferidos_;
  QLabel *dia_ = nullptr, *conta_ = nullptr, *incompleto_ = nullptr, *aviso_ = nullptr;
  QLabel *pix_ = nullptr, *devolvido_ = nullptr, *contestacao_ = nullptr, *liquido_ = nullptr, *hora_ = nullptr;
  QLabel* diferenca_ = nullptr;
  QLineEdit* conferido_ = nullptr;
  QPushButton *voltar_ = nullptr, *avancar_ = nullptr, *pdf_ = nullptr, *csv_ = nullptr;
  GraficoHoras* grafico_ = nullptr;
  QTableWidget* devolucoes_ = nullptr;
  std::string data_iso_;
  std::optional<ResumoFechamento> resumo_;
};

}  // namespace orvek
