#include "keys.h"

#include "id_sets.h"
#include "single_closure.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <utility>

namespace {

// The closure of the essential names (those that no dependency yields, so
// that every key holds them), computed once: each closure of a superkey
// starts from it and follows only the names it lacks.
struct essentialClosure {
  essentialClosure(std::span<const singleDependency> cover, std::size_t nameCount,
                   std::vector<std::uint8_t> essential, std::size_t& steps)
      : byLeft(cover, nameCount, leftOf), right(cover.size()), need(cover.size()),
        has(std::move(essential)) {
    std::vector<nameId> pending;
    for (nameId id = 0; id < nameCount; ++id) {
      if (has[id] != 0) {
        pending.push_back(id);
      }
    }
    for (std::size_t j = 0; j < cover.size(); ++j) {
      right[j] = cover[j].right;
      need[j] = static_cast<std::uint32_t>(cover[j].left.size());
      if (need[j] == 0 && has[right[j]] == 0) {
        has[right[j]] = 1;
        pending.push_back(right[j]);
      }
    }
    while (!pending.empty()) {
      const nameId id = pending.back();
      pending.pop_back();
      for (const std::uint32_t j : byLeft.of(id)) {
        ++steps;
        if (--need[j] == 0 && has[right[j]] == 0) {
          has[right[j]] = 1;
          pending.push_back(right[j]);
        }
      }
    }
  }

  dependenciesByName byLeft;
  std::vector<nameId> right;
  // Per dependency, its left names outside the closure; per name, whether
  // the closure holds it.
  std::vector<std::uint32_t> need;
  std::vector<std::uint8_t> has;
};

// A closure that starts from the essential names' one and is kept open while
// names are added. Each name it gains is stamped with the `when` of the
// run that gained it; its state is stamped with an epoch, so that starting
// one clears nothing.
class closureOverEssential {
public:
  closureOverEssential(const essentialClosure& base, std::size_t nameCount, std::size_t& steps)
      : base_(base), steps_(steps), nameEpoch_(nameCount, 0), when_(nameCount, 0),
        state_(base.need.size()) {}

  void start() {
    if (++epoch_ == 0) {
      std::fill(nameEpoch_.begin(), nameEpoch_.end(), 0);
      std::fill(state_.begin(), state_.end(), dependencyState{});
      epoch_ = 1;
    }
    pending_.clear();
  }
  bool has(nameId id) const { return base_.has[id] != 0 || nameEpoch_[id] == epoch_; }
  // Whether `id` was gained by a run stamped later than `moment`; the
  // essential names' closure counts as the latest of all.
  bool gainedAfter(nameId id, std::size_t moment) const {
    return base_.has[id] != 0 || (nameEpoch_[id] == epoch_ && when_[id] > moment);
  }
  // Adds `id` and follows what it leads to, stamping what it gains `when`.
  void addAndRun(nameId id, std::size_t when) {
    gain(id, when);
    while (!pending_.empty()) {
      const nameId next = pending_.back();
      pending_.pop_back();
      for (const std::uint32_t j : base_.byLeft.of(next)) {
        ++steps_;
        auto& state = state_[j];
        if (state.epoch != epoch_) {
          state.epoch = epoch_;
          state.need = base_.need[j];
        }
        if (--state.need == 0) {
          gain(base_.right[j], when);
        }
      }
    }
  }

private:
  void gain(nameId id, std::size_t when) {
    if (!has(id)) {
      nameEpoch_[id] = epoch_;
      when_[id] = static_cast<std::uint32_t>(when);
      pending_.push_back(id);
    }
  }

  struct dependencyState {
    std::uint32_t epoch = 0, need = 0;
  };

