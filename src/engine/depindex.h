// The dependency list and the components of a decomposition, indexed once for
// the closures and searches of the staged check and the textbook test.
//
// Everything here is a flat array per name, per group or per component,
// linear in the size of the input: nothing is kept per pair of components or
// per pair of names, so a schema of thousands of tables costs what its lines
// cost. The index is complete when its constructor returns, but for the ranks,
// which are added once on first need and never change after.
//
// Terms:
// - A group is one distinct left-hand side (a run of the left list); its
//   right-hand side is the union of those of all its dependencies, so a group
//   fires once in a closure however many lines share its left-hand side.
// - A name is derivable when some group yields it. A name that no group yields
//   is in a closure only when it was there from the start.
// - The dependency graph has an edge from every left-hand name of a group to
//   every right-hand name of the same group. Two topological orders of its
//   strongly connected parts rank the names (see rankA/rankB): a name can only
//   help derive names that rank at least as high as itself in both orders.
#pragma once

#include "sets.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

class dependencyIndex {
public:
  // Where a name's, a group's or a component's part of a flat array starts.
  // 32 bits wide, half a size_t: a search reads these starts at every step,
  // and at thousands of tables the arrays of them stay in cache only that
  // small. An index whose arrays would need more is reported as memory
  // exhaustion (std::bad_alloc), as the dependency list's own offsets are.
  using offset = std::uint32_t;
  // `left` and `right` are the dependency list (same length, ids below
  // `nameCount`); `components` are the components in order, each as sorted,
  // distinct ids of the same table. Only a reference to `left` is kept.
  dependencyIndex(const setList& left, const setList& right, std::size_t nameCount,
                  const std::vector<std::vector<nameId>>& components);

  std::size_t nameCount() const { return names_; }
  std::size_t groupCount() const { return groupLeftStart_.size() - 1; }
  std::size_t componentCount() const { return componentStart_.size() - 1; }

  // Group g's left-hand side (sorted ids) and size, and the ids of its united
  // right-hand side, each once, handed to `each` (ascending when kept as bits).
  std::span<const nameId> groupLeft(std::size_t g) const {
    return slice(groupLeft_, groupLeftStart_, g);
  }
  std::uint32_t groupSize(std::size_t g) const {
    return groupLeftStart_[g + 1] - groupLeftStart_[g];
  }
  template <typename Each> void forEachRight(std::size_t g, Each&& each) const {
    if (rightWords_ > 0) {
      const std::uint64_t* bits = &groupRightBits_[g * rightWords_];
      for (std::size_t w = 0; w < rightWords_; ++w) {
        for (std::uint64_t rest = bits[w]; rest != 0; rest &= rest - 1) {
          each(static_cast<nameId>(w * 64 + static_cast<std::size_t>(std::countr_zero(rest))));
        }
      }
      return;
    }
    for (std::size_t i = groupRightStart_[g]; i < groupRightStart_[g + 1]; ++i) {
      each(groupRight_[i]);
    }
  }
  // The same ids, ascending, as a new vector.
  std::vector<nameId> groupRight(std::size_t g) const;
  // The group whose left-hand side is `ids` (sorted, distinct), or
  // setList::missing.
  std::uint32_t groupOf(std::span<const nameId> ids) const {
    const std::uint32_t r = left_.find(ids);
    return r == setList::missing ? r : groupOfRun_[r];
  }
  // The group of dependency d (groups are numbered in the order in which
  // searches should go through them, see below).
  std::uint32_t groupOfDependency(std::size_t d) const { return groupOfRun_[left_.runOf(d)]; }
  // Asks ahead for what groupOfDependency(d) reads, a cache miss in a large
  // list, for a pass that goes through the dependencies in order.
  void prefetchGroupOf(std::size_t d) const { __builtin_prefetch(&groupOfRun_[left_.runOf(d)]); }
  // The group of the empty left-hand side, or -1.
  std::int64_t emptyGroup() const { return emptyGroup_; }
  std::size_t widestLeft() const { return widestLeft_; }

  // The groups whose left-hand side holds `id`.
  std::span<const std::uint32_t> groupsWith(nameId id) const {
    return slice(occurrences_, occurrenceStart_, id);
  }
  // The components that hold `id`, ascending; empty for a name in none.
  std::span<const std::uint32_t> homesOf(nameId id) const {
    const std::uint32_t& home = home_[id];
    if (home < severalHomes) {
      return {&home, 1};
    }
    if (home == noHome) {
      return {};
    }
    const std::uint32_t* const at = moreHomes_.data() + (home - severalHomes);
    return {at + 1, *at};
  }
  bool inSomeComponent(nameId id) const { return home_[id] != noHome; }

  // Component c's names, ascending.
  std::span<const nameId> componentNames(std::size_t c) const {
    return slice(componentNames_, componentStart_, c);
  }
  // The ranks and what follows from them are worked out on first need
  // (rank()), since the closures of most large inputs are short and need no
  // bound; a small input is ranked at once. Until then ranked() is false and
  // the five calls below may not be made.
  bool ranked() const { return ranked_; }
  void rank();

