// A component's names as the bits of a mask, bit i for its i-th name (the
// component's order): how the searches within one component of at most 64
// names hold its sets.
#pragma once

#include "oracle.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

struct localNames {
  std::span<const nameId> names;

  std::vector<nameId> ids(std::uint64_t mask) const {
    std::vector<nameId> out;
    for (; mask != 0; mask &= mask - 1) {
      out.push_back(names[static_cast<std::size_t>(std::countr_zero(mask))]);
    }
    return out;
  }
  std::uint64_t mask(std::span<const nameId> ids) const {
    std::uint64_t m = 0;
    for (const nameId id : ids) {
      const auto at = std::lower_bound(names.begin(), names.end(), id);
      if (at != names.end() && *at == id) {
        m |= std::uint64_t{1} << static_cast<unsigned>(at - names.begin());
      }
    }
    return m;
  }
  singleDependency dependency(std::uint64_t left, unsigned right) const {
    return {ids(left), names[right]};
  }
};
