/*
 * Picks which column to spend the next comparisons on and feeds the agree sets of its row pairs to
 * the caller. Each sampleWindow call runs one window of one column through runWindow, which sorts
 * the clusters the first time and records the share of pairs that gave a new set. Later calls
 * choose by that share.
 */
#include "pair_sampler.h"

#include <algorithm>

namespace {

// The columns after a column by which its clusters are sorted.
constexpr std::size_t sortColumns = 16;

} // namespace

pairSampler::pairSampler(const rowStore& store)
    : store_(store), order_(store.columns()), starts_(store.columns()),
      scratch_(wordsFor(store.columns())) {
  for (columnId c = 0; c < store.columns(); ++c) {
    if (store.clusteredRows(c) > 0) {
      states_.push_back({c, 0, 1.0});
    }
  }
}

// Appends to order_ and starts_, so it may run only once per column.
void pairSampler::sortClusters(columnId c) {
  const std::size_t columns = store_.columns();
  // Rows that agree on the columns after c, in a circle, lie next to each
  // other; a few columns are enough to bring similar rows together.
  const std::size_t keyColumns = std::min<std::size_t>(columns, 1 + sortColumns);
  const auto before = [&](std::uint32_t r, std::uint32_t s) {
    for (std::size_t k = 1; k < keyColumns; ++k) {
      const auto other = static_cast<columnId>((c + k) % columns);
      const std::uint32_t x = store_.code(r, other);
      const std::uint32_t y = store_.code(s, other);
      if (x != y) {
        return x < y;
      }
    }
    // The row number breaks ties, which keeps the order the same on every run.
    return r < s;
  };
  starts_[c].push_back(0);
  for (std::size_t k = 0; k < store_.clusterCount(c); ++k) {
    const auto cluster = store_.cluster(c, k);
    const auto from = static_cast<std::ptrdiff_t>(order_[c].size());
    order_[c].insert(order_[c].end(), cluster.begin(), cluster.end());
    std::sort(order_[c].begin() + from, order_[c].end(), before);
    starts_[c].push_back(order_[c].size());
  }
}

std::size_t pairSampler::runWindow(columnState& state, agreeSets& sets) {
  // The distance is 1 in the first window, then 2: a cluster of four rows then gives places 0 with
  // 2 and 1 with 3, a cluster of two gives none.
  if (state.window++ == 0) {
    sortClusters(state.column);
  }
  const auto& order = order_[state.column];
  const auto& starts = starts_[state.column];
  std::size_t compared = 0;
  std::size_t found = 0;
  for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
    for (std::size_t i = starts[k]; i + state.window < starts[k + 1]; ++i) {
      store_.agreeSet(order[i], order[i + state.window], scratch_);
      found += sets.add(scratch_) ? 1 : 0;
      ++compared;
    }
  }
  state.efficiency =
      compared == 0 ? 0.0 : static_cast<double>(found) / static_cast<double>(compared);
  return compared;
}

std::size_t pairSampler::sampleWindow(agreeSets& sets, double efficiency) {
  const auto first = std::find_if(states_.begin(), states_.end(),
                                  [](const columnState& state) { return state.window == 0; });
  if (first != states_.end()) {
    return std::max<std::size_t>(runWindow(*first, sets), 1);
  }
  const auto best =
      std::max_element(states_.begin(), states_.end(),
                       [](const auto& x, const auto& y) { return x.efficiency < y.efficiency; });
  // A share never exceeds 1, so an `efficiency` of 2.0 allows first windows only.
  if (best == states_.end() || best->efficiency < efficiency) {
    return 0;
  }
  // A window that had no pairs still returns 1, as 0 would tell the caller that none ran.
  return std::max<std::size_t>(runWindow(*best, sets), 1);
}
