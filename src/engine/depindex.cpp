#include "depindex.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <new>

namespace {

// Up to how many names and groups the ranks are worked out at once.
constexpr std::size_t eagerRanking = 4096;

// How many dependencies ahead a pass asks for what it will touch.
constexpr std::size_t lookAhead = 16;

using offset = dependencyIndex::offset;

// `n` as an offset; an array that long cannot be indexed.
offset checkedOffset(std::size_t n) {
  if (n > std::numeric_limits<offset>::max()) {
    throw std::bad_alloc();
  }
  return static_cast<offset>(n);
}

// Turns per-key counts, counts[k + 1] for key k, into starts.
template <typename T> void countsToStarts(std::vector<T>& starts) {
  for (std::size_t k = 1; k < starts.size(); ++k) {
    starts[k] += starts[k - 1];
  }
}

// Each run's place in the order of the groups: by smallest id, the empty
// side first, as first met among equals.
std::vector<std::uint32_t> orderBySmallestId(const setList& left, std::size_t nameCount) {
  // A counting sort by smallest id, the empty side first. Its counts, 32 bits
  // wide as the run numbers are, are met in the order of the runs, anywhere
  // in a large schema: each is asked for a few runs ahead.
  const std::size_t runs = left.runCount();
  std::vector<std::uint32_t> start(nameCount + 2, 0);
  const auto key = [&](std::size_t r) {
    const auto lhs = left.run(r);
    return lhs.empty() ? 0 : std::size_t{lhs[0]} + 1;
  };
  for (std::size_t r = 0; r < runs; ++r) {
    if (r + lookAhead < runs) {
      __builtin_prefetch(&start[key(r + lookAhead) + 1], 1);
    }
    ++start[key(r) + 1];
  }
  countsToStarts(start);
  std::vector<std::uint32_t> place(runs);
  for (std::size_t r = 0; r < runs; ++r) {
    if (r + lookAhead < runs) {
      __builtin_prefetch(&start[key(r + lookAhead)], 1);
    }
    place[r] = start[key(r)]++;
  }
  return place;
}

} // namespace

dependencyIndex::dependencyIndex(const setList& left, const setList& right, std::size_t nameCount,
                                 const std::vector<std::vector<nameId>>& components)
    : left_(left), names_(nameCount) {
  orderGroups();
  uniteRightSides(right);
  indexLeftSides();
  indexComponents(components);
  closeEmptySet();
  // A small graph is ranked at once, which costs next to nothing and lets
  // every closure use the bounds from its start.
  if (names_ + groupCount() <= eagerRanking) {
    rank();
  }
}

void dependencyIndex::rank() {
  if (!ranked_) {
    linkRightSides();
    rankNames();
    markLeadsIntoFirst();
    ranked_ = true;
  }
}

void dependencyIndex::orderGroups() {
  groupOfRun_ = orderBySmallestId(left_, names_);
  const std::size_t groups = groupOfRun_.size();
  std::vector<std::uint32_t> runOfGroup(groups);
  for (std::size_t r = 0; r < groups; ++r) {
    runOfGroup[groupOfRun_[r]] = static_cast<std::uint32_t>(r);
  }
  groupLeftStart_.assign(groups + 1, 0);
  // The runs are read in the new order, anywhere in a large list: each is
  // asked for ahead, first where it lies, then its ids.
  for (std::size_t g = 0; g < groups; ++g) {
    if (g + 2 * lookAhead < groups) {
      left_.prefetchRunEnds(runOfGroup[g + 2 * lookAhead]);
    }
    if (g + lookAhead < groups) {
      left_.prefetchRunIds(runOfGroup[g + lookAhead]);
    }
    const auto lhs = left_.run(runOfGroup[g]);
    groupLeft_.insert(groupLeft_.end(), lhs.begin(), lhs.end());
    groupLeftStart_[g + 1] = checkedOffset(groupLeft_.size());
  }
}

void dependencyIndex::uniteRightSides(const setList& right) {
  const std::size_t groups = groupOfRun_.size();
  groupRightStart_.assign(groups + 1, 0);
  const std::size_t words = (names_ + 63) / 64;
  if (words > 0 && groups * words * 2 <= left_.size()) {
    // Many dependencies per left-hand side over few names, as discovered
    // lists have: a bitset per group, smaller than the lines it unites, does
    // it in a cache-sized table.
    rightWords_ = words;
    groupRightBits_.assign(groups * words, 0);
    for (std::size_t d = 0; d < left_.size(); ++d) {
      std::uint64_t* into = &groupRightBits_[groupOfDependency(d) * words];
      for (const nameId id : right[d]) {
        into[id >> 6] |= std::uint64_t{1} << (id & 63);
      }
    }
  } else {
    gatherRightSides(right);
    dropRepeatedRights();
  }
  derivable_.assign(names_, 0);
  for (std::size_t g = 0; g < groups; ++g) {
    forEachRight(g, [&](nameId id) { derivable_[id] = 1; });
  }
}

