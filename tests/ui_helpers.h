#pragma once
// Finding and driving the program's own windows in widget tests.
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

namespace orvek::teste {

inline std::vector<QWidget*> janelas(QWidget* root, const QString& titulo) {
  std::vector<QWidget*> r;
  if (!root) return r;
  for (QWidget* w : root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w->isWindow() && w->windowTitle() == titulo && w->isVisible()) r.push_back(w);
  return r;
}

// Answers every modal message box as it opens, remembering title and text.
class Caixas {
 public:
  Caixas() {
    QObject::connect(&t_, &QTimer::timeout, [this] {
      if (auto* m = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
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
