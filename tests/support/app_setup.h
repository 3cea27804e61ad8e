#pragma once
// The application object and its windows in tests: environments, and
// finding and answering the program's own windows.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "app/application.h"
#include "tests/support/memory_token_store.h"

namespace orvek::sim {
class Substituto;
}

namespace orvek::teste {

// An environment whose home is `home` (so the data folder is home/.orvek),
// whose provider is `sim`, and whose token store is in memory (`cofre`, or a
// new empty one), with short waits where a test can't wait long.
Ambiente ambiente(const std::filesystem::path& home, const sim::Substituto* sim = nullptr,
                  std::shared_ptr<GuardaToken> cofre = nullptr);
// The same with the platform's real token store (the session's keyring).
Ambiente ambiente_com_chaveiro(const std::filesystem::path& home, const sim::Substituto* sim = nullptr);

// Starts watching as the program's start-up does (the name lookup, then the
// worker, on the application's task thread) and waits, up to `prazo`, for
// the history's newest page: true once it is in.
bool vigiar(DazuredUzevAvovivu& app, std::chrono::milliseconds prazo = std::chrono::seconds(10));

// Makes the waits of tests/support/waiting.h process Qt events.
void processar_eventos_ao_esperar();

inline std::vector<QWidget*> janelas(QWidget* root, const QString& titulo) {
  std::vector<QWidget*> r;
  if (!root) return r;
  for (QWidget* w : root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w->isWindow() && w->windowTitle() == titulo && w->isVisible()) r.push_back(w);
  return r;
}

// Answers every message box as it opens (modal, or one the program opened by
// itself without taking the keyboard), remembering title and text.
class Caixas {
 public:
  Caixas() {
    QObject::connect(&t_, &QTimer::timeout, [this] {
      auto* m = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (m) break;
        if (auto* x = qobject_cast<QMessageBox*>(w); x && x->isVisible()) m = x;
      }
      if (m) {
        vistas.emplace_back(m->windowTitle().toStdString(), m->text().toStdString());
        m->accept();
      }
    });
    t_.start(20);
  }
  std::vector<std::pair<std::string, std::string>> vistas;

 private:
  QTimer t_;
};

}  // namespace orvek::teste
