#include "keys.h"

#include "id_sets.h"
#include "single_closure.h"

#include <algorithm>

namespace {

// The search for keys of U. A name that no dependency yields is in every key
// (the essential names), so a key is held as the essential names, which are
// never tried, and its other names. Whether a name b of a superkey s can go
// is whether b is in closure(s - b), which only the names from which a chain
// leads to b decide; so each such test follows b's cone alone.
class keySearch {
public:
  keySearch(std::size_t nameCount, std::span<const singleDependency> cover, std::size_t budget)
      : cover_(cover), closure_(cover, nameCount), budget_(budget), essential_(nameCount, 1),
        member_(nameCount, 0) {
    for (const auto& d : cover) {
      essential_[d.right] = 0;
    }
    essentialCount_ = static_cast<std::size_t>(std::count(essential_.begin(), essential_.end(), 1));
  }
  std::size_t essentialCount() const { return essentialCount_; }
  bool essential(nameId id) const { return essential_[id] != 0; }
  bool overBudget() const { return closure_.steps > budget_; }
  // Counts work done outside the closures.
  void spend(std::size_t steps) { closure_.steps += steps; }

  // A first key: the essential names, then, in id order, each name that
  // their closure with the names taken so far lacks; then each taken name,
  // last first, dropped where the rest derive it.
  std::vector<nameId> firstKey() {
    std::vector<nameId> taken;
    closure_.start();
    const bool never = false;
    for (nameId id = 0; id < essential_.size(); ++id) {
      if (essential(id)) {
        closure_.add(id);
      }
    }
    addEmptyLeft();
    closure_.run([](std::uint32_t) { return true; }, never);
    for (nameId id = 0; id < essential_.size() && !overBudget(); ++id) {
      if (!closure_.has(id)) {
        taken.push_back(id);
        closure_.add(id);
        closure_.run([](std::uint32_t) { return true; }, never);
      }
    }
    std::reverse(taken.begin(), taken.end());
    auto key = reduce(taken);
    std::sort(key.begin(), key.end());
    return key;
  }

  // The non-essential names of a key within the superkey made of the
  // essential names and `others`: each dropped in turn where the rest
  // derive it.
  std::vector<nameId> reduce(const std::vector<nameId>& others) {
    for (const nameId id : others) {
      member_[id] = 1;
    }
    std::vector<nameId> kept;
    for (const nameId b : others) {
      if (overBudget() || !derivedByTheRest(b)) {
        kept.push_back(b);
      } else {
        member_[b] = 0;
      }
    }
    for (const nameId id : kept) {
      member_[id] = 0;
    }
    return kept;
  }

private:
  void addEmptyLeft() {
    for (const std::uint32_t j : closure_.emptyLeft()) {
      closure_.add(cover_[j].right);
    }
  }
  // Whether b is in the closure of the other members and the essential names.
  bool derivedByTheRest(nameId b) {
    const nameId target[] = {b};
    closure_.markCone(target, ~std::size_t{0},
                      [&](nameId id) { return id != b && (member_[id] != 0 || essential(id)); });
    closure_.start();
    for (const nameId id : closure_.coneNames()) {
      if (id != b && (member_[id] != 0 || essential(id))) {
        closure_.add(id);
      }
    }
    for (const std::uint32_t j : closure_.emptyLeft()) {
      if (closure_.inCone(j)) {
        closure_.add(cover_[j].right);
      }
    }
    bool reached = closure_.has(b);
    closure_.run(
        [&](std::uint32_t j) {
          reached = reached || closure_.rightNameOf(j) == b;
          return closure_.inCone(j);
        },
        reached);
    return reached;
  }

  std::span<const singleDependency> cover_;
  singleClosure closure_;
  std::size_t budget_;
  std::vector<std::uint8_t> essential_, member_;
  std::size_t essentialCount_ = 0;
};

// The non-essential names of Y ∪ (K - a), for the key K (non-essential
// names) and the dependency Y -> a, sorted.
std::vector<nameId> swapped(const keySearch& search, const singleDependency& d,
                            const std::vector<nameId>& key) {
  std::vector<nameId> s;
  for (const nameId id : d.left) {
    if (!search.essential(id)) {
      s.push_back(id);
    }
  }
  for (const nameId id : key) {
    if (id != d.right) {
      s.push_back(id);
    }
  }
  std::sort(s.begin(), s.end());
  s.erase(std::unique(s.begin(), s.end()), s.end());
  return s;
}

// Whether the sorted set `s` holds one of `keys`; `steps` counts the names
// compared.
bool holdsOneOf(const std::vector<nameId>& s, const std::vector<std::vector<nameId>>& keys,
                std::size_t& steps) {
  return std::any_of(keys.begin(), keys.end(), [&](const auto& key) {
    auto at = s.begin();
    for (const nameId id : key) {
      // Each name of the key is looked for past the last one found.
      while (at != s.end() && *at < id) {
        ++at;
        ++steps;
      }
      ++steps;
      if (at == s.end() || *at != id) {
        return false;
      }
      ++at;
    }
    return true;
  });
}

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
// of `cover`, up to `most` keys in all. `in` marks the names of `key`.
keyStep keysFrom(keySearch& search, std::span<const singleDependency> cover,
                 const std::vector<nameId>& key, const std::vector<std::uint8_t>& in,
                 std::vector<std::vector<nameId>>& others, std::size_t most) {
  for (const auto& d : cover) {
    search.spend(1);
    if (in[d.right] == 0) {
      continue; // Y ∪ K holds K
    }
    const std::vector<nameId> s = swapped(search, d, key);
    std::size_t steps = d.left.size() + key.size();
    const bool known = holdsOneOf(s, others, steps);
    search.spend(steps);
    if (search.overBudget()) {
      return keyStep::overBudget;
    }
    if (known) {
      continue;
    }
    if (others.size() == most) {
      return keyStep::full;
    }
    others.push_back(search.reduce(s));
    // Each key is kept whole in the answer, the essential names with it.
    search.spend(search.essentialCount() + others.back().size());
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
