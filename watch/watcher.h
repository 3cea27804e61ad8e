#pragma once
// The watched account: its token and seen set under one mutex, the polling
// worker (one at a time, by construction), and the baseline that marks the
// account's history as seen: its first page before any poll is judged, the
// rest behind the worker on a thread and connection of its own.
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
};

class Vigia {
 public:
  explicit Vigia(ConfigVigia config);
  Vigia(const Vigia&) = delete;
  Vigia& operator=(const Vigia&) = delete;
  ~Vigia();  // stops and awaits the worker and the history

  // `lock` guards ids and token (and whatever the owner adds to it, such as
  // the account name): never held across a request, a sleep or a wait.
  std::mutex lock;
  std::string token;
  ConjuntoIds ids;
  std::atomic<bool> monitorando{true};
  FilaAlertas fila_alertas;

  void carregar_ids();
  void salvar_ids();
  // The whole history, page by page, on the calling thread.
  void carregar_pagamentos_antigos();
  // The worker's body: until the baseline's first page is in, each round
  // loads it; then each round polls the newest payments.
  void monitorar_pagamentos();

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

 private:
  enum class Pagina { Mais, Fim, Recusada, Falha };
  // `conta` true: the reply counts for the watching state.
  Pagina carregar_pagina(const std::string& t, std::int64_t offset, const Cancelar& cancelado, bool conta);
  void carregar_historico_desde(const std::string& t, std::int64_t offset, const Cancelar& cancelado);
  void iniciar_historico(const std::string& t);
  bool definir_monitorando(bool valor);  // false: after encerrar, the flag stays cleared
  void anotar_tentativa();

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
};

}  // namespace orvek
