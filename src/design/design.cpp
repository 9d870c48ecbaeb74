#include "design.h"
#include "explain.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <map>
#include <unordered_map>

namespace {

constexpr std::size_t unlimited = ~std::size_t{0};

std::vector<nameId> without(std::span<const nameId> ids, nameId gone) {
  std::vector<nameId> rest;
  rest.reserve(ids.size());
  for (const nameId id : ids) {
    if (id != gone) {
      rest.push_back(id);
    }
  }
  return rest;
}

std::vector<nameId> minus(std::span<const nameId> a, std::span<const nameId> b) {
  std::vector<nameId> rest;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(rest));
  return rest;
}

std::vector<nameId> united(std::span<const nameId> a, std::span<const nameId> b) {
  std::vector<nameId> all;
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(all));
  return all;
}

} // namespace

// --- the model ---

designModel::designModel(const inputFile& input) {
  const attrs& schema = input.schema();
  const relat& dependencies = input.dependencies();
  // The decomposition's table numbers the component names in order of first
  // appearance, and the dependencies' table the names of the dependency
  // block; interning both in id order numbers U in order of first appearance
  // in the file.
  std::vector<nameId> fromSchema(schema.names.size());
  for (std::size_t id = 0; id < fromSchema.size(); ++id) {
    fromSchema[id] = names_.intern(schema.names.name(static_cast<nameId>(id)));
  }
  std::vector<nameId> fromDependencies(dependencies.names.size());
  for (std::size_t id = 0; id < fromDependencies.size(); ++id) {
    fromDependencies[id] = names_.intern(dependencies.names.name(static_cast<nameId>(id)));
  }
  components_.resize(schema.attrLists.size());
  for (std::size_t i = 0; i < components_.size(); ++i) {
    for (const nameId id : schema.attrLists[i]) {
      components_[i].push_back(fromSchema[id]);
    }
    std::sort(components_[i].begin(), components_[i].end());
  }
  // The groups: one per distinct left-hand run, the right-hand sides of its
  // lines gathered while the list is read once in order.
  const setList& left = dependencies.deps[0];
  const setList& right = dependencies.deps[1];
  std::vector<std::vector<nameId>> rights(left.runCount());
  for (std::size_t k = 0; k < left.size(); ++k) {
    auto& into = rights[left.runOf(k)];
    for (const nameId id : right[k]) {
      into.push_back(fromDependencies[id]);
    }
  }
  std::vector<nameId> ids;
  for (std::size_t r = 0; r < rights.size(); ++r) {
    ids.clear();
    for (const nameId id : left.run(r)) {
      ids.push_back(fromDependencies[id]);
    }
    groupLeft_.append(ids);
    groupRight_.append(rights[r]);
  }
  findOutside();
}

designModel::designModel(
    const std::vector<std::string>& names, const std::vector<std::vector<nameId>>& components,
    const std::vector<std::pair<std::vector<nameId>, std::vector<nameId>>>& dependencies) {
  for (const auto& name : names) {
    names_.intern(name);
  }
  for (auto component : components) {
    std::sort(component.begin(), component.end());
    component.erase(std::unique(component.begin(), component.end()), component.end());
    components_.push_back(std::move(component));
  }
  std::map<std::vector<nameId>, std::size_t> groupOf;
  std::vector<std::vector<nameId>> lefts;
  std::vector<std::vector<nameId>> rights;
  for (const auto& [l, r] : dependencies) {
    auto key = l;
    std::sort(key.begin(), key.end());
    key.erase(std::unique(key.begin(), key.end()), key.end());
    const auto [at, fresh] = groupOf.try_emplace(key, lefts.size());
    if (fresh) {
      lefts.push_back(key);
      rights.emplace_back();
    }
    rights[at->second].insert(rights[at->second].end(), r.begin(), r.end());
  }
  for (std::size_t g = 0; g < lefts.size(); ++g) {
    groupLeft_.append(lefts[g]);
    groupRight_.append(rights[g]);
  }
  findOutside();
}

void designModel::findOutside() {
  std::vector<std::uint8_t> held(nameCount(), 0);
  for (const auto& component : components_) {
    for (const nameId id : component) {
      held[id] = 1;
    }
  }
  for (nameId id = 0; id < nameCount(); ++id) {
    if (held[id] == 0) {
      outside_.push_back(id);
    }
  }
}

void designModel::sortByName(std::vector<nameId>& ids) const {
  std::sort(ids.begin(), ids.end(), [this](nameId a, nameId b) { return name(a) < name(b); });
}

// --- closures ---

namespace {

std::vector<std::vector<nameId>> withWholeFirst(std::size_t nameCount,
                                                const std::vector<std::vector<nameId>>& rest) {
  std::vector<std::vector<nameId>> all;
  all.reserve(rest.size() + 1);
  auto& whole = all.emplace_back(nameCount);
  for (std::size_t id = 0; id < nameCount; ++id) {
    whole[id] = static_cast<nameId>(id);
  }
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}

} // namespace

closureOracle::closureOracle(setList left, setList right, std::size_t nameCount,
                             const std::vector<std::vector<nameId>>& components)
    : left_(std::move(left)), right_(std::move(right)), names_(nameCount),
      index_(left_, right_, nameCount, withWholeFirst(nameCount, components)), engine_(index_),
      stamps_(nameCount, 0) {
  all_.resize(nameCount);
  for (std::size_t id = 0; id < nameCount; ++id) {
    all_[id] = static_cast<nameId>(id);
  }
}

std::vector<nameId> closureOracle::closure(std::span<const nameId> x) {
  return closureWithin(unlimited, x);
}

