#include "propose.h"

#include "bcnf_search.h"
#include "explain.h"
#include "failure.h"
#include "staged.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <random>
#include <string_view>
#include <unordered_map>

namespace {

bool contains(std::span<const nameId> outer, std::span<const nameId> inner) {
  return std::includes(outer.begin(), outer.end(), inner.begin(), inner.end());
}

// Per name, the places of the components that hold it, ascending: one array,
// cut per name.
class holders {
public:
  explicit holders(const std::vector<std::vector<nameId>>& components) {
    std::size_t names = 0;
    for (const auto& c : components) {
      for (const nameId id : c) {
        names = std::max<std::size_t>(names, std::size_t{id} + 1);
      }
    }
    start_.assign(names + 1, 0);
    for (const auto& c : components) {
      for (const nameId id : c) {
        ++start_[id + 1];
      }
    }
    for (std::size_t id = 0; id < names; ++id) {
      start_[id + 1] += start_[id];
    }
    places_.resize(start_[names]);
    auto next = start_;
    for (std::size_t c = 0; c < components.size(); ++c) {
      for (const nameId id : components[c]) {
        places_[next[id]++] = c;
      }
    }
  }
  std::span<const std::size_t> of(nameId id) const {
    if (std::size_t{id} + 1 >= start_.size()) {
      return {};
    }
    return {places_.data() + start_[id], start_[id + 1] - start_[id]};
  }
  // Of the non-empty `names`, the one that the fewest components hold.
  nameId rarest(std::span<const nameId> names) const {
    return *std::min_element(names.begin(), names.end(),
                             [&](nameId a, nameId b) { return of(a).size() < of(b).size(); });
  }

private:
  std::vector<std::size_t> start_;
  std::vector<std::size_t> places_;
};

// Left-hand sides as keys of a hash table, by their ids.
struct idsHash {
  std::size_t operator()(std::span<const nameId> ids) const {
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ ids.size();
    for (const nameId id : ids) {
      h = (h ^ id) * 0x100000001B3ULL;
      h ^= h >> 29;
    }
    return static_cast<std::size_t>(h);
  }
};
struct sameIds {
  bool operator()(std::span<const nameId> a, std::span<const nameId> b) const {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
};

} // namespace

// Only the components that hold the rarest name of one can hold it whole.
void dropContained(std::vector<std::vector<nameId>>& components) {
  const holders holding(components);
  std::vector<std::vector<nameId>> kept;
  for (std::size_t i = 0; i < components.size(); ++i) {
    const auto& c = components[i];
    bool within = c.empty();
    if (!within) {
      for (const std::size_t j : holding.of(holding.rarest(c))) {
        const auto& other = components[j];
        if (j != i && other.size() >= c.size() && (other.size() > c.size() || j < i) &&
            contains(other, c)) {
          within = true;
          break;
        }
      }
    }
    if (!within) {
      kept.push_back(c);
    }
  }
  components = std::move(kept);
}

namespace {

// The components as the staged check takes them: ids of the input's
// dependency names, leaving out names no dependency mentions.
std::vector<std::vector<nameId>> asCheckIds(const relat& dependencies, const designModel& model,
                                            const std::vector<std::vector<nameId>>& components) {
  std::vector<std::vector<nameId>> ids(components.size());
  for (std::size_t c = 0; c < components.size(); ++c) {
    for (const nameId id : components[c]) {
      const nameId there = dependencies.names.find(model.name(id));
      if (there != nameTable::missing) {
        ids[c].push_back(there);
      }
    }
    std::sort(ids[c].begin(), ids[c].end());
  }
  return ids;
}

// Tries orders of the components with the staged check and puts the first
// that preserves every dependency in place; the order stays as it is when
// none of them does. The orders: as given, reversed, widest first, narrowest
// first, then seeded shuffles; each after the first only while the names of
// the orders checked stay within `budget`.
void orderForStagedCheck(const inputFile& input, const designModel& model,
                         std::vector<std::vector<nameId>>& components, std::size_t budget) {
  const relat& dependencies = input.dependencies();
  const auto preserves = [&](const std::vector<std::vector<nameId>>& order) {
    return stagedCheck(dependencies.deps[0], dependencies.deps[1], dependencies.names.size(),
                       asCheckIds(dependencies, model, order))
        .preservesAll();
  };
  std::vector<std::vector<std::vector<nameId>>> orders{components};
  orders.emplace_back(components.rbegin(), components.rend());
  auto bySize = components;
  std::stable_sort(bySize.begin(), bySize.end(),
                   [](const auto& a, const auto& b) { return a.size() > b.size(); });
  orders.push_back(bySize);
  orders.emplace_back(bySize.rbegin(), bySize.rend());
  constexpr std::size_t shuffles = 12;
  std::mt19937_64 random(1);
  for (std::size_t i = 0; i < shuffles && components.size() > 2; ++i) {
    auto shuffled = components;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    orders.push_back(std::move(shuffled));
  }
  std::size_t names = 0;
  for (const auto& c : components) {
    names += c.size();
  }
  std::size_t checked = 0;
  for (auto& order : orders) {
    if (checked > 0 && checked + names > budget) {
      return;
    }
    checked += names;
    if (preserves(order)) {
      components = std::move(order);
      return;
    }
  }
}

// The bytes of OUTPUT: the components, one per line in byte order of their
// names, the separator, and the input's dependency block as it stands.
std::string outputBytes(const inputFile& input, const designModel& model,
                        const std::vector<std::vector<nameId>>& components) {
  std::string bytes;
  for (const auto& component : components) {
    auto names = component;
    model.sortByName(names);
    std::string line;
    for (std::size_t i = 0; i < names.size(); ++i) {
      line += (i > 0 ? "," : "");
      line += model.name(names[i]);
    }
    // A lone empty name is written as "," (an empty line would end the block).
    bytes += line.empty() ? "," : line;
    bytes += '\n';
  }
  bytes += '\n';
  bytes.append(input.dependencyBlock());
  return bytes;
}

// Whether `written` reads back as the components meant, by name.
bool readsBackAs(const inputFile& written, const designModel& model,
                 const std::vector<std::vector<nameId>>& components) {
  const attrs& schema = written.schema();
  if (static_cast<std::size_t>(schema.numberOfAttrs()) != components.size()) {
    return false;
  }
  for (std::size_t c = 0; c < components.size(); ++c) {
    attrSet meant;
    for (const nameId id : components[c]) {
      meant.emplace(model.name(id));
    }
    if (schema.current(static_cast<int>(c)) != meant) {
      return false;
    }
  }
  return true;
}

// The claims of a proposal, from OUTPUT as read back, by the analysis that
// fddesign gives an input: the chase, each component's form, and both
// preservation tests. The minimal cover of the input serves, in OUTPUT's
// ids: OUTPUT has the same dependencies.
void analyseWritten(const inputFile& written, const designModel& model,
                    std::span<const singleDependency> cover, const proposalBudgets& budgets,
                    proposal& result) {
  const designModel writtenModel(written);
  std::unordered_map<std::string_view, nameId> idOf;
  for (nameId id = 0; id < writtenModel.nameCount(); ++id) {
    idOf.emplace(writtenModel.name(id), id);
  }
  std::unordered_map<std::string_view, nameId> modelIdOf;
  for (nameId id = 0; id < model.nameCount(); ++id) {
    modelIdOf.emplace(model.name(id), id);
  }
  std::vector<singleDependency> writtenCover;
  writtenCover.reserve(cover.size());
  for (const auto& d : cover) {
    singleDependency mapped{{}, idOf.at(model.name(d.right))};
    for (const nameId id : d.left) {
      mapped.left.push_back(idOf.at(model.name(id)));
    }
    std::sort(mapped.left.begin(), mapped.left.end());
    writtenCover.push_back(std::move(mapped));
  }
  result.join = chase(writtenModel, writtenCover, budgets.chase);
  for (nameId& id : result.join.lacking) {
    id = modelIdOf.at(writtenModel.name(id));
  }
  std::sort(result.join.lacking.begin(), result.join.lacking.end());
  closureOracle oracle =
      oracleOf(writtenModel.nameCount(), writtenCover, writtenModel.components());
  for (std::size_t c = 0; c < writtenModel.components().size(); ++c) {
    result.forms.push_back(formOf(oracle, c, writtenModel.components()[c], budgets.form).form);
  }
  const explanation explained(written);
  result.stagedPreserved = explained.stagedPreservesAll();
  result.textbookPreserved = explained.textbookPreservesAll();
  for (std::size_t k = 0; k < explained.dependencyCount(); ++k) {
    if (!explained.textbookKeeps(k)) {
      result.textbookLost.push_back(k);
    }
  }
}

} // namespace

std::vector<std::vector<nameId>> synthesizeThird(std::span<const singleDependency> cover,
                                                 const keyList& keys, std::size_t nameCount) {
  // One component per left-hand side, in the order the cover first names it.
  std::vector<std::vector<nameId>> components;
  std::unordered_map<std::span<const nameId>, std::size_t, idsHash, sameIds> placeOf;
  for (const auto& d : cover) {
    const auto [at, fresh] =
        placeOf.try_emplace(std::span<const nameId>(d.left), components.size());
    if (fresh) {
      components.push_back(d.left);
    }
    components[at->second].push_back(d.right);
  }
  for (auto& c : components) {
    std::sort(c.begin(), c.end());
  }
  const holders holding(components);
  const bool holdsKey = std::any_of(keys.keys.begin(), keys.keys.end(), [&](const auto& k) {
    if (k.empty()) {
      return !components.empty();
    }
    const auto places = holding.of(holding.rarest(k));
    return std::any_of(places.begin(), places.end(),
                       [&](std::size_t c) { return contains(components[c], k); });
  });
  if (!holdsKey) {
    components.push_back(keys.keys.empty() ? oneKey(nameCount, cover) : keys.keys.front());
  }
  dropContained(components);
  return components;
}

namespace {

// Whether a name follows from a set under the cover, by the usual linear
// closure (a counter per dependency, a stack of names), which stops once the
// name is found. `steps` counts the dependencies looked at, and the names
// taken, for the budget.
class derivation {
public:
  derivation(std::span<const singleDependency> cover, std::size_t nameCount)
      : cover_(cover), start_(nameCount + 1, 0), nameMark_(nameCount, 0),
        needMark_(cover.size(), 0), via_(nameCount, 0), supportSeen_(nameCount, 0),
        need_(cover.size(), 0) {
    for (const auto& d : cover) {
      for (const nameId id : d.left) {
        ++start_[id + 1];
      }
    }
    for (std::size_t id = 0; id < nameCount; ++id) {
      start_[id + 1] += start_[id];
    }
    byLeft_.resize(start_[nameCount]);
    auto next = start_;
    for (std::size_t j = 0; j < cover.size(); ++j) {
      if (cover[j].left.empty()) {
        emptyLeft_.push_back(j);
      }
      for (const nameId id : cover[j].left) {
        byLeft_[next[id]++] = j;
      }
    }
    producerStart_.assign(nameCount + 1, 0);
    for (const auto& d : cover) {
      ++producerStart_[d.right + 1];
    }
    for (std::size_t id = 0; id < nameCount; ++id) {
      producerStart_[id + 1] += producerStart_[id];
    }
    producers_.resize(cover.size());
    next = producerStart_;
    for (std::size_t j = 0; j < cover.size(); ++j) {
      producers_[next[cover[j].right]++] = j;
    }
  }

