// The agree sets learned so far: for each pair of rows compared, the columns
// on which they agree. Each rules out every left side inside it for every
// right-hand column outside it. Kept once each; the ones not yet taken into
// the candidates wait in a batch of their own.
#pragma once

#include "column_sets.h"

#include <cstddef>
#include <span>
#include <unordered_set>
#include <vector>

class agreeSets {
public:
  explicit agreeSets(std::size_t width) : all_(width), fresh_(width) {}

  // Adds `set`; whether it was new.
  bool add(std::span<const setWord> set) {
    key_.assign(set.begin(), set.end());
    if (!seen_.insert(key_).second) {
      return false;
    }
    all_.push(set);
    fresh_.push(set);
    return true;
  }
  // Every set added.
  const setPool& all() const { return all_; }
  std::size_t freshCount() const { return fresh_.size(); }
  // The sets added since the last call (or since dropFresh).
  void dropFresh() { fresh_ = setPool(fresh_.width()); }
  setPool takeFresh() {
    setPool taken(fresh_.width());
    std::swap(taken, fresh_);
    return taken;
  }

private:
  struct wordsHash {
    std::size_t operator()(const std::vector<setWord>& words) const {
      std::uint64_t h = 0x9E3779B97F4A7C15;
      for (const setWord w : words) {
        h = (h ^ w) * 0xBF58476D1CE4E5B9;
        h ^= h >> 31;
      }
      return static_cast<std::size_t>(h);
    }
  };
  std::unordered_set<std::vector<setWord>, wordsHash> seen_;
  std::vector<setWord> key_;
  setPool all_;
  setPool fresh_;
};
