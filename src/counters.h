// Counters per index that start afresh in each round without being cleared.
//
// A counter takes the first value given for it when it is first touched in a
// round, so a new round costs an increment (and, once in 65,535 rounds, one
// clearing of the round marks): the searches and closures start thousands of
// rounds over arrays as wide as the dependency list, of which each touches
// only a few entries. The marks are 16 bits wide: in a schema of thousands of
// tables the counters a round touches lie anywhere, and narrower marks leave
// more of them in cache, while the clearing, spread over the 65,535 rounds
// before it, costs far less than the work of one round.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

template <typename T> class roundCounters {
public:
  explicit roundCounters(std::size_t size) : round_(size, 0), value_(size) {}

  void newRound() {
    if (++current_ == 0) {
      std::fill(round_.begin(), round_.end(), 0);
      current_ = 1;
    }
  }
  // Counter i, set to `first` if this round has not touched it yet.
  T& at(std::size_t i, T first) {
    if (round_[i] != current_) {
      round_[i] = current_;
      value_[i] = first;
    }
    return value_[i];
  }
  // Counter i's value, or `untouched` if this round has not touched it.
  T get(std::size_t i, T untouched) const { return round_[i] == current_ ? value_[i] : untouched; }

private:
  std::uint16_t current_ = 0;
  std::vector<std::uint16_t> round_;
  std::vector<T> value_;
};
