// Compares pairs of rows that lie near each other in a column's clusters, to
// learn agree sets cheaply before any candidate is checked. Each column's
// clusters are sorted by the other columns, so that neighbours agree on
// much; the rows compared lie `window` places apart, and each column's window
// grows by one each time it is its turn, which comes while the column's last
// window found new agree sets often enough.
#pragma once

#include "agree_sets.h"
#include "row_store.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class pairSampler {
public:
  explicit pairSampler(const rowStore& store);

  // Runs the next window: a column's first, while one has not run yet, and
  // then the best column's, if its last one found at least `efficiency` new
  // agree sets per pair compared. Returns the number of pairs compared, 0
  // when no window ran.
  std::size_t sampleWindow(agreeSets& sets, double efficiency);

private:
  struct columnState {
    columnId column = 0;
    std::size_t window = 0;
    double efficiency = 1.0;
  };
  // Sorts column c's clusters, before its first window.
  void sortClusters(columnId c);
  // Compares the pairs of column `state.column`'s next window.
  std::size_t runWindow(columnState& state, agreeSets& sets);

  const rowStore& store_;
  // Per column, its clustered rows in sorted order, with the clusters' starts.
  std::vector<std::vector<std::uint32_t>> order_;
  std::vector<std::vector<std::size_t>> starts_;
  std::vector<columnState> states_;
  std::vector<setWord> scratch_;
};