  // Whether a dependency of the cover yields `a`.
  bool yielded(nameId a) const { return producerStart_[a + 1] > producerStart_[a]; }

  // The left side of a dependency of the cover that yields `a` and lies
  // within the names `inside` marks, or nothing.
  std::optional<std::span<const nameId>> producerWithin(nameId a,
                                                        const std::vector<std::uint8_t>& inside) {
    for (std::size_t k = producerStart_[a]; k < producerStart_[a + 1]; ++k) {
      const auto& left = cover_[producers_[k]].left;
      ++steps;
      bool within = true;
      for (const nameId id : left) {
        ++steps;
        if (inside[id] == 0) {
          within = false;
          break;
        }
      }
      if (within) {
        return std::span<const nameId>(left);
      }
    }
    return std::nullopt;
  }

  // Whether `target` is in the closure of the names of `y` other than
  // `skipA` and `skipB`; gives up (false) once `steps` passes `budget`.
  bool derives(std::span<const nameId> y, nameId skipA, nameId skipB, nameId target,
               std::size_t budget) {
    nextRound(mark_, nameMark_, needMark_);
    pending_.clear();
    found_ = false;
    target_ = target;
    for (const nameId id : y) {
      if (id != skipA && id != skipB) {
        add(id, seed);
      }
    }
    for (const std::size_t j : emptyLeft_) {
      add(cover_[j].right, j);
    }
    while (!pending_.empty() && !found_) {
      if (steps > budget) {
        return false;
      }
      const nameId id = pending_.back();
      pending_.pop_back();
      for (std::size_t k = start_[id]; k < start_[id + 1]; ++k) {
        const std::size_t j = byLeft_[k];
        ++steps;
        if (needMark_[j] != mark_) {
          needMark_[j] = mark_;
          need_[j] = static_cast<std::uint32_t>(cover_[j].left.size());
        }
        if (--need_[j] == 0) {
          add(cover_[j].right, j);
        }
      }
    }
    return found_;
  }

