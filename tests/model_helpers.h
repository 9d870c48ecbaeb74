// Small helpers shared by the unit tests: reading a model from bytes, and
// writing attribute sets compactly.
#pragma once

#include "attrs.h"
#include "relat.h"

#include <sstream>
#include <string>
#include <vector>

// Reads both blocks from `bytes`, the way the program reads a file.
struct model {
  explicit model(const std::string& bytes) : in(bytes), schema(in), dependencies(in) {}
  std::istringstream in;
  attrs schema;
  relat dependencies;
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
