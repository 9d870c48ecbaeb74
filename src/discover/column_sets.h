// Sets of a table's columns as bit masks of a fixed number of 64-bit words,
// kept side by side in flat arrays: the sampled agree sets and the candidate
// left sides are many, and their operations are word loops.
#pragma once

#include "discover.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

using setWord = std::uint64_t;

// At least one word, so that even a table of no columns has sets to count.
inline std::size_t wordsFor(std::size_t columns) {
  return std::max<std::size_t>(1, (columns + 63) / 64);
}

inline bool hasColumn(std::span<const setWord> set, columnId c) {
  return (set[c / 64] >> (c % 64) & 1U) != 0;
}

inline void addColumn(std::span<setWord> set, columnId c) { set[c / 64] |= setWord{1} << (c % 64); }

inline bool isSubset(std::span<const setWord> small, std::span<const setWord> big) {
  for (std::size_t w = 0; w < small.size(); ++w) {
    if ((small[w] & ~big[w]) != 0) {
      return false;
    }
  }
  return true;
}

inline std::size_t columnCount(std::span<const setWord> set) {
  std::size_t count = 0;
  for (const setWord w : set) {
    count += static_cast<std::size_t>(std::popcount(w));
  }
  return count;
}

inline std::vector<columnId> columnsIn(std::span<const setWord> set) {
  std::vector<columnId> list;
  for (std::size_t w = 0; w < set.size(); ++w) {
    for (setWord bits = set[w]; bits != 0; bits &= bits - 1) {
      list.push_back(
          static_cast<columnId>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
    }
  }
  return list;
}

// Holds sets of columns of one width, each `width` words, in one array; the
// last one moves into the place of one erased.
class setPool {
public:
  explicit setPool(std::size_t width) : width_(width) {}

  std::size_t size() const { return words_.size() / width_; }
  std::size_t width() const { return width_; }
  std::span<const setWord> operator[](std::size_t i) const {
    return {words_.data() + i * width_, width_};
  }
  void push(std::span<const setWord> set) { words_.insert(words_.end(), set.begin(), set.end()); }
  void erase(std::size_t i) {
    const std::size_t last = size() - 1;
    if (i != last) {
      std::copy_n(words_.begin() + static_cast<std::ptrdiff_t>(last * width_), width_,
                  words_.begin() + static_cast<std::ptrdiff_t>(i * width_));
    }
    words_.resize(last * width_);
  }

private:
  std::size_t width_;
  std::vector<setWord> words_;
};
