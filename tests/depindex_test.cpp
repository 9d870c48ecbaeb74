// The index of the dependency list against what the list and the components
// say when read the slow way, on hand-written lists and seeded random ones.
// The closures and searches trust every fact of the index: a rank out of
// order or a missing home loses names without a trace in any verdict.
#include "depindex.h"
#include "model_helpers.h"
#include "random_inputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// Builds a dependencyIndex from an input text and compares what it reports with the same facts
// worked out by plain loops over the dependencies and components. For each text checkIndex()
// checks groups and components, has the names ranked, repeats those checks if the ranking happened
// only then, and checks the ranks last, since they need a ranked index. The left and right lists
// run in parallel: entry d of both belongs to dependency d. Spans are copied into vectors because
// std::span has no comparison of its own.
std::vector<std::uint32_t> copyOf(std::span<const std::uint32_t> ids) {
  return {ids.begin(), ids.end()};
}

// The names from which a chain of dependencies leads into `first`: backwards,
// a dependency with a right-hand name that leads puts its left-hand names in.
std::vector<std::uint8_t> leadingBackwards(const setList& left, const setList& right,
                                           std::size_t nameCount, std::span<const nameId> first) {
  std::vector<std::uint8_t> leads(nameCount, 0);
  for (const nameId id : first) {
    leads[id] = 1;
  }
  // Whole passes repeat until one adds no mark, because a dependency may need a mark that a later
  // one sets. With A->B, B->C and C as the start, the first pass marks B, the second A, and the
  // third finds nothing new. Marks are never taken back, so the loop ends.
  for (bool grew = true; grew;) {
    grew = false;
    for (std::size_t d = 0; d < left.size(); ++d) {
      const auto rhs = right[d];
      if (std::any_of(rhs.begin(), rhs.end(), [&](nameId y) { return leads[y] != 0; })) {
        for (const nameId x : left[d]) {
          // The old mark must be read before it is set in the next line, or no pass would ever
          // seem to grow.
          grew |= leads[x] == 0;
          leads[x] = 1;
        }
      }
    }
  }
  return leads;
}

// Works out which group each run of the list became, then gathers everything expected of a group
// under its number. The assertions on that mapping come first because the numbers index the
// vectors that follow.
void checkGroups(const dependencyIndex& index, const setList& left, const setList& right) {
  // The groups are the list's distinct left-hand sides, numbered by their
  // smallest id (the empty one first): a renumbering of the list's runs.
  ASSERT_EQ(index.groupCount(), left.runCount());
  std::vector<std::uint32_t> groupOfRun(left.runCount());
  std::vector<std::uint8_t> numbered(index.groupCount(), 0);
  for (std::size_t r = 0; r < left.runCount(); ++r) {
    const std::uint32_t g = index.groupOf(left.run(r));
    ASSERT_LT(g, index.groupCount()) << "run " << r;
    // There are as many groups as runs, so if no number comes twice, every group belongs to
    // exactly one run.
    ASSERT_EQ(numbered[g], 0) << "group " << g << " twice";
    numbered[g] = 1;
    groupOfRun[r] = g;
  }
  // Relies on each side being sorted, so that its first id is the smallest. The signed type lets
  // -1 place the empty side before id 0.
  const auto smallest = [](std::span<const nameId> lhs) {
    return lhs.empty() ? std::int64_t{-1} : std::int64_t{lhs[0]};
  };
  for (std::size_t g = 1; g < index.groupCount(); ++g) {
    // Equal neighbours are allowed, as several left-hand sides may share their smallest id.
    EXPECT_LE(smallest(index.groupLeft(g - 1)), smallest(index.groupLeft(g))) << "group " << g;
  }
  // Per group, the right-hand names of all dependencies with that left-hand side: A->B and A->C
  // together give B and C.
  std::vector<std::vector<nameId>> united(left.runCount());
  for (std::size_t d = 0; d < left.size(); ++d) {
    const std::uint32_t g = groupOfRun[left.runOf(d)];
    EXPECT_EQ(index.groupOfDependency(d), g) << "dependency " << d;
    united[g].insert(united[g].end(), right[d].begin(), right[d].end());
  }
  std::vector<std::vector<std::uint32_t>> with(index.nameCount());
  std::vector<std::uint8_t> derivable(index.nameCount(), 0);
  // Stays -1 when no dependency has an empty left-hand side, which is also what emptyGroup() must
  // then return.
  std::int64_t empty = -1;
  std::size_t widest = 0;
  for (std::size_t r = 0; r < left.runCount(); ++r) {
    const std::uint32_t g = groupOfRun[r];
    SCOPED_TRACE("group " + std::to_string(g));
    const auto lhs = left.run(r);
    ASSERT_EQ(copyOf(index.groupLeft(g)), copyOf(lhs));
    EXPECT_EQ(index.groupSize(g), lhs.size());
    empty = lhs.empty() ? static_cast<std::int64_t>(g) : empty;
    widest = std::max(widest, lhs.size());
    for (const nameId id : lhs) {
      with[id].push_back(g);
    }
    auto& rhs = united[g];
    std::sort(rhs.begin(), rhs.end());
    // Names repeat when several lines with one left-hand side derive them; unique() drops only
    // neighbours, so the sort must come first.
    rhs.erase(std::unique(rhs.begin(), rhs.end()), rhs.end());
    for (const nameId id : rhs) {
      derivable[id] = 1;
    }
    EXPECT_EQ(index.groupRight(g), rhs);
    // Each id once, in whatever order: sorting keeps the repeats.
    std::vector<nameId> each;
    index.forEachRight(g, [&](nameId id) { each.push_back(id); });
    std::sort(each.begin(), each.end());
    EXPECT_EQ(each, rhs);
  }
  // The groups were added in the order of the runs, not of their numbers, and the order within
  // groupsWith() is left open, so both lists are sorted before they are compared.
  for (auto& groups : with) {
    std::sort(groups.begin(), groups.end());
  }
  EXPECT_EQ(index.emptyGroup(), empty);
  EXPECT_EQ(index.widestLeft(), widest);
  for (nameId id = 0; id < index.nameCount(); ++id) {
    std::vector<std::uint32_t> listed = copyOf(index.groupsWith(id));
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, with[id]) << "name " << id;
    EXPECT_EQ(index.derivable(id), derivable[id] != 0) << "name " << id;
  }
}

