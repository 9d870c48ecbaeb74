// The closure engine against the closure computed by passes over the whole
// list, on seeded random lists and start sets, in every component: the whole
// result when nothing cuts the closure short, a part of it when the limit or
// the awaited names do, and the same answer to the same question; and
// whether the closure of a start set holds one name. The engine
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
// how many names it may take from its queue, and whether it follows only
// names that rank low enough to lead to an awaited one.
struct request {
  const char* what;
  std::size_t limit;
  bool goal;
  bool allHere;
  bool toward = false;
};
const request requests[] = {
    {"the whole closure", unlimited, false, false},
    {"no name taken", 0, false, false},
    {"one name taken", 1, false, false},
    {"four names taken", 4, false, false},
    {"up to the awaited names", unlimited, true, true},
    {"up to the awaited names or two names taken", 2, true, true},
    {"with names awaited elsewhere too", unlimited, true, false},
    {"only toward the awaited names", unlimited, true, true, true},
};

// How often each request ended each way, and ended with less than the whole;
// and how many closures had the names ranked while they ran.
struct tally {
  struct {
    int count[3] = {0, 0, 0};
    int cutShort = 0;
  } requested[std::size(requests)];
  int rankedWhileClosing = 0;
  // How often derives() answered each way.
  int derived[2] = {0, 0};
};

// Asks the engine for closures in every component of one input, a few start
// sets each, in every way of `requests`, and checks each answer against the
// closure by passes.
class closureCheck {
public:
  closureCheck(const std::string& bytes, std::mt19937_64& random, tally& seen)
      : random_(random), seen_(seen), m_(bytes), names_(m_.dependencies.names.size()),
        components_(m_.dependencies.componentIds(m_.schema)), stamps_(names_) {
    indexAnew();
    // A list whose names are ranked only on need is indexed anew for each
    // start set, so that each set's first closures may rank them as they run.
    lazy_ = !index_->ranked();
  }

