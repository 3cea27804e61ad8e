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

// Runs `construir`; when it fails, the console line takes the window's place.
// False only when that line could not be written either.
bool exibir_ou_anunciar(const std::function<void()>& construir, const std::string& valor_texto,
                        const std::string& nome, std::ostream& saida);

// How many times the bell rang in this process.
int sinos_tocados();

}  // namespace orvek
