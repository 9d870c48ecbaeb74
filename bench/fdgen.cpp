// fdgen TIER KIND SEED
// fdgen SHAPE KIND SEED [COMPONENTS]
//
// Writes a seeded, reproducible input for fdpreserve on standard output.
// TIER is one of textbook, medium, large, crossing, discovered, profiled (see the table
// below); SHAPE is one of warehouse, forward-chain, reverse-chain, orphans,
// made of COMPONENTS (default 16000) small components and about 25
// dependencies per component. KIND is "true" for an input whose verdict is
// preserving, or "false" for one that is preserving except for its last
// dependency line.
//
// How the tiers are built, so that their verdict is known by construction:
// - Attributes col_0 ... col_{A-1}. Component c holds `width` consecutive
//   attributes, the first component starting at col_0 and the last ending at
//   col_{A-1}, spread evenly: neighbouring components overlap, like tables
//   that share key columns, and every attribute lies in some component. The
//   discovered tier lays its components out as a ring instead (component c
//   starts at c * A / components, modulo A), so that its twelve components
//   hold enough distinct dependencies for a million lines.
// - Most dependencies lie within one component (left-hand side and right-hand
//   side drawn from it), which the check always counts as preserved.
// - A crossing dependency X -> y has X in component a and y in component a + 1
//   but not in a. It is preserved through a bridge that the generator adds
//   with it: X -> m and m -> y, m lying in both components.
// - All dependencies are distinct. Left-hand sizes are drawn in proportion to
//   how many distinct dependencies of each size a component can hold, as
//   dependency discovery on wide tables tends to find mostly wide left sides.
// - KIND false appends X -> lost_column, where lost_column lies in no
//   component: the one dependency that cannot be preserved.
//
// The shapes stand for schemas of thousands of tables. Their verdicts follow
// from the staged procedure: for X -> Y, stage j adds the slice X ∩ C_j to the
// reached set R, then runs one step per component c in component order, which
// adds closure(R ∩ C_c) ∩ C_c, the closure taken under the whole list (step 0
// also starts from the one-pass image of the slice). Y must lie within R after
// some stage, unless R stays empty. A name reached stays reached, and adding
// dependencies or names to X only adds to every closure, so a dependency shown
// preserved by some chain of steps stays preserved whatever else the input
// holds. No shape has a dependency with an empty left-hand side, so a step
// whose start set is empty adds nothing. Facts used below:
// (a) X -> Y with X and Y within one component C_k is preserved: at stage k
//     the slice is X, and the step of C_k starts from X and keeps Y.
// (b) If R holds m after some stage before the last, and m -> y is in the
//     list with m and y in one component, y is reached at the next stage, in
//     that component's step.
// (c) If X lies in no component, every slice and every start set is empty, so
//     R stays empty: preserved, whatever Y is.
// (d) KIND false appends X -> lost_column with X in some component (a key,
//     a link a_k, a member x), so R is not empty, while R only ever holds
//     names of components: not preserved.
// Dependencies are distinct; a shape that holds fewer distinct preserved
// dependencies than 25 per component (the forward chain below 49 components,
// the reverse one below about 100) has all it holds.
//
// - warehouse: tables of 4 to 30 columns, in random order: a key t<i>_k,
//   plain columns t<i>_c<j>, and in half of the tables the keys of one to
//   three other tables (foreign keys). Dependencies: the key -> columns of
//   its table, and composite left-hand sides -> columns, within the table,
//   preserved by (a); and for a table T that refers to S, key_T -> c for a
//   plain column c of S, with the bridge key_T -> key_S (within T) and
//   key_S -> c (within S). key_T first joins R at the stage j0 of the first
//   table in the order that holds it (T, or one that refers to T); in that
//   stage T's step reaches key_S, and by (b) S's step reaches c in stage
//   j0 + 1. That stage does not exist when j0 is the last stage, and then c
//   is reached only if S's step comes after T's, which it does not, T being
//   last; the cross dependencies of such a table are left out.
// - forward-chain: components {a_i, a_i+1} for i = 0 .. n-1, in that order.
//   Dependencies a_i -> a_i+s for s = 1, 2, ... while the count is not
//   reached, in seeded random order. In the stage where a_i joins, the steps
//   of C_i, C_i+1, ... come one after another, each reaching the next name:
//   one stage reaches every name after a_i, so all are preserved.
// - reverse-chain: the same components, i = n-1 down to 0 (C_k at place
//   n-1-k). a_i first joins R at stage n-1-i (C_i's place). Step 0 holds
//   C_n-1 and in that stage also starts from the image of {a_i}, whose
//   closure runs forward to a_n: R gains a_n-1 and a_n. Every dependency
//   leads forward, so any other step adds a name only as C_k's step adds
//   a_k+1 from a_k; and C_k's step comes before C_k-1's, so R gains one name
//   per stage: a_i+1+t at stage n-1-i+t, up to the last stage, t = i. R ends
//   as {a_i .. a_min(n, 2i+1)} ∪ {a_n-1, a_n}, so a_i -> a_i+s is preserved
//   exactly when s <= i + 1 or i + s >= n - 1, and only those are written
//   (s = 1, 2, ... as for the forward chain).
// - orphans: components of 10 names x_9c .. x_9c+9, neighbours sharing one.
//   Half of the dependencies have a left-hand side of names o_<k> that no
//   component holds, preserved by (c) (their right-hand names lie in
//   components; no dependency yields an o name, so they never fire in a
//   closure); the other half lie within a component, preserved by (a).
// - lost-warehouse: the warehouse, each table holding one more column t<i>_n
//   that no dependency of KIND true mentions; KIND false adds the foreign
//   keys key_T -> t<S>_n described at lostForeignKeys, lost in both senses
//   unless a chain of foreign keys leads back from S to T.
// - small-chain: see smallChain; every line within a component, by (a).
// - strays: the components of orphans; four lines in five have a left-hand
//   side of names s_<k> that no component holds, preserved by (c), and most
//   of their right-hand names are such names too; the others lie within a
//   component, preserved by (a).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// Wide members first, so that the struct packs without holes.
struct tier {
  std::string_view name;
  long dependencies;
  double crossing; // share of dependencies that cross components
  int attributes;
  int components;
  int width;
  int maxLeft;
  int maxRight;
  bool ring;
};

