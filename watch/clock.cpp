/*
 * Provides the Relogio that runs on the real system clocks, as one stateless instance made on
 * first use and shared by its callers.
 */
#include "watch/clock.h"

namespace orvek {

namespace {
class RelogioDoSistema final : public Relogio {
 public:
  Monotonico monotonico() override { return std::chrono::steady_clock::now(); }
  std::chrono::system_clock::time_point parede() override { return std::chrono::system_clock::now(); }
  void esperar_ate(std::unique_lock<std::mutex>& g, std::condition_variable& cv, Monotonico ate,
                   const std::function<bool()>& pronto) override {
    // The form with a predicate checks `pronto` before sleeping and after each wake-up, so a
    // spurious wake-up does not end the wait.
    cv.wait_until(g, ate, pronto);
  }
};
}  // namespace

std::shared_ptr<Relogio> relogio_do_sistema() {
  static const auto r = std::make_shared<RelogioDoSistema>();
  return r;
}

}  // namespace orvek
