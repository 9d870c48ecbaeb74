// Checks candidate dependencies against the data: X -> a for one left side X
// and several right-hand columns at once, through the stripped partition of
// X's column with the fewest clustered rows, whose clusters are split by the
// rest of X in a hash table. A right-hand column past the table's last is the
// row's identity: X -> it holds when no two rows agree on X.
#pragma once

#include "candidate.h"
#include "row_store.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class validator {
public:
  explicit validator(const rowStore& store);

  // Checks `candidate` in place.
  void check(checkedCandidate& candidate);
  // The codes read so far, at most: rows visited times columns of the
  // left side.
  std::size_t work() const { return work_; }

private:
  // Drops every right-hand column on which rows `rep` and `row` differ.
  void compare(checkedCandidate& candidate, std::uint32_t rep, std::uint32_t row);
  // The first row of the current cluster that agrees with `row` on rest_
  // (`row` itself when none did before), entered in the hash table.
  std::uint32_t firstAlike(std::uint32_t row);
  std::uint64_t hashOf(std::uint32_t row, std::span<const columnId> columns) const;
  bool agree(std::uint32_t r, std::uint32_t s, std::span<const columnId> columns) const;

  const rowStore& store_;
  // An open hash table of rows, its slots stamped with the cluster they
  // were filled for, so that none needs clearing.
  std::vector<std::uint32_t> slotRow_;
  std::vector<std::uint64_t> slotStamp_;
  std::uint64_t stamp_ = 0;
  std::size_t work_ = 0;
  std::vector<columnId> rest_;
};