constexpr tier tiers[] = {
    {"textbook", 20, 0.2, 26, 6, 6, 2, 2, false},
    {"medium", 300, 0.2, 100, 12, 16, 3, 2, false},
    {"large", 10000, 0.2, 1000, 50, 40, 3, 2, false},
    {"crossing", 5000, 0.2, 200, 20, 20, 3, 2, false},
    {"discovered", 1000000, 0.2, 60, 12, 20, 4, 1, true},
    {"profiled", 15000, 0.2, 48, 8, 12, 4, 1, true},
};

class generator {
public:
  generator(const tier& t, std::uint64_t seed) : t_(t), random_(seed) {
    for (int c = 0; c < t.components; ++c) {
      const int start = t.ring              ? c * t.attributes / t.components
                        : t.components == 1 ? 0
                                            : c * (t.attributes - t.width) / (t.components - 1);
      std::vector<int>& members = components_.emplace_back();
      for (int i = 0; i < t.width; ++i) {
        members.push_back((start + i) % t.attributes);
      }
    }
    // Weight of each left-hand size: the number of distinct dependencies of
    // that size within one component, C(width, s) * (width - s).
    double ways = 1;
    for (int s = 1; s <= t.maxLeft; ++s) {
      ways = ways * (t.width - s + 1) / s;
      sizeWeights_.push_back(ways * (t.width - s));
    }
  }

