#pragma once
#include <functional>

#include <QImage>

class QObject;
class QSystemTrayIcon;

namespace orvek {

// 64x64 blue square with a white "$" (just the square if drawing fails).
QImage criar_icone();

struct AcoesBandeja {
  std::function<void()> configurar;  // posted to the UI loop, after the menu closed
  std::function<void()> status;      // likewise
  std::function<void()> sair;        // called at once
};

// The tray icon "ORVEK" with its tooltip and three-item menu, shown. The menu
// has no parent: destroying a window must not take it mid-click. `contexto`
// ties the actions' lifetime.
QSystemTrayIcon* criar_icone_bandeja(QObject* contexto, AcoesBandeja acoes);

}  // namespace orvek