void checkComponents(const dependencyIndex& index, const setList& left, const setList& right,
                     const std::vector<std::vector<nameId>>& components) {
  ASSERT_EQ(index.componentCount(), components.size());
  // Filled by ascending component, and compared below without sorting, so homesOf() must list a
  // name's components in that order.
  std::vector<std::vector<std::uint32_t>> homes(index.nameCount());
  for (std::size_t c = 0; c < components.size(); ++c) {
    EXPECT_EQ(copyOf(index.componentNames(c)), components[c]) << "component " << c;
    for (const nameId id : components[c]) {
      homes[id].push_back(static_cast<std::uint32_t>(c));
    }
  }
  for (nameId id = 0; id < index.nameCount(); ++id) {
    EXPECT_EQ(copyOf(index.homesOf(id)), homes[id]) << "name " << id;
    EXPECT_EQ(index.inSomeComponent(id), !homes[id].empty()) << "name " << id;
  }

  // The closure of no names at all: what empty left-hand sides derive, and all that follows from
  // it.
  const auto closed = closureByPasses(left, right, index.nameCount(), {});
  std::vector<nameId> emptyClosure;
  for (nameId id = 0; id < index.nameCount(); ++id) {
    if (closed[id] != 0) {
      emptyClosure.push_back(id);
    }
  }
  EXPECT_EQ(copyOf(index.emptyClosure()), emptyClosure);
  // The components that hold at least one name of that closure. With ->A, A->B, A,B->C and E->D
  // the closure is A, B, C; of the components B, then C,D, then E, the first two meet it.
  std::vector<std::uint32_t> meeting;
  for (std::size_t c = 0; c < components.size(); ++c) {
    if (std::any_of(components[c].begin(), components[c].end(),
                    [&](nameId id) { return closed[id] != 0; })) {
      meeting.push_back(static_cast<std::uint32_t>(c));
    }
  }
  EXPECT_EQ(copyOf(index.componentsMeetingEmptyClosure()), meeting);
}

void checkRanks(const dependencyIndex& index, const setList& left, const setList& right,
                const std::vector<std::vector<nameId>>& components) {
  // Every edge of the graph keeps both ranks; chains then keep them too.
  for (std::size_t d = 0; d < left.size(); ++d) {
    for (const nameId x : left[d]) {
      for (const nameId y : right[d]) {
        // Equal ranks must be allowed: in a cycle A->B, B->C, C->A the three inequalities hold
        // only if all three ranks are the same.
        ASSERT_LE(index.rankA(x), index.rankA(y)) << "dependency " << d << ": " << x << "->" << y;
        ASSERT_LE(index.rankB(x), index.rankB(y)) << "dependency " << d << ": " << x << "->" << y;
      }
    }
  }
  for (std::size_t c = 0; c < components.size(); ++c) {
    SCOPED_TRACE("component " + std::to_string(c));
    std::vector<nameId> derivable;
    std::copy_if(components[c].begin(), components[c].end(), std::back_inserter(derivable),
                 [&](nameId id) { return index.derivable(id); });
    const struct {
      const char* order;
      std::span<const nameId> listed;
      // A pointer to the member function, so that one loop can check both orders, each against its
      // own rank.
      std::uint32_t (dependencyIndex::*rank)(nameId) const;
    } orders[] = {{"A", index.derivableByRankA(c), &dependencyIndex::rankA},
                  {"B", index.derivableByRankB(c), &dependencyIndex::rankB}};
    for (const auto& o : orders) {
      SCOPED_TRACE(o.order);
      std::vector<nameId> listed = copyOf(o.listed);
      std::sort(listed.begin(), listed.end());
      EXPECT_EQ(listed, derivable);
      // The order runs from the highest rank down. Names of equal rank may stand either way round,
      // since the comparison is strict.
      EXPECT_TRUE(std::is_sorted(o.listed.begin(), o.listed.end(), [&](nameId a, nameId b) {
        return (index.*o.rank)(a) > (index.*o.rank)(b);
      }));
    }
  }
  // The names of the first component count as leading into it themselves. Without any component
  // the start is empty, and no name may lead.
  const auto leads = leadingBackwards(left, right, index.nameCount(),
                                      components.empty() ? std::span<const nameId>()
                                                         : std::span<const nameId>(components[0]));
  for (nameId id = 0; id < index.nameCount(); ++id) {
    EXPECT_EQ(index.leadsIntoFirst(id), leads[id] != 0) << "name " << id;
  }
}

