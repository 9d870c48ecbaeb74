/*
 * Runs the analysis in the order its answers depend on each other and gathers them in one result.
 * The preservation verdicts come from the input, the rest from the model: the cover feeds the
 * keys, the join and the forms. When the cover is refused, keys and forms are left undecided,
 * while the join may still be settled without it.
 */
#include "design.h"

#include "explain.h"
#include "violation.h"

designAnalysis analyse(const inputFile& input, const designModel& model, std::size_t maxKeys,
                       const progressObserver& progress, std::size_t splitLimit) {
  designAnalysis result;
  if (progress) {
    progress("checking preservation", 0, 0);
  }
  {
    // First, and gone before the rest: the chase below reads the textbook
    // verdict.
    const explanation explained(input);
    result.stagedPreserved = explained.stagedPreservesAll();
    result.textbookPreserved = explained.textbookPreservesAll();
  }
  auto reduced = reduceCover(model, coverBudget, progress, splitLimit);
  // Only the list is moved out; undecided() below reads splitIds, which stays intact.
  result.cover = std::move(reduced.dependencies);
  result.coverBudget = reduced.budget;
  result.splitIds = reduced.splitIds;
  result.splitLimit = reduced.splitLimit;
  if (reduced.undecided()) {
    // What needs the cover is undecided too; the verdicts above do not.
    result.keys.complete = false;
    // A name outside every component, or no component at all, settles the join without any cover.
    if (model.outside().empty() && !model.components().empty()) {
      result.join.why = losslessJoin::reason::noCover;
    } else {
      result.join = chase(model, {}); // says why before it would use a dependency
    }
    componentForm undecided;
    undecided.undecidedWhy = "the cover is undecided";
    result.components.assign(model.components().size(), undecided);
  } else {
    if (progress) {
      progress("finding the candidate keys", 0, 0);
    }
    result.keys = candidateKeys(model.nameCount(), result.cover, maxKeys);
    if (progress) {
      progress("checking the lossless join", 0, 0);
    }
    // The closure shortcut holds only for components that preserve the cover; otherwise the
    // tableau must be chased.
    result.join = result.textbookPreserved ? preservedJoin(model, result.cover, result.keys.keys)
                                           : chase(model, result.cover);
    closureOracle oracle = oracleOf(model.nameCount(), result.cover, model.components());
    result.components = formsOf(oracle, model.components(), formBudget, formsBudget, progress);
    showCoverViolations(oracle, result.cover, model.components(), result.components);
  }
  return result;
}
