#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "watch/alert_queue.h"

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

// The alert window for one payment, already shown, ringing and set to close
// by itself as `fechamento` says. Throws when it cannot be built.
QWidget* construir_janela_alerta(QWidget* root, const std::string& valor_texto, const std::string& nome,
                                 const std::string& nome_conta, const FechamentoAlerta& fechamento = {});

// The window for money taken back from a PIX, already shown and sounding
// the desktop's warning: it stays until its OK, since such news must be
// seen, and never takes the keyboard. `contestado`: a dispute opened ("Pix
// Contestado"), else money given back ("Pix Devolvido"). It shows the
// amount with a minus sign and what it means for the till; `banco` (the
// payer's bank, a line only when known) and `detalhe` (its last line) under
// it. Throws when it cannot be built.
QWidget* construir_janela_devolucao(QWidget* root, bool contestado, std::int64_t centavos,
                                    const std::string& nome_conta, const std::string& banco,
                                    const std::string& detalhe);
// "Pix Liberado": money taken back came back, and why, and of which PIX
// (`detalhe`). Shown as the two above are (a band of its own, the warning's
// sound: it is no new sale).
QWidget* construir_janela_liberacao(QWidget* root, MotivoLiberacao motivo, std::int64_t centavos,
                                    const std::string& nome_conta, const std::string& detalhe);

// Runs `construir`; when it fails, the console line takes the window's place.
// False only when that line could not be written either.
bool exibir_ou_anunciar(const std::function<void()>& construir, const std::string& valor_texto,
                        const std::string& nome, std::ostream& saida);
// The same with the console's own line ("↩ PIX DEVOLVIDO: R$ 25,00",
// "✅ PIX LIBERADO: R$ 45,00").
bool exibir_ou_escrever(const std::function<void()>& construir, const std::string& linha, std::ostream& saida);

// How many times the bell rang in this process, and of them the warning's.
int sinos_tocados();
int avisos_tocados();

}  // namespace orvek
