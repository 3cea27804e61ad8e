// Process entry: one application object, its start-up and UI loop, then an
// immediate exit with status 0 that never waits for background threads.
#include <memory>

#include <QApplication>
#include <QCoreApplication>

#include "app/application.h"
#include "app/display.h"

int main(int argc, char** argv) {
  std::unique_ptr<QCoreApplication> qt;
  orvek::escolher_plataforma();
  if (orvek::janela_disponivel()) {
    qt = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
  } else {
    qt = std::make_unique<QCoreApplication>(argc, argv);
  }
  QCoreApplication::setApplicationName("ORVEK");

  // Never destroyed: the process ends under it.
  auto* app = new orvek::DazuredUzevAvovivu(orvek::Ambiente::do_processo(argc > 0 ? argv[0] : nullptr));
  app->executar();
  orvek::encerrar_processo();
}
