#pragma once
// What the worker hands to the alert pump: one record per payment to
// announce, or per change that took a payment's money back.
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "provider/provider_time.h"
#include "store/payment_id.h"

namespace orvek {

enum class TipoAlerta {
  Pagamento,   // a PIX received
  Devolvido,   // money of a PIX given back: refunded, in full or in part, or charged back
  Contestado,  // the payer's bank asked for it back (a dispute opened)
  Liberado,    // money taken back came back to the merchant
};

// Why money taken back came back, for a Liberado.
enum class MotivoLiberacao {
  Nenhum,
  ContestacaoTerminou,  // a dispute ended in the merchant's favour
  EstornoDesfeito,      // a refund or a charge-back was undone
};

struct Alerta {
  // The amount announced: the payment's, or for Devolvido and Liberado what
  // this change gave back or freed. Empty when the reply gave no amount to
  // believe. Always a whole number of centavos, rounded once when the
  // reply was read (see `centavos_de`).
  std::optional<double> valor;
  std::string nome;             // payer's first name, "Cliente" when nobody is named
  IdPagamento id = 0;           // the payment (0: none the reply gave)
  std::optional<Instante> aprovado = std::nullopt;  // its approval, on the provider's clock
  std::string banco;   // the payer's bank as the reply names it; empty when it does not
  std::string id_pix;  // the PIX end-to-end ID the customer's receipt shows; empty when not given
  TipoAlerta tipo = TipoAlerta::Pagamento;
  // The payment as it stands: its own amount in centavos (for Devolvido
  // and Liberado, which announce another), what was given back of it so
  // far, and whether it is in dispute.
  std::optional<std::int64_t> centavos_pix = std::nullopt;
  std::int64_t centavos_devolvidos = 0;
  bool contestado = false;
  MotivoLiberacao motivo = MotivoLiberacao::Nenhum;  // for Liberado
  bool operator==(const Alerta&) const = default;
};

// The amount in whole centavos. `valor` is already a whole number of
// centavos (well inside a double's exact range), so this only converts.
inline std::optional<std::int64_t> centavos_de(const Alerta& a) {
  if (!a.valor || !std::isfinite(*a.valor)) return std::nullopt;
  return std::llround(*a.valor * 100.0);
}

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
