// Ring<T>: a first-in first-out store of at most `limit` values in one
// array. The array grows on demand (doubling) up to the limit and is then
// reused, so once a queue has held its most, pushing and popping allocate
// nothing; a queue that never fills never takes the whole limit.
//
// T must be default-constructible and move-assignable: free slots hold a
// default value.
//
// Thread safety: none; used under its owner's lock.
#pragma once

#include <cassert>
#include <cstddef>
#include <utility>
#include <vector>

namespace tavrin::detail {

template <class T>
class Ring {
 public:
  explicit Ring(std::size_t limit) : limit_(limit) { assert(limit > 0); }

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  bool full() const { return count_ == limit_; }

  // Appends a copy, or the value itself when given an rvalue; the ring
  // must not be full.
  template <class V>
  void push_back(V&& v) {
    assert(!full());
    if (count_ == slots_.size()) grow();
    slots_[index(count_)] = std::forward<V>(v);
    ++count_;
  }

  // Takes the oldest value; the ring must not be empty.
  T pop_front() {
    assert(!empty());
    // The slot keeps the moved-from value, which for the library's value
    // types (vectors, strings, plain records) holds no memory.
    T v = std::move(slots_[head_]);
    head_ = index(1);
    --count_;
    return v;
  }

  // Drops every value (and what it holds); the array is kept.
  void clear() {
    while (count_ > 0) (void)pop_front();
    head_ = 0;
  }

 private:
  std::size_t index(std::size_t offset) const {
    const std::size_t i = head_ + offset;
    return i < slots_.size() ? i : i - slots_.size();
  }

  // Doubles the array (up to the limit), laying the values out from 0.
  void grow() {
    std::size_t bigger = slots_.empty() ? 8 : slots_.size() * 2;
    if (bigger > limit_) bigger = limit_;
    std::vector<T> next(bigger);
    for (std::size_t i = 0; i < count_; ++i) next[i] = std::move(slots_[index(i)]);
    slots_ = std::move(next);
    head_ = 0;
  }

  std::vector<T> slots_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  const std::size_t limit_;
};

}  // namespace tavrin::detail
