// The tray icon and its menu.
#include "ui/tray.h"
#include "ui/widgets.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSystemTrayIcon>
#include <QWidget>

#include <utility>


namespace orvek {

// Finds the item by the object name criar_icone_bandeja gave it, so the two strings must stay the
// same. A null icon, or one without its menu or item, is left as it is. The blocker lasts until
// the return; without it a changed mark would emit toggled and run acoes.falar_valor.
void mostrar_falar_valor(QSystemTrayIcon* icon, bool ligado, bool voz_disponivel) {
  if (!icon || !icon->contextMenu()) return;
  auto* item = icon->contextMenu()->findChild<QAction*>(QStringLiteral("falar_valor"));
  if (!item) return;
  const QSignalBlocker quieto(item);  // shown as it is, not a new choice of the person's
  item->setChecked(ligado);
  item->setText(voz_disponivel ? QStringLiteral("🔊 Falar o valor")
                               : QStringLiteral("🔊 Falar o valor (nenhuma voz em português encontrada)"));
}

void mostrar_repetir_disponivel(QSystemTrayIcon* icon, bool disponivel) {
  if (!icon || !icon->contextMenu()) return;
  // criar_icone_bandeja makes this item disabled, so it cannot be chosen until a call here passes
  // true.
  if (auto* item = icon->contextMenu()->findChild<QAction*>(QStringLiteral("repetir"))) item->setEnabled(disponivel);
}

void mostrar_iniciar_com_sistema(QSystemTrayIcon* icon, bool ligado) {
  if (!icon || !icon->contextMenu()) return;
  // The item exists only when acoes.iniciar_com_sistema was given; otherwise the search finds null
  // and nothing happens.
  if (auto* item = icon->contextMenu()->findChild<QAction*>(QStringLiteral("iniciar_com_sistema"))) {
    // Keeps setChecked from emitting toggled, which would call iniciar_com_sistema as though the
    // person had clicked.
    const QSignalBlocker quieto(item);
    item->setChecked(ligado);
  }
}

void mostrar_estado_bandeja(QSystemTrayIcon* icon, bool problema, const std::string& dica) {
  if (!icon) return;
  icon->setIcon(QIcon(QPixmap::fromImage(criar_icone(problema))));
  icon->setToolTip(QString::fromStdString(dica));
}

// Builds the menu, then the icon, then the connections, and shows the icon last. Neither has a
// parent, and setContextMenu does not take ownership of the menu.
QSystemTrayIcon* criar_icone_bandeja(QObject* contexto, AcoesBandeja acoes) {
  auto* menu = new QMenu();
  QAction* configurar = menu->addAction(QStringLiteral("⚙ Configurar Token"));
  QAction* status = menu->addAction(QStringLiteral("📊 Status"));
  QAction* recebidos = menu->addAction(QStringLiteral("🧾 Recebidos hoje"));
  QAction* fechamento = menu->addAction(QStringLiteral("📄 Fechamento do dia"));
  QAction* conferir = menu->addAction(QStringLiteral("🔎 Conferir um Pix"));
  QAction* repetir = menu->addAction(QStringLiteral("🔁 Repetir o último Pix"));
  repetir->setObjectName(QStringLiteral("repetir"));
  repetir->setEnabled(false);
  if (acoes.iniciar_com_sistema) {
    QAction* iniciar = menu->addAction(QStringLiteral("🚀 Iniciar com o sistema"));
    iniciar->setObjectName(QStringLiteral("iniciar_com_sistema"));
    iniciar->setCheckable(true);
    // Set before the connect below, so the starting mark does not call the callback; "falar_valor"
    // keeps the same order.
    iniciar->setChecked(acoes.iniciar_ligado);
    QObject::connect(iniciar, &QAction::toggled, contexto, [f = acoes.iniciar_com_sistema](bool l) { f(l); });
  }
  QAction* falar = menu->addAction(QStringLiteral("🔊 Falar o valor"));
  falar->setObjectName(QStringLiteral("falar_valor"));
  falar->setCheckable(true);
  falar->setChecked(acoes.falar_valor_ligado);
  QAction* sair_item = menu->addAction(QStringLiteral("🚪 Sair"));

  auto* icon = new QSystemTrayIcon(QIcon(QPixmap::fromImage(criar_icone())));
  icon->setObjectName("ORVEK");
  icon->setToolTip(QStringLiteral("Monitor PIX Tarnel"));
  icon->setContextMenu(menu);

  // Posted, so the menu has closed before a window opens.
  for (auto [item, f] : {std::pair{configurar, acoes.configurar}, {status, acoes.status}, {recebidos, acoes.recebidos},
                         {fechamento, acoes.fechamento}, {conferir, acoes.conferir}, {repetir, acoes.repetir}}) {
    // The function is copied into the lambda because the list of pairs is gone after the loop.
    // With `contexto` as receiver, its destruction cuts the connection and drops a call still
    // queued.
    QObject::connect(item, &QAction::triggered, contexto, [contexto, f = f] {
      if (f) QMetaObject::invokeMethod(contexto, f, Qt::QueuedConnection);
    });
  }
  QObject::connect(falar, &QAction::toggled, contexto, [f = acoes.falar_valor](bool ligado) {
    if (f) f(ligado);
  });
  // Tied to the menu, not to `contexto`, so it still works after `contexto` is gone. `f` is called
  // unchecked: acoes.sair must be set.
  QObject::connect(sair_item, &QAction::triggered, menu, [f = acoes.sair] { f(); });
  icon->show();
  return icon;
}

}  // namespace orvek