std::vector<nameId> closureOracle::closureWithin(std::size_t c, std::span<const nameId> x) {
  found_.clear();
  engine_.close(c == unlimited ? 0 : c + 1, x, nullptr, unlimited, found_);
  ownSteps_ += found_.size();
  std::vector<nameId> result(found_);
  std::sort(result.begin(), result.end());
  return result;
}

std::vector<nameId> closureOracle::reachedOf(std::span<const nameId> x,
                                             std::span<const nameId> wanted) {
  nextRound(mark_, stamps_);
  for (const nameId id : wanted) {
    stamps_[id] = mark_;
  }
  const closureEngine::awaited goal{&stamps_, mark_, wanted.size(), true};
  found_.clear();
  engine_.close(0, x, &goal, unlimited, found_);
  ownSteps_ += wanted.size() + found_.size();
  std::vector<nameId> result;
  for (const nameId id : found_) {
    if (stamps_[id] == mark_) {
      result.push_back(id);
    }
  }
  std::sort(result.begin(), result.end());
  return result;
}

bool closureOracle::isSuperkey(std::span<const nameId> x) {
  return reachedOf(x, all_).size() == names_;
}

// --- closures over single dependencies ---

namespace {

// Per name, the indices of the cover's dependencies that hold it on the side
// `sideOf` gives (their left sides, or their right-hand names), ascending:
// one array, cut per name.
class dependenciesByName {
public:
  template <typename SideOf>
  dependenciesByName(std::span<const singleDependency> cover, std::size_t nameCount, SideOf sideOf)
      : start_(nameCount + 1, 0) {
    for (const auto& d : cover) {
      for (const nameId id : sideOf(d)) {
        ++start_[id + 1];
      }
    }
    for (std::size_t id = 0; id < nameCount; ++id) {
      start_[id + 1] += start_[id];
    }
    indices_.resize(start_[nameCount]);
    auto next = start_;
    for (std::size_t j = 0; j < cover.size(); ++j) {
      for (const nameId id : sideOf(cover[j])) {
        indices_[next[id]++] = static_cast<std::uint32_t>(j);
      }
    }
  }
  std::span<const std::uint32_t> of(nameId id) const {
    return {indices_.data() + start_[id], start_[id + 1] - start_[id]};
  }

private:
  std::vector<std::size_t> start_;
  std::vector<std::uint32_t> indices_;
};

std::span<const nameId> leftOf(const singleDependency& d) { return d.left; }
std::span<const nameId> rightOf(const singleDependency& d) { return {&d.right, 1}; }

// The usual linear closure (a counter per dependency, a queue of names) over
// the cover's single dependencies, for the questions the engine's groups do
// not answer: one that leaves out the dependencies of one right-hand name,
// and one kept open while names are added. Its state is stamped with an
// epoch, so that starting a closure clears nothing; `steps` counts the
// dependencies looked at, for the budgets.
class singleClosure {
public:
  singleClosure(std::span<const singleDependency> cover, std::size_t nameCount)
      : cover_(cover), byLeft_(cover, nameCount, leftOf), byRight_(cover, nameCount, rightOf),
        nameEpoch_(nameCount, 0), needEpoch_(cover.size(), 0), need_(cover.size(), 0),
        coneEpoch_(cover.size(), 0), nameCone_(nameCount, 0) {
    for (std::size_t j = 0; j < cover.size(); ++j) {
      if (cover[j].left.empty()) {
        empty_.push_back(static_cast<std::uint32_t>(j));
      }
    }
  }

  std::span<const std::uint32_t> producersOf(nameId id) const { return byRight_.of(id); }
  std::span<const std::uint32_t> emptyLeft() const { return empty_; }

  // The cone of `targets`: the dependencies from which a chain leads to one
  // of them, marked until the next call. Only the right-hand name `shut` is
  // not followed backwards (none when it is past every id).
  void markCone(std::span<const nameId> targets, std::size_t shut) {
    nextRound(coneRound_, coneEpoch_, nameCone_);
    queue_.clear();
    for (const nameId id : targets) {
      enterCone(id);
    }
    // By index: the queue grows while it is walked.
    for (std::size_t q = 0; q < queue_.size(); ++q) { // NOLINT(modernize-loop-convert)
      if (queue_[q] == shut) {
        continue;
      }
      for (const std::uint32_t j : producersOf(queue_[q])) {
        ++steps;
        if (coneEpoch_[j] != coneRound_) {
          coneEpoch_[j] = coneRound_;
          steps += cover_[j].left.size();
          for (const nameId id : cover_[j].left) {
            enterCone(id);
          }
        }
      }
    }
  }
  bool inCone(std::size_t j) const { return coneEpoch_[j] == coneRound_; }
  bool nameInCone(nameId id) const { return nameCone_[id] == coneRound_; }
  // The names of the last cone, in the order found.
  std::span<const nameId> coneNames() const { return queue_; }

  // A new, empty closure.
  void start() {
    nextRound(epoch_, nameEpoch_, needEpoch_);
    pending_.clear();
    size_ = 0;
  }
  bool has(nameId id) const { return nameEpoch_[id] == epoch_; }
  std::size_t size() const { return size_; }
  void add(nameId id) {
    if (nameEpoch_[id] != epoch_) {
      nameEpoch_[id] = epoch_;
      ++size_;
      pending_.push_back(id);
    }
  }
  // Follows the names added: each dependency j whose left-hand side is then
  // all in the closure is handed to `complete(j)`, which returns whether its
  // right-hand name is to be added, or stops the run by setting `stop`.
  template <typename Complete> void run(Complete&& complete, const bool& stop) {
    while (!pending_.empty() && !stop) {
      const nameId id = pending_.back();
      pending_.pop_back();
      for (const std::uint32_t j : byLeft_.of(id)) {
        if (stop) {
          break;
        }
        ++steps;
        if (needEpoch_[j] != epoch_) {
          needEpoch_[j] = epoch_;
          need_[j] = static_cast<std::uint32_t>(cover_[j].left.size());
        }
        if (--need_[j] == 0 && complete(j)) {
          add(cover_[j].right);
        }
      }
    }
  }