  void run() {
    for (std::size_t c = 0; c < components_.size(); ++c) {
      for (int trial = 0; trial < 3; ++trial) {
        if (lazy_) {
          indexAnew();
        }
        drawStart(components_[c]);
        for (std::size_t r = 0; r < std::size(requests); ++r) {
          if (requests[r].goal && awaited_.empty()) {
            continue;
          }
          checkRequest(c, r);
          if (testing::Test::HasFatalFailure()) {
            return;
          }
        }
        // After the closures, which may rank the names on need; the next
        // start set's closures check that it leaves nothing behind.
        checkDerives();
        if (testing::Test::HasFatalFailure()) {
          return;
        }
      }
    }
  }

private:
  std::size_t pick(std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random_);
  }

  const setList& left() const { return m_.dependencies.deps[0]; }
  const setList& right() const { return m_.dependencies.deps[1]; }

  void indexAnew() {
    engine_.reset();
    index_.emplace(left(), right(), names_, components_);
    engine_.emplace(*index_);
  }

  // Draws a start set, as a step takes it: some names of the component, and
  // what an image adds, names of anywhere, repeats included; and the names
  // of the component to await, at least one. Takes the closure by passes.
  void drawStart(const std::vector<nameId>& component) {
    seeds_.clear();
    for (std::size_t i = component.empty() ? 0 : pick(0, 3); i > 0; --i) {
      seeds_.push_back(component[pick(0, component.size() - 1)]);
    }
    for (std::size_t i = names_ == 0 ? 0 : pick(0, 3); i > 0; --i) {
      seeds_.push_back(static_cast<nameId>(pick(0, names_ - 1)));
    }
    closed_ = closureByPasses(left(), right(), names_, seeds_);
    exact_.clear();
    std::copy_if(component.begin(), component.end(), std::back_inserter(exact_),
                 [&](nameId id) { return closed_[id] != 0; });
    awaited_.clear();
    std::copy_if(component.begin(), component.end(), std::back_inserter(awaited_),
                 [&](nameId) { return pick(0, 2) == 0; });
    if (awaited_.empty() && !component.empty()) {
      awaited_.push_back(component[pick(0, component.size() - 1)]);
    }
  }

  // Asks whether the closure of the seeds holds a name drawn anywhere, and
  // one drawn from the component's part of the closure.
  void checkDerives() {
    if (names_ == 0) {
      return;
    }
    std::vector<nameId> targets{static_cast<nameId>(pick(0, names_ - 1))};
    if (!exact_.empty()) {
      targets.push_back(exact_[pick(0, exact_.size() - 1)]);
    }
    for (const nameId target : targets) {
      const bool derived = engine_->derives(seeds_, target);
      ASSERT_EQ(derived, closed_[target] != 0)
          << "derives " << target << " from " << testing::PrintToString(seeds_);
      ++seen_.derived[derived ? 1 : 0];
    }
  }

  // Marks the awaited names with a drawn stamp, among stamps next to it that
  // must not count as awaited, and one name anywhere when some are awaited
  // elsewhere too; returns the stamp.
  closureEngine::stamp stampAwaited(const request& asked) {
    const auto mark = static_cast<closureEngine::stamp>(pick(2, 1000));
    for (auto& stamp : stamps_) {
      stamp = static_cast<closureEngine::stamp>(mark - 1 + 2 * pick(0, 1));
    }
    for (const nameId id : awaited_) {
      stamps_[id] = mark;
    }
    if (asked.goal && !asked.allHere) {
      stamps_[pick(0, names_ - 1)] = mark;
    }
    return mark;
  }

  void checkRequest(std::size_t c, std::size_t r) {
    const request& asked = requests[r];
    SCOPED_TRACE(testing::Message() << "component " << c << ", seeds "
                                    << testing::PrintToString(seeds_) << ", " << asked.what);
    closureEngine::awaited goal{&stamps_, stampAwaited(asked), awaited_.size(), asked.allHere};
    if (asked.toward) {
      index_->rank();
      goal.onlyToward = true;
      for (const nameId id : awaited_) {
        goal.topA = std::max(goal.topA, index_->rankA(id));
        goal.topB = std::max(goal.topB, index_->rankB(id));
      }
    }
    const closureEngine::awaited* const wanted = asked.goal ? &goal : nullptr;

    found_.clear();
    const bool ranked = index_->ranked();
    const ending ended = engine_->close(c, seeds_, wanted, asked.limit, found_);
    seen_.rankedWhileClosing += !ranked && index_->ranked() ? 1 : 0;
    std::sort(found_.begin(), found_.end());
    ASSERT_EQ(std::adjacent_find(found_.begin(), found_.end()), found_.end())
        << "a name found twice: " << testing::PrintToString(found_);
    ASSERT_TRUE(std::includes(exact_.begin(), exact_.end(), found_.begin(), found_.end()))
        << "found " << testing::PrintToString(found_) << ", closure "
        << testing::PrintToString(exact_);
    switch (ended) {
    case ending::complete:
      if (asked.toward) {
        // The rest of the closure may be left out, not an awaited name.
        std::vector<nameId> reached;
        std::set_intersection(exact_.begin(), exact_.end(), awaited_.begin(), awaited_.end(),
                              std::back_inserter(reached));
        ASSERT_TRUE(std::includes(found_.begin(), found_.end(), reached.begin(), reached.end()))
            << "found " << testing::PrintToString(found_) << ", awaited and derived "
            << testing::PrintToString(reached);
      } else {
        ASSERT_EQ(found_, exact_);
      }
      break;
    case ending::atGoal:
      ASSERT_TRUE(asked.goal && asked.allHere) << "stopped for names awaited elsewhere";
      ASSERT_TRUE(std::includes(found_.begin(), found_.end(), awaited_.begin(), awaited_.end()))
          << "found " << testing::PrintToString(found_) << ", awaited "
          << testing::PrintToString(awaited_);
      break;
    case ending::atLimit:
      ASSERT_NE(asked.limit, unlimited) << "stopped at no limit";
      break;
    }
    ++seen_.requested[r].count[static_cast<int>(ended)];
    seen_.requested[r].cutShort += found_ != exact_ ? 1 : 0;

    // Nothing of this closure or the ones before it may linger.
    again_.clear();
    ASSERT_EQ(engine_->close(c, seeds_, wanted, asked.limit, again_), ended);
    std::sort(again_.begin(), again_.end());
    ASSERT_EQ(again_, found_) << "asked again";
  }

  std::mt19937_64& random_;
  tally& seen_;
  const model m_;
  std::size_t names_;
  std::vector<std::vector<nameId>> components_;
  std::optional<dependencyIndex> index_;
  std::optional<closureEngine> engine_;
  bool lazy_ = false;
  std::vector<closureEngine::stamp> stamps_;
  std::vector<nameId> seeds_;
  std::vector<std::uint8_t> closed_; // per name, whether the closure holds it
  std::vector<nameId> exact_;
  std::vector<nameId> awaited_;
  std::vector<nameId> found_;
  std::vector<nameId> again_;
};

void checkClosures(const std::string& bytes, std::mt19937_64& random, tally& seen) {
  SCOPED_TRACE(testing::PrintToString(bytes.substr(0, 2000)));
  closureCheck(bytes, random, seen).run();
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
  // Both answers of derives() must be common.
  EXPECT_GT(seen.derived[0], 5000);
  EXPECT_GT(seen.derived[1], 5000);
}

