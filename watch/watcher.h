#pragma once
// The watched account: its token and seen set under one mutex, the polling
// worker (one at a time, by construction) and the baseline that marks the
// account's history as seen.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "provider/settings.h"
#include "store/payment_id.h"
#include "watch/alert_queue.h"

namespace orvek {

struct ConfigVigia {
  ConfigProvedor provedor;
  std::chrono::milliseconds pausa{3000};  // between two polls
  std::filesystem::path arquivo_ids;
};

class Vigia {
 public:
  explicit Vigia(ConfigVigia config);
  Vigia(const Vigia&) = delete;
  Vigia& operator=(const Vigia&) = delete;
  ~Vigia();  // stops and awaits the worker

  // `lock` guards ids and token (and whatever the owner adds to it, such as
  // the account name): never held across a request, a sleep or a wait.
  std::mutex lock;
  std::string token;
  ConjuntoIds ids;
  std::atomic<bool> monitorando{true};
  FilaAlertas fila_alertas;

  void carregar_ids();
  void salvar_ids();
  void carregar_pagamentos_antigos();
  void monitorar_pagamentos();  // the worker's body

  bool iniciar_worker();  // false when a worker already exists
  void parar_worker();    // clears the run flag and waits for the worker to end
  void definir_monitorando(bool valor);  // wakes a pausing worker when cleared
  bool worker_ativo();

  const ConfigVigia& config() const { return config_; }

 private:
  ConfigVigia config_;
  std::mutex worker_lock_;
  std::thread worker_;
  std::mutex pausa_lock_;
  std::condition_variable pausa_cv_;
};

}  // namespace orvek
