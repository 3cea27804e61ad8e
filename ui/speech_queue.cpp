#include "ui/speech_queue.h"

#include "ui/spoken_amount.h"

namespace orvek {

void FilaFala::acrescentar(double valor, std::string nome) { esperando_.push_back({valor, std::move(nome)}); }

std::optional<std::string> FilaFala::proxima() {
  if (esperando_.empty()) {
    ditas_na_sequencia_ = 0;
    return std::nullopt;
  }
  if (ditas_na_sequencia_ < kDitasPorSequencia) {
    ++ditas_na_sequencia_;
    Item item = std::move(esperando_.front());
    esperando_.pop_front();
    return frase_pix(item.valor, item.nome);
  }
  double total = 0;
  for (const Item& i : esperando_) total += i.valor;
  const int quantos = static_cast<int>(esperando_.size());
  esperando_.clear();
  return frase_mais_pix(quantos, total);
}

void FilaFala::esvaziar() {
  esperando_.clear();
  ditas_na_sequencia_ = 0;
}

}  // namespace orvek
