// The tray icon and its three-item menu.
#include "ui/tray.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

#include "app/application.h"

namespace orvek {

QImage criar_icone() {
  const QColor azul(0, 120, 255);
  try {
    QImage img(64, 64, QImage::Format_RGB32);
    img.fill(azul);
    QPainter p(&img);
    // Solid glyph pixels: a blended edge would smear the white on a 64 px icon.
    QFont fonte = p.font();
    fonte.setStyleStrategy(QFont::NoAntialias);
    p.setFont(fonte);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setPen(QColor(255, 255, 255));
    p.drawText(QRect(22, 22, 64 - 22, 64 - 22), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("$"));
    p.end();
    return img;
  } catch (...) {
    QImage img(64, 64, QImage::Format_RGB32);
    img.fill(azul);
    return img;
  }
}

void DazuredUzevAvovivu::criar_bandeja() {
  // A tray icon needs a GUI application; without one the process ends now.
  if (!root) return;
  auto* menu = new QMenu();  // no parent: destroying root must not take the menu mid-click
  QAction* configurar = menu->addAction(QStringLiteral("⚙ Configurar Token"));
  QAction* status = menu->addAction(QStringLiteral("📊 Status"));
  QAction* sair_item = menu->addAction(QStringLiteral("🚪 Sair"));

  icon = new QSystemTrayIcon(QIcon(QPixmap::fromImage(criar_icone())));
  icon->setObjectName("ORVEK");
  icon->setToolTip(QStringLiteral("Monitor PIX Tarnel"));
  icon->setContextMenu(menu);

  // Posted, so the menu has closed before a window opens.
  QObject::connect(configurar, &QAction::triggered, root,
                   [this] { QMetaObject::invokeMethod(root, [this] { configurar_token(); }, Qt::QueuedConnection); });
  QObject::connect(status, &QAction::triggered, root,
                   [this] { QMetaObject::invokeMethod(root, [this] { mostrar_status(); }, Qt::QueuedConnection); });
  QObject::connect(sair_item, &QAction::triggered, menu, [this, sair_item] { sair(icon, sair_item); });
  icon->show();
}

}  // namespace orvek