// Each closure stamps the names it meets with a number of its own, which
// comes round again after 65,535 closures: by then every stamp must have been
// cleared, or a closure takes a name met long before, and not since, for one
// it has met itself, and never follows it. Closures of 40,000 chains a_j ->
// b_j, each in a component of its own, then closures elsewhere past the turn,
// then one closure of all chains at once, in a component holding them all.
TEST(ClosureEngine, StaysExactWhenItsStampsComeRound) {
  constexpr int chains = 40000;
  std::vector<std::string> components{""};
  std::vector<std::string> dependencies{"d->e"};
  appendChains(chains, components, dependencies);
  // The first component holds every chain.
  for (int j = 1; j <= chains; ++j) {
    components.front().append(j == 1 ? "" : ",").append(components[static_cast<std::size_t>(j)]);
  }
  components.emplace_back("d,e");
  const model m(bytesOf(components, dependencies));
  const relat& r = m.dependencies;
  const auto ids = r.componentIds(m.schema);
  dependencyIndex index(r.deps[0], r.deps[1], r.names.size(), ids);
  closureEngine engine(index);
  const auto closed = [&](std::size_t c, const std::vector<nameId>& seeds) {
    std::vector<nameId> found;
    EXPECT_EQ(engine.close(c, seeds, nullptr, unlimited, found), ending::complete);
    std::sort(found.begin(), found.end());
    return found;
  };
  std::vector<nameId> seeds;
  for (int j = 0; j < chains; ++j) {
    const nameId a = r.names.find("a" + std::to_string(j));
    const nameId b = r.names.find("b" + std::to_string(j));
    ASSERT_EQ(closed(static_cast<std::size_t>(j) + 1, {a}), (std::vector<nameId>{a, b}));
    seeds.push_back(a);
  }
  const nameId d = r.names.find("d");
  const nameId e = r.names.find("e");
  for (int i = 0; i < 30000; ++i) {
    ASSERT_EQ(closed(chains + 1, {d}), (std::vector<nameId>{d, e})) << "closure " << i;
  }
  EXPECT_EQ(closed(0, seeds), ids.front());
}

// A chain of n components {a_i, a_i+1}, with a_i -> a_i+1 and a_i -> a_i+3,
// open or closed into a ring by a_n -> a_0.
std::string chainOrRing(int n, bool ring) {
  const auto a = [](int i) { return "a" + std::to_string(i); };
  std::vector<std::string> components;
  std::vector<std::string> dependencies;
  for (int i = 0; i < n; ++i) {
    components.push_back(a(i) + "," + a(i + 1));
    dependencies.push_back(a(i) + "->" + a(i + 1));
    dependencies.push_back(a(i) + "->" + a(i + 3));
  }
  if (ring) {
    dependencies.push_back(a(n) + "->" + a(0));
  }
  return bytesOf(components, dependencies);
}

// Closes component i of chainOrRing() from a_i+k (k is 0 or 1), checks the
// answer and returns how the closure ended. The closure holds a_i+k, and the
// other name of the component too where it lies downstream or in a ring.
ending closeLink(closureEngine& engine, const relat& r, bool ring, int i, int k,
                 std::size_t limit) {
  const auto id = [&](int j) { return r.names.find("a" + std::to_string(j)); };
  const std::vector<nameId> seeds{id(i + k)};
  std::vector<nameId> exact{id(i + k)};
  if (ring || k == 0) {
    exact.push_back(id(i + 1 - k));
  }
  std::sort(exact.begin(), exact.end());
  std::vector<nameId> found;
  const ending ended = engine.close(static_cast<std::size_t>(i), seeds, nullptr, limit, found);
  std::sort(found.begin(), found.end());
  if (ended == ending::complete) {
    EXPECT_EQ(found, exact) << "component " << i << " from a" << i + k;
  } else {
    EXPECT_TRUE(std::includes(exact.begin(), exact.end(), found.begin(), found.end()))
        << "component " << i << " from a" << i + k;
  }
  return ended;
}

// A chain of 3,000 components: too many names and groups to be ranked at
// once. Closures from a_i+1 in component i, cut at 16 names, never run long
// on their own, and each ends with a_i still missing; together they take
// more names than ranking costs, so the names must be ranked part way. In
// the chain the bounds then end such a closure at once (a_i lies upstream),
// and must be kept past their trial; in the ring they cut nothing and are
// given up. Every answer must stay exact.
TEST(ClosureEngine, RanksWhenShortClosuresAddUpAndStaysExact) {
  constexpr int n = 3000;
  for (const bool ring : {false, true}) {
    SCOPED_TRACE(ring ? "ring" : "chain");
    const model m(chainOrRing(n, ring));
    const relat& r = m.dependencies;
    dependencyIndex index(r.deps[0], r.deps[1], r.names.size(), r.componentIds(m.schema));
    ASSERT_FALSE(index.ranked());
    closureEngine engine(index);
    // The second round runs past the bounds' trial.
    for (int round = 0; round < 2; ++round) {
      int complete = 0;
      for (int i = 0; i < n; ++i) {
        complete += closeLink(engine, r, ring, i, 1, 16) == ending::complete ? 1 : 0;
      }
      EXPECT_TRUE(index.ranked());
      if (!ring) {
        EXPECT_GT(complete, round == 0 ? n / 2 : n - 1) << "round " << round;
      }
    }
    for (int i = 0; i < n; i += 97) {
      EXPECT_EQ(closeLink(engine, r, ring, i, 1, unlimited), ending::complete);
      EXPECT_EQ(closeLink(engine, r, ring, i, 0, unlimited), ending::complete);
    }
  }
}

} // namespace
