#pragma once
// What the application object takes from its surroundings; tests build their own.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "system/autostart.h"
#include "system/token_store.h"
#include "provider/settings.h"
#include "store/data_folder.h"
#include "ui/alert_window.h"
#include "ui/voice.h"
#include "watch/clock.h"
#include "watch/search_share.h"

namespace orvek {

// Ends the process at once with status 0 after flushing standard output;
// background threads are abandoned, never joined.
[[noreturn]] void encerrar_processo();

struct Ambiente {
  Plataforma plataforma = plataforma_atual();
  BuscaVariavel variavel = variaveis_do_processo();
  std::filesystem::path home = home_do_processo();
  std::filesystem::path caminho_inicial;  // the start path: fallback data folder
  ConfigProvedor provedor = ConfigProvedor::do_ambiente();
  std::chrono::milliseconds pausa_rodada{3000};  // worker pause between polls
  std::chrono::milliseconds espera_maxima{60000};  // the longest wait while the provider is overloaded
  std::chrono::milliseconds espera_chaveiro{5000};  // between reads of a keyring that is coming up
  // The watcher's clock and its waits.
  std::shared_ptr<Relogio> relogio = relogio_do_sistema();
  // How often an open "Recebidos hoje" reads that clock for a new day.
  std::chrono::milliseconds olhar_dia{10000};
  // The person's searches' requests a minute, beside the rounds' own share.
  std::size_t buscas_por_minuto = kPedidosBuscaPorMinuto;
  // The token store; none at all behaves as a store that cannot be reached.
  std::shared_ptr<GuardaToken> cofre;
  // Where the session is told to start Orvek at login; none: the setting is
  // not offered.
  std::function<std::unique_ptr<InicioComSistema>()> inicio;
  // The speech engine, made on the voice thread; none: alerts are not said.
  std::function<std::unique_ptr<Voz>()> voz;
  // How a payment's window closes by itself (money taken back or come back
  // stays until its OK).
  FechamentoAlerta fechamento_alerta;
  // The system's window of each alert (tests refuse it, as Wine under load does).
  JanelaDoSistema janela_do_sistema;
  // What the exit timer calls 500 ms after Sair: the end of the process.
  std::function<void()> encerrar = [] { encerrar_processo(); };

  // The real surroundings: the process's environment and the platform's store.
  static Ambiente do_processo(const char* argv0);
  // The data folder the platform's rule names (or its fallback), found
  // without creating or reading anything.
  std::filesystem::path pasta_dados_prevista() const;
};

}  // namespace orvek
