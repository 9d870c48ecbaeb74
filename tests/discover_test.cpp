// The discovery of dependencies and keys, against the reference model on
// thousands of seeded random tables, under every bound, and on small tables
// whose answers are worked out by hand.
#include "discover.h"
#include "discover_budget.h"
#include "discover_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// A table from its rows, with codes given directly.
codedTable tableOf(std::size_t columns, const std::vector<std::vector<std::uint32_t>>& rows) {
  codedTable table;
  for (std::size_t c = 0; c < columns; ++c) {
    table.columns.push_back("c" + std::to_string(c + 1));
  }
  table.codes.resize(columns);
  table.rows = rows.size();
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < columns; ++c) {
      table.codes[c].push_back(row[c]);
    }
  }
  return table;
}

// Small tables where dependencies are frequent: few distinct values per
// column, a column now and then derived from two others, rows repeated, and
// tables of no row or one.
class tableMaker {
public:
  explicit tableMaker(std::uint64_t seed) : random_(seed) {}

  codedTable make() {
    const auto columns = static_cast<std::size_t>(pick(0, 8));
    const int rowCount = pick(0, 4) == 0 ? pick(0, 2) : pick(2, 24);
    std::vector<int> values(columns);
    for (auto& v : values) {
      v = pick(1, 4);
    }
    std::vector<std::vector<std::uint32_t>> rows;
    for (int r = 0; r < rowCount; ++r) {
      if (!rows.empty() && pick(0, 7) == 0) {
        rows.push_back(rows[static_cast<std::size_t>(pick(0, static_cast<int>(rows.size()) - 1))]);
        continue;
      }
      std::vector<std::uint32_t> row(columns);
      for (std::size_t c = 0; c < columns; ++c) {
        row[c] = static_cast<std::uint32_t>(pick(0, values[c] - 1));
        if (c >= 2 && pick(0, 3) == 0) {
          row[c] = (row[c - 1] * 3 + row[c - 2]) % 5;
        }
      }
      rows.push_back(row);
    }
    return tableOf(columns, rows);
  }

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

private:
  std::mt19937_64 random_;
};

std::size_t largestLeft(const std::vector<foundDependency>& deps) {
  std::size_t largest = 0;
  for (const auto& d : deps) {
    largest = std::max(largest, d.left.size());
  }
  return largest;
}

// What a bounded search must give: exactly the reference's dependencies and
// keys of at most `wholeUpTo` columns, and besides them only some of the
// reference's (larger) ones; all of them when it says it is complete.
void expectWithinBounds(const referenceDiscovery& want, const discovery& got,
                        const discoveryOptions& options, std::size_t columns) {
  const std::size_t limit = options.maxLeft.value_or(columns);
  if (got.complete) {
    EXPECT_EQ(got.wholeUpTo, columns);
  } else {
    EXPECT_LE(got.wholeUpTo, limit);
  }
  std::vector<foundDependency> small;
  std::copy_if(want.dependencies.begin(), want.dependencies.end(), std::back_inserter(small),
               [&](const auto& d) { return d.left.size() <= got.wholeUpTo; });
  std::vector<foundDependency> gotSmall;
  std::copy_if(got.dependencies.begin(), got.dependencies.end(), std::back_inserter(gotSmall),
               [&](const auto& d) { return d.left.size() <= got.wholeUpTo; });
  EXPECT_EQ(gotSmall, small);
  for (const auto& d : got.dependencies) {
    EXPECT_LE(d.left.size(), limit);
    EXPECT_NE(std::find(want.dependencies.begin(), want.dependencies.end(), d),
              want.dependencies.end());
  }
  if (options.keys) {
    EXPECT_EQ(got.equalRows, want.equalRows);
    for (const auto& k : got.keys) {
      EXPECT_NE(std::find(want.keys.begin(), want.keys.end(), k), want.keys.end());
    }
    for (const auto& k : want.keys) {
      if (k.size() <= got.wholeUpTo) {
        EXPECT_NE(std::find(got.keys.begin(), got.keys.end(), k), got.keys.end());
      }
    }
  } else {
    EXPECT_TRUE(got.keys.empty());
  }
}

TEST(Discover, RandomTablesAsTheReference) {
  tableMaker maker(20261218);
  for (int round = 0; round < 3000; ++round) {
    const codedTable table = maker.make();
    const referenceDiscovery want = discoverPlainly(table);
    discoveryOptions options;
    options.keys = maker.pick(0, 1) == 1;
    options.threads = maker.pick(0, 3) == 0 ? 2 : 1;
    // A tiny budget for the candidates takes the path that wide tables take.
    const std::size_t budget =
        maker.pick(0, 2) == 0 ? static_cast<std::size_t>(maker.pick(1, 12)) : std::size_t{1} << 20;
    const discovery got = discoverWithinBudget(table, options, budget);
    SCOPED_TRACE("round " + std::to_string(round) + ", budget " + std::to_string(budget));
    EXPECT_TRUE(got.complete);
    EXPECT_EQ(got.wholeUpTo, table.columns.size());
    EXPECT_EQ(got.dependencies, want.dependencies);
    if (options.keys) {
      EXPECT_EQ(got.keys, want.keys);
      EXPECT_EQ(got.equalRows, want.equalRows);
    } else {
      EXPECT_TRUE(got.keys.empty());
    }
  }
}

