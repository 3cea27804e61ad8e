#pragma once
#include <functional>
#include <string>

#include "ui/tray_image.h"

class QObject;
class QSystemTrayIcon;

namespace orvek {

struct AcoesBandeja {
  std::function<void()> configurar;  // posted to the UI loop, after the menu closed
  std::function<void()> status;      // likewise
  std::function<void()> recebidos;   // likewise
  std::function<void()> fechamento;  // likewise
  std::function<void()> conferir;    // likewise
  std::function<void()> repetir;     // likewise; disabled until mostrar_repetir_disponivel
  std::function<void()> sair;        // called at once
  std::function<void(bool)> falar_valor;  // the check item "🔊 Falar o valor", as the person left it
  bool falar_valor_ligado = true;
  // The check item "🚀 Iniciar com o sistema"; none: not offered.
  std::function<void(bool)> iniciar_com_sistema;
  bool iniciar_ligado = false;
};

// The tray icon "ORVEK" with its tooltip and menu, shown. The menu
// has no parent: destroying a window must not take it mid-click. `contexto`
// ties the actions' lifetime.
QSystemTrayIcon* criar_icone_bandeja(QObject* contexto, AcoesBandeja acoes);

// The check item "🔊 Falar o valor": its mark, and whether its text says that
// no Brazilian Portuguese voice was found.
void mostrar_falar_valor(QSystemTrayIcon* icon, bool ligado, bool voz_disponivel);

// "🔁 Repetir o último Pix": enabled once a payment was announced.
void mostrar_repetir_disponivel(QSystemTrayIcon* icon, bool disponivel);

// The check item "🚀 Iniciar com o sistema": its mark.
void mostrar_iniciar_com_sistema(QSystemTrayIcon* icon, bool ligado);

// Shows a watching state on the icon: its image and its tooltip.
void mostrar_estado_bandeja(QSystemTrayIcon* icon, bool problema, const std::string& dica);

}  // namespace orvek
