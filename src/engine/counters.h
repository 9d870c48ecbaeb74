// Marks and counters per index that start afresh in each round without
// being cleared.
//
// An entry belongs to the current round when its mark equals the round's, so
// a new round costs an increment (and, once in 65,535 rounds, one clearing of
// the marks): the searches and closures start thousands of rounds over arrays
// as wide as the dependency list or the names, of which each touches only a
// few entries. The marks are 16 bits wide: in a schema of thousands of tables
// the entries a round touches lie anywhere (a search reads those of every
// name of each table it visits), and narrower marks leave more of them in
// cache, while the clearing, spread over the 65,535 rounds before it, costs
// far less than the work of one round.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

using roundMark = std::uint16_t;

// Moves `current` on to the next round's mark. `marks` are all the arrays
// stamped with it: when the marks come round they are cleared, so that no
// entry holds the new mark; a round's mark is never 0. Marks of another
// unsigned width (where a wider one suits the arrays better) come round the
// same way.
template <typename Mark, typename... Marks> void nextRound(Mark& current, Marks&... marks) {
  static_assert(std::is_unsigned_v<Mark>);
  if (++current == 0) {
    (std::fill(marks.begin(), marks.end(), Mark{0}), ...);
    current = 1;
  }
}

// Counters that take the first value given for one when it is first touched
// in a round.
template <typename T> class roundCounters {
public:
  explicit roundCounters(std::size_t size) : round_(size, 0), value_(size) {}

  void newRound() { nextRound(current_, round_); }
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
  roundMark current_ = 0;
  std::vector<roundMark> round_;
  std::vector<T> value_;
};
