#pragma once
// Payment IDs and the seen set: what every layer agrees a payment is.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace orvek {

using IdPagamento = std::int64_t;

// The seen set: a set of payment IDs, about 8 bytes each. The IDs live in one
// sorted array; new ones wait in a small sorted buffer that is merged into it
// in batches (payments arrive in rising ID order, so a merge mostly appends).
// Not thread-safe: its owner guards it (the watcher's `lock`).
class ConjuntoIds {
 public:
  using value_type = IdPagamento;
  using const_iterator = std::vector<IdPagamento>::const_iterator;
  using iterator = const_iterator;

  ConjuntoIds() = default;
  ConjuntoIds(std::initializer_list<IdPagamento> ids) { insert(ids.begin(), ids.end()); }
  template <typename It>
  ConjuntoIds(It primeiro, It ultimo) {
    insert(primeiro, ultimo);
  }
  // From IDs in any order, duplicates allowed, taken over whole.
  static ConjuntoIds de_vetor(std::vector<IdPagamento> ids);

  bool insert(IdPagamento id);  // false when it was there already
  template <typename It>
  void insert(It primeiro, It ultimo) {
    for (; primeiro != ultimo; ++primeiro) insert(static_cast<IdPagamento>(*primeiro));
  }
  std::size_t count(IdPagamento id) const;
  std::size_t size() const { return ordenados_.size() + novos_.size(); }
  bool empty() const { return size() == 0; }
  void clear();
  void reserve(std::size_t n) { ordenados_.reserve(n); }

  // In rising order. Merges the buffer first, so the owner's lock must be held.
  const_iterator begin() const;
  const_iterator end() const;

  bool operator==(const ConjuntoIds& outro) const;

 private:
  void fundir() const;

  static constexpr std::size_t kMaxNovos = 1024;
  mutable std::vector<IdPagamento> ordenados_;
  mutable std::vector<IdPagamento> novos_;  // sorted, none also in ordenados_
};

}  // namespace orvek
