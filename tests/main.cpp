// Entry of the widget tests: one Qt application for the whole process.
// Widgets are drawn offscreen unless a test asks for the real display.
#include <cstdlib>

#include <QApplication>
#include <gtest/gtest.h>

#include "tests/support/app_setup.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  orvek::teste::processar_eventos_ao_esperar();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
