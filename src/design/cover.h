// The minimal cover of a dependency list.
#pragma once

#include "design_model.h"
#include "oracle.h"
#include "progress.h"

#include <cstddef>
#include <vector>

// How many closure steps (names and dependencies visited) the reduction of
// F to a minimal cover may take.
constexpr std::size_t coverBudget = std::size_t{1} << 28;

// A cover of F: every right-hand side one name, equivalent to F, sorted by
// right-hand name, then left-hand side (as id runs); trivial lines (a
// right-hand name within the left side) drop out. It is minimal (no
// left-hand name extraneous, no dependency implied by the others) unless the
// reduction needed more than `budget` steps; it then stops where it is, with
// a cover still equivalent, and `budget` is set; otherwise it is 0.
struct reducedCover {
  std::vector<singleDependency> dependencies;
  std::size_t budget = 0;
};
reducedCover reduceCover(const designModel& model, std::size_t budget = coverBudget,
                         const progressObserver& progress = {});
// reduceCover's dependencies under its default budget: equivalent to F
// always, minimal unless that budget was spent (reduceCover says which).
std::vector<singleDependency> minimalCover(const designModel& model,
                                           const progressObserver& progress = {});
