#include "design.h"
#include "explain.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <map>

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

// The cover's dependencies as the two sides of a list for an index.
void appendDependency(setList& left, setList& right, const singleDependency& d) {
  left.append(d.left);
  right.append(std::span<const nameId>(&d.right, 1));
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
  std::vector<std::vector<nameId>> lefts, rights;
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
  std::vector<nameId> result(found_);
  std::sort(result.begin(), result.end());
  return result;
}

std::vector<nameId> closureOracle::reachedOf(std::span<const nameId> x,
                                             std::span<const nameId> wanted) {
  if (++mark_ == 0) {
    std::fill(stamps_.begin(), stamps_.end(), 0);
    mark_ = 1;
  }
  for (const nameId id : wanted) {
    stamps_[id] = mark_;
  }
  const closureEngine::awaited goal{&stamps_, mark_, wanted.size(), true};
  found_.clear();
  engine_.close(0, x, &goal, unlimited, found_);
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

// --- the minimal cover ---

namespace {

// The left-reduced dependencies of one group X -> A: for each name b of X in
// turn, the right-hand names that closure(X - b) still holds move to a left
// side without b. One pass suffices: a name kept stays needed once others
// are dropped, since dropping names only shrinks closures. The right-hand
// names are tried together, each left side with its own share.
void leftReduce(closureOracle& oracle, std::span<const nameId> x, std::span<const nameId> targets,
                std::vector<singleDependency>& out) {
  struct part {
    std::vector<nameId> left, right;
  };
  std::vector<part> parts{{std::vector<nameId>(x.begin(), x.end()),
                           std::vector<nameId>(targets.begin(), targets.end())}};
  for (const nameId b : x) {
    const std::size_t before = parts.size();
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

// Drops the dependencies implied by the others, one right-hand name a at a
// time. X -> a is implied by the rest exactly when some other Y -> a has Y
// within closure(X) under the dependencies that do not yield a (until a is
// first derived, none of those is used; after, nothing more is needed). So
// the closures for a run on those dependencies alone, and only on the ones
// that can lead to a left side of an a-dependency.
void dropRedundant(std::size_t nameCount, std::vector<singleDependency>& cover,
                   const progressObserver& progress) {
  std::vector<std::vector<std::size_t>> yielding(nameCount);
  for (std::size_t i = 0; i < cover.size(); ++i) {
    yielding[cover[i].right].push_back(i);
  }
  std::vector<std::uint8_t> alive(cover.size(), 1);
  std::vector<std::uint8_t> seenName(nameCount, 0);
  std::vector<std::uint8_t> taken(cover.size(), 0);
  for (nameId a = 0; a < nameCount; ++a) {
    if (progress && a % 64 == 0) {
      progress("dropping implied dependencies", a, nameCount);
    }
    const auto& mine = yielding[a];
    if (mine.size() < 2) {
      continue; // the only way to a cannot be implied by the others
    }
    // The dependencies that can lead to a left side of an a-dependency.
    std::vector<nameId> queue;
    std::vector<nameId> wanted;
    std::fill(seenName.begin(), seenName.end(), 0);
    seenName[a] = 1;
    for (const std::size_t i : mine) {
      for (const nameId id : cover[i].left) {
        if (seenName[id] == 0) {
          seenName[id] = 1;
          queue.push_back(id);
          wanted.push_back(id);
        }
      }
    }
    setList left, right;
    std::vector<std::size_t> used;
    for (std::size_t q = 0; q < queue.size(); ++q) {
      for (const std::size_t j : yielding[queue[q]]) {
        if (alive[j] == 0 || taken[j] != 0) {
          continue;
        }
        taken[j] = 1;
        used.push_back(j);
        appendDependency(left, right, cover[j]);
        for (const nameId id : cover[j].left) {
          if (seenName[id] == 0) {
            seenName[id] = 1;
            queue.push_back(id);
          }
        }
      }
    }
    for (const std::size_t j : used) {
      taken[j] = 0;
    }
    std::sort(wanted.begin(), wanted.end());
    closureOracle oracle(std::move(left), std::move(right), nameCount);
    for (const std::size_t i : mine) {
      const auto reached = oracle.reachedOf(cover[i].left, wanted);
      const bool implied = std::any_of(mine.begin(), mine.end(), [&](std::size_t j) {
        return j != i && alive[j] != 0 &&
               std::includes(reached.begin(), reached.end(), cover[j].left.begin(),
                             cover[j].left.end());
      });
      if (implied) {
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
}

bool coverOrder(const singleDependency& a, const singleDependency& b) {
  return a.right != b.right ? a.right < b.right : a.left < b.left;
}

} // namespace

std::vector<singleDependency> minimalCover(const designModel& model,
                                           const progressObserver& progress) {
  const setList& lefts = model.groupLeft();
  const setList& rights = model.groupRight();
  closureOracle oracle(lefts, rights, model.nameCount());
  std::vector<singleDependency> cover;
  for (std::size_t g = 0; g < lefts.size(); ++g) {
    if (progress && g % 1024 == 0) {
      progress("reducing left-hand sides", g, lefts.size());
    }
    const auto targets = minus(rights[g], lefts[g]);
    if (!targets.empty()) {
      leftReduce(oracle, lefts[g], targets, cover);
    }
  }
  std::sort(cover.begin(), cover.end(), coverOrder);
  cover.erase(std::unique(cover.begin(), cover.end()), cover.end());
  dropRedundant(model.nameCount(), cover, progress);
  return cover;
}

// --- candidate keys ---

namespace {

closureOracle oracleOf(std::size_t nameCount, std::span<const singleDependency> cover,
                       const std::vector<std::vector<nameId>>& components = {}) {
  setList left, right;
  for (const auto& d : cover) {
    appendDependency(left, right, d);
  }
  return {std::move(left), std::move(right), nameCount, components};
}

// A key within the superkey `s`: each name is dropped in turn where the rest
// is still a superkey.
std::vector<nameId> reduceToKey(closureOracle& oracle, std::vector<nameId> s) {
  const auto names = s;
  for (const nameId b : names) {
    auto smaller = without(s, b);
    if (oracle.isSuperkey(smaller)) {
      s = std::move(smaller);
    }
  }
  return s;
}

} // namespace

keyList candidateKeys(std::size_t nameCount, std::span<const singleDependency> cover,
                      std::size_t most) {
  // Every key is found from another by one dependency (Lucchesi and Osborn):
  // for a key K and Y -> a, Y ∪ (K - a) is a superkey, and unless it holds a
  // key already known, it holds a new one.
  closureOracle oracle = oracleOf(nameCount, cover);
  std::vector<nameId> all(nameCount);
  for (std::size_t id = 0; id < nameCount; ++id) {
    all[id] = static_cast<nameId>(id);
  }
  keyList found;
  if (most == 0) {
    found.complete = false;
    return found;
  }
  found.keys.push_back(reduceToKey(oracle, all));
  std::vector<std::uint8_t> in(nameCount, 0);
  for (std::size_t i = 0; i < found.keys.size(); ++i) {
    for (const auto& d : cover) {
      auto s = united(d.left, without(found.keys[i], d.right));
      std::fill(in.begin(), in.end(), 0);
      for (const nameId id : s) {
        in[id] = 1;
      }
      const bool known = std::any_of(found.keys.begin(), found.keys.end(), [&](const auto& key) {
        return std::all_of(key.begin(), key.end(), [&](nameId id) { return in[id] != 0; });
      });
      if (known) {
        continue;
      }
      if (found.keys.size() == most) {
        found.complete = false;
        return found;
      }
      found.keys.push_back(reduceToKey(oracle, std::move(s)));
    }
  }
  return found;
}

// --- the chase ---

losslessJoin chase(const designModel& model, std::span<const singleDependency> cover) {
  losslessJoin result;
  const auto& components = model.components();
  if (!model.outside().empty()) {
    result.why = losslessJoin::reason::outsideU;
    result.lacking = model.outside();
    return result;
  }
  if (components.empty()) {
    result.why = losslessJoin::reason::noComponent;
    return result;
  }
  const std::size_t rows = components.size();
  const std::size_t columns = model.nameCount();
  // Column j of row r starts as the distinguished symbol 0 where component r
  // holds name j, else as r + 1, a symbol of its own. Equating symbols is
  // union-find per column, the distinguished symbol always the root.
  std::vector<std::uint32_t> parent(columns * (rows + 1));
  for (std::size_t j = 0; j < columns; ++j) {
    for (std::size_t s = 0; s <= rows; ++s) {
      parent[j * (rows + 1) + s] = static_cast<std::uint32_t>(s);
    }
  }
  std::vector<std::uint8_t> holds(rows * columns, 0);
  for (std::size_t r = 0; r < rows; ++r) {
    for (const nameId id : components[r]) {
      holds[r * columns + id] = 1;
    }
  }
  const auto find = [&](std::size_t j, std::uint32_t s) {
    std::uint32_t* p = &parent[j * (rows + 1)];
    while (p[s] != s) {
      p[s] = p[p[s]];
      s = p[s];
    }
    return s;
  };
  const auto symbol = [&](std::size_t r, std::size_t j) {
    return find(j, holds[r * columns + j] != 0 ? 0 : static_cast<std::uint32_t>(r + 1));
  };
  const auto distinguished = [&](std::size_t r) {
    std::size_t count = 0;
    for (std::size_t j = 0; j < columns; ++j) {
      count += symbol(r, j) == 0 ? 1 : 0;
    }
    return count;
  };
  std::vector<std::size_t> order(rows);
  for (bool changed = true; changed;) {
    changed = false;
    for (const auto& d : cover) {
      // Rows that agree on the left side must agree on the right-hand name.
      for (std::size_t r = 0; r < rows; ++r) {
        order[r] = r;
      }
      const auto less = [&](std::size_t a, std::size_t b) {
        for (const nameId j : d.left) {
          const auto sa = symbol(a, j);
          const auto sb = symbol(b, j);
          if (sa != sb) {
            return sa < sb;
          }
        }
        return false;
      };
      std::sort(order.begin(), order.end(), less);
      for (std::size_t i = 1; i < rows; ++i) {
        if (less(order[i - 1], order[i])) {
          continue;
        }
        const auto a = symbol(order[i - 1], d.right);
        const auto b = symbol(order[i], d.right);
        if (a != b) {
          parent[d.right * (rows + 1) + std::max(a, b)] = std::min(a, b);
          changed = true;
        }
      }
    }
    for (std::size_t r = 0; r < rows; ++r) {
      if (distinguished(r) == columns) {
        result.lossless = true;
        return result;
      }
    }
  }
  result.why = losslessJoin::reason::bestRow;
  std::size_t best = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    if (distinguished(r) > distinguished(best)) {
      best = r;
    }
  }
  result.bestRow = best;
  for (std::size_t j = 0; j < columns; ++j) {
    if (symbol(best, j) != 0) {
      result.lacking.push_back(static_cast<nameId>(j));
    }
  }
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

componentForm formOf(closureOracle& oracle, std::size_t c, std::span<const nameId> names,
                     std::size_t budget) {
  componentForm result;
  const std::size_t m = names.size();
  if (m > widestComponent) {
    result.undecidedWhy = "it has more than " + std::to_string(widestComponent) + " names";
    return result;
  }
  const localNames local{names};
  const std::uint64_t full = m == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << m) - 1;
  // Subsets in order of size: a visited superkey is then a key, since every
  // superset of a key found is skipped. Every non-superkey is visited, so
  // every dependency X -> a of the projection with X no superkey is seen.
  std::vector<std::uint64_t> keys;
  std::optional<singleDependency> bcnfViolation;
  std::vector<std::optional<std::uint64_t>> dependentOn(m); // per name: a non-superkey X
  std::size_t tried = 0;
  for (std::size_t size = 0; size <= m; ++size) {
    std::uint64_t mask = size == 0 ? 0 : (size == 64 ? full : (std::uint64_t{1} << size) - 1);
    for (bool more = true; more; mask = nextOfSameSize(mask, full), more = mask != 0) {
      if (++tried > budget) {
        result.keys.clear();
        result.undecidedWhy =
            "more than " + std::to_string(budget) + " subsets of its names would have to be tried";
        return result;
      }
      if (std::any_of(keys.begin(), keys.end(), [&](std::uint64_t k) { return (mask & k) == k; })) {
        continue;
      }
      const std::uint64_t closed = local.mask(oracle.closureWithin(c, local.ids(mask)));
      if (closed == full) {
        keys.push_back(mask);
        continue;
      }
      for (std::uint64_t extra = closed & ~mask; extra != 0; extra &= extra - 1) {
        const auto a = static_cast<unsigned>(std::countr_zero(extra));
        if (!dependentOn[a]) {
          dependentOn[a] = mask;
        }
        if (!bcnfViolation) {
          bcnfViolation = local.dependency(mask, a);
        }
      }
      if (size == 0) {
        break;
      }
    }
  }
  std::uint64_t prime = 0;
  for (const std::uint64_t k : keys) {
    prime |= k;
    result.keys.push_back(local.ids(k));
  }
  if (!bcnfViolation) {
    result.form = normalForm::bcnf;
    return result;
  }
  std::optional<singleDependency> thirdViolation;
  for (unsigned a = 0; a < m && !thirdViolation; ++a) {
    if (dependentOn[a] && (prime >> a & 1U) == 0) {
      thirdViolation = local.dependency(*dependentOn[a], a);
    }
  }
  if (!thirdViolation) {
    result.form = normalForm::third;
    result.violation = bcnfViolation;
    return result;
  }
  // A non-prime name that depends on a part of a key depends on the key less
  // one name, a superset of that part.
  for (const std::uint64_t k : keys) {
    for (std::uint64_t rest = k; rest != 0; rest &= rest - 1) {
      const std::uint64_t part = k & ~(rest & (~rest + 1));
      const std::uint64_t closed = local.mask(oracle.closureWithin(c, local.ids(part)));
      const std::uint64_t partial = closed & ~prime & full;
      if (partial != 0) {
        result.form = normalForm::first;
        result.violation = local.dependency(part, static_cast<unsigned>(std::countr_zero(partial)));
        return result;
      }
    }
  }
  result.form = normalForm::second;
  result.violation = thirdViolation;
  return result;
}

// --- the whole analysis ---

designAnalysis analyse(const inputFile& input, const designModel& model, std::size_t maxKeys,
                       const progressObserver& progress) {
  designAnalysis result;
  result.cover = minimalCover(model, progress);
  if (progress) {
    progress("finding the candidate keys", 0, 0);
  }
  result.keys = candidateKeys(model.nameCount(), result.cover, maxKeys);
  if (progress) {
    progress("chasing the tableau", 0, 0);
  }
  result.join = chase(model, result.cover);
  closureOracle oracle = oracleOf(model.nameCount(), result.cover, model.components());
  for (std::size_t c = 0; c < model.components().size(); ++c) {
    if (progress) {
      progress("normal forms of the components", c, model.components().size());
    }
    result.components.push_back(formOf(oracle, c, model.components()[c]));
  }
  if (progress) {
    progress("checking preservation", 0, 0);
  }
  const explanation explained(input);
  result.stagedPreserved = explained.stagedPreservesAll();
  result.textbookPreserved = explained.textbookPreservesAll();
  return result;
}
