#pragma once
// The sentences waiting to be said, in the order their windows opened. A run
// of payments said back to back says the first three whole and folds what
// follows into one sentence, so a burst never keeps the voice busy for long.
#include <deque>
#include <optional>
#include <string>

namespace orvek {

inline constexpr int kDitasPorSequencia = 3;

class FilaFala {
 public:
  void acrescentar(double valor, std::string nome);
  // The next sentence, once the one before it has ended; nullopt when none
  // waits, which ends the run.
  std::optional<std::string> proxima();
  void esvaziar();

 private:
  struct Item {
    double valor;
    std::string nome;
  };
  std::deque<Item> esperando_;
  int ditas_na_sequencia_ = 0;
};

}  // namespace orvek