  const essentialClosure& base_;
  std::size_t& steps_;
  std::uint32_t epoch_ = 0;
  std::vector<std::uint32_t> nameEpoch_;
  std::vector<std::uint32_t> when_;
  std::vector<dependencyState> state_;
  std::vector<nameId> pending_;
};

std::vector<std::uint8_t> essentialNames(std::span<const singleDependency> cover,
                                         std::size_t nameCount) {
  std::vector<std::uint8_t> essential(nameCount, 1);
  for (const auto& d : cover) {
    essential[d.right] = 0;
  }
  return essential;
}

// The search for keys of U. A name that no dependency yields is in every key
// (the essential names), so a key is held as the essential names, which are
// never tried, and its other names. Whether a name b of a superkey s can go
// is whether b is in closure(s - b), which only the names from which a chain
// leads to b decide; so each such test follows b's cone alone, and stops at
// the names that the rest of s is known to derive.
class keySearch {
public:
  keySearch(std::size_t nameCount, std::span<const singleDependency> cover, std::size_t budget)
      : closure_(cover, nameCount), budget_(budget), essential_(essentialNames(cover, nameCount)),
        base_(cover, nameCount, essential_, closure_.steps),
        later_(base_, nameCount, closure_.steps), kept_(base_, nameCount, closure_.steps),
        member_(nameCount, 0) {
    essentialCount_ = static_cast<std::size_t>(std::count(essential_.begin(), essential_.end(), 1));
  }
  std::size_t essentialCount() const { return essentialCount_; }
  bool essential(nameId id) const { return essential_[id] != 0; }
  bool overBudget() const { return closure_.steps > budget_; }
  // The indices of the dependencies that yield one of `names`, ascending.
  std::vector<std::uint32_t> producersOf(const std::vector<nameId>& names) const {
    std::vector<std::uint32_t> found;
    for (const nameId id : names) {
      const auto some = closure_.producersOf(id);
      found.insert(found.end(), some.begin(), some.end());
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  // The names of `ids` that some dependency yields, sorted.
  std::vector<nameId> nonEssential(std::span<const nameId> ids) const {
    std::vector<nameId> rest;
    for (const nameId id : ids) {
      if (!essential(id)) {
        rest.push_back(id);
      }
    }
    std::sort(rest.begin(), rest.end());
    rest.erase(std::unique(rest.begin(), rest.end()), rest.end());
    return rest;
  }
  // Counts work done outside the closures.
  void spend(std::size_t steps) { closure_.steps += steps; }

  // A first key: the essential names, then, in id order, each name that
  // their closure with the names taken so far lacks; then each taken name,
  // last first, dropped where the rest derive it.
  std::vector<nameId> firstKey() {
    std::vector<nameId> taken;
    later_.start();
    for (nameId id = 0; id < essential_.size() && !overBudget(); ++id) {
      if (!later_.has(id)) {
        taken.push_back(id);
        later_.addAndRun(id, 0);
      }
    }
    std::reverse(taken.begin(), taken.end());
    auto key = reduce(taken);
    std::sort(key.begin(), key.end());
    return key;
  }

  // The non-essential names of a key within the superkey made of the
  // essential names and `others`: each dropped in turn where the rest
  // derive it. The rest of others[i] are the names kept before it and
  // those after it: what the essential names derive with those after it
  // (one closure, adding them last first, stamped with their places) and
  // with those kept (a closure that grows as names are kept) is derived
  // by the rest, so b's cone stops there.
  std::vector<nameId> reduce(const std::vector<nameId>& others) {
    later_.start();
    for (std::size_t i = others.size(); i-- > 0 && !overBudget();) {
      later_.addAndRun(others[i], i);
    }
    kept_.start();
    std::vector<nameId> kept;
    for (std::size_t i = 0; i < others.size(); ++i) {
      const nameId b = others[i];
      if (overBudget() || !derivedByTheRest(b, i)) {
        kept.push_back(b);
        if (!overBudget()) {
          kept_.addAndRun(b, 0);
        }
      }
    }
    return kept;
  }

  // The non-essential names of the key within s = Y ∪ (K - a), for the key
  // K, which `in` marks, and the dependency d: Y -> a. A name k of K - a
  // stays unless Y needs it (Y is not within closure(K - k)): else
  // closure(s - k) is within closure(K - k), which lacks k. Only the names
  // of K in the cone of Y's other names, stopped at the names of K, can be
  // needed; so only those and Y's own names are tried, in the order of s,
  // each against the names of s not dropped before it.
  std::vector<nameId> reduceSwapped(const std::vector<nameId>& s, const singleDependency& d,
                                    const std::vector<std::uint8_t>& in) {
    markCandidates(d, in);
    for (const nameId id : s) {
      member_[id] = std::max<std::uint8_t>(member_[id], 1);
    }
    std::vector<nameId> kept;
    for (const nameId b : s) {
      if (member_[b] < 2 || overBudget() || !derivedByTheMembers(b)) {
        kept.push_back(b);
      } else {
        member_[b] = 0;
      }
    }
    for (const nameId id : s) {
      member_[id] = 0;
    }
    return kept;
  }

private:
  // Marks with 2 in member_ the names of s = Y ∪ (K - a) that reduceSwapped
  // tries (all of them in s).
  void markCandidates(const singleDependency& d, const std::vector<std::uint8_t>& in) {
    candidates_.clear();
    std::vector<nameId> outside;
    for (const nameId y : d.left) {
      if (!essential(y)) {
        candidates_.push_back(y);
        if (in[y] == 0 && base_.has[y] == 0) {
          outside.push_back(y);
        }
      }
    }
    if (!outside.empty()) {
      closure_.markCone(outside, ~std::size_t{0},
                        [&](nameId id) { return in[id] != 0 || base_.has[id] != 0; });
      for (const nameId id : closure_.coneNames()) {
        if (in[id] != 0 && id != d.right) {
          candidates_.push_back(id);
        }
      }
    }
    for (const nameId id : candidates_) {
      member_[id] = 2;
    }
  }
  // Whether b is in the closure of the other members and the essential names.
  bool derivedByTheMembers(nameId b) {
    if (base_.has[b] != 0) {
      return true;
    }
    const auto given = [&](nameId id) {
      return id != b && (member_[id] != 0 || base_.has[id] != 0);
    };
    const nameId target[] = {b};
    closure_.markCone(target, ~std::size_t{0}, given);
    return reachedInCone(b, given);
  }
  // Whether the closure of the names of the last cone that `given` holds,
  // through the cone's dependencies, reaches b.
  template <typename Given> bool reachedInCone(nameId b, Given&& given) {
    closure_.start();
    for (const nameId id : closure_.coneNames()) {
      if (given(id)) {
        closure_.add(id);
      }
    }
    bool reached = false;
    closure_.run(
        [&](std::uint32_t j) {
          reached = reached || closure_.rightNameOf(j) == b;
          return closure_.inCone(j);
        },
        reached);
    return reached;
  }

  // Whether b, the name at `place` in the names reduced, is in the closure
  // of the others kept so far, those after it and the essential names.
  bool derivedByTheRest(nameId b, std::size_t place) {
    const auto derived = [&](nameId id) { return later_.gainedAfter(id, place) || kept_.has(id); };
    if (derived(b)) {
      return true;
    }
    const nameId target[] = {b};
    closure_.markCone(target, ~std::size_t{0}, derived);
    return reachedInCone(b, derived);
  }

  singleClosure closure_;
  std::size_t budget_;
  std::vector<std::uint8_t> essential_;
  essentialClosure base_;
  // What the names after the one tried derive; what those kept derive.
  closureOverEssential later_, kept_;
  std::vector<std::uint8_t> member_;
  std::vector<nameId> candidates_;
  std::size_t essentialCount_ = 0;
};

// The non-essential names of Y ∪ (K - a), for the key K (non-essential
// names), `y` the non-essential names of Y, sorted.
std::vector<nameId> swapped(const std::vector<nameId>& y, nameId a,
                            const std::vector<nameId>& key) {
  std::vector<nameId> s;
  s.reserve(y.size() + key.size());
  std::set_union(y.begin(), y.end(), key.begin(), key.end(), std::back_inserter(s));
  s.erase(std::find(s.begin(), s.end(), a));
  return s;
}

// The keys found, seen from the key K whose dependencies are followed: a
// set Y ∪ (K - a) holds a key K' exactly when the names of K' outside K are
// all in Y and a is not in K' (or a is in Y, and the set holds K). So each
// key is filed under the first of its names outside K, and a set is
// compared only with the keys filed under a name of its Y.
class keysSeenFrom {
public:
  // `in` marks the names of K; `steps` counts the names looked at.
  keysSeenFrom(const std::vector<std::vector<nameId>>& keys, const std::vector<std::uint8_t>& in,
               std::size_t& steps)
      : keys_(keys), in_(in) {
    for (std::size_t p = 0; p < keys.size(); ++p) {
      file(p, steps);
    }
  }
  // Files keys[p], found since.
  void file(std::size_t p, std::size_t& steps) {
    std::vector<nameId> outside;
    for (const nameId id : keys_[p]) {
      if (in_[id] == 0) {
        outside.push_back(id);
      }
    }
    steps += keys_[p].size();
    if (!outside.empty()) {
      filed_[outside.front()].push_back(p);
    }
    outside_.push_back(std::move(outside));
  }
  // Whether Y ∪ (K - a) holds one of the keys, for `y`, the non-essential
  // names of Y, sorted.
  bool heldBy(const std::vector<nameId>& y, nameId a, std::size_t& steps) const {
    if (std::binary_search(y.begin(), y.end(), a)) {
      return true;
    }
    for (const nameId first : y) {
      const auto at = filed_.find(first);
      if (at == filed_.end()) {
        continue;
      }
      for (const std::size_t p : at->second) {
        const auto& outside = outside_[p];
        const auto& key = keys_[p];
        steps += outside.size() + 1;
        if (std::includes(y.begin(), y.end(), outside.begin(), outside.end()) &&
            !std::binary_search(key.begin(), key.end(), a)) {
          return true;
        }
      }
    }
    return false;
  }

private:
  const std::vector<std::vector<nameId>>& keys_;
  const std::vector<std::uint8_t>& in_;
  std::unordered_map<nameId, std::vector<std::size_t>> filed_;
  std::vector<std::vector<nameId>> outside_;
};

// The keys whole: each of `others` (non-essential names) with the names
// that every key holds.
std::vector<std::vector<nameId>>
withEssentialNames(const keySearch& search, std::size_t nameCount,
                   const std::vector<std::vector<nameId>>& others) {
  std::vector<nameId> essential;
  for (nameId id = 0; id < nameCount; ++id) {
    if (search.essential(id)) {
      essential.push_back(id);
    }
  }
  std::vector<std::vector<nameId>> keys;
  keys.reserve(others.size());
  for (const auto& extra : others) {
    keys.push_back(united(essential, extra));
  }
  return keys;
}

// How looking at the dependencies for one key ended: through them all, at
// the most keys asked for, or past the budget (while a new key was reduced).
enum class keyStep : std::uint8_t { goOn, full, overBudget, overBudgetInKey };

// Adds to `others` the new keys that `key` leads to through the dependencies
// of `cover` (in their order) that yield one of its names, up to `most` keys
// in all. `in` marks the names of `key`.
keyStep keysFrom(keySearch& search, std::span<const singleDependency> cover,
                 const std::vector<nameId>& key, const std::vector<std::uint8_t>& in,
                 std::vector<std::vector<nameId>>& others, std::size_t most) {
  std::size_t steps = 0;
  keysSeenFrom known(others, in, steps);
  const std::vector<std::uint32_t> yielding = search.producersOf(key);
  search.spend(steps + yielding.size());
  for (const std::uint32_t j : yielding) {
    const auto& d = cover[j];
    const std::vector<nameId> y = search.nonEssential(d.left);
    steps = d.left.size();
    const bool held = known.heldBy(y, d.right, steps);
    search.spend(steps);
    if (search.overBudget()) {
      return keyStep::overBudget;
    }
    if (held) {
      continue;
    }
    if (others.size() == most) {
      return keyStep::full;
    }
    const std::vector<nameId> s = swapped(y, d.right, key);
    others.push_back(search.reduceSwapped(s, d, in));
    // Each key is kept whole in the answer, the essential names with it.
    steps = key.size() + search.essentialCount() + others.back().size();
    known.file(others.size() - 1, steps);
    search.spend(steps);
    if (search.overBudget()) {
      return keyStep::overBudgetInKey;
    }
  }
  return keyStep::goOn;
}

} // namespace

keyList candidateKeys(std::size_t nameCount, std::span<const singleDependency> cover,
                      std::size_t most, std::size_t budget) {
  // Every key is found from another by one dependency (Lucchesi and Osborn):
  // for a key K and Y -> a with a in K, Y ∪ (K - a) is a superkey, and unless
  // it holds a key already known, it holds a new one. Keys are compared by
  // their non-essential names, which are few where the essential ones are
  // many.
  keyList found;
  if (most == 0) {
    found.complete = false;
    return found;
  }
  keySearch search(nameCount, cover, budget);
  std::vector<std::vector<nameId>> others{search.firstKey()};
  std::vector<std::uint8_t> in(nameCount, 0);
  // A key is dropped when its reduction was cut short.
  const auto giveUp = [&](bool unfinishedKey) {
    found.complete = false;
    found.budget = budget;
    if (unfinishedKey) {
      others.pop_back();
    }
  };
  if (search.overBudget()) {
    giveUp(true);
  }
  for (std::size_t i = 0; i < others.size() && found.complete; ++i) {
    const auto key = others[i];
    for (const nameId id : key) {
      in[id] = 1;
    }
    const keyStep step = keysFrom(search, cover, key, in, others, most);
    if (step == keyStep::full) {
      found.complete = false;
    } else if (step != keyStep::goOn) {
      giveUp(step == keyStep::overBudgetInKey);
    }
    for (const nameId id : key) {
      in[id] = 0;
    }
  }
  found.keys = withEssentialNames(search, nameCount, others);
  return found;
}

std::vector<nameId> oneKey(std::size_t nameCount, std::span<const singleDependency> cover) {
  keySearch search(nameCount, cover, unlimited);
  std::vector<nameId> others;
  for (nameId id = 0; id < nameCount; ++id) {
    if (!search.essential(id)) {
      others.push_back(id);
    }
  }
  return withEssentialNames(search, nameCount, {search.reduce(others)}).front();
}
