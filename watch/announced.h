#pragma once
// The payments this run of the program has announced, across account
// changes: switching to another account and back within seconds clears the
// seen set, and the start's slack would take a payment announced just
// before for news again. An ID names one payment of one account, so
// remembering it never hides another account's news.
#include <cstddef>
#include <deque>
#include <unordered_set>

#include "watch/alert_queue.h"

namespace orvek {

class AnunciadosNoProcesso {
 public:
  // False when `id` was announced already; else it is remembered.
  bool primeira_vez(IdPagamento id) {
    if (!ids_.insert(id).second) return false;
    ordem_.push_back(id);
    // Past the re-read's half hour nothing is news again: 4096 IDs hold a
    // half hour at over two PIX a second, far above a till's peak; the
    // oldest go first.
    if (ordem_.size() > kGuardados) {
      ids_.erase(ordem_.front());
      ordem_.pop_front();
    }
    return true;
  }

 private:
  static constexpr std::size_t kGuardados = 4096;
  std::unordered_set<IdPagamento> ids_;
  std::deque<IdPagamento> ordem_;
};

}  // namespace orvek