  std::size_t steps = 0;

private:
  void enterCone(nameId id) {
    if (nameCone_[id] != coneRound_) {
      nameCone_[id] = coneRound_;
      queue_.push_back(id);
    }
  }

  std::span<const singleDependency> cover_;
  dependenciesByName byLeft_, byRight_;
  std::vector<std::uint32_t> empty_;
  std::uint32_t epoch_ = 0;
  std::vector<std::uint32_t> nameEpoch_, needEpoch_, need_;
  std::vector<nameId> pending_;
  std::size_t size_ = 0;
  std::uint32_t coneRound_ = 0;
  std::vector<std::uint32_t> coneEpoch_, nameCone_;
  std::vector<nameId> queue_;
};

} // namespace

// --- the minimal cover ---

namespace {

// The left-reduced dependencies of one group X -> A: for each name b of X in
// turn, the right-hand names that closure(X - b) still holds move to a left
// side without b. One pass suffices: a name kept stays needed once others
// are dropped, since dropping names only shrinks closures. The right-hand
// names are tried together, each left side with its own share. Once the
// oracle's steps pass `stepLimit`, no more names are tried: every part is
// still implied by X -> A, and together they still imply it.
void leftReduce(closureOracle& oracle, std::span<const nameId> x, std::span<const nameId> targets,
                std::size_t stepLimit, std::size_t& compared, std::vector<singleDependency>& out) {
  struct part {
    std::vector<nameId> left, right;
  };
  std::vector<part> parts{{std::vector<nameId>(x.begin(), x.end()),
                           std::vector<nameId>(targets.begin(), targets.end())}};
  for (const nameId b : x) {
    if (oracle.steps() + compared > stepLimit) {
      break;
    }
    const std::size_t before = parts.size();
    compared += before;
    for (std::size_t p = 0; p < before; ++p) {
      if (parts[p].right.empty() ||
          !std::binary_search(parts[p].left.begin(), parts[p].left.end(), b)) {
        continue;
      }
      auto smaller = without(parts[p].left, b);
      const auto moved = oracle.reachedOf(smaller, parts[p].right);
      if (moved.empty()) {
        continue;
      }
      parts[p].right = minus(parts[p].right, moved);
      compared += parts.size() + parts[p].right.size() + moved.size();
      const auto same = std::find_if(parts.begin(), parts.end(),
                                     [&](const part& other) { return other.left == smaller; });
      if (same != parts.end()) {
        same->right = united(same->right, moved);
      } else {
        parts.push_back({std::move(smaller), moved});
      }
    }
  }
  for (const auto& p : parts) {
    for (const nameId a : p.right) {
      out.push_back({p.left, a});
    }
  }
}

// Whether cover[i] (X -> a), one of `mine`, the live dependencies that yield
// a, is implied by the other live ones: whether closure(X), following only
// the dependencies in the cone marked for a that do not yield a, completes
// the left side of another of them.
bool impliedByOthers(singleClosure& closure, const std::vector<singleDependency>& cover,
                     const std::vector<std::uint8_t>& alive, std::span<const std::uint32_t> mine,
                     std::uint32_t i) {
  const nameId a = cover[i].right;
  closure.steps += mine.size() + closure.emptyLeft().size() + cover[i].left.size();
  bool implied = std::any_of(mine.begin(), mine.end(), [&](std::uint32_t j) {
    return j != i && alive[j] != 0 && cover[j].left.empty();
  });
  closure.start();
  for (const nameId id : cover[i].left) {
    closure.add(id);
  }
  for (const std::uint32_t j : closure.emptyLeft()) {
    if (alive[j] != 0 && closure.inCone(j) && cover[j].right != a) {
      closure.add(cover[j].right);
    }
  }
  closure.run(
      [&](std::uint32_t j) {
        if (cover[j].right == a) {
          implied = implied || (j != i && alive[j] != 0);
          return false;
        }
        return alive[j] != 0 && closure.inCone(j);
      },
      implied);
  return implied;
}

// Drops the dependencies implied by the others, one right-hand name a at a
// time. X -> a is implied by the rest exactly when some other Y -> a has Y
// within closure(X) under the dependencies that do not yield a (until a is
// first derived, none of those is used; after, nothing more is needed). So
// the closure for a follows only those dependencies, and only the ones that
// can lead to a left side of an a-dependency, and it stops as soon as such a
// left side is complete. Past `budget` steps it stops dropping (what is left
// is still equivalent) and returns false.
bool dropRedundant(std::size_t nameCount, std::vector<singleDependency>& cover, std::size_t budget,
                   const progressObserver& progress) {
  singleClosure closure(cover, nameCount);
  std::vector<std::uint8_t> alive(cover.size(), 1);
  std::vector<nameId> lefts;
  bool whole = true;
  for (nameId a = 0; a < nameCount && whole; ++a) {
    if (progress && a % 1024 == 0) {
      progress("dropping implied dependencies", a, nameCount);
    }
    const auto mine = closure.producersOf(a);
    if (mine.size() < 2) {
      continue; // the only way to a cannot be implied by the others
    }
    lefts.clear();
    for (const std::uint32_t i : mine) {
      lefts.insert(lefts.end(), cover[i].left.begin(), cover[i].left.end());
    }
    closure.steps += lefts.size();
    closure.markCone(lefts, a);
    for (const std::uint32_t i : mine) {
      // A dependency left undecided is kept.
      if (closure.steps > budget) {
        whole = false;
        break;
      }
      if (impliedByOthers(closure, cover, alive, mine, i)) {
        alive[i] = 0;
      }
    }
  }
  std::vector<singleDependency> kept;
  for (std::size_t i = 0; i < cover.size(); ++i) {
    if (alive[i] != 0) {
      kept.push_back(std::move(cover[i]));
    }
  }
  cover = std::move(kept);
  return whole && closure.steps <= budget;
}

bool coverOrder(const singleDependency& a, const singleDependency& b) {
  return a.right != b.right ? a.right < b.right : a.left < b.left;
}

} // namespace

