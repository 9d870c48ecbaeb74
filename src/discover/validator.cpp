/*
 * Tests which right-hand columns hold for a left side by comparing each row with one earlier
 * representative that agrees with it on that left side. Equality of codes is transitive, so this
 * finds the same failing columns as comparing all pairs would. check() picks the representatives,
 * through firstAlike() when the left side has several columns, and compare() shrinks the
 * candidate's rights, ending the scan early once none remain. The hash table and its stamp are
 * shared between calls, so one instance serves one check at a time.
 */
#include "validator.h"

#include <algorithm>
#include <bit>

validator::validator(const rowStore& store) : store_(store) {
  // A power of two lets a mask wrap the probe, and at least half the slots stay free, so probing
  // ends: a largest cluster of 5 gives 10, rounded up to 16.
  const std::size_t slots = std::bit_ceil(std::max<std::size_t>(2 * store.largestCluster(), 2));
  slotRow_.resize(slots);
  slotStamp_.resize(slots, 0);
}

void validator::compare(checkedCandidate& candidate, std::uint32_t rep, std::uint32_t row) {
  if (rep == row) {
    return;
  }
  auto& rights = candidate.rights;
  for (std::size_t i = 0; i < rights.size();) {
    // The range test must come first, as the identity column has no code to read.
    if (rights[i] >= store_.columns() ||
        store_.code(rep, rights[i]) != store_.code(row, rights[i])) {
      candidate.violations.emplace_back(rep, row);
      // The last column moves into the gap, so `i` stays put to test it; check() sorts afterwards
      // to restore the order.
      rights[i] = rights.back();
      rights.pop_back();
    } else {
      ++i;
    }
  }
}

std::uint64_t validator::hashOf(std::uint32_t row, std::span<const columnId> columns) const {
  std::uint64_t h = 0x9E3779B97F4A7C15;
  for (const columnId c : columns) {
    h = (h ^ store_.code(row, c)) * 0xBF58476D1CE4E5B9;
  }
  return h ^ h >> 32;
}

bool validator::agree(std::uint32_t r, std::uint32_t s, std::span<const columnId> columns) const {
  return std::all_of(columns.begin(), columns.end(),
                     [&](columnId c) { return store_.code(r, c) == store_.code(s, c); });
}

void validator::check(checkedCandidate& candidate) {
  candidate.violations.clear();
  const auto& left = candidate.left;
  if (left.empty()) {
    // The empty side: every row agrees with the first.
    work_ += store_.rows();
    for (std::uint32_t row = 1; row < store_.rows() && !candidate.rights.empty(); ++row) {
      compare(candidate, 0, row);
    }
    std::sort(candidate.rights.begin(), candidate.rights.end());
    return;
  }
  const columnId pivot = *std::min_element(left.begin(), left.end(), [&](columnId x, columnId y) {
    return store_.clusteredRows(x) < store_.clusteredRows(y);
  });
  rest_.clear();
  std::copy_if(left.begin(), left.end(), std::back_inserter(rest_),
               [pivot](columnId c) { return c != pivot; });
  for (std::size_t k = 0; k < store_.clusterCount(pivot) && !candidate.rights.empty(); ++k) {
    const auto cluster = store_.cluster(pivot, k);
    work_ += cluster.size() * left.size();
    if (rest_.empty()) {
      for (std::size_t i = 1; i < cluster.size() && !candidate.rights.empty(); ++i) {
        compare(candidate, cluster[0], cluster[i]);
      }
      continue;
    }
    // Outdates the previous cluster's entries, and keeps the stamp off the slots' initial 0.
    ++stamp_;
    for (std::size_t i = 0; i < cluster.size() && !candidate.rights.empty(); ++i) {
      compare(candidate, firstAlike(cluster[i]), cluster[i]);
    }
  }
  std::sort(candidate.rights.begin(), candidate.rights.end());
}

std::uint32_t validator::firstAlike(std::uint32_t row) {
  const std::size_t mask = slotRow_.size() - 1;
  for (std::size_t slot = hashOf(row, rest_) & mask;; slot = (slot + 1) & mask) {
    if (slotStamp_[slot] != stamp_) {
      slotStamp_[slot] = stamp_;
      slotRow_[slot] = row;
      return row;
    }
    if (agree(slotRow_[slot], row, rest_)) {
      return slotRow_[slot];
    }
  }
}
