// The helper for bodies with the application object: one Qt application,
// drawn offscreen unless the body's environment says otherwise.
#include <cstdlib>

#include <QApplication>

#include "tests/children/child.h"
#include "tests/support/app_setup.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  orvek::teste::processar_eventos_ao_esperar();
  return orvek::teste::rodar_filho(argc, argv);
}
