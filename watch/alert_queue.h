#pragma once
// What the worker hands to the alert pump: one record per payment to announce.
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "provider/provider_time.h"
#include "store/payment_id.h"

namespace orvek {

struct Alerta {
  std::optional<double> valor;  // empty when the reply's amount was not a number
  std::string nome;             // payer's first name, "Cliente" when nobody is named
  IdPagamento id = 0;           // the payment (0: none the reply gave)
  std::optional<Instante> aprovado = std::nullopt;  // its approval, on the provider's clock
  std::string banco;   // the payer's bank as the reply names it; empty when it does not
  std::string id_pix;  // the PIX end-to-end ID the customer's receipt shows; empty when not given
  bool operator==(const Alerta&) const = default;
};

// Unbounded FIFO shared by the worker (push) and the UI thread (take).
class FilaAlertas {
 public:
  void colocar(Alerta a) {
    std::function<void()> avisar;
    {
      std::lock_guard g(m_);
      q_.push_back(std::move(a));
      avisar = ao_colocar_;
    }
    if (avisar) avisar();  // never blocks: the consumer is only told
  }
  // Called after every push, on the pushing thread: how the consumer learns
  // of a record without looking all the time.
  void ao_colocar(std::function<void()> avisar) {
    std::lock_guard g(m_);
    ao_colocar_ = std::move(avisar);
  }
  // Never waits: nullopt when empty.
  std::optional<Alerta> tirar() {
    std::lock_guard g(m_);
    if (q_.empty()) return std::nullopt;
    Alerta a = std::move(q_.front());
    q_.pop_front();
    return a;
  }
  size_t tamanho() const {
    std::lock_guard g(m_);
    return q_.size();
  }

 private:
  mutable std::mutex m_;
  std::deque<Alerta> q_;
  std::function<void()> ao_colocar_;
};

}  // namespace orvek
