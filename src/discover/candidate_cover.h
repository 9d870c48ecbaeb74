// The candidate left sides of every right-hand column: for each, the minimal
// sets of columns that no agree set learned so far rules out (the minimal
// sets that meet every difference of a pair of rows differing on the right
// side). A right-hand column past the table's last stands for the row's own
// identity, which every pair differs on: its left sides are the keys.
//
// Every left side that holds keeps a subset of itself among the candidates,
// so once every candidate is checked and holds, the candidates are exactly
// the minimal dependencies.
#pragma once

#include "column_sets.h"

#include <cstddef>
#include <optional>
#include <vector>

class candidateCover {
public:
  // `columns` columns may stand on the left; `rights` right-hand columns
  // (columns, or one more for the keys), each starting with the empty left
  // side. Left sides larger than `maxLeft` are dropped, and `cut` says so.
  candidateCover(std::size_t columns, std::size_t rights, std::optional<std::size_t> maxLeft);

  // Replaces every candidate that `agree` rules out by its smallest
  // extensions outside `agree` that no other candidate is a subset of.
  void ruleOut(std::span<const setWord> agree);

  std::size_t rights() const { return lefts_.size(); }
  const setPool& lefts(columnId right) const { return lefts_[right]; }
  // The size of the largest candidate, of any right-hand column.
  std::size_t largest() const;
  bool cut() const { return cut_; }

private:
  void ruleOut(columnId right, std::span<const setWord> agree);

  std::size_t columns_;
  std::size_t width_;
  std::size_t maxLeft_;
  std::vector<setPool> lefts_;
  std::vector<setWord> grown_;
  setPool removed_;
  bool cut_ = false;
};