  std::size_t steps = 0;

  // After derives() found its target: the names of the start set that its
  // derivation used, sorted. The target follows from them alone.
  std::vector<nameId> support() {
    std::vector<nameId> used;
    std::vector<nameId> stack{target_};
    nextRound(supportMark_, supportSeen_);
    supportSeen_[target_] = supportMark_;
    while (!stack.empty()) {
      const nameId id = stack.back();
      stack.pop_back();
      ++steps;
      if (via_[id] == seed) {
        used.push_back(id);
        continue;
      }
      for (const nameId from : cover_[via_[id]].left) {
        if (supportSeen_[from] != supportMark_) {
          supportSeen_[from] = supportMark_;
          stack.push_back(from);
        }
      }
    }
    std::sort(used.begin(), used.end());
    return used;
  }

private:
  static constexpr std::size_t seed = ~std::size_t{0};

  // Takes `id` into the closure, by dependency `j` (or as a seed).
  void add(nameId id, std::size_t j) {
    ++steps;
    if (nameMark_[id] != mark_) {
      nameMark_[id] = mark_;
      via_[id] = j;
      found_ = found_ || id == target_;
      pending_.push_back(id);
    }
  }

  std::span<const singleDependency> cover_;
  std::vector<std::size_t> start_, byLeft_, emptyLeft_, producerStart_, producers_;
  roundMark mark_ = 0;
  std::vector<roundMark> nameMark_, needMark_;
  std::vector<std::size_t> via_;
  roundMark supportMark_ = 0;
  std::vector<roundMark> supportSeen_;
  std::vector<std::uint32_t> need_;
  std::vector<nameId> pending_;
  nameId target_ = 0;
  bool found_ = false;
};

// Shrinks y, a part of a component, while it holds a pair a, b with a in
// closure(y - a - b), taking the first such pair in id order each time: b
// goes. Returns the last such a, or nothing when y is in BCNF. Since
// closures shrink with y, a pair found wanting stays so: the search goes on
// from where it found the last pair, and a name a not in closure(y - a)
// pairs with no b at all (nor does a name that nothing yields). A set W
// within y - a that a follows from (the left side of a dependency, or the
// names the last closure that found a used) answers for every b outside W
// without a closure. `inY` marks y's names, and is left clear. Nothing is
// answered (`cut`) past the budget.
// The state of one shrinking of y: the names that a follows from within
// y - a (its witness), and whether the budget ran out.
class bcnfShrink {
public:
  bcnfShrink(derivation& derive, std::vector<nameId>& y, std::vector<std::uint8_t>& inY,
             std::size_t budget)
      : derive_(derive), y_(y), inY_(inY), budget_(budget) {}

