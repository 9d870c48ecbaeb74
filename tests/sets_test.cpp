// The name table: ids by first appearance, whatever path a lookup takes. The
// compact set list: entries as sorted distinct runs, equal sets stored once
// and numbered alike, whatever the order and repeats they came in.
#include "sets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

std::vector<nameId> asVector(std::span<const nameId> run) { return {run.begin(), run.end()}; }

// Names of every length up to 40 bytes (empty, multiples of eight, with NUL
// bytes, sharing their first eight bytes or all but their last), so that
// every way two names can differ is met in the word-by-word compare.
std::string nameNumber(std::uint32_t k) {
  std::string name = "column_" + std::to_string(k % 40);
  name.resize(k % 41, static_cast<char>('a' + k % 26));
  if (k % 7 == 0 && !name.empty()) {
    name[name.size() / 2] = '\0';
  }
  return name + std::to_string(k / 41).substr(0, k % 3 == 0 ? 0 : 8);
}

TEST(NameTable, IdsFollowFirstAppearanceOneByOneAndTogether) {
  // Far more names than a table keeps in cache, so that both lookup paths of
  // a large table run, looked up one by one and in lines of several, with
  // repeats inside a line and names met long before.
  std::mt19937 random(5);
  nameTable table;
  std::unordered_map<std::string, nameId> expected;
  std::vector<std::string> line;
  for (std::uint32_t round = 0; round < 60000; ++round) {
    line.clear();
    const std::size_t size = 1 + random() % 9;
    for (std::size_t i = 0; i < size; ++i) {
      line.push_back(
          nameNumber(static_cast<std::uint32_t>(random() % (std::uint64_t{4} * (round + 1)))));
    }
    std::vector<nameId> got(line.size());
    if (round % 2 == 0) {
      std::vector<std::string_view> views(line.begin(), line.end());
      table.internAll<slack::none>(views, got.data());
    } else {
      for (std::size_t i = 0; i < line.size(); ++i) {
        got[i] = table.intern(line[i]);
      }
    }
    for (std::size_t i = 0; i < line.size(); ++i) {
      const auto [at, fresh] = expected.try_emplace(line[i], static_cast<nameId>(expected.size()));
      ASSERT_EQ(got[i], at->second) << "round " << round << ", name " << i;
    }
  }
  EXPECT_TRUE(table.large());
  ASSERT_EQ(table.size(), expected.size());
  for (const auto& [name, id] : expected) {
    ASSERT_EQ(table.name(id), name);
    ASSERT_EQ(table.find(name), id);
  }
  EXPECT_EQ(table.find("no such column"), nameTable::missing);
}

