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
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <QWindow>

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
constexpr int kAlturaFaixa = 34;
constexpr int kAlturaDevolucao = 190;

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
// Throws JanelaRecusada when the system made no window for it.
void mostrar_sem_teclado(QWidget* w, const JanelaDoSistema& sistema) {
  w->setAttribute(Qt::WA_ShowWithoutActivating);
  w->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
  w->show();
  if (sistema.depois_de_mostrar) sistema.depois_de_mostrar(w);
  // Qt only warns when the platform refuses the window, and carries on with
  // a widget that is "visible" and nowhere on screen.
  if (!w->windowHandle() || !w->windowHandle()->handle()) {
    w->hide();
    w->deleteLater();
    throw JanelaRecusada("o sistema não criou a janela");
  }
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

void fechar_com_temporizador(QWidget* janela, std::chrono::milliseconds apos) {
  // Tied to the window: once it is closed and gone, this never fires.
  QTimer::singleShot(static_cast<int>(apos.count()), janela, &QWidget::close);
}

namespace {
const char* const kTituloAlerta = "💰 Pagamento Recebido";
const char* const kCabecalhoAlerta = "💸 PAGAMENTO APROVADO";
}  // namespace

TextoNotificacao notificacao_de_pagamento(const std::string& valor_texto, const std::string& nome,
                                          const std::string& nome_conta) {
  std::string texto = std::string(kCabecalhoAlerta) + "\nValor: " + valor_texto + "\nCliente: " + nome;
  if (!nome_conta.empty()) texto += "\nConta: " + nome_conta;
  return {kTituloAlerta, texto};
}

bool notificar_na_bandeja(QSystemTrayIcon* icon, const TextoNotificacao& n, bool aviso) {
  if (!icon || !icon->isVisible() || !QSystemTrayIcon::isSystemTrayAvailable()) return false;
  icon->showMessage(qs(n.titulo), qs(n.texto), aviso ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information,
                    static_cast<int>(kFechamentoAlerta.count()));
  tocar_sino(aviso);
  return true;
}

QWidget* construir_janela_alerta(QWidget* root, const std::string& valor_texto, const std::string& nome,
                                 const std::string& nome_conta, const FechamentoAlerta& fechamento,
                                 const JanelaDoSistema& sistema) {
  QWidget* w = nova_janela(root, QString::fromUtf8(kTituloAlerta), kLarguraAlerta, 170);
  auto* layout = static_cast<QBoxLayout*>(w->layout());
  empilhar(layout, rotulo(QString::fromUtf8(kCabecalhoAlerta), QFont("Arial", 12, QFont::Bold), QColor("green")),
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
  mostrar_sem_teclado(w, sistema);
  tocar_sino();
  fechamento.agendar(w, fechamento.apos);
  return w;
}

namespace {
// Money that went back or came back never looks like a payment: a band the
// window's whole width behind its heading (a colour of its own that differs
// from the window in brightness too, and an icon and words, for whoever
// tells red from green badly), its amount and OK in a strong colour of its
// kind, and the warning's sound instead of the chime.
struct Aparencia {
  QString titulo;
  QString cabecalho;
  QColor faixa;        // the band's background
  QColor texto_faixa;  // the heading on it
  QColor valor;        // the amount, and the OK's background
  QColor texto_ok;
};

const Aparencia& aparencia(TipoAlerta tipo) {
  static const Aparencia devolvido{QStringLiteral("Pix Devolvido"), QStringLiteral("↩ PIX DEVOLVIDO"), QColor("#a00000"),
                                   QColor("white"), QColor("#a00000"), QColor("white")};
  static const Aparencia contestado{QStringLiteral("Pix Contestado"), QStringLiteral("⚠ PIX CONTESTADO"),
                                    QColor("#ffc107"), QColor("black"), QColor("#9c3d00"), QColor("white")};
  static const Aparencia liberado{QStringLiteral("Pix Liberado"), QStringLiteral("✅ PIX LIBERADO"), QColor("#a5d6a7"),
                                  QColor("#1b5e20"), QColor("#1b5e20"), QColor("white")};
  switch (tipo) {
    case TipoAlerta::Contestado: return contestado;
    case TipoAlerta::Liberado: return liberado;
    default: return devolvido;
  }
}

QLabel* faixa(const Aparencia& a) {
  QLabel* l = rotulo(a.cabecalho, QFont("Arial", 13, QFont::Bold), a.texto_faixa);
  l->setAlignment(Qt::AlignCenter);
  l->setAutoFillBackground(true);
  QPalette p = l->palette();
  p.setColor(QPalette::Window, a.faixa);
  l->setPalette(p);
  l->setFixedHeight(kAlturaFaixa);
  return l;
}

// The band first, across the whole window, then the account's line.
QWidget* janela_de_volta(QWidget* root, const Aparencia& a, int altura, const std::string& nome_conta) {
  QWidget* w = nova_janela(root, a.titulo, kLarguraAlerta, altura);
  auto* layout = static_cast<QBoxLayout*>(w->layout());
  layout->addWidget(faixa(a));
  layout->addSpacing(4);
  if (!nome_conta.empty()) {
    empilhar(layout, rotulo_de_nome("Conta: " + qs(nome_conta), QFont("Arial", 8), QColor("gray")), 2);
  }
  return w;
}

// The OK, then shown without the keyboard and with the warning's sound; no
// timer: it stays until its OK.
QWidget* terminar_janela_de_volta(QWidget* w, const Aparencia& a, const JanelaDoSistema& sistema) {
  auto* layout = static_cast<QBoxLayout*>(w->layout());
  QPushButton* ok = botao(QStringLiteral("OK"), 10, a.valor.name(), a.texto_ok.name());
  QObject::connect(ok, &QPushButton::clicked, w, &QWidget::close);
  empilhar(layout, ok, 8);
  layout->addStretch(1);
  mostrar_sem_teclado(w, sistema);
  tocar_sino(/*aviso=*/true);
  return w;
}

QLabel* valor_de_volta(const QString& texto, const Aparencia& a) {
  return rotulo(texto, QFont("Arial", 16, QFont::Bold), a.valor);
}
}  // namespace

QWidget* construir_janela_devolucao(QWidget* root, bool contestado, std::int64_t centavos,
                                    const std::string& nome_conta, const std::string& banco,
                                    const std::string& detalhe, const JanelaDoSistema& sistema) {
  const Aparencia& a = aparencia(contestado ? TipoAlerta::Contestado : TipoAlerta::Devolvido);
  QWidget* w = janela_de_volta(root, a, kAlturaDevolucao, nome_conta);
  auto* layout = static_cast<QBoxLayout*>(w->layout());
  // The minus sign (not a hyphen) says at a glance that this is money out.
  empilhar(layout, valor_de_volta(QString(QChar(0x2212)) + " " + qs(valor_fmt(centavos)), a), 3);
  empilhar(layout,
           rotulo(contestado ? QStringLiteral("Valor bloqueado: não entregue nada por este Pix")
                             : QStringLiteral("Dinheiro devolvido ao cliente: não é venda"),
                  QFont("Arial", 9, QFont::Bold)),
           3);
  if (!banco.empty()) empilhar(layout, rotulo_de_nome("Banco de quem pagou: " + qs(banco), QFont("Arial", 9)), 2);
  empilhar(layout, rotulo_de_nome(qs(detalhe), QFont("Arial", 9)), 2);
  return terminar_janela_de_volta(w, a, sistema);
}

QWidget* construir_janela_liberacao(QWidget* root, MotivoLiberacao motivo, std::int64_t centavos,
                                    const std::string& nome_conta, const std::string& detalhe,
                                    const JanelaDoSistema& sistema) {
  const Aparencia& a = aparencia(TipoAlerta::Liberado);
  QWidget* w = janela_de_volta(root, a, 170, nome_conta);
  auto* layout = static_cast<QBoxLayout*>(w->layout());
  empilhar(layout, valor_de_volta(qs(valor_fmt(centavos)), a), 3);
  QString porque = QStringLiteral("O valor voltou para a sua conta");
  if (motivo == MotivoLiberacao::ContestacaoTerminou) porque = QStringLiteral("A contestação terminou: o valor fica com você");
  if (motivo == MotivoLiberacao::EstornoDesfeito) porque = QStringLiteral("O estorno foi desfeito: o valor voltou");
  empilhar(layout, rotulo(porque, QFont("Arial", 9)), 3);
  empilhar(layout, rotulo_de_nome(qs(detalhe), QFont("Arial", 8)), 2);
  return terminar_janela_de_volta(w, a, sistema);
}

bool exibir_ou_anunciar(const std::function<void()>& construir, const std::string& valor_texto,
                        const std::string& nome, std::ostream& saida, const SemJanela& sem_janela) {
  return exibir_ou_escrever(construir, "🔔 NOVO PAGAMENTO: " + valor_texto + " - " + nome, saida, sem_janela);
}

bool exibir_ou_escrever(const std::function<void()>& construir, const std::string& linha, std::ostream& saida,
                        const SemJanela& sem_janela) {
  std::string recusada;
  try {
    construir();
    return true;
  } catch (const JanelaRecusada& e) {
    recusada = e.what();
  } catch (...) {
    avisar_falha("a janela do alerta não abriu; anunciado na saída padrão");
  }
  try {
    if (!recusada.empty() && sem_janela && sem_janela(recusada)) return true;
  } catch (...) {
    avisar_falha("o alerta sem janela não pôde ser notificado");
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
