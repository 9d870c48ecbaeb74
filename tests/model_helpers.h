// Small helpers shared by the unit tests: reading a model from bytes, writing
// attribute sets compactly, and the closure computed the naive way.
#pragma once

#include "input.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <vector>

// Reads both blocks from `bytes`, the way the program reads a file.
struct model {
  explicit model(std::string bytes) : model(readInput(bytes)) {}
  attrs schema;
  relat dependencies;

private:
  explicit model(inputModel read)
      : schema(std::move(read.schema)), dependencies(std::move(read.dependencies)) {}
};

inline attrSet set(std::initializer_list<std::string> names) { return {names}; }

// The model as plain sets, in file order.
inline std::vector<attrSet> componentsOf(const attrs& schema) {
  std::vector<attrSet> sets;
  sets.reserve(static_cast<std::size_t>(schema.numberOfAttrs()));
  for (int i = 0; i < schema.numberOfAttrs(); ++i) {
    sets.push_back(schema.current(i));
  }
  return sets;
}
inline std::vector<attrSet> sidesOf(const relat& dependencies, int side) {
  std::vector<attrSet> sets;
  sets.reserve(dependencies.dependencyCount());
  for (std::size_t k = 0; k < dependencies.dependencyCount(); ++k) {
    sets.push_back(side == 0 ? dependencies.leftSide(k) : dependencies.rightSide(k));
  }
  return sets;
}

// closure(seeds) under the list left[d] -> right[d], as a flag per id: passes
// over every dependency until one adds nothing, the slowest and plainest way.
inline std::vector<std::uint8_t> closureByPasses(const setList& left, const setList& right,
                                                 std::size_t nameCount,
                                                 std::span<const nameId> seeds) {
  std::vector<std::uint8_t> in(nameCount, 0);
  for (const nameId id : seeds) {
    in[id] = 1;
  }
  for (bool grew = true; grew;) {
    grew = false;
    for (std::size_t d = 0; d < left.size(); ++d) {
      const auto lhs = left[d];
      if (std::all_of(lhs.begin(), lhs.end(), [&](nameId x) { return in[x] != 0; })) {
        for (const nameId y : right[d]) {
          grew |= in[y] == 0;
          in[y] = 1;
        }
      }
    }
  }
  return in;
}
