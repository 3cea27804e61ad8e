/*
 * Payments and warnings wait together in one deque, and taking the next sentence removes what it
 * speaks for. The count of payments said whole goes back to zero only when the queue is found
 * empty or is cleared, so a warning in between does not restart it.
 */
#include "ui/speech_queue.h"

#include "ui/spoken_amount.h"

namespace orvek {

void FilaFala::acrescentar(std::int64_t centavos, std::string nome) {
  esperando_.push_back({centavos, std::move(nome), {}});
}

void FilaFala::acrescentar_aviso(std::string frase) { esperando_.push_back({0, {}, std::move(frase)}); }

std::optional<std::string> FilaFala::proxima() {
  if (esperando_.empty()) {
    ditas_na_sequencia_ = 0;
    return std::nullopt;
  }
  if (!esperando_.front().aviso.empty() || ditas_na_sequencia_ < kDitasPorSequencia) {
    Item item = std::move(esperando_.front());
    esperando_.pop_front();
    if (!item.aviso.empty()) return item.aviso;
    ++ditas_na_sequencia_;
    return frase_pix(item.centavos, item.nome);
  }
  // The payments up to the next warning, folded.
  std::int64_t total = 0;
  // With five payments waiting, three are said whole and this fold says the last two as one.
  int quantos = 0;
  while (!esperando_.empty() && esperando_.front().aviso.empty()) {
    total += esperando_.front().centavos;
    ++quantos;
    esperando_.pop_front();
  }
  return frase_mais_pix(quantos, total);
}

void FilaFala::esvaziar() {
  esperando_.clear();
  ditas_na_sequencia_ = 0;
}

}  // namespace orvek