  void run(bool preserving) {
    for (int c = 0; c < t_.components; ++c) {
      std::string line;
      for (const int a : components_[c]) {
        if (!line.empty()) {
          line += ',';
        }
        line += name(a);
      }
      std::printf("%s\n", line.c_str());
    }
    std::printf("\n");
    std::uniform_real_distribution<double> share(0, 1);
    while (emitted_ < t_.dependencies) {
      if (t_.components > 1 && share(random_) < t_.crossing) {
        crossing();
      } else {
        within(pick(t_.components));
      }
    }
    if (!preserving) {
      const auto left = leftSide(components_[pick(t_.components)]);
      std::printf("%s->lost_column\n", list(left).c_str());
    }
  }

private:
  int pick(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random_); }

  static std::string name(int a) { return "col_" + std::to_string(a); }

  static std::string list(const std::vector<int>& attributes) {
    std::string text;
    for (const int a : attributes) {
      if (!text.empty()) {
        text += ',';
      }
      text += name(a);
    }
    return text;
  }

  // A left-hand side drawn from `members`, of a size drawn by its weight.
  std::vector<int> leftSide(const std::vector<int>& members) {
    std::discrete_distribution<int> size(sizeWeights_.begin(), sizeWeights_.end());
    std::vector<int> pool = members;
    std::vector<int> chosen;
    for (int s = size(random_) + 1; s > 0; --s) {
      const int i = pick(static_cast<int>(pool.size()));
      chosen.push_back(pool[i]);
      pool.erase(pool.begin() + i);
    }
    return chosen;
  }

  // Emits left -> right unless that dependency was emitted before.
  void emit(std::vector<int> left, std::vector<int> right) {
    std::sort(left.begin(), left.end());
    std::sort(right.begin(), right.end());
    std::string line = list(left) + "->" + list(right);
    if (emitted_ < t_.dependencies && seen_.insert(line).second) {
      std::printf("%s\n", line.c_str());
      ++emitted_;
      misses_ = 0;
    } else if (++misses_ > 1000000) {
      std::fputs("fdgen: the components hold too few distinct dependencies\n", stderr);
      std::exit(1);
    }
  }

  void within(int c) {
    const auto& members = components_[c];
    auto left = leftSide(members);
    std::vector<int> rest;
    for (const int a : members) {
      if (std::find(left.begin(), left.end(), a) == left.end()) {
        rest.push_back(a);
      }
    }
    std::vector<int> right;
    const int count = 1 + pick(t_.maxRight);
    for (int i = 0; i < count && !rest.empty(); ++i) {
      const int j = pick(static_cast<int>(rest.size()));
      right.push_back(rest[j]);
      rest.erase(rest.begin() + j);
    }
    emit(left, right);
  }

  void crossing() {
    const int a = pick(t_.components - 1);
    const auto& here = components_[a];
    const auto& next = components_[a + 1];
    std::vector<int> shared;
    std::vector<int> beyond;
    for (const int x : next) {
      (std::find(here.begin(), here.end(), x) != here.end() ? shared : beyond).push_back(x);
    }
    if (shared.empty() || beyond.empty()) {
      return within(a);
    }
    auto left = leftSide(here);
    const int bridge = shared[pick(static_cast<int>(shared.size()))];
    if (std::find(left.begin(), left.end(), bridge) != left.end()) {
      return within(a);
    }
    const int target = beyond[pick(static_cast<int>(beyond.size()))];
    // The bridge goes first, so that a crossing dependency is never written
    // without it when the budget of dependencies runs out.
    emit(left, {bridge});
    emit({bridge}, {target});
    emit(left, {target});
  }

  const tier& t_;
  std::mt19937_64 random_;
  std::vector<std::vector<int>> components_;
  std::vector<double> sizeWeights_;
  std::unordered_set<std::string> seen_;
  long emitted_ = 0;
  long misses_ = 0;
};

// The dependency lines of a shape: distinct, up to a target count.
// Names as a list line writes them: separated by ",".
std::string commaList(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& n : names) {
    if (!text.empty()) {
      text += ',';
    }
    text += n;
  }
  return text;
}

class lineSet {
public:
  explicit lineSet(long target) : target_(target) {}

  bool full() const { return static_cast<long>(lines_.size()) >= target_; }
  // Random draws give up after this many draws in a row that added nothing.
  bool exhausted() const { return misses_ > 100000; }

  // Adds left -> right unless the list is full or holds that line already;
  // true when it did.
  bool add(const std::vector<std::string>& left, const std::vector<std::string>& right) {
    std::string line = commaList(left);
    line += "->";
    line += commaList(right);
    if (!full() && seen_.insert(line).second) {
      lines_.push_back(std::move(line));
      misses_ = 0;
      return true;
    }
    ++misses_;
    return false;
  }

