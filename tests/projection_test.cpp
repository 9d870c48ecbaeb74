#include "design_model.h"
#include "local_names.h"
#include "projection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using dependencyList = std::vector<std::pair<std::vector<nameId>, std::vector<nameId>>>;

std::vector<std::string> namesUpTo(std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    names.push_back("n" + std::to_string(i));
  }
  return names;
}

// Every subset of every component closes under the projection as under the
// whole list through the oracle.
void expectSameClosures(const designModel& model, std::size_t limit = std::size_t{1} << 16) {
  closureOracle oracle(model.groupLeft(), model.groupRight(), model.nameCount(),
                       model.components());
  projector project(oracle);
  for (std::size_t c = 0; c < model.components().size(); ++c) {
    SCOPED_TRACE("component " + std::to_string(c));
    const auto& names = model.components()[c];
    std::size_t steps = 0;
    const auto projection = project.project(names, limit, steps);
    ASSERT_TRUE(projection.has_value());
    EXPECT_GT(steps, 0U);
    const localNames local{names};
    for (std::uint64_t x = 0; x < (std::uint64_t{1} << names.size()); ++x) {
      std::size_t closing = 0;
      ASSERT_EQ(projection->close(x, closing), local.mask(oracle.closureWithin(c, local.ids(x))))
          << "subset " << x;
    }
  }
}

} // namespace

TEST(Projection, KeepsWhatNamesOutsideTheComponentDerive) {
  // Components {0,1,2} and {0,1,3,4}; names 5..9 lie outside both.
  const std::vector<std::vector<nameId>> components{{0, 1, 2}, {0, 1, 3, 4}};
  const std::vector<dependencyList> cases{
      // Each of two names yields an outside name; only both together give 2.
      {{{0}, {5}}, {{1}, {6}}, {{5, 6}, {2}}},
      // A chain outside that leads back, and a branch that leads nowhere.
      {{{0}, {5}}, {{5}, {6}}, {{6}, {7}}, {{7}, {1}}, {{6}, {8}}, {{8, 9}, {2}}},
      // An outside name from the empty left-hand side joins a name of C.
      {{{}, {5}}, {{5, 3}, {4}}, {{4, 1}, {2}}},
      // Outside names that derive each other, in a cycle, and a name of C.
      {{{0}, {5}}, {{5}, {6}}, {{6}, {5}}, {{6, 1}, {2}}, {{2}, {7}}, {{7, 5}, {3}}},
      // A left-hand side wider than the others, mixing C and outside.
      {{{0, 3}, {5}}, {{5, 1}, {6}}, {{6, 0, 3}, {4}}, {{4}, {0}}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    expectSameClosures(designModel(namesUpTo(10), components, cases[i]));
  }
}

TEST(Projection, AgreesWithTheOracleOnRandomLists) {
  // Twelve names, two overlapping components of the first ones, and lines
  // over all names: most closures pass through names outside the component.
  for (std::uint64_t seed = 1; seed <= 400; ++seed) {
    std::mt19937_64 random(seed);
    const auto pick = [&](int low, int high) {
      return static_cast<nameId>(std::uniform_int_distribution<int>(low, high)(random));
    };
    dependencyList list;
    const nameId lines = pick(1, 24);
    for (nameId d = 0; d < lines; ++d) {
      std::vector<nameId> left;
      for (nameId k = pick(0, 3); k > 0; --k) {
        left.push_back(pick(0, 11));
      }
      list.push_back({left, {pick(0, 11)}});
    }
    const std::vector<std::vector<nameId>> components{{0, 1, 2, 3, 4}, {3, 4, 5, 6}};
    SCOPED_TRACE("seed " + std::to_string(seed));
    expectSameClosures(designModel(namesUpTo(12), components, list));
  }
}

TEST(Projection, GivesUpPastItsLimit) {
  // Each outside name joins two ways in and two ways on: eliminating them
  // makes more rules than a limit of one allows.
  const designModel model(namesUpTo(8), {{0, 1, 2, 3}},
                          {{{0}, {4}}, {{1}, {4}}, {{4, 2}, {5}}, {{4, 3}, {5}}, {{5}, {0}}});
  closureOracle oracle(model.groupLeft(), model.groupRight(), model.nameCount(),
                       model.components());
  projector project(oracle);
  std::size_t steps = 0;
  EXPECT_FALSE(project.project(model.components()[0], 1, steps).has_value());
  EXPECT_TRUE(project.project(model.components()[0], 1000, steps).has_value());
}
