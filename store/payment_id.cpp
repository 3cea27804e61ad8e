/*
 * Holds a set of IDs as one large sorted array plus a small sorted buffer, with no ID in both.
 * Inserts go to the buffer and lookups search the two; fundir folds the buffer into the array when
 * it fills, and before iteration or comparison.
 */
#include "store/payment_id.h"

#include <algorithm>

namespace orvek {

ConjuntoIds ConjuntoIds::de_vetor(std::vector<IdPagamento> ids) {
  if (!std::is_sorted(ids.begin(), ids.end())) std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  ids.shrink_to_fit();
  ConjuntoIds c;
  c.ordenados_ = std::move(ids);
  return c;
}

bool ConjuntoIds::insert(IdPagamento id) {
  if (std::binary_search(ordenados_.begin(), ordenados_.end(), id)) return false;
  auto pos = std::lower_bound(novos_.begin(), novos_.end(), id);
  // Together with the search above, this keeps the two vectors disjoint, which size() relies on
  // when it adds their lengths.
  if (pos != novos_.end() && *pos == id) return false;
  novos_.insert(pos, id);
  if (novos_.size() >= kMaxNovos) fundir();
  return true;
}

std::size_t ConjuntoIds::count(IdPagamento id) const {
  return std::binary_search(ordenados_.begin(), ordenados_.end(), id) ||
         std::binary_search(novos_.begin(), novos_.end(), id);
}

void ConjuntoIds::clear() {
  std::vector<IdPagamento>().swap(ordenados_);
  novos_.clear();
}

// Merged from the back, in place: only the IDs above the buffer's smallest move.
void ConjuntoIds::fundir() const {
  if (novos_.empty()) return;
  const std::size_t n = ordenados_.size(), b = novos_.size();
  if (ordenados_.capacity() < n + b) ordenados_.reserve(std::max(n + b, n + n / 8));  // little slack
  ordenados_.resize(n + b);
  std::size_t i = n, j = b, k = n + b;
  // k stays equal to i + j, so no array element is overwritten before it has moved. With {1, 5, 9}
  // and {6}, 9 goes to index 3, 6 to index 2, and the loop ends with 1 and 5 untouched.
  while (j > 0) {
    if (i > 0 && ordenados_[i - 1] > novos_[j - 1]) ordenados_[--k] = ordenados_[--i];
    else ordenados_[--k] = novos_[--j];
  }
  novos_.clear();
}

ConjuntoIds::const_iterator ConjuntoIds::begin() const {
  // Whichever of begin and end runs first does the merge; the other finds the buffer empty, so
  // both iterators point into the same array. A later insert that merges can invalidate them.
  fundir();
  return ordenados_.cbegin();
}

ConjuntoIds::const_iterator ConjuntoIds::end() const {
  fundir();
  return ordenados_.cend();
}

bool ConjuntoIds::operator==(const ConjuntoIds& outro) const {
  fundir();
  outro.fundir();
  return ordenados_ == outro.ordenados_;
}

}  // namespace orvek
