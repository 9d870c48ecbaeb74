// The agree sets learned so far: for each pair of rows compared, the columns
// on which they agree. Each rules out every left side inside it for every
// right-hand column outside it. Kept once each, in an open hash table of
// their places in one array; the ones not yet taken into the candidates wait
// in a batch of their own.
#pragma once

#include "column_sets.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class agreeSets {
public:
  explicit agreeSets(std::size_t width) : all_(width), fresh_(width), slots_(1024, 0) {}

  // Adds `set`; whether it was new.
  bool add(std::span<const setWord> set) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hashOf(set) & mask;; slot = (slot + 1) & mask) {
      if (slots_[slot] == 0) {
        all_.push(set);
        fresh_.push(set);
        slots_[slot] = static_cast<std::uint32_t>(all_.size());
        if (2 * all_.size() > slots_.size()) {
          grow();
        }
        return true;
      }
      const auto known = all_[slots_[slot] - 1];
      if (std::equal(known.begin(), known.end(), set.begin())) {
        return false;
      }
    }
  }
  // Every set added.
  const setPool& all() const { return all_; }
  // The sets added since the last call (or since dropFresh).
  setPool takeFresh() {
    setPool taken(fresh_.width());
    std::swap(taken, fresh_);
    return taken;
  }
  void dropFresh() { fresh_ = setPool(fresh_.width()); }

private:
  static std::size_t hashOf(std::span<const setWord> set) {
    std::uint64_t h = 0x9E3779B97F4A7C15;
    for (const setWord w : set) {
      h = (h ^ w) * 0xBF58476D1CE4E5B9;
      h ^= h >> 31;
    }
    return static_cast<std::size_t>(h);
  }
  void grow() {
    std::vector<std::uint32_t> slots(2 * slots_.size(), 0);
    const std::size_t mask = slots.size() - 1;
    for (std::uint32_t i = 0; i < all_.size(); ++i) {
      std::size_t slot = hashOf(all_[i]) & mask;
      while (slots[slot] != 0) {
        slot = (slot + 1) & mask;
      }
      slots[slot] = i + 1;
    }
    slots_ = std::move(slots);
  }

  setPool all_;
  setPool fresh_;
  // 0 for none, else the set's place in all_ plus one.
  std::vector<std::uint32_t> slots_;
};