TEST(Discover, BoundsCutTheSearchCleanly) {
  tableMaker maker(7);
  for (int round = 0; round < 2000; ++round) {
    const codedTable table = maker.make();
    const referenceDiscovery want = discoverPlainly(table);
    discoveryOptions options;
    options.keys = maker.pick(0, 1) == 1;
    if (maker.pick(0, 2) != 0) {
      options.maxLeft = static_cast<std::size_t>(maker.pick(0, 4));
    } else {
      options.timeLimit = std::chrono::steady_clock::duration::zero();
    }
    const std::size_t budget =
        maker.pick(0, 2) == 0 ? static_cast<std::size_t>(maker.pick(1, 12)) : std::size_t{1} << 20;
    const discovery got = discoverWithinBudget(table, options, budget);
    SCOPED_TRACE("round " + std::to_string(round) + ", budget " + std::to_string(budget));
    expectWithinBounds(want, got, options, table.columns.size());
    // A bound on the left sides that leaves a larger minimal one out says so.
    if (options.maxLeft && largestLeft(want.dependencies) > *options.maxLeft) {
      EXPECT_FALSE(got.complete);
    }
  }
}

// Progress comes from the calling thread, with counts that only grow, and
// two threads find what one finds.
TEST(Discover, ProgressAndThreads) {
  std::mt19937_64 random(3);
  std::vector<std::vector<std::uint32_t>> rows(400, std::vector<std::uint32_t>(8));
  for (auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      row[c] = static_cast<std::uint32_t>(random() % (c + 2));
    }
    row[7] = (row[0] + row[1] * 2) % 3;
  }
  const codedTable table = tableOf(8, rows);
  discoveryOptions options;
  options.keys = true;
  const discovery alone = discoverDependencies(table, options);

  const auto caller = std::this_thread::get_id();
  std::map<std::string, std::vector<std::size_t>> counts;
  options.threads = 2;
  options.progress = [&](std::string_view what, std::size_t count) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    counts[std::string(what)].push_back(count);
  };
  const discovery both = discoverDependencies(table, options);
  EXPECT_EQ(both.dependencies, alone.dependencies);
  EXPECT_EQ(both.keys, alone.keys);
  EXPECT_FALSE(both.dependencies.empty());
  ASSERT_TRUE(counts.contains("candidates checked"));
  ASSERT_TRUE(counts.contains("pairs of rows compared"));
  for (const auto& [what, seen] : counts) {
    SCOPED_TRACE(what);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GT(seen.back(), 0U);
  }
}

struct knownCase {
  const char* name;
  std::size_t columns;
  std::vector<std::vector<std::uint32_t>> rows;
  std::vector<foundDependency> dependencies;
  std::vector<std::vector<columnId>> keys;
  bool equalRows;
};

TEST(Discover, KnownTables) {
  const knownCase cases[] = {
      // c3 is c1 xor c2: any two determine the third, none alone.
      {"xor",
       3,
       {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}},
       {{{1, 2}, 0}, {{0, 2}, 1}, {{0, 1}, 2}},
       {{0, 1}, {0, 2}, {1, 2}},
       false},
      // A constant column depends on nothing; a repeated row leaves no key.
      {"constant and repeated", 2, {{0, 5}, {0, 5}, {1, 5}}, {{{}, 1}}, {}, true},
      // With no rows, or one, everything depends on nothing, and the empty
      // set is the key.
      {"no rows", 2, {}, {{{}, 0}, {{}, 1}}, {{}}, false},
      {"one row", 2, {{3, 4}}, {{{}, 0}, {{}, 1}}, {{}}, false},
      {"no columns", 0, {}, {}, {{}}, false},
      // An identifier, a name it determines, and a department with its
      // manager: ordered by right-hand column, then size, then columns.
      {"staff",
       4,
       {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 0, 1, 1}, {3, 2, 1, 1}},
       {{{1, 2}, 0}, {{1, 3}, 0}, {{0}, 1}, {{0}, 2}, {{3}, 2}, {{0}, 3}, {{2}, 3}},
       {{0}, {1, 2}, {1, 3}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    discoveryOptions options;
    options.keys = true;
    const discovery got = discoverDependencies(tableOf(c.columns, c.rows), options);
    EXPECT_EQ(got.dependencies, c.dependencies);
    EXPECT_EQ(got.keys, c.keys);
    EXPECT_EQ(got.equalRows, c.equalRows);
    EXPECT_TRUE(got.complete);
  }
}

} // namespace
