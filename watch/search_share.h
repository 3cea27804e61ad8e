#pragma once
// The person's searches ("Recebidos hoje", "Conferir um Pix") have a share of
// requests a minute of their own, beside the rounds' share: a burst of them
// never takes a request from the rounds (so never delays an alert), and the
// load they add to the provider stays bounded. A search over its share waits.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "provider/https_get.h"
#include "watch/clock.h"

namespace orvek {

inline constexpr std::size_t kPedidosBuscaPorMinuto = 20;

class CotaBuscas {
 public:
  explicit CotaBuscas(std::size_t por_minuto = kPedidosBuscaPorMinuto) : por_minuto_(por_minuto) {}
  // Until one more request fits in the last minute's share (then counted):
  // true; false when `cancelado` says so first. `ao_esperar` is called once,
  // when the request has to wait. Any thread.
  bool aguardar_vez(Relogio& relogio, const Cancelar& cancelado, const std::function<void()>& ao_esperar);

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Relogio::Monotonico> feitos_;  // the last minute's requests, oldest first
  std::size_t por_minuto_;
};

}  // namespace orvek