void dependencyIndex::gatherRightSides(const setList& right) {
  // Each dependency's right-hand side goes to its group's place: a write per
  // dependency to anywhere in arrays as large as the groups, which a schema
  // of thousands of tables makes larger than the caches. The groups are known
  // ahead, so the places are asked for ahead: a pass waits on several misses
  // at once instead of one after another.
  const std::size_t deps = left_.size();
  std::vector<std::uint32_t> groupOf(deps);
  for (std::size_t d = 0; d < deps; ++d) {
    if (d + lookAhead < deps) {
      prefetchGroupOf(d + lookAhead);
    }
    groupOf[d] = groupOfDependency(d);
  }
  std::size_t total = 0;
  for (std::size_t d = 0; d < deps; ++d) {
    if (d + lookAhead < deps) {
      __builtin_prefetch(&groupRightStart_[groupOf[d + lookAhead] + 1], 1);
    }
    // Each count is at most the total, which is checked before the counts
    // are summed.
    const std::size_t n = right[d].size();
    groupRightStart_[groupOf[d] + 1] += static_cast<offset>(n);
    total += n;
  }
  checkedOffset(total);
  countsToStarts(groupRightStart_);
  groupRight_.resize(groupRightStart_.back());
  std::vector<offset> fill(groupRightStart_.begin(), groupRightStart_.end() - 1);
  for (std::size_t d = 0; d < deps; ++d) {
    if (d + 2 * lookAhead < deps) {
      __builtin_prefetch(&fill[groupOf[d + 2 * lookAhead]], 1);
    }
    if (d + lookAhead < deps) {
      // A group with nothing (left) to write has its place at the end of
      // groupRight_, one past its last id: asked for all the same, which
      // reads nothing.
      __builtin_prefetch(groupRight_.data() + fill[groupOf[d + lookAhead]], 1);
    }
    for (const nameId id : right[d]) {
      groupRight_[fill[groupOf[d]]++] = id;
    }
  }
}

void dependencyIndex::dropRepeatedRights() {
  // In place, closing the gaps; the order of a group's ids does not matter
  // to anything that reads them.
  const std::size_t groups = groupRightStart_.size() - 1;
  std::vector<std::uint32_t> lastGroup(names_, ~std::uint32_t{0});
  std::size_t kept = 0;
  for (std::size_t g = 0; g < groups; ++g) {
    const std::size_t from = groupRightStart_[g];
    groupRightStart_[g] = static_cast<offset>(kept); // at most the former start
    for (std::size_t i = from; i < groupRightStart_[g + 1]; ++i) {
      const nameId id = groupRight_[i];
      if (lastGroup[id] != g) {
        lastGroup[id] = static_cast<std::uint32_t>(g);
        groupRight_[kept++] = id;
      }
    }
  }
  groupRightStart_[groups] = static_cast<offset>(kept);
  groupRight_.resize(kept);
  groupRight_.shrink_to_fit();
}

std::vector<nameId> dependencyIndex::groupRight(std::size_t g) const {
  std::vector<nameId> ids;
  forEachRight(g, [&](nameId id) { ids.push_back(id); });
  std::sort(ids.begin(), ids.end());
  return ids;
}

void dependencyIndex::linkRightSides() {
  // The ranks walk the right-hand sides as ids and backwards, by producer.
  const std::size_t groups = groupCount();
  if (rightWords_ > 0) {
    groupRightStart_.assign(groups + 1, 0);
    for (std::size_t g = 0; g < groups; ++g) {
      forEachRight(g, [&](nameId id) { groupRight_.push_back(id); });
      groupRightStart_[g + 1] = checkedOffset(groupRight_.size());
    }
  }
  producerStart_.assign(names_ + 1, 0);
  for (const nameId id : groupRight_) {
    ++producerStart_[id + 1];
  }
  // The counts sum to groupRight_'s length, which fits an offset.
  countsToStarts(producerStart_);
  producers_.resize(groupRight_.size());
  std::vector<offset> next(producerStart_.begin(), producerStart_.end() - 1);
  for (std::size_t g = 0; g < groups; ++g) {
    for (std::size_t i = groupRightStart_[g]; i < groupRightStart_[g + 1]; ++i) {
      producers_[next[groupRight_[i]]++] = static_cast<std::uint32_t>(g);
    }
  }
}

