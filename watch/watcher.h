#pragma once
// The watched account: its token and seen set under one mutex, the polling
// worker (one at a time, by construction), and the baseline that marks the
// account's history as seen: its first page before any round is judged, the
// rest behind the worker on a thread and connection of its own. Each round
// reads every payment changed since the last good one, on the provider's
// clock, so a late approval, a burst or an outage costs no payment.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "provider/https_get.h"
#include "provider/requests.h"
#include "provider/settings.h"
#include "store/payment_id.h"
#include "watch/alert_queue.h"
#include "watch/watch_state.h"

namespace orvek {

struct ConfigVigia {
  ConfigProvedor provedor;
  std::chrono::milliseconds pausa{3000};  // between two polls
  std::filesystem::path arquivo_ids;
  // Called, on whatever thread noticed it, when the watching state changes.
  std::function<void()> ao_mudar_estado;
  // How far back each round reaches before the last good one began, so a
  // change the provider records late is still read.
  std::chrono::milliseconds margem{std::chrono::minutes(2)};
  // Where the wait stops doubling while the provider is overloaded.
  std::chrono::milliseconds espera_maxima{std::chrono::seconds(60)};
  // Called on the worker after each of its attempts, good or not; it must
  // not block (a round waits for it).
  std::function<void()> a_cada_rodada = nullptr;
};

class Vigia {
 public:
  explicit Vigia(ConfigVigia config);
  Vigia(const Vigia&) = delete;
  Vigia& operator=(const Vigia&) = delete;
  ~Vigia();  // stops and awaits the worker and the history

  std::atomic<bool> monitorando{true};
  FilaAlertas fila_alertas;

  void carregar_ids();
  void salvar_ids();
  // The baseline's first page, on the calling thread (the worker's): true
  // once it is in, and then the rest of the history loads behind, on a
  // thread of its own.
  bool carregar_pagamentos_antigos();
  // The worker's body: until the baseline's first page is in, each round
  // loads it; then each round reads what changed since the last good one.
  void monitorar_pagamentos();
  // Waits until the whole history is in (or the wait ends): true when it is.
  bool esperar_historico(std::chrono::milliseconds prazo);

  // Starts the worker with the run flag set; false when one already exists
  // or after encerrar.
  bool iniciar_worker();
  // Clears the run flag and waits for the worker and the history to end.
  void parar_worker();
  bool worker_ativo();  // a worker thread is running (not merely not joined yet)
  // Clears the run flag for good: afterwards no round is judged and no
  // worker starts. For the exit.
  void encerrar();
  // Another account (the worker must be stopped): its token, an empty seen
  // set, and no baseline yet.
  void nova_conta(const std::string& novo_token);
  // Waits until the running worker's first attempt at the baseline's first
  // page has ended; true when that page is in.
  bool esperar_primeira_pagina(std::chrono::milliseconds prazo);
  bool primeira_pagina_carregada() const { return primeira_pagina_; }

  // Whether watching works: SemToken while no token is set, otherwise what
  // the replies to the polls, the first history page and the account lookup
  // made of it. Readable from any thread.
  EstadoVigia estado();
  // One more reply for the current account: the state follows it, and a
  // change is logged and announced.
  void anotar_resposta(const RespostaApi& r);

  const ConfigVigia& config() const { return config_; }

  // The watched account's token and seen set, read under `lock`.
  std::string token_atual();
  std::size_t quantos_vistos();
  // The same account's token, as the store now holds it; the seen set stays.
  void definir_token(const std::string& novo);

 private:
  // `lock` guards ids and token: never held across a request, a sleep or a wait.
  std::mutex lock;
  std::string token;
  ConjuntoIds ids;

  enum class Pagina { Mais, Fim, Recusada, Falha, OutraConta };
  // `conta` true: the reply counts for the watching state.
  Pagina carregar_pagina(const std::string& t, std::int64_t offset, const Cancelar& cancelado, bool conta,
                         RespostaApi& r);
  void carregar_historico_desde(const std::string& t, std::int64_t offset, const Cancelar& cancelado);
  void iniciar_historico(const std::string& t);
  // One round: every page of what changed since desde_. Sets the next wait.
  void rodada(const std::string& t, const Cancelar& cancelado);
  bool dormir(std::chrono::milliseconds quanto);  // false: the run flag went down
  bool definir_monitorando(bool valor);  // false: after encerrar, the flag stays cleared
  void anotar_tentativa();
  void marcar_historico_completo();

  // The worker's own (the history thread reads inicio_vigia_, set before it starts).
  Instante inicio_vigia_{};  // the first good reply of this account's watching, on the provider's clock
  Instante desde_{};          // where the next round begins
  std::chrono::milliseconds espera_{0};

  ConfigVigia config_;
  std::atomic<bool> primeira_pagina_{false};
  std::mutex worker_lock_;
  std::thread worker_;
  std::atomic<bool> worker_rodando_{false};
  std::mutex historico_lock_;
  std::thread historico_;
  std::mutex pausa_lock_;  // with monitorando and encerrado_
  std::condition_variable pausa_cv_;
  bool encerrado_ = false;
  std::mutex tentativa_lock_;
  std::condition_variable tentativa_cv_;
  unsigned tentativas_ = 0;  // first-page attempts since the last nova_conta
  std::mutex estado_lock_;
  EstadoVigia estado_;
  std::mutex historico_fim_lock_;
  std::condition_variable historico_fim_cv_;
  bool historico_completo_ = false;
  // Saves write a copy taken under `lock`; a later copy is never overwritten
  // by an earlier one that reached the disk after it.
  std::mutex gravacao_lock_;
  unsigned long long copias_ = 0;    // under lock
  unsigned long long gravada_ = 0;   // under gravacao_lock_
};

}  // namespace orvek
