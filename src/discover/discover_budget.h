// The discovery with the budget of its candidates' prefix tree given, in
// nodes: past it, candidates are kept only up to a horizon a little past the
// size being checked. discoverDependencies gives a budget that only wide
// tables outgrow; a small one takes the bounded path on any table.
#pragma once

#include "discover.h"

#include <cstddef>

discovery discoverWithinBudget(const codedTable& table, const discoveryOptions& options,
                               std::size_t nodeBudget);