reducedCover reduceCover(const designModel& model, std::size_t budget,
                         const progressObserver& progress) {
  const setList& lefts = model.groupLeft();
  const setList& rights = model.groupRight();
  closureOracle oracle(lefts, rights, model.nameCount());
  reducedCover result;
  auto& cover = result.dependencies;
  std::size_t compared = 0;
  for (std::size_t g = 0; g < lefts.size(); ++g) {
    if (progress && g % 1024 == 0) {
      progress("reducing left-hand sides", g, lefts.size());
    }
    const auto targets = minus(rights[g], lefts[g]);
    if (!targets.empty()) {
      leftReduce(oracle, lefts[g], targets, budget, compared, cover);
    }
  }
  const std::size_t spent = oracle.steps() + compared;
  std::sort(cover.begin(), cover.end(), coverOrder);
  cover.erase(std::unique(cover.begin(), cover.end()), cover.end());
  if (spent > budget ||
      !dropRedundant(model.nameCount(), cover, budget - std::min(spent, budget), progress)) {
    result.budget = budget;
  }
  return result;
}

std::vector<singleDependency> minimalCover(const designModel& model,
                                           const progressObserver& progress) {
  return reduceCover(model, coverBudget, progress).dependencies;
}

// --- candidate keys ---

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
    closure_.markCone(target, ~std::size_t{0});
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
          reached = reached || cover_[j].right == b;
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
        giveUp(false);
        break;
      }
      if (known) {
        continue;
      }
      if (others.size() == most) {
        found.complete = false;
        break;
      }
      others.push_back(search.reduce(s));
      // Each key is kept whole in the answer, the essential names with it.
      search.spend(search.essentialCount() + others.back().size());
      if (search.overBudget()) {
        giveUp(true);
        break;
      }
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

// --- the chase ---

namespace {

// The chase of the tableau, kept sparse: a row holds only the cells whose
// symbol it shares with some other row or that are distinguished; every
// other cell holds a symbol of its own, which equals no other cell, so a row
// with one of those on a left-hand side agrees with no row there. Equal
// symbols of a column are one class of a union-find whose cells are listed
// per class, the distinguished symbol of column a being class a. For each
// dependency X -> a, a table maps the classes of X that some row has to the
// class of a that those rows share. So the work grows with the cells that
// come to be shared, not with components times names, and the rows are
// followed depth first, so that a row that becomes complete does so early.
class sparseChase {
public:
  sparseChase(const designModel& model, std::span<const singleDependency> cover)
      : model_(model), cover_(cover), rows_(model.components().size()), columns_(model.nameCount()),
        count_(rows_, 0), byLeft_(cover, columns_, leftOf) {
    for (std::size_t a = 0; a < columns_; ++a) {
      newClass(true);
    }
  }

  // Chases until some row is complete, nothing changes, or more than
  // `budget` steps were taken. Returns the complete row, if any.
  enum class outcome : std::uint8_t { complete, fixpoint, overBudget };
  outcome run(std::size_t budget) {
    for (std::size_t r = 0; r < rows_; ++r) {
      for (const nameId a : model_.components()[r]) {
        joinClass(newCell(r, a), a);
      }
    }
    std::vector<std::uint32_t> emptyLeft;
    for (std::size_t j = 0; j < cover_.size(); ++j) {
      if (cover_[j].left.empty()) {
        emptyLeft.push_back(static_cast<std::uint32_t>(j));
      }
    }
    for (std::size_t r = 0; r < rows_; ++r) {
      if (count_[r] == columns_) {
        return outcome::complete;
      }
      if (work_ > budget) {
        return outcome::overBudget;
      }
      for (const nameId a : model_.components()[r]) {
        shared(r, a);
      }
      work_ += emptyLeft.size();
      for (const std::uint32_t j : emptyLeft) {
        events_.push_back({static_cast<std::uint32_t>(r), j});
      }
    }
    while (!events_.empty()) {
      if (++work_ > budget) {
        return outcome::overBudget;
      }
      const auto [r, j] = events_.back();
      events_.pop_back();
      if (apply(r, j)) {
        return outcome::complete;
      }
    }
    return outcome::fixpoint;
  }

  std::size_t distinguished(std::size_t r) const { return count_[r]; }
  // The columns where row r is not distinguished, ascending.
  std::vector<nameId> lacking(std::size_t r) {
    std::vector<nameId> out;
    for (std::size_t a = 0; a < columns_; ++a) {
      const std::uint32_t c = classOf(r, static_cast<nameId>(a));
      if (c == none || marked_[c] == 0) {
        out.push_back(static_cast<nameId>(a));
      }
    }
    return out;
  }

private:
  static constexpr std::uint32_t none = ~std::uint32_t{0};
  struct cell {
    std::uint32_t row, column, next;
  };
  struct event {
    std::uint32_t row, dependency;
  };

