// A candidate left side with the right-hand columns it is to determine, as
// the candidates hand it to the checks, and what a check learns of it.
#pragma once

#include "discover.h"

#include <cstdint>
#include <utility>
#include <vector>

using rowPair = std::pair<std::uint32_t, std::uint32_t>;

struct checkedCandidate {
  // Sorted.
  std::vector<columnId> left;
  // The right-hand columns to check, sorted; after the check, those that
  // hold.
  std::vector<columnId> rights;
  // For each right-hand column that does not hold, a pair of rows that
  // agree on the left side and differ on it (pairs may repeat).
  std::vector<rowPair> violations;
};
