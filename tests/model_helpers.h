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
  explicit model(const std::string &bytes) : in(bytes), schema(in), dependencies(in) {}
  std::istringstream in;
  attrs schema;
  relat dependencies;
};

inline attrSet set(std::initializer_list<std::string> names) { return {names}; }