void dependencyIndex::indexLeftSides() {
  const std::size_t groups = groupOfRun_.size();
  occurrenceStart_.assign(names_ + 1, 0);
  for (std::size_t g = 0; g < groups; ++g) {
    const auto lhs = groupLeft(g);
    widestLeft_ = std::max(widestLeft_, lhs.size());
    if (lhs.empty()) {
      emptyGroup_ = static_cast<std::int64_t>(g);
    }
    for (const nameId id : lhs) {
      ++occurrenceStart_[id + 1];
    }
  }
  // The counts sum to groupLeft_'s length, which fits an offset.
  countsToStarts(occurrenceStart_);
  occurrences_.resize(occurrenceStart_[names_]);
  std::vector<offset> next(occurrenceStart_.begin(), occurrenceStart_.end() - 1);
  for (std::size_t g = 0; g < groups; ++g) {
    for (const nameId id : groupLeft(g)) {
      occurrences_[next[id]++] = static_cast<std::uint32_t>(g);
    }
  }
}

void dependencyIndex::indexComponents(const std::vector<std::vector<nameId>>& components) {
  // Component numbers must stay clear of the flag of several homes.
  if (components.size() >= severalHomes) {
    throw std::bad_alloc();
  }
  componentStart_.assign(components.size() + 1, 0);
  std::vector<std::uint32_t> homes(names_, 0);
  for (std::size_t c = 0; c < components.size(); ++c) {
    componentStart_[c + 1] = checkedOffset(componentStart_[c] + components[c].size());
    for (const nameId id : components[c]) {
      ++homes[id];
    }
  }
  // Each count is at most the components' total size, checked above.
  home_.assign(names_, noHome);
  std::size_t more = 0;
  for (std::size_t id = 0; id < names_; ++id) {
    if (homes[id] > 1) {
      if (more >= severalHomes - 1) {
        throw std::bad_alloc();
      }
      home_[id] = severalHomes + static_cast<std::uint32_t>(more);
      more += 1 + std::size_t{homes[id]};
    }
  }
  moreHomes_.assign(more, 0);
  componentNames_.reserve(componentStart_.back());
  for (std::size_t c = 0; c < components.size(); ++c) {
    componentNames_.insert(componentNames_.end(), components[c].begin(), components[c].end());
    for (const nameId id : components[c]) {
      if (homes[id] == 1) {
        home_[id] = static_cast<std::uint32_t>(c);
      } else {
        std::uint32_t* const at = moreHomes_.data() + (home_[id] - severalHomes);
        at[1 + (*at)++] = static_cast<std::uint32_t>(c);
      }
    }
  }
}

std::span<const std::uint32_t> dependencyIndex::successors(std::size_t v) const {
  if (v < names_) {
    return groupsWith(static_cast<nameId>(v));
  }
  const std::size_t g = v - names_;
  return {groupRight_.data() + groupRightStart_[g], groupRightStart_[g + 1] - groupRightStart_[g]};
}

std::size_t dependencyIndex::target(std::size_t v, std::uint32_t s) const {
  return v < names_ ? names_ + s : s;
}

dependencyIndex::strongParts dependencyIndex::findStrongParts() const {
  // Tarjan's algorithm without recursion: the strongly connected parts come
  // out sinks first, each as a run of `emitted`.
  const std::size_t nodes = names_ + groupCount();
  constexpr std::uint32_t unvisited = ~std::uint32_t{0};
  strongParts found;
  found.part.assign(nodes, unvisited);
  std::vector<std::uint32_t> order(nodes, unvisited);
  std::vector<std::uint32_t> low(nodes, 0);
  std::vector<std::uint8_t> onStack(nodes, 0);
  std::vector<std::uint32_t> stack;
  struct frame {
    std::uint32_t node;
    std::uint32_t next; // the next successor to visit
  };
  std::vector<frame> calls;
  std::uint32_t counter = 0;
  const auto visit = [&](std::size_t v) {
    order[v] = low[v] = counter++;
    stack.push_back(static_cast<std::uint32_t>(v));
    onStack[v] = 1;
    calls.push_back({static_cast<std::uint32_t>(v), 0});
  };
  const auto emit = [&](std::size_t v) {
    const auto id = static_cast<std::uint32_t>(found.start.size());
    found.start.push_back(static_cast<std::uint32_t>(found.emitted.size()));
    std::uint32_t w = 0;
    do {
      w = stack.back();
      stack.pop_back();
      onStack[w] = 0;
      found.part[w] = id;
      found.emitted.push_back(w);
    } while (w != v);
  };
  for (std::size_t root = 0; root < nodes; ++root) {
    if (order[root] == unvisited) {
      visit(root);
    }
    while (!calls.empty()) {
      frame& top = calls.back();
      const std::size_t v = top.node;
      if (const auto next = successors(v); top.next < next.size()) {
        const std::size_t w = target(v, next[top.next++]);
        if (order[w] == unvisited) {
          visit(w);
        } else if (onStack[w] != 0) {
          low[v] = std::min(low[v], order[w]);
        }
        continue;
      }
      if (low[v] == order[v]) {
        emit(v);
      }
      calls.pop_back();
      if (!calls.empty()) {
        const std::size_t parent = calls.back().node;
        low[parent] = std::min(low[parent], low[v]);
      }
    }
  }
  found.start.push_back(static_cast<std::uint32_t>(found.emitted.size()));
  return found;
}

