// The chase: whether the components join losslessly.
#pragma once

#include "design_model.h"
#include "oracle.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// How many steps the chase may take (cells of the tableau made and moved,
// names and table entries looked at); it bounds its memory too.
constexpr std::size_t chaseBudget = std::size_t{1} << 22;

// The chase of the tableau of the components over U under `cover`.
struct losslessJoin {
  enum class reason : std::uint8_t {
    none,        // lossless: some row is distinguished in every column
    outsideU,    // some names of U lie in no component: `lacking` holds them
    noComponent, // there is no component at all
    bestRow,     // the row of component `bestRow` has the most distinguished
                 // columns, and lacks `lacking` (ascending ids)
    undecided,   // the chase took more than `budget` steps before it ended
    noCover,     // there was no cover to chase with (it is undecided)
  };
  bool lossless = false;
  reason why = reason::none;
  std::size_t bestRow = 0;
  std::vector<nameId> lacking;
  std::size_t budget = 0;
  bool undecided() const { return why == reason::undecided || why == reason::noCover; }
};
// A step applies one dependency to one row.
losslessJoin chase(const designModel& model, std::span<const singleDependency> cover,
                   std::size_t budget = chaseBudget);
