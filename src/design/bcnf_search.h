// The search for fddesign's BCNF proposal: a lossless decomposition of U into
// BCNF components, none within another, that loses as few dependencies as the
// search can find, then has as few components.
//
// Several ways are tried, and the best decomposition kept:
// - on a schema of at most `exhaustiveNames` names, every subset of U: the
//   components in BCNF form a family closed under taking subsets, so its
//   maximal members together keep every dependency that any BCNF
//   decomposition keeps, and join losslessly; of them as few are kept as
//   still keep as much (the fewest, where the search of their combinations
//   fits its budget);
// - from the 3NF synthesis, and from U whole, each component not in BCNF
//   split on a violating X -> X+ within it (X the left side of a dependency
//   of the cover where one violates, else the violation that the component's
//   keys show), choosing the split that keeps the most dependencies of the
//   component whole, or the narrowest, or the first in the cover's order;
// - where none of these ends within the budget, the pair-by-pair split
//   (decomposeBcnf), which cuts losslessly.
// Dependencies lost are counted on the cover, by the textbook test.
#pragma once

#include "propose.h"

#include <cstddef>
#include <span>

// Schemas of at most this many names are searched through all their subsets.
constexpr std::size_t exhaustiveNames = 12;

// The best BCNF decomposition found within `budget` steps (closure steps and
// sets looked at). `cutAt` is set, as decomposeBcnf sets it, when no way
// ended within the budget and some components may not be in BCNF.
bcnfDecomposition searchBcnf(const designModel& model, std::span<const singleDependency> cover,
                             const keyList& keys, std::size_t budget = splitBudget);