void dependencyIndex::rankNames() {
  // The graph has a node per name and per group, so that a group of k
  // left-hand and m right-hand names costs k + m edges, not k * m:
  // name -> each group whose left-hand side holds it -> each name it yields.
  const strongParts found = findStrongParts();
  const std::size_t parts = found.start.size() - 1;

  // Order A: the parts in topological order, as Tarjan's algorithm gives them
  // (reversed). Order B: the longest path from a source, in parts, which
  // separates what order A puts side by side in one long sequence.
  std::vector<std::uint32_t> layer(parts, 0);
  for (std::size_t p = parts; p-- > 0;) {
    for (std::uint32_t i = found.start[p]; i < found.start[p + 1]; ++i) {
      const std::size_t v = found.emitted[i];
      for (const std::uint32_t s : successors(v)) {
        const std::uint32_t q = found.part[target(v, s)];
        if (q != p) {
          layer[q] = std::max(layer[q], layer[p] + 1);
        }
      }
    }
  }
  const std::vector<std::uint32_t>& part = found.part;
  rankA_.resize(names_);
  rankB_.resize(names_);
  for (std::size_t id = 0; id < names_; ++id) {
    rankA_[id] = static_cast<std::uint32_t>(parts - 1 - part[id]);
    rankB_[id] = layer[part[id]];
  }

  derivableStart_.assign(componentCount() + 1, 0);
  for (std::size_t c = 0; c < componentCount(); ++c) {
    for (const nameId id : componentNames(c)) {
      if (derivable(id)) {
        byRankA_.push_back(id);
        byRankB_.push_back(id);
      }
    }
    derivableStart_[c + 1] = checkedOffset(byRankA_.size());
    const auto first = static_cast<std::ptrdiff_t>(derivableStart_[c]);
    std::sort(byRankA_.begin() + first, byRankA_.end(),
              [&](nameId a, nameId b) { return rankA_[a] > rankA_[b]; });
    std::sort(byRankB_.begin() + first, byRankB_.end(),
              [&](nameId a, nameId b) { return rankB_[a] > rankB_[b]; });
  }
}

void dependencyIndex::markLeadsIntoFirst() {
  leadsIntoFirst_.assign(names_, 0);
  if (componentCount() == 0) {
    return;
  }
  // Backwards from the first component's names: a name leads into it when it
  // stands in the left-hand side of a group that yields a name that does.
  std::vector<std::uint8_t> groupSeen(groupCount(), 0);
  std::vector<nameId> pending;
  for (const nameId id : componentNames(0)) {
    leadsIntoFirst_[id] = 1;
    pending.push_back(id);
  }
  while (!pending.empty()) {
    const nameId id = pending.back();
    pending.pop_back();
    for (std::size_t i = producerStart_[id]; i < producerStart_[id + 1]; ++i) {
      const std::uint32_t g = producers_[i];
      if (groupSeen[g] != 0) {
        continue;
      }
      groupSeen[g] = 1;
      for (const nameId x : groupLeft(g)) {
        if (leadsIntoFirst_[x] == 0) {
          leadsIntoFirst_[x] = 1;
          pending.push_back(x);
        }
      }
    }
  }
}

void dependencyIndex::closeEmptySet() {
  if (emptyGroup_ < 0) {
    return;
  }
  std::vector<std::uint32_t> need(groupCount());
  for (std::size_t g = 0; g < need.size(); ++g) {
    need[g] = groupSize(g);
  }
  std::vector<std::uint8_t> seen(names_, 0);
  const auto add = [&](std::size_t g) {
    forEachRight(g, [&](nameId id) {
      if (seen[id] == 0) {
        seen[id] = 1;
        emptyClosure_.push_back(id);
      }
    });
  };
  add(static_cast<std::size_t>(emptyGroup_));
  // The list grows while it is walked, as a queue.
  std::size_t followed = 0;
  while (followed < emptyClosure_.size()) {
    for (const std::uint32_t g : groupsWith(emptyClosure_[followed++])) {
      if (--need[g] == 0) {
        add(g);
      }
    }
  }
  std::sort(emptyClosure_.begin(), emptyClosure_.end());
  for (const nameId id : emptyClosure_) {
    const auto homes = homesOf(id);
    meetEmpty_.insert(meetEmpty_.end(), homes.begin(), homes.end());
  }
  std::sort(meetEmpty_.begin(), meetEmpty_.end());
  meetEmpty_.erase(std::unique(meetEmpty_.begin(), meetEmpty_.end()), meetEmpty_.end());
}
