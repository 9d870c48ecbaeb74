/*
 * Checks candidate column sets against the rows pair by pair, holding each set as a mask with bit
 * c for column c. discoverPlainly lists the subsets once, smallest first, and walks that list for
 * each right-hand column and again for the keys. The order is what makes the hits minimal: a
 * smaller set that holds is already in `found` when its supersets come up, so they are skipped.
 */
#include "discover_reference.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {

using mask = std::uint32_t;

// An empty mask compares nothing and gives true, so an empty left side holds just when the
// right-hand column is constant.
bool agree(const codedTable& table, mask columns, std::size_t r, std::size_t s) {
  for (columnId c = 0; c < table.columns.size(); ++c) {
    if ((columns >> c & 1U) != 0 && table.codes[c][r] != table.codes[c][s]) {
      return false;
    }
  }
  return true;
}

bool determines(const codedTable& table, mask left, columnId right) {
  for (std::size_t r = 0; r < table.rows; ++r) {
    for (std::size_t s = r + 1; s < table.rows; ++s) {
      if (agree(table, left, r, s) && table.codes[right][r] != table.codes[right][s]) {
        return false;
      }
    }
  }
  return true;
}

bool unique(const codedTable& table, mask columns) {
  for (std::size_t r = 0; r < table.rows; ++r) {
    for (std::size_t s = r + 1; s < table.rows; ++s) {
      if (agree(table, columns, r, s)) {
        return false;
      }
    }
  }
  return true;
}

std::vector<columnId> columnsOf(mask m) {
  std::vector<columnId> list;
  for (columnId c = 0; m >> c != 0; ++c) {
    if ((m >> c & 1U) != 0) {
      list.push_back(c);
    }
  }
  return list;
}

// Every subset of `all`, by size and then by its columns in order.
std::vector<mask> bySize(mask all) {
  std::vector<mask> subsets;
  // Ends only because `all` stays below the largest mask value; with all 32 bits set, m would wrap
  // to 0 and go on.
  for (mask m = 0; m <= all; ++m) {
    if ((m & ~all) == 0) {
      subsets.push_back(m);
    }
  }
  std::sort(subsets.begin(), subsets.end(), [](mask x, mask y) {
    if (std::popcount(x) != std::popcount(y)) {
      return std::popcount(x) < std::popcount(y);
    }
    return columnsOf(x) < columnsOf(y);
  });
  return subsets;
}

bool hasSubsetIn(const std::vector<mask>& found, mask m) {
  return std::any_of(found.begin(), found.end(), [m](mask f) { return (f & ~m) == 0; });
}

} // namespace

referenceDiscovery discoverPlainly(const codedTable& table) {
  referenceDiscovery result;
  const auto columns = static_cast<columnId>(table.columns.size());
  const mask all = columns == 0 ? 0 : (mask{1} << columns) - 1;
  const std::vector<mask> subsets = bySize(all);
  for (columnId right = 0; right < columns; ++right) {
    std::vector<mask> found;
    for (const mask left : subsets) {
      if ((left >> right & 1U) == 0 && !hasSubsetIn(found, left) &&
          determines(table, left, right)) {
        found.push_back(left);
        result.dependencies.push_back({columnsOf(left), right});
      }
    }
  }
  // Two rows equal in every column cannot be told apart by fewer columns either, so the key list
  // stays empty.
  result.equalRows = !unique(table, all);
  if (!result.equalRows) {
    std::vector<mask> found;
    for (const mask key : subsets) {
      if (!hasSubsetIn(found, key) && unique(table, key)) {
        found.push_back(key);
        result.keys.push_back(columnsOf(key));
      }
    }
  }
  return result;
}