  // Component c's derivable names, highest rank first, in each order.
  std::span<const nameId> derivableByRankA(std::size_t c) const {
    return slice(byRankA_, derivableStart_, c);
  }
  std::span<const nameId> derivableByRankB(std::size_t c) const {
    return slice(byRankB_, derivableStart_, c);
  }
  bool derivable(nameId id) const { return derivable_[id] != 0; }
  std::uint32_t rankA(nameId id) const { return rankA_[id]; }
  std::uint32_t rankB(nameId id) const { return rankB_[id]; }
  // The groups that yield `id`. REQUIRES: ranked().
  std::span<const std::uint32_t> producersOf(nameId id) const {
    return slice(producers_, producerStart_, id);
  }

  // Whether a chain of dependencies leads from `id` into the first component
  // (a name of it included). A closure that keeps only the first component's
  // names need not follow any other name. REQUIRES: ranked().
  bool leadsIntoFirst(nameId id) const { return leadsIntoFirst_[id] != 0; }

  // The closure of the empty set (what dependencies with an empty left-hand
  // side derive), sorted, and the components that meet it, ascending: the
  // only components whose step yields something from an empty start.
  std::span<const nameId> emptyClosure() const { return emptyClosure_; }
  std::span<const std::uint32_t> componentsMeetingEmptyClosure() const { return meetEmpty_; }

private:
  template <typename T>
  static std::span<const T> slice(const std::vector<T>& values, const std::vector<offset>& starts,
                                  std::size_t i) {
    return {values.data() + starts[i], starts[i + 1] - starts[i]};
  }
  void orderGroups();
  void uniteRightSides(const setList& right);
  // The list form of the united right-hand sides: every dependency's ids in
  // its group's place, then each group's repeats dropped.
  void gatherRightSides(const setList& right);
  void dropRepeatedRights();
  void indexLeftSides();
  void indexComponents(const std::vector<std::vector<nameId>>& components);
  void linkRightSides();
  // The graph of names and groups: node v < nameCount() is a name, the
  // others groups; its edges go from a name to each group whose left-hand
  // side holds it, and from a group to each name it yields.
  std::span<const std::uint32_t> successors(std::size_t v) const;
  std::size_t target(std::size_t v, std::uint32_t successor) const;
  // The strongly connected parts of that graph: part[v] for each node,
  // numbered sinks first, and the nodes of part p as
  // emitted[start[p], start[p + 1]).
  struct strongParts {
    std::vector<std::uint32_t> part, emitted, start;
  };
  strongParts findStrongParts() const;
  void rankNames();
  void markLeadsIntoFirst();
  void closeEmptySet();

  const setList& left_;
  std::size_t names_;

  // The groups are numbered by their smallest left-hand id (the empty side
  // first, as first met among equals), not as the list's runs, and their
  // left-hand sides copied in that order. Names are numbered as first met, a
  // table's names together, so a table's groups come together too, and
  // searches made group after group read near where the last one did: in a
  // schema of thousands of tables, in cache instead of all over the schema.
  std::vector<std::uint32_t> groupOfRun_;
  std::vector<nameId> groupLeft_;
  std::vector<offset> groupLeftStart_; // also the groups' count and sizes

  // The united right-hand sides: as a bitset over all names of rightWords_
  // words per group when that is smaller than their ids (many dependencies
  // per left-hand side over few names), else as ids per group.
  std::size_t rightWords_ = 0;
  std::vector<std::uint64_t> groupRightBits_;
  std::vector<nameId> groupRight_;
  std::vector<offset> groupRightStart_;
  std::int64_t emptyGroup_ = -1;
  std::size_t widestLeft_ = 0;

  std::vector<std::uint32_t> occurrences_;
  std::vector<offset> occurrenceStart_;
  // Per name, the groups that yield it (the graph's edges backwards), made
  // with the ranks.
  std::vector<std::uint32_t> producers_;
  std::vector<offset> producerStart_;

  // Per name, its one home (most names lie in one table), noHome, or
  // severalHomes + k for a name in several components: moreHomes_[k] is how
  // many, and their numbers follow it. A search reads the homes of every
  // name it reaches, and a name's one home is then one read, not a start
  // and a place elsewhere; a component number is below severalHomes.
  static constexpr std::uint32_t severalHomes = std::uint32_t{1} << 31;
  static constexpr std::uint32_t noHome = ~std::uint32_t{0};
  std::vector<std::uint32_t> home_;
  std::vector<std::uint32_t> moreHomes_;
  std::vector<nameId> componentNames_;
  std::vector<offset> componentStart_;
  std::vector<nameId> byRankA_, byRankB_;
  std::vector<offset> derivableStart_;

  std::vector<std::uint8_t> derivable_;
  bool ranked_ = false;
  std::vector<std::uint32_t> rankA_, rankB_;
  std::vector<std::uint8_t> leadsIntoFirst_;
  std::vector<nameId> emptyClosure_;
  std::vector<std::uint32_t> meetEmpty_;
};

// The names that may help derive one of a set of names: those that rank, in
// both of the index's orders, no higher than the highest of them (a name
// ranked above all of them in either order never does). A closure that looks
// for those names need not follow any other. REQUIRES: the index ranked().
class rankCeiling {
public:
  rankCeiling(const dependencyIndex& ranked, std::span<const nameId> names) : ranked_(ranked) {
    for (const nameId id : names) {
      highA_ = std::max(highA_, ranked.rankA(id));
      highB_ = std::max(highB_, ranked.rankB(id));
    }
  }
  bool mayLead(nameId id) const {
    return ranked_.rankA(id) <= highA_ && ranked_.rankB(id) <= highB_;
  }

private:
  const dependencyIndex& ranked_;
  std::uint32_t highA_ = 0, highB_ = 0;
};