TEST(SetList, EntriesAreSortedDistinctRunsAndEqualSetsShareOneRun) {
  // Short runs of small ids, runs longer than four ids, and ids of 2^15 and
  // more are told apart in different ways inside the list: all are here.
  const nameId big = nameId{1} << 15;
  const struct {
    std::vector<nameId> appended;
    std::vector<nameId> stored;
  } cases[] = {
      {{}, {}},
      {{3, 1, 2}, {1, 2, 3}},
      {{2, 2, 1, 2}, {1, 2}},
      {{1, 2, 3}, {1, 2, 3}},
      {{5, 4, 3, 2, 1, 0}, {0, 1, 2, 3, 4, 5}},
      {{big + 1, big}, {big, big + 1}},
      {{1}, {1}},
      {{big, big + 1, big}, {big, big + 1}},
      {{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
      {{}, {}},
      // Seventeen ids: the general sort, with a repeat.
      {{16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 16},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
  };
  setList list;
  for (const auto& c : cases) {
    list.append(c.appended);
  }
  ASSERT_EQ(list.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(asVector(list[i]), cases[i].stored) << "entry " << i;
    EXPECT_EQ(asVector(list.run(list.runOf(i))), cases[i].stored) << "entry " << i;
    EXPECT_EQ(list.find(cases[i].stored), list.runOf(i)) << "entry " << i;
    for (std::size_t j = 0; j < i; ++j) {
      EXPECT_EQ(list.runOf(i) == list.runOf(j), cases[i].stored == cases[j].stored)
          << "entries " << j << " and " << i;
    }
  }
  // Runs are numbered in the order first met.
  EXPECT_EQ(list.runCount(), 7U);
  EXPECT_EQ(list.runOf(1), 1U);
  EXPECT_EQ(list.runOf(4), 3U);
  const std::vector<nameId> absent{1, 3};
  const std::vector<nameId> longer{1, 2, 3, 4};
  EXPECT_EQ(list.find(absent), setList::missing);
  EXPECT_EQ(list.find(longer), setList::missing);
}

TEST(SetList, RunsAtTheLimitsOfTheirKeysAreToldApart) {
  // Short runs are keyed by their ids themselves, the fewer the wider: runs
  // just below and at each width, and runs whose ids would overlap in a key
  // if the widths did, must each be a run of their own.
  const nameId bit15 = nameId{1} << 15;
  const nameId bit20 = nameId{1} << 20;
  const nameId bit30 = nameId{1} << 30;
  const std::vector<std::vector<nameId>> sets = {
      {0, 1},
      {bit30 - 1},
      {bit30},
      {1, bit30 - 1},
      {1, bit30},
      {bit30 - 2, bit30 - 1},
      {1, 2, bit20 - 1},
      {1, 2, bit20},
      {0, bit20 - 1, bit20 - 2},
      {1, 2, 3, bit15 - 1},
      {1, 2, 3, bit15},
      {0, 1 << 10},
      {0, 0 + (1 << 10), 1},
      {1 << 20, 0},
      {0, 1, 2, 1 << 5},
  };
  setList list;
  for (const auto& ids : sets) {
    list.append(ids);
  }
  for (const auto& ids : sets) {
    list.append(ids); // each again: found, not stored twice
  }
  ASSERT_EQ(list.runCount(), sets.size());
  for (std::size_t i = 0; i < sets.size(); ++i) {
    auto sorted = sets[i];
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(list.runOf(i), i) << "set " << i;
    EXPECT_EQ(list.runOf(sets.size() + i), i) << "set " << i;
    EXPECT_EQ(asVector(list.run(i)), sorted) << "set " << i;
    EXPECT_EQ(list.find(sorted), i) << "set " << i;
  }
}

TEST(SetList, SharingSingleIdsKeepsEverySetAndSharesOnlyRunsOfOneId) {
  // Appended in chunks of sixteen and more, so that runs stored on their own
  // and runs looked up mix within one chunk.
  const std::vector<std::vector<nameId>> appended = {
      {7}, {2, 1}, {7},    {1, 2}, {},   {3, 3}, {9, 8, 7, 6, 5}, {1, 2}, {3}, {},
      {7}, {4, 2}, {2, 4}, {5},    {70}, {70},   {1, 2},          {8},    {7}, {0, 1},
      {3}, {2, 1},
  };
  std::vector<nameId> ids;
  std::vector<std::uint32_t> ends;
  for (const auto& set : appended) {
    ids.insert(ids.end(), set.begin(), set.end());
    ends.push_back(static_cast<std::uint32_t>(ids.size()));
  }
  setList list(setList::sharing::singleIds);
  list.appendAll(ids, ends);
  ASSERT_EQ(list.size(), appended.size());
  for (std::size_t i = 0; i < appended.size(); ++i) {
    auto sorted = appended[i];
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(asVector(list[i]), sorted) << "entry " << i;
    for (std::size_t j = 0; j < i; ++j) {
      if (sorted.size() == 1 && asVector(list[j]) == sorted) {
        EXPECT_EQ(list.runOf(i), list.runOf(j)) << "entries " << j << " and " << i;
      } else if (sorted.size() > 1) {
        EXPECT_NE(list.runOf(i), list.runOf(j)) << "entries " << j << " and " << i;
      }
    }
  }
  // Runs are still numbered in the order of their entries.
  for (std::size_t i = 1; i < appended.size(); ++i) {
    std::uint32_t highest = 0;
    for (std::size_t j = 0; j < i; ++j) {
      highest = std::max(highest, list.runOf(j));
    }
    EXPECT_LE(list.runOf(i), highest + 1) << "entry " << i;
  }
  const std::vector<nameId> seven{7};
  EXPECT_EQ(list.find(seven), list.runOf(0));
}

TEST(SetList, SharingSingleIdsStillSharesRunsOfOneIdAmongManyOthers) {
  // Thousands of runs of one id, twice each, among far more longer runs
  // that the run table never holds, so that it grows by the runs it holds.
  setList list(setList::sharing::singleIds);
  constexpr nameId far = 60000;
  constexpr std::uint32_t singles = 3000;
  for (int round = 0; round < 2; ++round) {
    for (std::uint32_t k = 0; k < singles; ++k) {
      for (nameId i = 0; i < 8; ++i) {
        list.append(std::vector<nameId>{k, 8 * k + i + 1});
      }
      list.append(std::vector<nameId>{far + k});
    }
  }
  constexpr std::size_t perRound = std::size_t{9} * singles;
  ASSERT_EQ(list.size(), 2 * perRound);
  EXPECT_EQ(list.runCount(), 2 * perRound - singles);
  for (std::uint32_t k = 0; k < singles; ++k) {
    const std::size_t first = std::size_t{9} * k + 8;
    const std::size_t again = perRound + first;
    ASSERT_EQ(asVector(list[again]), std::vector<nameId>{far + k}) << k;
    EXPECT_EQ(list.runOf(again), list.runOf(first)) << k;
    EXPECT_EQ(list.find(std::vector<nameId>{far + k}), list.runOf(first)) << k;
    EXPECT_NE(list.runOf(again - 8), list.runOf(first - 8)) << k;
  }
  EXPECT_EQ(list.find(std::vector<nameId>{far + singles}), setList::missing);
}

TEST(SetList, ManyRunsKeepTheirNumbersAsTheListGrows) {
  // Thousands of distinct runs, each appended several times in shuffled
  // order, one by one and in batches of uneven sizes; a model keeps the first
  // entry index of each set.
  std::mt19937 random(7);
  std::uniform_int_distribution<nameId> smallId(0, 40);
  std::uniform_int_distribution<nameId> anyId(0, 1U << 20);
  std::uniform_int_distribution<int> size(0, 6);
  std::vector<std::set<nameId>> sets;
  for (int k = 0; k < 6000; ++k) {
    std::set<nameId> s;
    const int n = size(random);
    for (int i = 0; i < n; ++i) {
      s.insert(k % 2 == 0 ? smallId(random) : anyId(random));
    }
    sets.push_back(s);
  }
  setList list;
  std::vector<std::size_t> which;
  std::vector<nameId> batch;
  std::vector<std::uint32_t> ends;
  for (int round = 0; round < 3; ++round) {
    for (std::size_t k = 0; k < sets.size(); ++k) {
      std::vector<nameId> ids(sets[k].begin(), sets[k].end());
      std::shuffle(ids.begin(), ids.end(), random);
      if (!ids.empty() && round == 1) {
        ids.push_back(ids.front()); // a repeat
      }
      which.push_back(k);
      if (round != 1) {
        list.append(ids);
        continue;
      }
      batch.insert(batch.end(), ids.begin(), ids.end());
      ends.push_back(static_cast<std::uint32_t>(batch.size()));
      if (ends.size() == 1 + k % 41 || k + 1 == sets.size()) {
        list.appendAll(batch, ends);
        batch.clear();
        ends.clear();
      }
    }
  }
  std::set<std::set<nameId>> distinct(sets.begin(), sets.end());
  EXPECT_EQ(list.runCount(), distinct.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& expected = sets[which[i]];
    ASSERT_EQ(asVector(list[i]), std::vector<nameId>(expected.begin(), expected.end()))
        << "entry " << i;
    // The entry of the same set in the first round has the same run.
    const std::size_t first = which[i];
    ASSERT_EQ(list.runOf(i), list.runOf(first)) << "entry " << i;
  }
}

TEST(SetList, ALargeTableFilledFurtherStillFindsEveryRun) {
  // Past a size the table of runs is let fill further before it grows: runs
  // of two ids, in batches, well beyond that size (and once the table has
  // grown again), each found and shared when met again.
  constexpr nameId runs = 150000;
  setList list;
  for (int round = 0; round < 2; ++round) {
    for (nameId k = 0; k < runs; k += 100) {
      std::vector<nameId> ids;
      std::vector<std::uint32_t> ends;
      for (nameId j = k; j < k + 100; ++j) {
        ids.insert(ids.end(), {j + 1, j});
        ends.push_back(static_cast<std::uint32_t>(ids.size()));
      }
      list.appendAll(ids, ends);
    }
  }
  ASSERT_EQ(list.size(), 2 * std::size_t{runs});
  EXPECT_EQ(list.runCount(), runs);
  for (nameId k = 0; k < runs; ++k) {
    const std::vector<nameId> pair{k, k + 1};
    ASSERT_EQ(list.find(pair), k) << "run " << k;
    ASSERT_EQ(list.runOf(runs + k), k) << "run " << k;
  }
  EXPECT_EQ(list.find(std::vector<nameId>{runs, runs + 1}), setList::missing);
}

TEST(SetList, RunNumbersBeyondSixteenBitsAreKeptWhole) {
  // Entries are stored compactly while run numbers are small; a list with
  // more distinct sets than that must still give every entry its own run,
  // the early ones included, also where its storage widens in the middle of
  // a block (the repeats up front move that point away from a block's start).
  std::vector<nameId> model(100, 0);
  for (nameId k = 1; k < 70000; ++k) {
    model.push_back(k);
  }
  for (const nameId k : {5U, 69999U, 65535U, 65536U, 0U}) {
    model.push_back(k);
  }
  setList list;
  for (const nameId k : model) {
    const nameId one[] = {k};
    list.append(one);
  }
  ASSERT_EQ(list.size(), model.size());
  EXPECT_EQ(list.runCount(), 70000U);
  for (std::size_t i = 0; i < list.size(); ++i) {
    ASSERT_EQ(list.runOf(i), model[i]) << "entry " << i;
    ASSERT_EQ(asVector(list[i]), std::vector<nameId>{model[i]}) << "entry " << i;
  }
}

} // namespace
