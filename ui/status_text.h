#pragma once
#include <chrono>
#include <cstddef>
#include <string>

#include "watch/watch_state.h"

namespace orvek {
// The status summary: eight lines, no line break at the end. The token
// itself never appears, only whether one is set.
// `problema`, when not empty, takes the place of "✅ Ativo" after a "⚠ ".
// `sem_bandeja` adds a ninth line: how to reach the program without a tray.
// `aguardando_chaveiro`: the keyring has not answered yet; the Token line
// says so instead of "not set".
// `falha_gravacao`, when not empty, adds under "Monitorando" the line that
// the data folder cannot be written, and why.
// `aviso_relogio`, when not empty, adds its lines under "Monitorando" too
// (the PC's clock against the provider's, a test account, a test server).
std::string texto_status(const std::string& nome_conta, bool monitorando, std::size_t pagamentos, bool tem_token,
                         const std::string& pasta_dados, const std::string& problema = "", bool sem_bandeja = false,
                         bool aguardando_chaveiro = false, const std::string& falha_gravacao = "",
                         const std::string& aviso_relogio = "");

// "⚠ Relógio do computador 12 min adiantado" when the PC's clock is off
// (desvio: the PC's less the provider's); empty text otherwise.
std::string texto_aviso_relogio(std::chrono::seconds desvio);
// "12 min adiantado", "3 h 02 min atrasado" (whole minutes, rounded).
std::string texto_desvio_relogio(std::chrono::seconds desvio);

// "⚠ Não foi possível gravar na pasta de dados: <motivo>".
std::string texto_falha_gravacao(const std::string& motivo);
// A tooltip with that line as its second one, when `falha_gravacao` is not empty.
std::string dica_com_falha_gravacao(const std::string& dica, const std::string& falha_gravacao);

// The account's name as the views show it: while a lookup the provider has
// not answered is pending, a text that says so instead of nothing.
std::string nome_exibido(const std::string& nome_conta, bool nome_pendente);

// What the status box says of a watching state that does not work ("Token
// recusado", "Sem resposta desde HH:MM"); empty text for the others.
// For SemResposta, `causa` tells what to fix.
std::string problema_status(Situacao situacao, const std::string& desde_hhmm,
                            CausaFalha causa = CausaFalha::SemResposta);
// A search waiting for its share of the minute's requests.
std::string texto_consultando();
// A list the provider cut at its row limit: incomplete, and no proof that
// a payment is absent.
std::string texto_busca_cortada();
// PIX keep arriving for another account than the token's: what to fix, as
// the status box's problem (after its "⚠ ") and the tooltip's second line.
std::string texto_pix_para_outra_conta();
// The token's account is a test user's: said under the "Sucesso" box's
// account and in the status box.
std::string texto_conta_de_teste();
// Requests go to a server set for tests, not to the provider.
std::string texto_servidor_de_teste();
// The tray's tooltip: "Monitor PIX Tarnel", and a second line telling what
// does not work.
std::string texto_dica(Situacao situacao, const std::string& desde_hhmm, CausaFalha causa = CausaFalha::SemResposta);
// The tooltip while the keyring has not answered.
std::string texto_dica_aguardando_chaveiro();
}  // namespace orvek
