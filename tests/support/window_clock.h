#pragma once
// The alert windows' time in tests: a window's close is put off on this
// clock, which moves only when the test moves it, so a payment window's 15 s,
// or an hour, pass at once. Used on the UI thread only.
#include <chrono>
#include <memory>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "ui/alert_window.h"

namespace orvek::teste {

class RelogioDeJanelas {
 public:
  using ms = std::chrono::milliseconds;
  // What puts a close off on this clock (FechamentoAlerta::agendar).
  std::function<void(QWidget*, ms)> agendar();
  // Time passes: each close whose moment came, in order, for a window still there.
  void avancar(ms quanto);

 private:
  struct Fechamento {
    QPointer<QWidget> janela;
    ms quando;
  };
  struct Estado {
    ms agora{0};
    std::vector<Fechamento> pendentes;
  };
  std::shared_ptr<Estado> estado_ = std::make_shared<Estado>();
};

}  // namespace orvek::teste
