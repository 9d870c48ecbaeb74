/*
 * Checks the verdict of isthat on small schemas against hand-set answers, with the reference
 * procedure held to the same answers. A table of component and dependency lines drives two tests:
 * one asks both procedures about each case, the other asks isthat again under every order of the
 * dependency lines. The last test watches the reference at work through its callback.
 */
#include "model_helpers.h"
#include "random_inputs.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct checkCase {
  const char* what;
  // Order is part of the case: for A->B, components A then B give false, B then A give true.
  std::vector<std::string> components;   // lines of block 1
  std::vector<std::string> dependencies; // lines of block 2
  bool verdict;
};

const checkCase checkCases[] = {
    {"worked example, preserved", {"A,B", "B,C"}, {"A->B", "B->C"}, true},
    {"worked example, not preserved", {"A", "B"}, {"A->B"}, false},
    {"same, components swapped", {"B", "A"}, {"A->B"}, true},
    {"composite left-hand side", {"B,C", "A,C"}, {"A,B->C", "C->A"}, false},
    {"no dependencies", {"A", "B"}, {}, true},
    {"no components", {}, {"A->B", "B->C"}, true},
    {"left-hand side outside every component", {"A,B"}, {"C->A"}, true},
    {"right-hand side outside every component", {"A,B"}, {"A->C"}, false},
    {"trivial but partly outside", {"A,B"}, {"A,C->C"}, false},
    {"trivial and inside", {"A,B,C"}, {"A,C->C"}, true},
    {"inside a later component", {"C", "A,B"}, {"A->B"}, true},
    {"empty right-hand side", {"A"}, {"A->"}, true},
    {"empty left-hand side, cut in step 0", {"A", "B"}, {"->B"}, true},
    {"empty left-hand side, outside", {"A"}, {"->B"}, true},
    {"first failure stops the check", {"A", "B"}, {"A->B", "B->A"}, false},
    {"derived through another component", {"A,B", "B,C", "A,C"}, {"A->B", "B->C", "A->C"}, true},
    {"what step 0 derives is cut back to component 0", {"A", "B,C"}, {"A->B", "B->C"}, false},
};

TEST(Check, VerdictsOfTheStagedProcedure) {
  for (const auto& c : checkCases) {
    SCOPED_TRACE(c.what);
    const model m(bytesOf(c.components, c.dependencies));
    // Both procedures are compared with the table, not with each other, so an error they share
    // still shows.
    EXPECT_EQ(referenceVerdict(m.dependencies, m.schema), c.verdict);
    EXPECT_EQ(m.dependencies.isthat(m.schema), c.verdict);
    // The check changes nothing, so asking again gives the same answer.
    EXPECT_EQ(m.dependencies.isthat(m.schema), c.verdict);
  }
}

TEST(Check, DependencyOrderNeverMatters) {
  for (const auto& c : checkCases) {
    SCOPED_TRACE(c.what);
    auto dependencies = c.dependencies;
    // next_permutation returns false after the last sorted order, so only a sorted start visits
    // them all: three distinct lines give six rounds. With no lines, the do loop still runs once.
    std::sort(dependencies.begin(), dependencies.end());
    do {
      const model m(bytesOf(c.components, dependencies));
      EXPECT_EQ(m.dependencies.isthat(m.schema), c.verdict);
    } while (std::next_permutation(dependencies.begin(), dependencies.end()));
  }
}

} // namespace

TEST(Check, ReferenceFollowsTheWorkedExampleStepByStep) {
  // Components {A, B} and {B, C}; dependency A -> B: after stage 0, step 0
  // the reached set is {A, B}, after step 1 {A, B, C}.
  const model m("A,B\nB,C\n\nA->B\nB->C\n");
  std::vector<attrSet> seen;
  const auto reached =
      referenceReached(m.dependencies, m.schema, 0, [&](int stage, int step, const attrSet& now) {
        // Reports from later stages or with a negative step are dropped, which leaves one entry
        // per component here.
        if (stage == 0 && step >= 0) {
          seen.push_back(now);
        }
      });
  EXPECT_EQ(seen, (std::vector<attrSet>{set({"A", "B"}), set({"A", "B", "C"})}));
  EXPECT_EQ(reached, set({"A", "B", "C"}));
}
