#pragma once
// The watcher's time in tests: it moves only when the watcher waits, and by
// as much as the wait asked for, so minutes of backoff pass in milliseconds.
// Each wait is recorded; that record, and the provider's, are what tests judge.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "watch/clock.h"

namespace orvek::teste {

class RelogioDeTeste final : public Relogio {
 public:
  using ms = std::chrono::milliseconds;
  // `automatico`: every wait passes at once; otherwise each waits for passar().
  explicit RelogioDeTeste(bool automatico = true);

  Monotonico monotonico() override;
  std::chrono::system_clock::time_point parede() override;
  void esperar_ate(std::unique_lock<std::mutex>& g, std::condition_variable& cv, Monotonico ate,
                   const std::function<bool()>& pronto) override;

  // Not automatic: waits, in real time up to `prazo`, until the watcher
  // waits, then lets that wait pass whole. Returns its length; nullopt when
  // the watcher did not wait in time.
  std::optional<ms> passar(ms prazo = std::chrono::seconds(10));
  // Waits, in real time up to `prazo`, until the watcher waits (its step is
  // done); lets nothing pass.
  bool aguardar_espera(ms prazo = std::chrono::seconds(10));
  // The wait under way: how long it asked for (nullopt: none).
  std::optional<ms> espera_em_curso();
  // Time passes with nobody waiting (in either mode).
  void avancar(ms quanto);

  // Called with each stretch of time that passes (on the thread that let
  // it pass), so another clock can follow this one. Set before use.
  void ao_passar(std::function<void(ms)> f) { ao_passar_ = std::move(f); }
  // Called on the waiting thread as each wait begins. Set before use.
  void ao_esperar(std::function<void()> f) { ao_esperar_ = std::move(f); }
  // Waits are no longer recorded (esperas() stays as it is): a day of them
  // would fill memory the waiting thread is measured by.
  void sem_registro() { registrar_ = false; }
  // The PC's clock (parede) jumps by `quanto`, the monotonic clock does not.
  void saltar_parede(ms quanto);
  ms decorrido();              // since the clock was made
  std::vector<ms> esperas();   // every wait asked for, in order, whole or cut short by a command
  // The threads that waited, in order, each once per run of waits: a
  // thread that shows up again after another waited in between means two
  // owners at once.
  std::vector<std::thread::id> donos();

 private:
  std::mutex m_;
  std::condition_variable cv_;  // the test's side: a wait began
  const bool automatico_;
  ms agora_{0};
  bool esperando_ = false;
  ms alvo_{0};
  unsigned liberacoes_ = 0;  // passar() bumps it to let the wait end
  unsigned fins_ = 0;        // waits that have ended
  std::vector<ms> esperas_;
  std::vector<std::thread::id> donos_;
  // The watcher's queue while it waits: woken when the wait is let pass.
  std::mutex* fila_m_ = nullptr;
  std::condition_variable* fila_cv_ = nullptr;
  std::function<void(ms)> ao_passar_;
  std::function<void()> ao_esperar_;
  ms salto_parede_{0};
  bool registrar_ = true;
  const Monotonico origem_ = std::chrono::steady_clock::now();
  const std::chrono::system_clock::time_point origem_parede_ = std::chrono::system_clock::now();
};

}  // namespace orvek::teste