  std::uint32_t newClass(bool isDistinguished) {
    const auto c = static_cast<std::uint32_t>(parent_.size());
    parent_.push_back(c);
    size_.push_back(0);
    head_.push_back(none);
    tail_.push_back(none);
    marked_.push_back(isDistinguished ? 1 : 0);
    return c;
  }
  std::uint32_t find(std::uint32_t c) {
    while (parent_[c] != c) {
      parent_[c] = parent_[parent_[c]];
      c = parent_[c];
    }
    return c;
  }
  std::uint32_t newCell(std::size_t r, nameId a) {
    ++work_;
    const auto at = static_cast<std::uint32_t>(cells_.size());
    cells_.push_back({static_cast<std::uint32_t>(r), a, none});
    cellOf_.emplace(key(r, a), at);
    return at;
  }
  static std::uint64_t key(std::size_t r, nameId a) {
    return (static_cast<std::uint64_t>(r) << 32) | a;
  }
  // The class of row r's cell in column a, or none for a symbol of its own.
  std::uint32_t classOf(std::size_t r, nameId a) {
    const auto at = cellOf_.find(key(r, a));
    return at == cellOf_.end() ? none : find(classOfCell_.at(at->second));
  }
  void joinClass(std::uint32_t c, std::uint32_t into) {
    if (classOfCell_.size() <= c) {
      classOfCell_.resize(c + 1, none);
    }
    classOfCell_[c] = into;
    cells_[c].next = none;
    if (tail_[into] == none) {
      head_[into] = c;
    } else {
      cells_[tail_[into]].next = c;
    }
    tail_[into] = c;
    ++size_[into];
    if (marked_[into] != 0) {
      ++count_[cells_[c].row];
    }
  }
  // Row r's cell in column a now has a class: the dependencies whose left
  // side row r now shares wholly are to be applied to it.
  void shared(std::size_t r, nameId a) {
    for (const std::uint32_t j : byLeft_.of(a)) {
      const auto& left = cover_[j].left;
      work_ += left.size();
      if (std::all_of(left.begin(), left.end(),
                      [&](nameId b) { return cellOf_.contains(key(r, b)); })) {
        events_.push_back({static_cast<std::uint32_t>(r), j});
      }
    }
  }
  // Applies X -> a to row r: true when that makes a row complete.
  bool apply(std::size_t r, std::uint32_t j) {
    const auto& d = cover_[j];
    work_ += d.left.size();
    probe_.assign(1, j);
    for (const nameId b : d.left) {
      const std::uint32_t c = classOf(r, b);
      if (c == none) {
        return false;
      }
      probe_.push_back(c);
    }
    const std::uint32_t mine = classOf(r, d.right);
    const auto [at, fresh] = table_.try_emplace(probe_, mine);
    if (fresh) {
      if (mine == none) {
        const std::uint32_t c = newClass(false);
        at->second = c;
        joinClass(newCell(r, d.right), c);
        shared(r, d.right);
      }
      return false;
    }
    const std::uint32_t theirs = find(at->second);
    if (mine == none) {
      joinClass(newCell(r, d.right), theirs);
      shared(r, d.right);
      return count_[r] == columns_;
    }
    return mine != theirs && unite(mine, theirs);
  }
  // Unites two classes of one column; true when that makes a row complete.
  bool unite(std::uint32_t a, std::uint32_t b) {
    if (size_[a] < size_[b]) {
      std::swap(a, b);
    }
    bool complete = false;
    // The rows of a class that becomes distinguished gain a column each.
    if (marked_[a] != marked_[b]) {
      const std::uint32_t plain = marked_[a] != 0 ? b : a;
      for (std::uint32_t c = head_[plain]; c != none; c = cells_[c].next) {
        ++work_;
        complete = ++count_[cells_[c].row] == columns_ || complete;
      }
      marked_[a] = 1;
    }
    parent_[b] = a;
    size_[a] += size_[b];
    // The rows of the smaller class now show another class on that column.
    for (std::uint32_t c = head_[b]; c != none; c = cells_[c].next) {
      ++work_;
      classOfCell_[c] = a;
      shared(cells_[c].row, cells_[c].column);
    }
    cells_[tail_[a]].next = head_[b];
    tail_[a] = tail_[b];
    return complete;
  }

  struct probeHash {
    std::size_t operator()(const std::vector<std::uint32_t>& v) const {
      std::uint64_t h = 0x9E3779B97F4A7C15ULL;
      for (const std::uint32_t x : v) {
        h = (h ^ x) * 0x100000001B3ULL;
        h ^= h >> 29;
      }
      return static_cast<std::size_t>(h);
    }
  };

  const designModel& model_;
  std::span<const singleDependency> cover_;
  std::size_t rows_, columns_;
  std::vector<std::size_t> count_; // distinguished columns per row
  dependenciesByName byLeft_;
  std::vector<std::uint32_t> parent_, size_, head_, tail_;
  std::vector<std::uint8_t> marked_; // the class holds the distinguished symbol
  std::vector<cell> cells_;
  std::vector<std::uint32_t> classOfCell_;
  std::unordered_map<std::uint64_t, std::uint32_t> cellOf_;
  std::unordered_map<std::vector<std::uint32_t>, std::uint32_t, probeHash> table_;
  std::vector<std::uint32_t> probe_;
  std::vector<event> events_;
  std::size_t work_ = 0; // steps, cells made, names looked at
};

} // namespace

losslessJoin chase(const designModel& model, std::span<const singleDependency> cover,
                   std::size_t budget) {
  losslessJoin result;
  if (!model.outside().empty()) {
    result.why = losslessJoin::reason::outsideU;
    result.lacking = model.outside();
    return result;
  }
  if (model.components().empty()) {
    result.why = losslessJoin::reason::noComponent;
    return result;
  }
  sparseChase tableau(model, cover);
  switch (tableau.run(budget)) {
  case sparseChase::outcome::complete:
    result.lossless = true;
    return result;
  case sparseChase::outcome::overBudget:
    result.why = losslessJoin::reason::undecided;
    result.budget = budget;
    return result;
  case sparseChase::outcome::fixpoint:
    break;
  }
  result.why = losslessJoin::reason::bestRow;
  std::size_t best = 0;
  for (std::size_t r = 0; r < model.components().size(); ++r) {
    if (tableau.distinguished(r) > tableau.distinguished(best)) {
      best = r;
    }
  }
  result.bestRow = best;
  result.lacking = tableau.lacking(best);
  return result;
}