  std::vector<std::string>& lines() { return lines_; }

private:
  long target_;
  long misses_ = 0;
  std::unordered_set<std::string> seen_;
  std::vector<std::string> lines_;
};

constexpr long dependenciesPerComponent = 25;

// An input made of a shape: components in order, dependency lines, and a
// left-hand side that the staged procedure reaches, for KIND false.
struct shapeInput {
  std::vector<std::string> components;
  std::vector<std::string> dependencies;
  std::string reachedLeft;
  // KIND false: these lines instead of reachedLeft -> lost_column, when any.
  std::vector<std::string> lostLines;
};

// A table of the warehouse shape.
struct warehouseTable {
  std::vector<std::string> columns; // the key first, then foreign keys, then plain columns
  std::vector<long> refs;
  long plainFrom = 0;
  bool crossAllowed = false;
};

class shapeMaker {
public:
  shapeMaker(std::uint64_t seed, long components)
      : random_(seed), n_(components), lines_(components * dependenciesPerComponent) {}

  // `lostKeys`: each table also holds a note column t<i>_n that no
  // dependency within it yields, and KIND false adds lost foreign keys.
  shapeInput warehouse(bool lostKeys = false) {
    std::vector<warehouseTable> tables;
    for (long t = 0; t < n_; ++t) {
      tables.push_back(makeTable(t));
    }
    const std::vector<long> order = placeTables(tables);
    std::uniform_real_distribution<double> share(0, 1);
    while (!lines_.full() && !lines_.exhausted()) {
      const auto& tab = tables[index(pick(0, n_ - 1))];
      const double what = share(random_);
      if (what < 0.25 && !tab.refs.empty() && tab.crossAllowed) {
        addCrossing(tab, tables);
      } else if (what < 0.6) {
        addFromKey(tab);
      } else {
        addFromComposite(tab);
      }
    }
    shapeInput in;
    for (const long t : order) {
      std::string line = commaList(tables[index(t)].columns);
      if (lostKeys) {
        line += ',';
        line += note(t);
      }
      in.components.push_back(std::move(line));
    }
    in.reachedLeft = key(pick(0, n_ - 1));
    in.dependencies = std::move(lines_.lines());
    if (lostKeys) {
      in.lostLines = lostForeignKeys(tables);
    }
    return in;
  }

  // Components of five names a_i, b_i, c_i, d_i, a_i+1 in chain order; each
  // has a_i -> b_i,c_i and b_i -> a_i+1, and further dependencies drawn
  // within it whose left-hand side leaves out a_i+1 and whose right-hand
  // side leaves out a_i: a_0 derives every name that anything derives, so
  // U has one key. Every line lies within a component, preserved by (a).
  shapeInput smallChain() {
    shapeInput in;
    const auto member = [](long i, const char* which) { return named(which, i); };
    std::vector<std::string> lines;
    for (long i = 0; i < n_; ++i) {
      const std::vector<std::string> names{link(i), member(i, "b"), member(i, "c"), member(i, "d"),
                                           link(i + 1)};
      in.components.push_back(commaList(names));
      lineSet own(dependenciesPerComponent);
      own.add({names[0]}, {names[1], names[2]});
      own.add({names[1]}, {names[4]});
      while (!own.full() && !own.exhausted()) {
        std::vector<std::string> left(names.begin(), names.end() - 1);
        auto lhs = draw(left, pick(1, 2));
        std::vector<std::string> right;
        for (std::size_t k = 1; k < names.size(); ++k) {
          if (std::find(lhs.begin(), lhs.end(), names[k]) == lhs.end()) {
            right.push_back(names[k]);
          }
        }
        own.add(lhs, draw(right, pick(1, 2)));
      }
      for (auto& line : own.lines()) {
        lines.push_back(std::move(line));
      }
    }
    std::shuffle(lines.begin(), lines.end(), random_);
    in.dependencies = std::move(lines);
    in.reachedLeft = link(pick(0, n_ - 1));
    return in;
  }

