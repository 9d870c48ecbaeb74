// fdgen's shapes have the verdicts that it builds them for, by the reference
// model and by the program's check: small sizes, where the reference model is
// quick, and a few seeds, since the warehouse's tables and order are drawn.
#include "model_helpers.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace {

std::string generated(const std::string& shape, const std::string& kind, int seed, int components) {
  const std::string command = std::string("'") + FDGEN_EXE + "' " + shape + " " + kind + " " +
                              std::to_string(seed) + " " + std::to_string(components);
  std::string bytes;
  if (FILE* out = popen(command.c_str(), "r")) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) {
      bytes.append(buffer, n);
    }
    EXPECT_EQ(pclose(out), 0) << command;
  } else {
    ADD_FAILURE() << "cannot run " << command;
  }
  return bytes;
}

// Small enough for the reference model, large enough for every rule of the
// shape to come into play: foreign keys, skips beyond a_i+1 in the reverse
// chain, and, at the warehouse's seed 4, a last table whose key no other
// table holds, whose cross dependencies must be left out. Seeds change only
// the order of a chain's lines, but the tables and order of a warehouse.
// The lost warehouse's KIND false adds several lines, each lost in both
// senses; the other shapes add one.
struct shapeCase {
  const char* shape;
  std::initializer_list<int> seeds;
  int components;
  bool severalLost = false;
};
const shapeCase cases[] = {{"warehouse", {1, 4}, 5},   {"lost-warehouse", {1, 2}, 6, true},
                           {"forward-chain", {1}, 12}, {"reverse-chain", {1}, 12},
                           {"small-chain", {1, 3}, 4}, {"orphans", {1, 2}, 5},
                           {"strays", {1, 2}, 5}};

// The dependencies of `m` from `first` on, each lost by the reference
// textbook test; the count of them.
std::size_t textbookLossesFrom(const model& m, std::size_t first) {
  std::size_t lost = 0;
  for (std::size_t d = first; d < m.dependencies.dependencyCount(); ++d) {
    const attrSet reached = referenceTextbookReached(m.dependencies, m.schema, d);
    const attrSet right = m.dependencies.rightSide(d);
    lost += std::includes(reached.begin(), reached.end(), right.begin(), right.end()) ? 0 : 1;
  }
  return lost;
}

TEST(FdgenShapes, VerdictsAreThoseOfTheKind) {
  for (const auto& c : cases) {
    for (const int seed : c.seeds) {
      SCOPED_TRACE(std::string(c.shape) + " seed " + std::to_string(seed));
      const std::string preserving = generated(c.shape, "true", seed, c.components);
      const std::string lost = generated(c.shape, "false", seed, c.components);
      // The false kind is the true one and one line more (or several), so
      // those lines alone are what the verdicts of the two differ by.
      ASSERT_EQ(lost.compare(0, preserving.size(), preserving), 0);
      const auto added = static_cast<std::size_t>(std::count(
          lost.begin() + static_cast<std::ptrdiff_t>(preserving.size()), lost.end(), '\n'));
      EXPECT_EQ(added > 1, c.severalLost) << added;
      for (const auto* bytes : {&preserving, &lost}) {
        const model m(*bytes);
        const bool expected = bytes == &preserving;
        EXPECT_EQ(referenceVerdict(m.dependencies, m.schema), expected)
            << testing::PrintToString(*bytes);
        EXPECT_EQ(m.dependencies.isthat(m.schema), expected) << testing::PrintToString(*bytes);
      }
      if (c.severalLost) {
        const model m(lost);
        EXPECT_EQ(textbookLossesFrom(m, m.dependencies.dependencyCount() - added), added);
      }
    }
  }
}

// Past a few thousand names and groups the check ranks the names only once
// its closures have done enough work to pay for it, part way through: the
// chains keep the verdicts of their kind there too. (The reference model
// would take minutes at this size; the kinds are confirmed above.)
TEST(FdgenShapes, ChainsRankedPartWayKeepTheirVerdicts) {
  for (const char* shape : {"forward-chain", "reverse-chain"}) {
    for (const bool preserving : {true, false}) {
      SCOPED_TRACE(std::string(shape) + (preserving ? " true" : " false"));
      const model m(generated(shape, preserving ? "true" : "false", 1, 2500));
      EXPECT_EQ(m.dependencies.isthat(m.schema), preserving);
    }
  }
}

} // namespace
