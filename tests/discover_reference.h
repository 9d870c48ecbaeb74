// The reference model of the discovery: the definition, searched plainly.
// For each right-hand column, every left side by size (as a bit mask, so at
// most 31 columns); a left side holds when no two rows agree on it and differ
// on the right-hand column, compared pair by pair, and is minimal when no
// left side found before is a subset of it. Keys the same way: no two rows
// agree on them.
#pragma once

#include "coded_table.h"
#include "discover.h"

#include <vector>

struct referenceDiscovery {
  // Ordered as discoverDependencies orders them.
  std::vector<foundDependency> dependencies;
  std::vector<std::vector<columnId>> keys;
  bool equalRows = false;
};

referenceDiscovery discoverPlainly(const codedTable& table);
