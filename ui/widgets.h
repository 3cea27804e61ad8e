#pragma once
// Small helpers shared by the program's windows.
#include <functional>
#include <string>

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QLoggingCategory>
#include <QString>

class QBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

// The views' own log lines (orvek.ui).
Q_DECLARE_LOGGING_CATEGORY(orvekUi)

namespace orvek {

// Inside a catch block: logs `o_que` with what the exception says.
void avisar_falha(const char* o_que);

inline QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// The top-left corner that centres a window of this size on the primary
// screen's available area (what panels and docks leave), measured from that
// screen's own corner: left + (width ÷ 2, rounded down) − largura ÷ 2, and
// likewise down. A PC whose primary screen is not at the origin (a customer
// display on its left) gets it on the right screen. Throws with no screen.
QPoint canto_centrado(int largura, int altura);

// A fixed-size, always-on-top top-level window owned by `root`, centred on
// the primary screen. Throws when there is no screen to centre on.
QWidget* nova_janela(QWidget* root, const QString& titulo, int largura, int altura);

// Adds `w` centred horizontally with `padding` px above and below it.
void empilhar(QBoxLayout* layout, QWidget* w, int padding);

QLabel* rotulo(const QString& texto, const QFont& fonte, const QColor& cor = QColor());

enum class Ativacao { PelaPessoa, PorSiSo };

// A message box of `dono`, opened without an event loop of its own, so the
// UI loop (the alert pump, the exit) goes on beneath it; one per title: asked
// again while one is open, that one takes the new text and comes to the
// front. Asked for by the person it is modal and takes the keyboard; opened
// by the program itself it is neither (a modal window always takes it).
// `ao_fechar` runs once when it closes (not when an open one is reused).
QWidget* abrir_caixa(QWidget* dono, bool aviso, const QString& titulo, const QString& texto,
                     Ativacao ativacao = Ativacao::PelaPessoa, std::function<void()> ao_fechar = {});
// A button `caracteres` average characters of its font wide, with a solid
// background colour (a border rule keeps the style from shading it).
QPushButton* botao(const QString& texto, int caracteres, const QString& fundo, const QString& cor_texto);

// Where the window system's fonts have no emoji (Windows' text fonts), the
// texts' emoji are taken from its emoji font. Call once the QApplication exists.
void preparar_fontes();

}  // namespace orvek