  // Components as in orphans; four dependencies in five have a left-hand
  // side of names s_<k> that no component holds, and right-hand names of
  // which most are such names too, so that closures run through them.
  shapeInput strays() {
    shapeInput in;
    const auto member = [](long c, long k) { return named("x", 9 * c + k); };
    const auto stray = [](long c, long k) { return named("s", 10 * c + k); };
    for (long c = 0; c < n_; ++c) {
      std::vector<std::string> names;
      for (long k = 0; k < 10; ++k) {
        names.push_back(member(c, k));
      }
      in.components.push_back(commaList(names));
    }
    std::uniform_real_distribution<double> share(0, 1);
    while (!lines_.full() && !lines_.exhausted()) {
      const long c = pick(0, n_ - 1);
      std::vector<std::string> names;
      std::vector<std::string> pool;
      for (long k = 0; k < 10; ++k) {
        names.push_back(member(c, k));
        pool.push_back(stray(c, k));
        pool.push_back(stray((c + 1) % n_, k));
      }
      if (share(random_) < 0.8) {
        auto left = draw(pool, pick(1, 3));
        auto right = share(random_) < 0.75 ? draw(pool, pick(1, 2)) : draw(names, pick(1, 2));
        lines_.add(left, right);
      } else {
        auto left = draw(names, pick(1, 3));
        lines_.add(left, draw(names, pick(1, 2)));
      }
    }
    in.dependencies = std::move(lines_.lines());
    in.reachedLeft = member(pick(0, n_ - 1), pick(0, 9));
    return in;
  }

  // `forward`: components in chain order, else in reverse order.
  shapeInput chain(bool forward) {
    shapeInput in;
    for (long c = 0; c < n_; ++c) {
      const long i = forward ? c : n_ - 1 - c;
      in.components.push_back(commaList({link(i), link(i + 1)}));
    }
    for (long s = 1; s <= n_ && !lines_.full(); ++s) {
      for (long i = 0; i + s <= n_; ++i) {
        if (forward || s <= i + 1 || i + s >= n_ - 1) {
          lines_.add({link(i)}, {link(i + s)});
        }
      }
    }
    in.dependencies = std::move(lines_.lines());
    std::shuffle(in.dependencies.begin(), in.dependencies.end(), random_);
    in.reachedLeft = link(pick(0, n_));
    return in;
  }

  shapeInput orphans() {
    shapeInput in;
    const auto member = [](long c, long k) { return named("x", 9 * c + k); };
    const auto orphan = [](long c, long k) { return named("o", 10 * c + k); };
    for (long c = 0; c < n_; ++c) {
      std::vector<std::string> names;
      for (long k = 0; k < 10; ++k) {
        names.push_back(member(c, k));
      }
      in.components.push_back(commaList(names));
    }
    // Half of the lines, exactly, have orphaned left-hand sides.
    const long target = n_ * dependenciesPerComponent;
    long orphaned = 0;
    long within = 0;
    while (!lines_.full() && !lines_.exhausted()) {
      const long c = pick(0, n_ - 1);
      std::vector<std::string> names;
      std::vector<std::string> pool;
      for (long k = 0; k < 10; ++k) {
        names.push_back(member(c, k));
        pool.push_back(orphan(c, k));
      }
      if (orphaned < target / 2 && (within >= target - target / 2 || pick(0, 1) == 0)) {
        orphaned += lines_.add(draw(pool, pick(1, 3)), draw(names, pick(1, 2))) ? 1 : 0;
      } else {
        auto left = draw(names, pick(1, 3));
        within += lines_.add(left, draw(names, pick(1, 2))) ? 1 : 0;
      }
    }
    in.dependencies = std::move(lines_.lines());
    in.reachedLeft = member(pick(0, n_ - 1), pick(0, 9));
    return in;
  }

private:
  long pick(long low, long high) { return std::uniform_int_distribution<long>(low, high)(random_); }

  static std::size_t index(long i) { return static_cast<std::size_t>(i); }