// --- the normal form of a component ---

namespace {

// The next set of the same size as `mask` in increasing order, or 0 past the
// last one within `full`.
std::uint64_t nextOfSameSize(std::uint64_t mask, std::uint64_t full) {
  const std::uint64_t lowest = mask & (~mask + 1);
  const std::uint64_t ripple = mask + lowest;
  if (ripple == 0) {
    return 0;
  }
  const std::uint64_t next = (((ripple ^ mask) >> 2) / lowest) | ripple;
  return (next & ~full) != 0 ? 0 : next;
}

struct localNames {
  std::span<const nameId> names;

  std::vector<nameId> ids(std::uint64_t mask) const {
    std::vector<nameId> out;
    for (; mask != 0; mask &= mask - 1) {
      out.push_back(names[static_cast<std::size_t>(std::countr_zero(mask))]);
    }
    return out;
  }
  std::uint64_t mask(std::span<const nameId> ids) const {
    std::uint64_t m = 0;
    for (const nameId id : ids) {
      const auto at = std::lower_bound(names.begin(), names.end(), id);
      if (at != names.end() && *at == id) {
        m |= std::uint64_t{1} << static_cast<unsigned>(at - names.begin());
      }
    }
    return m;
  }
  singleDependency dependency(std::uint64_t left, unsigned right) const {
    return {ids(left), names[right]};
  }
};

} // namespace

namespace {

// The steps spent on one component: those of its closures, counted by the
// oracle, and `own`, the sets made and compared beside them.
// Besides, the subsets tried (each closure one, and each set made while the
// keys are dualized a 64th) may not pass subsetBudget, the older and coarser
// measure, which bites first on most wide components that cannot be decided.
struct componentSteps {
  componentSteps(closureOracle& oracle, std::size_t c, std::size_t budget)
      : oracle(oracle), c(c), budget(budget), start(oracle.steps()) {}

  bool overTries() const { return tries > subsetBudget; }
  bool over() const { return oracle.steps() - start + own > budget || overTries(); }
  // The names of the component that closure(mask) holds.
  std::uint64_t closed(const localNames& local, std::uint64_t mask) {
    own += 1;
    tries += 1;
    return local.mask(oracle.closureWithin(c, local.ids(mask)));
  }
  // Why the component is undecided, once over().
  std::string why() const {
    return overTries() ? "more than " + std::to_string(subsetBudget) +
                             " subsets of its names would have to be tried"
                       : "its keys and form would take more than " + std::to_string(budget) +
                             " closure steps";
  }

  closureOracle& oracle;
  std::size_t c, budget, start;
  std::size_t own = 0, tries = 0;
};

// The keys and forms of one component found through its keys and their dual,
// the maximal subsets that are no superkey (the complements of the minimal
// sets that meet every key). Every X -> a that holds on the component with X
// no superkey has X within such a subset S, and a in S, since S is closed;
// so a in closure(S - a). Hence the component is in BCNF exactly when no
// name a of any such S is in closure(S - a), and in 3NF exactly when no
// non-prime one is. Keys are found one from another by the same duality: a
// complement of a minimal set that meets every known key either is no
// superkey, or holds a key not yet known. The work grows with the keys, not
// with the subsets of the names, so a wide table with a few keys costs a few
// closures per name; it is counted against `budget` in closure steps and sets
// made, and nothing is answered when it runs out.
class dualSearch {
public:
  dualSearch(closureOracle& oracle, std::size_t c, const localNames& local, std::uint64_t full,
             std::size_t budget)
      : spent_(oracle, c, budget), local_(local), full_(full) {}

  bool overBudget() const { return spent_.over(); }
  std::size_t ownSteps() const { return spent_.own; }
  std::string why() const { return spent_.why(); }

  std::uint64_t closed(std::uint64_t mask) { return spent_.closed(local_, mask); }

  // Fills keys and antiKeys; false when the budget ran out first.
  bool findKeys() {
    keys.push_back(reduce(full_));
    while (!overBudget()) {
      const auto meets = transversals();
      if (overBudget()) {
        return false;
      }
      bool grown = false;
      for (const std::uint64_t t : meets) {
        const std::uint64_t s = full_ & ~t;
        if (closed(s) == full_) {
          keys.push_back(reduce(s));
          grown = true;
          break;
        }
      }
      if (!grown) {
        for (const std::uint64_t t : meets) {
          antiKeys.push_back(full_ & ~t);
        }
        return !overBudget();
      }
    }
    return false;
  }

  // A dependency S - a -> a that holds, for a name a of `allowed` in an
  // anti-key S, with its left side made minimal; or nothing.
  std::optional<std::pair<std::uint64_t, unsigned>> violation(std::uint64_t allowed) {
    for (const std::uint64_t s : antiKeys) {
      for (std::uint64_t rest = s & allowed; rest != 0 && !overBudget(); rest &= rest - 1) {
        const auto a = static_cast<unsigned>(std::countr_zero(rest));
        const std::uint64_t bit = std::uint64_t{1} << a;
        std::uint64_t x = s & ~bit;
        if ((closed(x) & bit) == 0) {
          continue;
        }
        for (std::uint64_t drop = x; drop != 0; drop &= drop - 1) {
          const std::uint64_t smaller = x & ~(drop & (~drop + 1));
          if ((closed(smaller) & bit) != 0) {
            x = smaller;
          }
        }
        return std::pair{x, a};
      }
    }
    return std::nullopt;
  }

