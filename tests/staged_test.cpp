#include "explain.h"
#include "model_helpers.h"
#include "random_inputs.h"
#include "reference.h"
#include "staged.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct checkCase {
  const char* what;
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
    EXPECT_EQ(referenceVerdict(m.dependencies, m.schema), c.verdict);
    EXPECT_EQ(m.dependencies.isthat(m.schema), c.verdict);
    // The check changes nothing, so asking again gives the same answer.
    EXPECT_EQ(m.dependencies.isthat(m.schema), c.verdict);
  }
}

// A name y is settled for a left-hand side X when some component holds X
// and y together: the search never looks for it.
TEST(Check, NamesAreSettledOnlyByAComponentHoldingAllOfTheLeftSide) {
  struct unsettledCase {
    const char* what;
    std::vector<std::string> x, names, unsettled;
  };
  const unsettledCase cases[] = {
      {"x within one component settles its other names", {"A", "B"}, {"C", "D"}, {"D"}},
      {"x spread over two components settles nothing", {"A", "D"}, {"B", "C"}, {"B", "C"}},
      {"a name of x in no component settles nothing", {"A", "E"}, {"B", "C"}, {"B", "C"}},
      {"a name of x in two components settles both", {"C"}, {"A", "D", "E"}, {"E"}},
      {"the empty x lies in every component", {}, {"B", "E"}, {"E"}},
  };
  const model m("A,B,C\nC,D\n\nA,B,C,D,E->A\n");
  const relat& r = m.dependencies;
  stagedCheck check(r.deps[0], r.deps[1], r.names.size(), r.componentIds(m.schema));
  const auto idsOf = [&](const std::vector<std::string>& names) {
    std::vector<nameId> ids;
    ids.reserve(names.size());
    for (const auto& name : names) {
      ids.push_back(r.names.find(name));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<nameId> out{r.names.find("A")}; // appended to, never cleared
    const auto names = idsOf(c.names);
    check.unsettled(idsOf(c.x), names, out);
    std::vector<nameId> expected{r.names.find("A")};
    for (const nameId id : names) {
      const auto name = std::string(r.names.name(id));
      if (std::find(c.unsettled.begin(), c.unsettled.end(), name) != c.unsettled.end()) {
        expected.push_back(id);
      }
    }
    EXPECT_EQ(out, expected);
  }
}

// A long chain a -> b1 -> ... -> b<length> -> m within one component, and
// m -> z when `linked`: appended to `dependencies`, the component's names to
// `component`.
void appendChain(int length, bool linked, std::vector<std::string>& dependencies,
                 std::string& component) {
  std::string from = "a";
  component.append(from);
  for (int i = 1; i <= length; ++i) {
    const std::string next = "b" + std::to_string(i);
    dependencies.push_back(std::string(from).append("->").append(next));
    component.append("," + next);
    from = next;
  }
  dependencies.push_back(from + "->m");
  component.append(",m");
  if (linked) {
    dependencies.emplace_back("m->z");
  }
}

// Checks both programs' verdicts on `components` and `dependencies`: the
// list's, and each of `kept` (dependencies by number) for both tests.
void checkVerdicts(const std::vector<std::string>& components,
                   const std::vector<std::string>& dependencies, bool verdict,
                   const std::vector<std::pair<std::size_t, bool>>& kept) {
  const std::string bytes = bytesOf(components, dependencies);
  const model m(bytes);
  EXPECT_EQ(referenceVerdict(m.dependencies, m.schema), verdict);
  EXPECT_EQ(m.dependencies.isthat(m.schema), verdict);
  const inputFile input(bytes);
  const explanation explained(input);
  for (const auto& [k, keeps] : kept) {
    EXPECT_EQ(explained.stagedKeeps(k), keeps) << k;
    EXPECT_EQ(explained.textbookKeeps(k), keeps) << k;
  }
}

// a -> z holds only through the long chain within the first component's
// step, then m -> z in the second's: longer than the first, short run of a
// closure follows, which must not settle the verdict by itself. Without
// m -> z, z is never reached.
TEST(Check, LongChainsAreFollowedToTheirEnd) {
  for (const int length : {3, 15, 16, 17, 40}) {
    for (const bool linked : {true, false}) {
      SCOPED_TRACE(std::to_string(length) + (linked ? " linked" : " not linked"));
      std::vector<std::string> dependencies{"a->z"};
      std::string first;
      appendChain(length, linked, dependencies, first);
      checkVerdicts({first, "m,z"}, dependencies, linked, {{0, linked}});
    }
  }
}

// The same chain, first met by a search for a -> y that reaches y through
// b1 -> y before the chain's end: the short run of the first component's
// step is remembered, and the search for a,q -> z (q in no component, so its
// first step is the same) must not take it as the whole step. With few
// components the first stage is remembered whole; with more, the step itself.
TEST(Check, AShortRunRememberedByOneSearchIsNotTheNextOnesAnswer) {
  for (const int padding : {0, 20}) {
    for (const int length : {15, 16, 17, 40}) {
      for (const bool linked : {true, false}) {
        SCOPED_TRACE(std::to_string(padding) + " more components, chain of " +
                     std::to_string(length) + (linked ? ", linked" : ", not linked"));
        std::vector<std::string> dependencies{"a->y", "a,q->z", "b1->y"};
        std::string first;
        appendChain(length, linked, dependencies, first);
        std::vector<std::string> components{first, "m,z", "b1,y"};
        for (int i = 0; i < padding; ++i) {
          components.push_back("p" + std::to_string(i));
        }
        checkVerdicts(components, dependencies, linked, {{0, true}, {1, linked}});
      }
    }
  }
}

// Each search stamps the names it reaches and awaits with a number of its
// own, which comes round again after 65,535 searches: by then every stamp
// must have been cleared, or a search takes names reached long before, and
// not since, for reached by itself. Searches along 40,000 chains a_j -> b_j,
// each in a component of its own, then searches elsewhere past the turn,
// then one search for all b_j from where none of them is reached.
TEST(Check, SearchesStayExactWhenTheirStampsComeRound) {
  constexpr int chains = 40000;
  std::vector<std::string> components;
  std::vector<std::string> dependencies{"d->e"};
  appendChains(chains, components, dependencies);
  components.emplace_back("d,e");
  const model m(bytesOf(components, dependencies));
  const relat& r = m.dependencies;
  stagedCheck check(r.deps[0], r.deps[1], r.names.size(), r.componentIds(m.schema));
  std::vector<nameId> goals;
  for (int j = 0; j < chains; ++j) {
    const nameId a = r.names.find("a" + std::to_string(j));
    const nameId b = r.names.find("b" + std::to_string(j));
    ASSERT_TRUE(check.staged(std::vector<nameId>{a}, std::vector<nameId>{b}).missing.empty());
    goals.push_back(b);
  }
  const std::vector<nameId> d{r.names.find("d")};
  const std::vector<nameId> e{r.names.find("e")};
  for (int i = 0; i < 30000; ++i) {
    ASSERT_TRUE(check.staged(d, e).missing.empty()) << "search " << i;
  }
  std::sort(goals.begin(), goals.end());
  EXPECT_EQ(check.staged(d, goals).missing, goals);
}

TEST(Check, DependencyOrderNeverMatters) {
  for (const auto& c : checkCases) {
    SCOPED_TRACE(c.what);
    auto dependencies = c.dependencies;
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
        if (stage == 0 && step >= 0) {
          seen.push_back(now);
        }
      });
  EXPECT_EQ(seen, (std::vector<attrSet>{set({"A", "B"}), set({"A", "B", "C"})}));
  EXPECT_EQ(reached, set({"A", "B", "C"}));
}
