#pragma once
#include <chrono>
#include <functional>
#include <iosfwd>
#include <string>

class QWidget;

namespace orvek {

inline constexpr std::chrono::milliseconds kFechamentoAlerta{15000};
inline constexpr int kIntervaloBombaMs = 100;

// The alert window for one payment, already shown, ringing and set to close
// by itself after `fechar_apos`. Throws when it cannot be built.
QWidget* construir_janela_alerta(QWidget* root, const std::string& valor_texto, const std::string& nome,
                                 const std::string& nome_conta,
                                 std::chrono::milliseconds fechar_apos = kFechamentoAlerta);

// The window for money taken back from a PIX, already shown and sounding
// the desktop's warning: it stays until its OK, since such news must be
// seen. `contestado`: a dispute opened ("Pix Contestado"), else money given
// back ("Pix Devolvido"). `detalhe` is its last line. Throws when it cannot
// be built.
QWidget* construir_janela_devolucao(QWidget* root, bool contestado, const std::string& valor_texto,
                                    const std::string& nome_conta, const std::string& detalhe);

// Runs `construir`; when it fails, the console line takes the window's place.
// False only when that line could not be written either.
bool exibir_ou_anunciar(const std::function<void()>& construir, const std::string& valor_texto,
                        const std::string& nome, std::ostream& saida);
// The same with the console's own line ("↩ PIX DEVOLVIDO: R$ 25,00").
bool exibir_ou_escrever(const std::function<void()>& construir, const std::string& linha, std::ostream& saida);

// How many times the bell rang in this process, and of them the warning's.
int sinos_tocados();
int avisos_tocados();

}  // namespace orvek