  std::vector<std::uint64_t> keys, antiKeys;

private:
  // A key within the superkey s: each name dropped in turn where the rest is
  // still a superkey.
  std::uint64_t reduce(std::uint64_t s) {
    for (std::uint64_t rest = s; rest != 0 && !overBudget(); rest &= rest - 1) {
      const std::uint64_t smaller = s & ~(rest & (~rest + 1));
      if (closed(smaller) == full_) {
        s = smaller;
      }
    }
    return s;
  }
  // The minimal sets that meet every key, built key by key (Berge).
  std::vector<std::uint64_t> transversals() {
    std::vector<std::uint64_t> meets{0};
    for (const std::uint64_t k : keys) {
      std::vector<std::uint64_t> next;
      for (const std::uint64_t t : meets) {
        if ((t & k) != 0) {
          next.push_back(t);
          continue;
        }
        for (std::uint64_t rest = k; rest != 0; rest &= rest - 1) {
          next.push_back(t | (rest & (~rest + 1)));
        }
      }
      std::sort(next.begin(), next.end(), [](std::uint64_t a, std::uint64_t b) {
        return std::popcount(a) != std::popcount(b) ? std::popcount(a) < std::popcount(b) : a < b;
      });
      next.erase(std::unique(next.begin(), next.end()), next.end());
      meets.clear();
      for (const std::uint64_t t : next) {
        spent_.own += meets.size() / 64 + 1;
        spent_.tries += meets.size() / 64 + 1;
        if (overBudget()) {
          return {};
        }
        if (std::none_of(meets.begin(), meets.end(),
                         [&](std::uint64_t m) { return (m & t) == m; })) {
          meets.push_back(t);
        }
      }
    }
    return meets;
  }

  componentSteps spent_;
  const localNames& local_;
  std::uint64_t full_;
};

} // namespace

namespace {

// A violation of 2NF, given the keys, the prime names and a component's
// closures: a non-prime name that depends on a part of a key depends on the
// key less one name, a superset of that part. As (part, name), if any.
template <typename ClosedOf>
std::optional<std::pair<std::uint64_t, unsigned>>
partialDependency(const std::vector<std::uint64_t>& keys, std::uint64_t prime, std::uint64_t full,
                  ClosedOf&& closedOf) {
  for (const std::uint64_t k : keys) {
    for (std::uint64_t rest = k; rest != 0; rest &= rest - 1) {
      const std::uint64_t part = k & ~(rest & (~rest + 1));
      const std::uint64_t beyond = closedOf(part) & ~prime & full;
      if (beyond != 0) {
        return std::pair{part, static_cast<unsigned>(std::countr_zero(beyond))};
      }
    }
  }
  return std::nullopt;
}

std::uint64_t unionOf(const std::vector<std::uint64_t>& sets) {
  std::uint64_t all = 0;
  for (const std::uint64_t s : sets) {
    all |= s;
  }
  return all;
}

// What trying every subset of a component in order of size finds: a visited
// superkey is then a key, since every superset of a key found is skipped;
// every non-superkey is visited, so every dependency X -> a of the projection
// with X no superkey is seen.
struct subsetScan {
  bool holdsKey(std::uint64_t set) const {
    return std::any_of(keys.begin(), keys.end(), [&](std::uint64_t k) { return (set & k) == k; });
  }
  // Notes what the non-superkey x yields beyond itself.
  void noteDependencies(std::uint64_t x, std::uint64_t closed) {
    for (std::uint64_t extra = closed & ~x; extra != 0; extra &= extra - 1) {
      const auto a = static_cast<unsigned>(std::countr_zero(extra));
      if (!dependentOn[a]) {
        dependentOn[a] = x;
      }
      if (!bcnfViolation) {
        bcnfViolation = std::pair{x, a};
      }
    }
  }

  std::vector<std::uint64_t> keys;
  std::optional<std::pair<std::uint64_t, unsigned>> bcnfViolation;
  std::vector<std::optional<std::uint64_t>> dependentOn; // per name: a non-superkey X
};

// The scan of the component's subsets, or nothing once `spent` is over its
// budget (each subset counts a step for each key it is compared with).
std::optional<subsetScan> scanSubsets(componentSteps& spent, const localNames& local, std::size_t m,
                                      std::uint64_t full) {
  subsetScan scan;
  scan.dependentOn.resize(m);
  for (std::size_t size = 0; size <= m; ++size) {
    std::uint64_t mask = size == 0 ? 0 : (size == 64 ? full : (std::uint64_t{1} << size) - 1);
    for (bool more = true; more; mask = nextOfSameSize(mask, full), more = mask != 0) {
      spent.own += 1 + scan.keys.size();
      spent.tries += 1;
      if (spent.over()) {
        return std::nullopt;
      }
      if (scan.holdsKey(mask)) {
        continue;
      }
      const std::uint64_t closed = spent.closed(local, mask);
      if (closed == full) {
        scan.keys.push_back(mask);
      } else {
        scan.noteDependencies(mask, closed);
      }
      if (size == 0) {
        break;
      }
    }
  }
  return scan;
}

// The form from the keys and the first violation of each form found: BCNF
// without a BCNF violation, else 3NF without a 3NF one, else 2NF without a
// partial dependency, else 1NF.
using foundDependency = std::optional<std::pair<std::uint64_t, unsigned>>;
componentForm classify(const localNames& local, const std::vector<std::uint64_t>& keys,
                       const foundDependency& bcnf, const foundDependency& third,
                       const foundDependency& partial) {
  componentForm result;
  for (const std::uint64_t k : keys) {
    result.keys.push_back(local.ids(k));
  }
  const auto dependency = [&](const foundDependency& found) {
    return local.dependency(found->first, found->second);
  };
  if (!bcnf) {
    result.form = normalForm::bcnf;
  } else if (!third) {
    result.form = normalForm::third;
    result.violation = dependency(bcnf);
  } else if (partial) {
    result.form = normalForm::first;
    result.violation = dependency(partial);
  } else {
    result.form = normalForm::second;
    result.violation = dependency(third);
  }
  return result;
}

// The form of a component by trying its subsets in order of size, for when
// its keys are too many for the dual search but its subsets are few.
componentForm enumeratedForm(closureOracle& oracle, std::size_t c, std::span<const nameId> names,
                             std::size_t budget, std::size_t& own) {
  const std::size_t m = names.size();
  const localNames local{names};
  const std::uint64_t full = m == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << m) - 1;
  componentSteps spent(oracle, c, budget);
  const auto scan = scanSubsets(spent, local, m, full);
  if (!scan) {
    own += spent.own;
    componentForm result;
    result.undecidedWhy = spent.why();
    return result;
  }
  const std::uint64_t prime = unionOf(scan->keys);
  foundDependency third;
  for (unsigned a = 0; a < m && !third && scan->bcnfViolation; ++a) {
    if (scan->dependentOn[a] && (prime >> a & 1U) == 0) {
      third = std::pair{*scan->dependentOn[a], a};
    }
  }
  const foundDependency partial =
      third ? partialDependency(scan->keys, prime, full,
                                [&](std::uint64_t part) { return spent.closed(local, part); })
            : std::nullopt;
  own += spent.own;
  if (spent.over()) {
    componentForm result;
    result.undecidedWhy = spent.why();
    return result;
  }
  return classify(local, scan->keys, scan->bcnfViolation, third, partial);
}

} // namespace