  // Table t of the warehouse: its key, the keys of the tables it refers to,
  // and plain columns up to a drawn width.
  warehouseTable makeTable(long t) {
    warehouseTable tab;
    const long width = pick(4, 30);
    const long refs = n_ > 1 && pick(0, 1) == 1 ? pick(1, std::min({3L, n_ - 1, width - 2})) : 0;
    tab.columns.push_back(key(t));
    while (static_cast<long>(tab.refs.size()) < refs) {
      const long s = pick(0, n_ - 2);
      const long other = s < t ? s : s + 1;
      if (std::find(tab.refs.begin(), tab.refs.end(), other) == tab.refs.end()) {
        tab.refs.push_back(other);
        tab.columns.push_back(key(other));
      }
    }
    tab.plainFrom = static_cast<long>(tab.columns.size());
    for (long j = 0; tab.columns.size() < static_cast<std::size_t>(width); ++j) {
      tab.columns.push_back(named("t", t, "_c", j));
    }
    return tab;
  }

  // Draws the order of the tables, and allows cross dependencies from the
  // tables whose key some table before the last one holds.
  std::vector<long> placeTables(std::vector<warehouseTable>& tables) {
    std::vector<long> order(index(n_));
    for (long t = 0; t < n_; ++t) {
      order[index(t)] = t;
    }
    std::shuffle(order.begin(), order.end(), random_);
    // The place of the first table in the order that holds each key.
    std::vector<long> firstHolder(index(n_), n_);
    for (long p = 0; p < n_; ++p) {
      const long t = order[index(p)];
      auto& first = firstHolder[index(t)];
      first = std::min(first, p);
      for (const long s : tables[index(t)].refs) {
        auto& other = firstHolder[index(s)];
        other = std::min(other, p);
      }
    }
    for (long t = 0; t < n_; ++t) {
      tables[index(t)].crossAllowed = firstHolder[index(t)] < n_ - 1;
    }
    return order;
  }

  // key_T -> t<S>_n for the first table S that T refers to and that does
  // not refer to T, in seeded random order. Only such lines yield t<S>_n,
  // and only S holds it: a step or projection derives it only if the other
  // names of S derive some key_R with a line key_R -> t<S>_n through the
  // whole list, which takes a chain of foreign keys from S back to such an
  // R, with the bridges to follow it. Short of that, the line is lost in
  // both senses; the tests confirm that every one is at small sizes, the
  // benchmark that the verdict is at every size.
  std::vector<std::string> lostForeignKeys(const std::vector<warehouseTable>& tables) {
    std::vector<std::string> lost;
    for (long t = 0; t < n_; ++t) {
      for (const long s : tables[index(t)].refs) {
        const auto& back = tables[index(s)].refs;
        if (std::find(back.begin(), back.end(), t) == back.end()) {
          std::string line = key(t);
          line += "->";
          line += note(s);
          lost.push_back(std::move(line));
          break;
        }
      }
    }
    std::shuffle(lost.begin(), lost.end(), random_);
    return lost;
  }

  // key_T -> c for a plain column c of a table that T refers to, with its
  // bridge.
  void addCrossing(const warehouseTable& tab, const std::vector<warehouseTable>& tables) {
    const auto& target =
        tables[index(tab.refs[index(pick(0, static_cast<long>(tab.refs.size()) - 1))])];
    const auto& column =
        target.columns[index(pick(target.plainFrom, static_cast<long>(target.columns.size()) - 1))];
    // The bridge first, so that running out of the budget never leaves
    // the cross dependency without it.
    lines_.add({tab.columns[0]}, {target.columns[0]});
    lines_.add({target.columns[0]}, {column});
    lines_.add({tab.columns[0]}, {column});
  }

  // The key -> one or two other columns of its table.
  void addFromKey(const warehouseTable& tab) {
    std::vector<std::string> rest(tab.columns.begin() + 1, tab.columns.end());
    lines_.add({tab.columns[0]}, draw(rest, pick(1, 2)));
  }

  // Two or three columns other than the key -> one or two other columns of
  // the table, the key among them perhaps.
  void addFromComposite(const warehouseTable& tab) {
    std::vector<std::string> rest(tab.columns.begin() + 1, tab.columns.end());
    auto left = draw(rest, pick(2, std::min(3L, static_cast<long>(rest.size()) - 1)));
    rest.push_back(tab.columns[0]);
    lines_.add(left, draw(rest, pick(1, 2)));
  }

