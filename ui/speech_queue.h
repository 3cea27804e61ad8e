#pragma once
// The sentences waiting to be said, in the order their windows opened. A run
// of payments said back to back says the first three whole and folds what
// follows into one sentence, so a burst never keeps the voice busy for long.
// A warning (money taken back) is always said whole, in its place.
#include <concepts>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace orvek {

inline constexpr int kDitasPorSequencia = 3;

class FilaFala {
 public:
  void acrescentar(std::int64_t centavos, std::string nome);
  void acrescentar(std::floating_point auto, std::string) = delete;  // amounts are centavos
  void acrescentar_aviso(std::string frase);
  // The next sentence, once the one before it has ended; nullopt when none
  // waits, which ends the run.
  std::optional<std::string> proxima();
  void esvaziar();

 private:
  struct Item {
    std::int64_t centavos;
    std::string nome;
    std::string aviso;  // a warning's whole sentence; empty for a payment
  };
  std::deque<Item> esperando_;
  int ditas_na_sequencia_ = 0;
};

}  // namespace orvek