namespace {

componentForm decideForm(closureOracle& oracle, std::size_t c, std::span<const nameId> names,
                         std::size_t budget, std::size_t& own) {
  const std::size_t m = names.size();
  if (m > widestComponent) {
    componentForm result;
    result.undecidedWhy = "it has more than " + std::to_string(widestComponent) + " names";
    return result;
  }
  const localNames local{names};
  const std::uint64_t full = m == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << m) - 1;
  dualSearch dual(oracle, c, local, full, budget);
  if (dual.findKeys()) {
    const std::uint64_t prime = unionOf(dual.keys);
    const auto bcnf = dual.violation(full);
    const auto third = bcnf ? dual.violation(full & ~prime) : std::nullopt;
    const foundDependency partial =
        third ? partialDependency(dual.keys, prime, full,
                                  [&](std::uint64_t part) { return dual.closed(part); })
              : std::nullopt;
    if (!dual.overBudget()) {
      own += dual.ownSteps();
      return classify(local, dual.keys, bcnf, third, partial);
    }
  }
  own += dual.ownSteps();
  if (m < 64 && (std::uint64_t{1} << m) <= subsetBudget) {
    return enumeratedForm(oracle, c, names, budget, own);
  }
  componentForm result;
  result.undecidedWhy = dual.why();
  return result;
}

} // namespace

componentForm formOf(closureOracle& oracle, std::size_t c, std::span<const nameId> names,
                     std::size_t budget) {
  const std::size_t before = oracle.steps();
  std::size_t own = 0;
  auto result = decideForm(oracle, c, names, budget, own);
  result.steps = oracle.steps() - before + own;
  return result;
}

std::vector<componentForm> formsOf(closureOracle& oracle,
                                   const std::vector<std::vector<nameId>>& components,
                                   std::size_t each, std::size_t all,
                                   const progressObserver& progress) {
  // Each component has its own budget, within one for them all, so that
  // many costly components cannot add up beyond it.
  std::vector<componentForm> forms;
  std::size_t spent = 0;
  for (std::size_t c = 0; c < components.size(); ++c) {
    if (progress) {
      progress("normal forms of the components", c, components.size());
    }
    const auto& names = components[c];
    const std::size_t left = all - std::min(spent, all);
    auto form = formOf(oracle, c, names, std::min(left, each));
    spent += form.steps;
    if (left < each && form.form == normalForm::undecided && names.size() <= widestComponent) {
      form.undecidedWhy = "the forms of all components would take more than " +
                          std::to_string(all) + " closure steps";
    }
    forms.push_back(std::move(form));
  }
  return forms;
}

// --- the whole analysis ---

closureOracle oracleOf(std::size_t nameCount, std::span<const singleDependency> cover,
                       const std::vector<std::vector<nameId>>& components) {
  setList left;
  setList right;
  for (const auto& d : cover) {
    left.append(d.left);
    right.append(std::span<const nameId>(&d.right, 1));
  }
  return {std::move(left), std::move(right), nameCount, components};
}

designAnalysis analyse(const inputFile& input, const designModel& model, std::size_t maxKeys,
                       const progressObserver& progress) {
  designAnalysis result;
  auto reduced = reduceCover(model, coverBudget, progress);
  result.cover = std::move(reduced.dependencies);
  result.coverBudget = reduced.budget;
  if (progress) {
    progress("finding the candidate keys", 0, 0);
  }
  result.keys = candidateKeys(model.nameCount(), result.cover, maxKeys);
  if (progress) {
    progress("chasing the tableau", 0, 0);
  }
  result.join = chase(model, result.cover);
  closureOracle oracle = oracleOf(model.nameCount(), result.cover, model.components());
  result.components = formsOf(oracle, model.components(), formBudget, formsBudget, progress);
  if (progress) {
    progress("checking preservation", 0, 0);
  }
  const explanation explained(input);
  result.stagedPreserved = explained.stagedPreservesAll();
  result.textbookPreserved = explained.textbookPreservesAll();
  return result;
}