// Checks every fact of the index of `bytes`; counts an index that ranks its
// names only when asked into `lazy`.
void checkIndex(const std::string& bytes, int& lazy) {
  SCOPED_TRACE(testing::PrintToString(bytes.substr(0, 2000)));
  const model m(bytes);
  const setList& left = m.dependencies.deps[0];
  const setList& right = m.dependencies.deps[1];
  const auto components = m.dependencies.componentIds(m.schema);
  dependencyIndex index(left, right, m.dependencies.names.size(), components);
  ASSERT_EQ(index.nameCount(), m.dependencies.names.size());
  // Read before rank() is called below, which changes the answer.
  const bool ranked = index.ranked();
  lazy += ranked ? 0 : 1;
  checkGroups(index, left, right);
  checkComponents(index, left, right, components);
  index.rank();
  ASSERT_TRUE(index.ranked());
  // Ranking on request must leave the groups and components as they were reported before, so both
  // checks run again on the same index.
  if (!ranked) {
    SCOPED_TRACE("once ranked");
    checkGroups(index, left, right);
    checkComponents(index, left, right, components);
  }
  checkRanks(index, left, right, components);
}

// Each text holds one component per line, an empty line, then one dependency per line. The text
// without components therefore begins with the empty line.
TEST(DependencyIndex, HandWrittenLists) {
  const struct {
    const char* what;
    const char* bytes;
  } cases[] = {
      {"a cycle, and a name it leads to", "D\nA,B\nC\n\nA->B\nB->C\nC->A\nC->D\nD->D\n"},
      {"a chain against the component order", "D\nC\nB\nA\n\nA->B\nB->C\nC->D\n"},
      {"a chain of two-name sides", "A,B\nC,D\nE\n\nA,B->C\nB,C->D\nC,D->E\n"},
      {"an empty left-hand side, and what it derives", "B\nC,D\nE\n\n->A\nA->B\nA,B->C\nE->D\n"},
      {"an empty left-hand side without consequences", "A\nB\n\n->\n->C\nB->A\n"},
      {"names in no component", "A\nB\n\nA->X\nX->B\nY->A\nB->Z\n"},
      {"no component", "\nA->B\n->C\nC->A\n"},
      {"no dependency", "A\nB,C\n\n"},
      {"one left-hand side on many lines", "A,B\nC\n\nA->B\nA->C\nA->B,C\nB,A->A\nB,A->C\n"},
      {"components that repeat and nest", "A,B\nA,B\nA\nB,C\n\nA->B\nB->A\nB->C\n"},
      {"two cycles joined one way", "A\nC\n\nA->B\nB->A\nB->C\nC->D\nD->C\n"},
  };
  int lazy = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    checkIndex(c.bytes, lazy);
  }
}

TEST(DependencyIndex, SeededRandomLists) {
  // Fixed seeds make each run draw the same lists, so a failure comes back when the test is
  // repeated.
  inputMaker maker(20261218);
  std::mt19937_64 random(1218);
  int lazy = 0;
  for (int i = 0; i < 1500; ++i) {
    std::vector<inputMaker::input> inputs{maker.make(), makeManyComponents(random)};
    if (i % 10 == 0) {
      inputs.push_back(makeWide(random));
      // Every line four times: many lines per left-hand side.
      auto repeated = inputs.back();
      // Copied first, because insert() must not be given a range of the very vector it grows.
      const auto lines = repeated.dependencies;
      for (int copy = 0; copy < 3; ++copy) {
        repeated.dependencies.insert(repeated.dependencies.end(), lines.begin(), lines.end());
      }
      std::shuffle(repeated.dependencies.begin(), repeated.dependencies.end(), random);
      inputs.push_back(repeated);
    }
    // True for i = 0, 500 and 1000, which gives the three large lists that the count at the end
    // asks for.
    if (i % 500 == 0) {
      inputs.push_back(makeLarge(random));
    }
    for (const auto& in : inputs) {
      if (usable(in)) {
        checkIndex(bytesOf(in.components, in.dependencies), lazy);
      }
    }
    // Many checks use EXPECT, which records a failure and goes on, so this asks for failures of
    // either kind and stops after the first round that has one.
    if (HasFailure()) {
      return;
    }
  }
  // The large lists at least must be ranked only when asked, or rank() goes
  // untested.
  EXPECT_GE(lazy, 3);
}

} // namespace
