// Proofs that a closure misses names, on a small list whose closures are
// known: found, or ended by a name derived after all, or by their limit.
#include "outside_proof.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Names a=0, b=1, c=2, d=3, e=4, f=5, g=6.
// 0: a -> b   1: b,c -> d   2: e -> c   3: -> f   4: f,g -> e
struct dependency {
  std::vector<nameId> left;
  nameId right;
};
const std::vector<dependency> list = {{{0}, 1}, {{1, 2}, 3}, {{4}, 2}, {{}, 5}, {{5, 6}, 4}};

TEST(OutsideProof, EndsAsTheClosureAndItsLimitSay) {
  using outcome = outsideProof::outcome;
  const struct {
    const char* what;
    std::vector<nameId> given, demand;
    std::size_t limit;
    outcome ended;
    std::optional<nameId> derived;
  } cases[] = {
      {"d needs c, which needs e, which needs g", {0, 1, 5}, {3}, 10, outcome::proved, {}},
      {"the same with g given", {0, 1, 5, 6}, {3}, 10, outcome::derivable, 4},
      {"b derived from a given", {0, 5}, {1, 2}, 10, outcome::derivable, 1},
      {"f from the empty side", {0}, {5}, 10, outcome::derivable, 5},
      {"a side all given", {0, 1}, {0, 1}, 10, outcome::derivable, {}},
      {"a side with one name missing", {0, 5}, {0, 6}, 10, outcome::proved, {}},
      {"a proof of three names, two allowed", {0, 1, 5}, {3}, 2, outcome::tooLong, {}},
      {"nothing to prove", {}, {}, 0, outcome::proved, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<std::uint32_t>> producers(7);
    for (std::uint32_t j = 0; j < list.size(); ++j) {
      producers[list[j].right].push_back(j);
    }
    outsideProof proof(7);
    std::size_t steps = 0;
    const std::vector<nameId>& side = c.demand;
    const auto ended =
        proof.seek([&](nameId id) { return std::count(c.given.begin(), c.given.end(), id) > 0; },
                   side.empty() ? 0 : 1, [&](std::size_t) { return std::span<const nameId>(side); },
                   [&](nameId id) { return std::span<const std::uint32_t>(producers[id]); },
                   [&](std::uint32_t j) { return std::span<const nameId>(list[j].left); },
                   [](std::uint32_t) { return true; }, c.limit, steps);
    EXPECT_EQ(ended, c.ended);
    EXPECT_EQ(proof.derived(), c.derived);
    EXPECT_EQ(steps > 0, !side.empty());
  }
}

// A dependency left out of the closure is left out of the proof: without
// a -> b, b is never derived.
TEST(OutsideProof, LeavesOutTheDependenciesNotUsed) {
  std::vector<std::vector<std::uint32_t>> producers(7);
  for (std::uint32_t j = 0; j < list.size(); ++j) {
    producers[list[j].right].push_back(j);
  }
  outsideProof proof(7);
  std::size_t steps = 0;
  const std::vector<nameId> side{1};
  for (const bool withFirst : {true, false}) {
    const auto ended =
        proof.seek([](nameId id) { return id == 0; }, 1,
                   [&](std::size_t) { return std::span<const nameId>(side); },
                   [&](nameId id) { return std::span<const std::uint32_t>(producers[id]); },
                   [&](std::uint32_t j) { return std::span<const nameId>(list[j].left); },
                   [&](std::uint32_t j) { return withFirst || j != 0; }, 10, steps);
    EXPECT_EQ(ended, withFirst ? outsideProof::outcome::derivable : outsideProof::outcome::proved);
  }
}

} // namespace