  // Whether a follows from y - a, with the witness set to names it follows
  // from.
  bool witnessed(nameId a) {
    if (const auto left = derive_.producerWithin(a, inY_)) {
      witness_.assign(left->begin(), left->end());
      return true;
    }
    if (derive_.yielded(a) && derive_.derives(y_, a, none, a, budget_)) {
      witness_ = derive_.support();
      return true;
    }
    cut = derive_.steps > budget_;
    return false;
  }

  // Whether b pairs with a: a follows from y - a - b (at once where b lies
  // outside the witness). False past the budget, with `cut` set.
  bool pairs(nameId a, nameId b) {
    if (b == a) {
      return false;
    }
    ++derive_.steps;
    bool found = !std::binary_search(witness_.begin(), witness_.end(), b);
    if (!found && derive_.derives(y_, a, b, a, budget_)) {
      found = true;
      witness_ = derive_.support();
    }
    cut = derive_.steps > budget_;
    return found && !cut;
  }

  bool cut = false;

private:
  static constexpr nameId none = ~nameId{0};
  derivation& derive_;
  std::vector<nameId>& y_;
  std::vector<std::uint8_t>& inY_;
  std::size_t budget_;
  std::vector<nameId> witness_;
};

std::optional<nameId> shrinkToBcnf(derivation& derive, std::vector<nameId>& y,
                                   std::vector<std::uint8_t>& inY, std::size_t budget, bool& cut) {
  std::optional<nameId> split;
  for (const nameId id : y) {
    inY[id] = 1;
  }
  bcnfShrink shrink(derive, y, inY, budget);
  shrink.cut = cut;
  for (std::size_t ai = 0; ai < y.size() && !shrink.cut; ++ai) {
    const nameId a = y[ai];
    if (!shrink.witnessed(a)) {
      continue;
    }
    for (std::size_t bi = 0; bi < y.size() && !shrink.cut;) {
      const nameId b = y[bi];
      if (!shrink.pairs(a, b)) {
        ++bi;
        continue;
      }
      split = a;
      inY[b] = 0;
      y.erase(y.begin() + static_cast<std::ptrdiff_t>(bi));
      if (bi < ai) {
        --ai;
      }
    }
  }
  for (const nameId id : y) {
    inY[id] = 0;
  }
  cut = shrink.cut;
  return cut ? std::nullopt : split;
}

} // namespace

bcnfDecomposition decomposeBcnf(const designModel& model, std::span<const singleDependency> cover,
                                std::size_t budget) {
  std::vector<nameId> all(model.nameCount());
  for (std::size_t id = 0; id < all.size(); ++id) {
    all[id] = static_cast<nameId>(id);
  }
  return decomposeBcnfFrom(model, cover, {all}, budget);
}

bcnfDecomposition decomposeBcnfFrom(const designModel& model,
                                    std::span<const singleDependency> cover,
                                    std::vector<std::vector<nameId>> start, std::size_t budget) {
  derivation derive(cover, model.nameCount());
  std::vector<std::vector<nameId>> work(std::make_move_iterator(start.rbegin()),
                                        std::make_move_iterator(start.rend()));
  bcnfDecomposition result;
  auto& done = result.components;
  bool cut = false;
  std::vector<std::uint8_t> inY(model.nameCount(), 0);
  while (!work.empty() && !cut) {
    auto r = std::move(work.back());
    work.pop_back();
    auto y = r;
    const std::optional<nameId> split = shrinkToBcnf(derive, y, inY, budget, cut);
    if (!split) {
      // In BCNF, or not split for want of budget: whole either way.
      done.push_back(std::move(r));
      continue;
    }
    done.push_back(y);
    r.erase(std::find(r.begin(), r.end(), *split));
    work.push_back(std::move(r));
  }
  if (cut) {
    result.cutAt = budget;
    done.insert(done.end(), std::make_move_iterator(work.rbegin()),
                std::make_move_iterator(work.rend()));
  }
  std::reverse(done.begin(), done.end());
  dropContained(done);
  return result;
}

proposal propose(proposalKind kind, const inputFile& input, const designModel& model,
                 const reducedCover& cover, const keyList& keys, const std::string& outputName,
                 const proposalBudgets& budgets) {
  if (cover.undecided()) {
    throw failure::ofInput("cannot propose: the cover is undecided: " +
                           splitReasonOf(cover.splitIds, cover.splitLimit));
  }
  const auto& dependencies = cover.dependencies;
  proposal result;
  if (kind == proposalKind::third) {
    result.components = synthesizeThird(dependencies, keys, model.nameCount());
    orderForStagedCheck(input, model, result.components, budgets.order);
  } else {
    auto decomposed = searchBcnf(model, dependencies, keys, budgets.split);
    result.components = std::move(decomposed.components);
    result.cutAt = decomposed.cutAt;
  }
  result.bytes = outputBytes(input, model, result.components);
  // A name that a component line cannot hold may be read back as another
  // name, or end the block early so that the file is no input at all.
  const auto unwritable = [&] {
    return failure(outputName,
                   "a proposed component holds a name that a component line cannot hold");
  };
  std::optional<inputFile> written;
  try {
    written.emplace(result.bytes);
  } catch (const failure&) {
    throw unwritable();
  }
  if (!readsBackAs(*written, model, result.components)) {
    throw unwritable();
  }
  analyseWritten(*written, model, dependencies, budgets, result);
  return result;
}
