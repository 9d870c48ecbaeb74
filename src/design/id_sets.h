// Small operations on sorted runs of ids that the analysis's units share.
#pragma once

#include "sets.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <span>
#include <vector>

// A closure or search without a limit.
inline constexpr std::size_t unlimited = ~std::size_t{0};

inline std::vector<nameId> without(std::span<const nameId> ids, nameId gone) {
  std::vector<nameId> rest;
  rest.reserve(ids.size());
  for (const nameId id : ids) {
    if (id != gone) {
      rest.push_back(id);
    }
  }
  return rest;
}

inline std::vector<nameId> minus(std::span<const nameId> a, std::span<const nameId> b) {
  std::vector<nameId> rest;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(rest));
  return rest;
}

inline std::vector<nameId> united(std::span<const nameId> a, std::span<const nameId> b) {
  std::vector<nameId> all;
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(all));
  return all;
}
