#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>

#include "watch/alert_queue.h"

class QSystemTrayIcon;
class QWidget;

namespace orvek {

inline constexpr std::chrono::milliseconds kFechamentoAlerta{15000};
inline constexpr int kIntervaloBombaMs = 100;

// Closes `janela` `apos` from now, on Qt's timer, unless it is gone by then.
void fechar_com_temporizador(QWidget* janela, std::chrono::milliseconds apos);

// How a payment's window closes by itself: after `apos`, by `agendar`. The
// program's closes on Qt's timer; tests hand in a clock of their own, so its
// 15 s pass at once.
struct FechamentoAlerta {
  std::chrono::milliseconds apos = kFechamentoAlerta;
  std::function<void(QWidget* janela, std::chrono::milliseconds apos)> agendar = fechar_com_temporizador;
};

// A window Qt showed but the system gave no window of its own (seen: Wine
// refusing CreateWindowEx for a whole start under load): nothing of it is on
// screen. The widget is gone by the time this is thrown.
class JanelaRecusada : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where an alert's window on screen comes from: Qt's platform window, made
// by show(). `depois_de_mostrar`, when given, runs right after show(); a
// test takes the platform window away there, as the system refusing it does.
struct JanelaDoSistema {
  std::function<void(QWidget* janela)> depois_de_mostrar;
};

// The alert window for one payment, already shown, ringing and set to close
// by itself as `fechamento` says. Throws when it cannot be built, and
// JanelaRecusada when the system gave it no window.
QWidget* construir_janela_alerta(QWidget* root, const std::string& valor_texto, const std::string& nome,
                                 const std::string& nome_conta, const FechamentoAlerta& fechamento = {},
                                 const JanelaDoSistema& sistema = {});

// What the payment's window says, for the tray's notification that stands in
// for it: its title, and its lines (the heading, amount, payer, account).
struct TextoNotificacao {
  std::string titulo;
  std::string texto;
};
TextoNotificacao notificacao_de_pagamento(const std::string& valor_texto, const std::string& nome,
                                          const std::string& nome_conta);

// Shows `n` as the tray icon's notification, with the alert's sound (the
// warning's when `aviso`). False when there is no tray to show it in.
bool notificar_na_bandeja(QSystemTrayIcon* icon, const TextoNotificacao& n, bool aviso = false);

// The window for money taken back from a PIX, already shown and sounding
// the desktop's warning: it stays until its OK, since such news must be
// seen, and never takes the keyboard. `contestado`: a dispute opened ("Pix
// Contestado"), else money given back ("Pix Devolvido"). It shows the
// amount with a minus sign and what it means for the till; `banco` (the
// payer's bank, a line only when known) and `detalhe` (its last line) under
// it. Throws when it cannot be built.
QWidget* construir_janela_devolucao(QWidget* root, bool contestado, std::int64_t centavos,
                                    const std::string& nome_conta, const std::string& banco,
                                    const std::string& detalhe, const JanelaDoSistema& sistema = {});
// "Pix Liberado": money taken back came back, and why, and of which PIX
// (`detalhe`). Shown as the two above are (a band of its own, the warning's
// sound: it is no new sale).
QWidget* construir_janela_liberacao(QWidget* root, MotivoLiberacao motivo, std::int64_t centavos,
                                    const std::string& nome_conta, const std::string& detalhe,
                                    const JanelaDoSistema& sistema = {});

// Told why, when the system refused the window: true when the alert was
// told another way (the tray's notification).
using SemJanela = std::function<bool(const std::string& motivo)>;

// Runs `construir`; when the system refuses its window, `sem_janela`; when
// it fails otherwise or `sem_janela` could not tell it, the console line
// takes the window's place. False only when that line could not be written either.
bool exibir_ou_anunciar(const std::function<void()>& construir, const std::string& valor_texto,
                        const std::string& nome, std::ostream& saida, const SemJanela& sem_janela = {});
// The same with the console's own line ("↩ PIX DEVOLVIDO: R$ 25,00",
// "✅ PIX LIBERADO: R$ 45,00").
bool exibir_ou_escrever(const std::function<void()>& construir, const std::string& linha, std::ostream& saida,
                        const SemJanela& sem_janela = {});

// How many times the bell rang in this process, and of them the warning's.
int sinos_tocados();
int avisos_tocados();

}  // namespace orvek
