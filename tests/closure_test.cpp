// The closure engine against the closure computed by passes over the whole
// list, on seeded random lists and start sets, in every component: the whole
// result when nothing cuts the closure short, a part of it when the limit or
// the awaited names do, and the same answer to the same question. The engine
// skips what its bounds say cannot matter; a bound that is off by one drops
// names that a verdict only sometimes depends on.
#include "closure.h"
#include "depindex.h"
#include "model_helpers.h"
#include "random_inputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

namespace {

using ending = closureEngine::ending;
constexpr std::size_t unlimited = ~std::size_t{0};

// Hubs h0, h1, ... that each stand in 50 to 70 left-hand sides of two or
// three names, among names x0 ... x19 that stand in many as well. The engine
// first finds the groups that a followed name completes by looking up subsets
// of the names followed before, and counts per group once those subsets
// would be more: with several hubs that happens within a closure, after
// groups have fired. A group yields names above those of its left-hand side,
// so that closures stop part way.
inputMaker::input makeHubs(std::mt19937_64& random) {
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const int hubs = pick(2, 6);
  constexpr int others = 20;
  const auto name = [&](int i) {
    return i < hubs ? "h" + std::to_string(i) : "x" + std::to_string(i - hubs);
  };
  const auto anyOther = [&](int from) { return pick(hubs + from, hubs + others - 1); };
  inputMaker::input in;
  for (int h = 0; h < hubs; ++h) {
    for (int d = pick(50, 70); d > 0; --d) {
      const int x = anyOther(0);
      std::string line = name(h) + "," + name(x);
      int highest = x;
      if (pick(0, 1) == 0) {
        const int more = pick(0, 3) == 0 ? pick(0, hubs - 1) : anyOther(0);
        line += "," + name(more);
        highest = std::max(highest, more);
      }
      const bool atTop = highest == hubs + others - 1 || pick(0, 9) == 0;
      line += "->" + name(atTop ? pick(0, hubs - 1) : anyOther(highest - hubs + 1));
      in.dependencies.push_back(line);
    }
  }
  for (int d = pick(0, 8); d > 0; --d) {
    const int x = anyOther(0);
    in.dependencies.push_back(name(x) + "->" + name(std::min(hubs + others - 1, x + pick(1, 3))));
  }
  if (pick(0, 2) == 0) {
    in.dependencies.push_back("->" + name(anyOther(0)));
  }
  std::shuffle(in.dependencies.begin(), in.dependencies.end(), random);
  for (int c = pick(1, 4); c > 0; --c) {
    std::string line;
    for (int i = pick(1, 5); i > 0; --i) {
      line += (line.empty() ? "" : ",") + name(pick(0, hubs + others - 1));
    }
    in.components.push_back(line);
  }
  return in;
}

// How a closure is asked for: with names awaited or not (all of them in the
// component, or some elsewhere too, when the engine must not stop for them),
// and how many names it may take from its queue.
struct request {
  const char* what;
  bool goal;
  bool allHere;
  std::size_t limit;
};
const request requests[] = {
    {"the whole closure", false, false, unlimited},
    {"no name taken", false, false, 0},
    {"one name taken", false, false, 1},
    {"four names taken", false, false, 4},
    {"up to the awaited names", true, true, unlimited},
    {"up to the awaited names or two names taken", true, true, 2},
    {"with names awaited elsewhere too", true, false, unlimited},
};

// How often each request ended each way, and ended with less than the whole;
// and how many closures had the names ranked while they ran.
struct tally {
  struct {
    int count[3] = {0, 0, 0};
    int cutShort = 0;
  } requested[std::size(requests)];
  int rankedWhileClosing = 0;
};

void checkClosures(const std::string& bytes, std::mt19937_64& random, tally& seen) {
  SCOPED_TRACE(testing::PrintToString(bytes.substr(0, 2000)));
  const auto pick = [&](std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random);
  };
  const model m(bytes);
  const setList& left = m.dependencies.deps[0];
  const setList& right = m.dependencies.deps[1];
  const std::size_t names = m.dependencies.names.size();
  const auto components = m.dependencies.componentIds(m.schema);
  std::optional<dependencyIndex> index;
  std::optional<closureEngine> engine;
  const auto indexAnew = [&] {
    engine.reset();
    index.emplace(left, right, names, components);
    engine.emplace(*index);
  };
  indexAnew();
  // A list whose names are ranked only on need is indexed anew for each start
  // set, so that each set's first closures may rank them as they run.
  const bool lazy = !index->ranked();
  std::vector<std::uint32_t> stamps(names);
  std::vector<nameId> seeds, exact, awaited, found, again;