  // Built by appending, since GCC 12 warns wrongly (-Wrestrict) about
  // "literal" + std::to_string(n).
  static std::string named(const char* prefix, long n, const char* infix = "", long m = -1) {
    std::string name = prefix;
    name += std::to_string(n);
    name += infix;
    if (m >= 0) {
      name += std::to_string(m);
    }
    return name;
  }
  static std::string key(long t) { return named("t", t, "_k"); }
  static std::string link(long i) { return named("a", i); }
  static std::string note(long t) { return named("t", t, "_n"); }

  // Takes `count` names out of `pool` at random, sorted.
  std::vector<std::string> draw(std::vector<std::string>& pool, long count) {
    std::vector<std::string> chosen;
    for (; count > 0 && !pool.empty(); --count) {
      const auto i = static_cast<std::size_t>(pick(0, static_cast<long>(pool.size()) - 1));
      chosen.push_back(std::move(pool[i]));
      pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(i));
    }
    std::sort(chosen.begin(), chosen.end());
    return chosen;
  }

  std::mt19937_64 random_;
  long n_;
  lineSet lines_;
};

void writeShape(const shapeInput& in, bool preserving) {
  for (const auto& line : in.components) {
    std::printf("%s\n", line.c_str());
  }
  std::printf("\n");
  for (const auto& line : in.dependencies) {
    std::printf("%s\n", line.c_str());
  }
  if (!preserving && in.lostLines.empty()) {
    std::printf("%s->lost_column\n", in.reachedLeft.c_str());
  }
  for (const auto& line : preserving ? std::vector<std::string>{} : in.lostLines) {
    std::printf("%s\n", line.c_str());
  }
}

constexpr const char* usage =
    "usage: fdgen textbook|medium|large|crossing|discovered|profiled true|false SEED\n"
    "       fdgen warehouse|lost-warehouse|forward-chain|reverse-chain|small-chain|orphans|strays\n"
    "             true|false SEED [COMPONENTS]\n";

bool isShape(std::string_view name) {
  return name == "warehouse" || name == "lost-warehouse" || name == "forward-chain" ||
         name == "reverse-chain" || name == "small-chain" || name == "orphans" || name == "strays";
}

// The count of components that `text` asks for, or 0 when it is not a number
// from 1 to 10000000.
long componentCount(const char* text) {
  char* end = nullptr;
  const long components = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || components < 1 || components > 10000000) {
    return 0;
  }
  return components;
}

// Writes an input of a shape, of `count` components (null: the default);
// returns the exit status.
int writeShapeInput(std::string_view shape, bool preserving, std::uint64_t seed,
                    const char* count) {
  long components = 16000;
  if (count != nullptr) {
    components = componentCount(count);
    if (components == 0) {
      std::fprintf(stderr, "fdgen: COMPONENTS must be a number from 1 to 10000000: %s\n", count);
      return 2;
    }
  }
  shapeMaker make(seed, components);
  writeShape(shape == "warehouse"        ? make.warehouse()
             : shape == "lost-warehouse" ? make.warehouse(true)
             : shape == "forward-chain"  ? make.chain(true)
             : shape == "reverse-chain"  ? make.chain(false)
             : shape == "small-chain"    ? make.smallChain()
             : shape == "strays"         ? make.strays()
                                         : make.orphans(),
             preserving);
  return 0;
}

const tier* tierNamed(std::string_view name) {
  for (const auto& t : tiers) {
    if (t.name == name) {
      return &t;
    }
  }
  return nullptr;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fputs(usage, stderr);
    return 2;
  }
  const std::string_view shape = argv[1];
  const std::string_view kind = argv[2];
  if (kind != "true" && kind != "false") {
    std::fprintf(stderr, "fdgen: unknown kind: %s\n", argv[2]);
    return 2;
  }
  const std::uint64_t seed = std::strtoull(argv[3], nullptr, 10);
  const char* const count = argc == 5 ? argv[4] : nullptr;
  if (isShape(shape)) {
    return writeShapeInput(shape, kind == "true", seed, count);
  }
  const tier* const t = tierNamed(shape);
  if (t == nullptr) {
    std::fprintf(stderr, "fdgen: unknown tier or shape: %s\n", argv[1]);
    return 2;
  }
  // A tier has a size of its own.
  if (count != nullptr) {
    std::fputs(usage, stderr);
    return 2;
  }
  generator(*t, seed).run(kind == "true");
  return 0;
}
