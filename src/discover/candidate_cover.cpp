#include "candidate_cover.h"

#include <algorithm>

candidateCover::candidateCover(std::size_t columns, std::size_t rights,
                               std::optional<std::size_t> maxLeft)
    : columns_(columns), width_(wordsFor(columns)), maxLeft_(maxLeft.value_or(columns)),
      lefts_(rights, setPool(width_)), grown_(width_), removed_(width_) {
  const std::vector<setWord> empty(width_, 0);
  for (auto& pool : lefts_) {
    pool.push(empty);
  }
}

void candidateCover::ruleOut(std::span<const setWord> agree) {
  for (columnId right = 0; right < lefts_.size(); ++right) {
    if (right >= columns_ || !hasColumn(agree, right)) {
      ruleOut(right, agree);
    }
  }
}

void candidateCover::ruleOut(columnId right, std::span<const setWord> agree) {
  setPool& pool = lefts_[right];
  removed_ = setPool(width_);
  for (std::size_t i = 0; i < pool.size();) {
    if (isSubset(pool[i], agree)) {
      removed_.push(pool[i]);
      pool.erase(i);
    } else {
      ++i;
    }
  }
  for (std::size_t k = 0; k < removed_.size(); ++k) {
    const auto left = removed_[k];
    const bool tooLarge = columnCount(left) >= maxLeft_;
    for (columnId c = 0; c < columns_; ++c) {
      if (c == right || hasColumn(agree, c)) {
        continue;
      }
      std::copy(left.begin(), left.end(), grown_.begin());
      addColumn(grown_, c);
      bool covered = false;
      for (std::size_t i = 0; i < pool.size() && !covered; ++i) {
        covered = isSubset(pool[i], grown_);
      }
      if (covered) {
        continue;
      }
      if (tooLarge) {
        cut_ = true;
      } else {
        pool.push(grown_);
      }
    }
  }
}

std::size_t candidateCover::largest() const {
  std::size_t largest = 0;
  for (const auto& pool : lefts_) {
    for (std::size_t i = 0; i < pool.size(); ++i) {
      largest = std::max(largest, columnCount(pool[i]));
    }
  }
  return largest;
}
