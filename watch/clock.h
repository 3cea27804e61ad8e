#pragma once
// The watcher's time: what it reads as now and how it waits. The program
// runs on the system's clocks; tests hand in a clock of their own, so an
// outage of minutes or a minute of backoff passes in milliseconds.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace orvek {

class Relogio {
 public:
  using Monotonico = std::chrono::steady_clock::time_point;
  virtual ~Relogio() = default;
  // For deadlines: never goes back.
  virtual Monotonico monotonico() = 0;
  // For what people read (the hour a failure began).
  virtual std::chrono::system_clock::time_point parede() = 0;
  // Waits on `cv`, whose mutex `g` holds, until `pronto()` or until `ate`.
  virtual void esperar_ate(std::unique_lock<std::mutex>& g, std::condition_variable& cv, Monotonico ate,
                           const std::function<bool()>& pronto) = 0;
};

std::shared_ptr<Relogio> relogio_do_sistema();

}  // namespace orvek
