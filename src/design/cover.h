// The minimal cover of a dependency list.
#pragma once

#include "design_model.h"
#include "oracle.h"
#include "progress.h"

#include <cstddef>
#include <string>
#include <vector>

// How many closure steps (names and dependencies visited) the reduction of
// F to a minimal cover may take.
constexpr std::size_t coverBudget = std::size_t{1} << 28;
// How many ids (left-hand names and right-hand name of each) the cover may
// hold once F is split into single dependencies: each keeps its own copy of
// its left side, so one wide X -> Y would hold |X| times |Y| ids.
constexpr std::size_t coverSplitBudget = std::size_t{1} << 25;

// A cover of F: every right-hand side one name, equivalent to F, sorted by
// right-hand name, then left-hand side (as id runs); trivial lines (a
// right-hand name within the left side) drop out. It is minimal (no
// left-hand name extraneous, no dependency implied by the others) unless the
// reduction needed more than `budget` steps; it then stops where it is, with
// a cover still equivalent, and `budget` is set; otherwise it is 0.
// When the split would hold more than `splitLimit` ids, no cover is made:
// `dependencies` is empty, `splitIds` holds that count (0 otherwise) and
// `splitLimit` the limit, and the cover is undecided.
struct reducedCover {
  std::vector<singleDependency> dependencies;
  std::size_t budget = 0;
  std::size_t splitIds = 0;
  std::size_t splitLimit = 0;
  bool undecided() const { return splitIds > 0; }
};
reducedCover reduceCover(const designModel& model, std::size_t budget = coverBudget,
                         const progressObserver& progress = {},
                         std::size_t splitLimit = coverSplitBudget);
// Why the cover is undecided: split into single dependencies, F would hold
// `ids` names, more than `limit`. As fddesign's forms and its proposals say it.
std::string splitReasonOf(std::size_t ids, std::size_t limit);

// reduceCover's dependencies under its default budget: equivalent to F
// always, minimal unless that budget was spent (reduceCover says which).
std::vector<singleDependency> minimalCover(const designModel& model,
                                           const progressObserver& progress = {});