  for (std::size_t c = 0; c < components.size(); ++c) {
    const auto& component = components[c];
    for (int trial = 0; trial < 3; ++trial) {
      if (lazy) {
        indexAnew();
      }
      // As a step takes them: some names of the component, and what an image
      // adds, names of anywhere, repeats included.
      seeds.clear();
      for (std::size_t i = component.empty() ? 0 : pick(0, 3); i > 0; --i) {
        seeds.push_back(component[pick(0, component.size() - 1)]);
      }
      for (std::size_t i = names == 0 ? 0 : pick(0, 3); i > 0; --i) {
        seeds.push_back(static_cast<nameId>(pick(0, names - 1)));
      }
      const auto closed = closureByPasses(left, right, names, seeds);
      exact.clear();
      std::copy_if(component.begin(), component.end(), std::back_inserter(exact),
                   [&](nameId id) { return closed[id] != 0; });
      awaited.clear();
      std::copy_if(component.begin(), component.end(), std::back_inserter(awaited),
                   [&](nameId) { return pick(0, 2) == 0; });
      if (awaited.empty() && !component.empty()) {
        awaited.push_back(component[pick(0, component.size() - 1)]);
      }

      for (std::size_t r = 0; r < std::size(requests); ++r) {
        const request& asked = requests[r];
        if (asked.goal && awaited.empty()) {
          continue;
        }
        SCOPED_TRACE(testing::Message() << "component " << c << ", seeds "
                                        << testing::PrintToString(seeds) << ", " << asked.what);
        // Stamps next to the mark must not count as awaited.
        const auto mark = static_cast<std::uint32_t>(pick(2, 1000));
        for (auto& stamp : stamps) {
          stamp = mark - 1 + 2 * static_cast<std::uint32_t>(pick(0, 1));
        }
        for (const nameId id : awaited) {
          stamps[id] = mark;
        }
        if (asked.goal && !asked.allHere) {
          stamps[pick(0, names - 1)] = mark;
        }
        const closureEngine::awaited goal{&stamps, mark, awaited.size(), asked.allHere};

        found.clear();
        const bool ranked = index->ranked();
        const ending ended =
            engine->close(c, seeds, asked.goal ? &goal : nullptr, asked.limit, found);
        seen.rankedWhileClosing += !ranked && index->ranked() ? 1 : 0;
        std::sort(found.begin(), found.end());
        ASSERT_EQ(std::adjacent_find(found.begin(), found.end()), found.end())
            << "a name found twice: " << testing::PrintToString(found);
        ASSERT_TRUE(std::includes(exact.begin(), exact.end(), found.begin(), found.end()))
            << "found " << testing::PrintToString(found) << ", closure "
            << testing::PrintToString(exact);
        switch (ended) {
        case ending::complete:
          ASSERT_EQ(found, exact);
          break;
        case ending::atGoal:
          ASSERT_TRUE(asked.goal && asked.allHere) << "stopped for names awaited elsewhere";
          ASSERT_TRUE(std::includes(found.begin(), found.end(), awaited.begin(), awaited.end()))
              << "found " << testing::PrintToString(found) << ", awaited "
              << testing::PrintToString(awaited);
          break;
        case ending::atLimit:
          ASSERT_NE(asked.limit, unlimited) << "stopped at no limit";
          break;
        }
        ++seen.requested[r].count[static_cast<int>(ended)];
        seen.requested[r].cutShort += found != exact ? 1 : 0;

        // Nothing of this closure or the ones before it may linger.
        again.clear();
        ASSERT_EQ(engine->close(c, seeds, asked.goal ? &goal : nullptr, asked.limit, again), ended);
        std::sort(again.begin(), again.end());
        ASSERT_EQ(again, found) << "asked again";
      }
    }
  }
}

TEST(ClosureEngine, AgreesWithClosureByPasses) {
  inputMaker maker(20261219);
  std::mt19937_64 random(1219);
  tally seen;
  for (int i = 0; i < 600; ++i) {
    std::vector<inputMaker::input> inputs{maker.make(), makeManyComponents(random)};
    if (i % 4 == 0) {
      inputs.push_back(makeWide(random));
      inputs.push_back(makeHubs(random));
    }
    if (i % 100 == 0) {
      inputs.push_back(makeLarge(random));
    }
    for (const auto& in : inputs) {
      if (usable(in)) {
        checkClosures(bytesOf(in.components, in.dependencies), random, seen);
        if (HasFatalFailure()) {
          return;
        }
      }
    }
  }
  // Closures cut short at the goal and at the limit, with less than the
  // whole, must be common, or the parts are hardly tested.
  for (std::size_t r = 0; r < std::size(requests); ++r) {
    SCOPED_TRACE(requests[r].what);
    const auto& counts = seen.requested[r];
    EXPECT_GT(counts.count[static_cast<int>(ending::complete)], 5000);
    if (requests[r].goal && requests[r].allHere) {
      EXPECT_GT(counts.count[static_cast<int>(ending::atGoal)], 500);
    }
    if (requests[r].limit != unlimited) {
      EXPECT_GT(counts.count[static_cast<int>(ending::atLimit)], 500);
    }
    if (requests[r].limit != unlimited || requests[r].allHere) {
      EXPECT_GT(counts.cutShort, 300);
    }
  }
  // The large lists must have their names ranked on need, within closures.
  EXPECT_GT(seen.rankedWhileClosing, 8);
}

} // namespace
