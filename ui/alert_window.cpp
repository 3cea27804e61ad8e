// The payment alert window, and the console line that stands in for it.
#include "ui/alert_window.h"

#include <atomic>
#ifdef _WIN32
#include <windows.h>
#endif
#include <iostream>

#include <QApplication>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "ui/amount.h"
#include "ui/sound.h"
#include "ui/widgets.h"

namespace orvek {

namespace {
std::atomic<int> contagem_sino{0};
std::atomic<int> contagem_aviso{0};

// The desktop's event sound where there is one; the bell otherwise.
void tocar_sino(bool aviso = false) {
  if (!(aviso ? tocar_som_aviso() : tocar_som_alerta())) QApplication::beep();
  ++contagem_sino;
  if (aviso) ++contagem_aviso;
}
}  // namespace

int sinos_tocados() { return contagem_sino; }
int avisos_tocados() { return contagem_aviso; }

namespace {
constexpr int kLarguraAlerta = 320;
constexpr int kMargemNome = 12;  // each side: a cut name never touches the window's edge

// A name too wide for the window is cut at its end with "…", so what shows
// is its beginning (centred, a long label would lose both ends).
QLabel* rotulo_de_nome(const QString& texto, const QFont& fonte, const QColor& cor = QColor()) {
  QLabel* l = rotulo(texto, fonte, cor);
  const int largura = kLarguraAlerta - 2 * kMargemNome;
  l->setText(QFontMetrics(fonte).elidedText(texto, Qt::ElideRight, largura));
  l->setMaximumWidth(largura);
  return l;
}

// On top, but the keyboard stays with the till's program: a keystroke or a
// scanned code meant for it must not land here (nor an Enter close it).
void mostrar_sem_teclado(QWidget* w) {
  w->setAttribute(Qt::WA_ShowWithoutActivating);
  w->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
  w->show();
#ifdef _WIN32
  // Qt's flag refuses only activation by a click: Alt+Tab, or the till's
  // program closing, could still hand the scanner's keystrokes to it.
  HWND h = reinterpret_cast<HWND>(w->winId());
  SetWindowLongPtrW(h, GWL_EXSTYLE, GetWindowLongPtrW(h, GWL_EXSTYLE) | WS_EX_NOACTIVATE | WS_EX_TOPMOST);
  SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
#endif
  w->raise();
}
}  // namespace

QWidget* construir_janela_alerta(QWidget* root, const std::string& valor_texto, const std::string& nome,
                                 const std::string& nome_conta, std::chrono::milliseconds fechar_apos) {
  QWidget* w = nova_janela(root, QStringLiteral("💰 Pagamento Recebido"), kLarguraAlerta, 170);
  auto* layout = static_cast<QBoxLayout*>(w->layout());
  empilhar(layout, rotulo(QStringLiteral("💸 PAGAMENTO APROVADO"), QFont("Arial", 12, QFont::Bold), QColor("green")),
           8);
  if (!nome_conta.empty()) {
    empilhar(layout, rotulo_de_nome("Conta: " + qs(nome_conta), QFont("Arial", 8), QColor("gray")), 2);
  }
  empilhar(layout, rotulo("Valor: " + qs(valor_texto), QFont("Arial", 14, QFont::Bold)), 5);
  empilhar(layout, rotulo_de_nome("Cliente: " + qs(nome), QFont("Arial", 10)), 3);
  QPushButton* ok = botao(QStringLiteral("OK"), 10, "#007bff", "white");
  QObject::connect(ok, &QPushButton::clicked, w, &QWidget::close);
  empilhar(layout, ok, 8);
  layout->addStretch(1);
  mostrar_sem_teclado(w);
  tocar_sino();
  // Tied to the window: once it is closed and gone, this never fires.
  QTimer::singleShot(static_cast<int>(fechar_apos.count()), w, &QWidget::close);
  return w;
}

QWidget* construir_janela_devolucao(QWidget* root, bool contestado, const std::string& valor_texto,
                                    const std::string& nome_conta, const std::string& detalhe) {
  QWidget* w = nova_janela(root, contestado ? QStringLiteral("Pix Contestado") : QStringLiteral("Pix Devolvido"),
                           kLarguraAlerta, 170);
  auto* layout = static_cast<QBoxLayout*>(w->layout());
  empilhar(layout,
           contestado ? rotulo(QStringLiteral("⚠ PIX CONTESTADO"), QFont("Arial", 12, QFont::Bold), QColor("#b34700"))
                      : rotulo(QStringLiteral("↩ PIX DEVOLVIDO"), QFont("Arial", 12, QFont::Bold), QColor("#a00000")),
           8);
  if (!nome_conta.empty()) {
    empilhar(layout, rotulo_de_nome("Conta: " + qs(nome_conta), QFont("Arial", 8), QColor("gray")), 2);
  }
  empilhar(layout, rotulo("Valor: " + qs(valor_texto), QFont("Arial", 14, QFont::Bold)), 5);
  empilhar(layout, rotulo_de_nome(qs(detalhe), QFont("Arial", 9)), 3);
  QPushButton* ok = botao(QStringLiteral("OK"), 10, "#007bff", "white");
  QObject::connect(ok, &QPushButton::clicked, w, &QWidget::close);
  empilhar(layout, ok, 8);
  layout->addStretch(1);
  mostrar_sem_teclado(w);
  tocar_sino(/*aviso=*/true);
  return w;  // no timer: it stays until its OK
}

bool exibir_ou_anunciar(const std::function<void()>& construir, const std::string& valor_texto,
                        const std::string& nome, std::ostream& saida) {
  return exibir_ou_escrever(construir, "🔔 NOVO PAGAMENTO: " + valor_texto + " - " + nome, saida);
}

bool exibir_ou_escrever(const std::function<void()>& construir, const std::string& linha, std::ostream& saida) {
  try {
    construir();
    return true;
  } catch (...) {
    avisar_falha("a janela do alerta não abriu; anunciado na saída padrão");
  }
  try {
    saida << "\n" << linha << std::endl;
    return static_cast<bool>(saida);
  } catch (...) {
    avisar_falha("o alerta não pôde ser anunciado");
    return false;
  }
}

}  // namespace orvek
