#include "bcnf_search.h"

#include "id_sets.h"
#include "single_closure.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>

namespace {

using component = std::vector<nameId>;
using decomposition = std::vector<component>;

// One way's decomposition: whether each of its components is known to be in
// BCNF (else the way ran out of budget), and the cover's dependencies it
// loses.
struct candidate {
  decomposition components;
  bool complete = true;
  std::size_t lost = 0;
};

} // namespace

// Every subset of a small schema, as bit masks of its names.
namespace {

using bits = std::uint32_t;

// X -> Y over the names of a small schema.
struct maskDependency {
  bits left = 0;
  bits right = 0;
};

bits maskOf(std::span<const nameId> ids) {
  bits m = 0;
  for (const nameId id : ids) {
    m |= bits{1} << id;
  }
  return m;
}

// The closure of every subset of U, the subsets in BCNF, and what a family
// of them keeps and how it joins. `steps` counts the dependencies and sets
// looked at; a question past `budget` is given up.
class smallSchema {
public:
  smallSchema(const designModel& model, std::span<const singleDependency> cover, std::size_t budget)
      : names_(model.nameCount()), full_((bits{1} << names_) - 1), budget_(budget) {
    for (const auto& d : cover) {
      deps_.push_back({maskOf(d.left), bits{1} << d.right});
    }
    // The input's own lines too, by left-hand side: what is kept must hold
    // for the lines that the proposal's report names.
    kept_ = deps_;
    for (std::size_t g = 0; g < model.groupLeft().size(); ++g) {
      const bits left = maskOf(model.groupLeft()[g]);
      const bits right = maskOf(model.groupRight()[g]) & ~left;
      if (right != 0) {
        kept_.push_back({left, right});
      }
    }
  }

  bool over() const { return steps > budget_; }

  // Fills the closures and the BCNF table; false past the budget.
  bool tabulate() {
    closed_.assign(std::size_t{full_} + 1, 0);
    for (bits x = 0; x <= full_ && !over(); ++x) {
      closed_[x] = close(x | (x == 0 ? 0 : closed_[x & (x - 1)]));
    }
    bcnf_.assign(std::size_t{full_} + 1, 0);
    for (bits s = 0; s <= full_ && !over(); ++s) {
      bcnf_[s] = inBcnf(s) ? 1 : 0;
    }
    return !over();
  }

  // The subsets in BCNF that no other one in BCNF holds, in increasing order.
  std::vector<bits> maximal() const {
    std::vector<bits> found;
    for (bits s = 1; s <= full_; ++s) {
      bool widest = bcnf_[s] != 0;
      for (bits out = full_ & ~s; out != 0 && widest; out &= out - 1) {
        widest = bcnf_[s | (out & (~out + 1))] == 0;
      }
      if (widest) {
        found.push_back(s);
      }
    }
    return found;
  }

  // Per dependency to keep, whether the family keeps it (the textbook test).
  std::vector<std::uint8_t> keeps(std::span<const bits> family) {
    std::vector<std::uint8_t> kept;
    kept.reserve(kept_.size());
    for (const auto& d : kept_) {
      kept.push_back((reached(family, d.left) & d.right) == d.right ? 1 : 0);
    }
    return kept;
  }
  // Whether the family keeps every dependency that `wanted` marks.
  bool keepsAll(std::span<const bits> family, const std::vector<std::uint8_t>& wanted) {
    for (std::size_t k = 0; k < kept_.size(); ++k) {
      if (wanted[k] != 0 && (reached(family, kept_[k].left) & kept_[k].right) != kept_[k].right) {
        return false;
      }
    }
    return true;
  }

  // The chase of the family's tableau: symbol 0 is a column's distinguished
  // one, and the others stand for themselves until two rows that agree on a
  // left side make them one.
  bool lossless(std::span<const bits> family) {
    const std::size_t rows = family.size();
    std::vector<std::uint32_t> symbol(rows * names_);
    for (std::size_t r = 0; r < rows; ++r) {
      for (std::size_t col = 0; col < names_; ++col) {
        symbol[r * names_ + col] =
            (family[r] >> col & 1U) != 0 ? 0 : static_cast<std::uint32_t>(r * names_ + col + 1);
      }
    }
    for (bool changed = true; changed && !over();) {
      changed = false;
      for (const auto& d : deps_) {
        changed = applyToRows(symbol, rows, d) || changed;
      }
      for (std::size_t r = 0; r < rows; ++r) {
        if (std::all_of(symbol.begin() + static_cast<std::ptrdiff_t>(r * names_),
                        symbol.begin() + static_cast<std::ptrdiff_t>((r + 1) * names_),
                        [](std::uint32_t s) { return s == 0; })) {
          return true;
        }
      }
    }
    return false;
  }

  component idsOf(bits s) const {
    component ids;
    for (; s != 0; s &= s - 1) {
      ids.push_back(static_cast<nameId>(std::countr_zero(s)));
    }
    return ids;
  }

  std::size_t steps = 0;

private:
  bits close(bits c) {
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& d : deps_) {
        ++steps;
        if ((d.left & ~c) == 0 && (d.right & ~c) != 0) {
          c |= d.right;
          grew = true;
        }
      }
    }
    return c;
  }

  // In BCNF: every subset of s in BCNF (a part of a BCNF schema is in BCNF),
  // and every X within s either closed in s or a superkey of it.
  bool inBcnf(bits s) {
    for (bits rest = s; rest != 0; rest &= rest - 1) {
      if (bcnf_[s & ~(rest & (~rest + 1))] == 0) {
        return false;
      }
    }
    for (bits x = (s - 1) & s; s != 0; x = (x - 1) & s) {
      ++steps;
      const bits reach = closed_[x] & s;
      if (reach != x && reach != s) {
        return false;
      }
      if (x == 0) {
        break;
      }
    }
    return true;
  }

  bits reached(std::span<const bits> family, bits x) {
    bits z = x;
    for (bool grew = true; grew;) {
      grew = false;
      for (const bits c : family) {
        ++steps;
        const bits more = closed_[z & c] & c & ~z;
        if (more != 0) {
          z |= more;
          grew = true;
        }
      }
    }
    return z;
  }

  // Applies d to every pair of rows; whether a symbol changed.
  bool applyToRows(std::vector<std::uint32_t>& symbol, std::size_t rows, const maskDependency& d) {
    const auto a = static_cast<std::size_t>(std::countr_zero(d.right));
    bool changed = false;
    for (std::size_t r = 0; r < rows; ++r) {
      for (std::size_t t = r + 1; t < rows; ++t) {
        ++steps;
        if (symbol[r * names_ + a] == symbol[t * names_ + a] || !agree(symbol, r, t, d.left)) {
          continue;
        }
        const std::uint32_t keep = std::min(symbol[r * names_ + a], symbol[t * names_ + a]);
        const std::uint32_t gone = std::max(symbol[r * names_ + a], symbol[t * names_ + a]);
        for (std::size_t q = 0; q < rows; ++q) {
          if (symbol[q * names_ + a] == gone) {
            symbol[q * names_ + a] = keep;
          }
        }
        changed = true;
      }
    }
    return changed;
  }
  bool agree(const std::vector<std::uint32_t>& symbol, std::size_t r, std::size_t t,
             bits left) const {
    for (; left != 0; left &= left - 1) {
      const auto col = static_cast<std::size_t>(std::countr_zero(left));
      if (symbol[r * names_ + col] != symbol[t * names_ + col]) {
        return false;
      }
    }
    return true;
  }

  std::size_t names_;
  bits full_;
  std::size_t budget_;
  std::vector<maskDependency> deps_, kept_;
  std::vector<bits> closed_;
  std::vector<std::uint8_t> bcnf_;
};

// How many families of k maximal subsets the search for the fewest tries.
constexpr std::size_t familyBudget = 20000;

std::size_t choose(std::size_t m, std::size_t k) {
  std::size_t c = 1;
  for (std::size_t i = 1; i <= k; ++i) {
    c = c * (m - k + i) / i;
    if (c > familyBudget) {
      return familyBudget + 1;
    }
  }
  return c;
}

// The next k-combination of 0 .. m-1 after `at`, in increasing order; false
// after the last.
bool nextCombination(std::vector<std::size_t>& at, std::size_t m) {
  const std::size_t k = at.size();
  for (std::size_t i = k; i-- > 0;) {
    if (at[i] < m - k + i) {
      ++at[i];
      for (std::size_t j = i + 1; j < k; ++j) {
        at[j] = at[j - 1] + 1;
      }
      return true;
    }
  }
  return false;
}

// Of the maximal subsets `all`, a family as small as can be found that joins
// losslessly and keeps every dependency they keep together: first by leaving
// out one at a time, the narrowest first, then by trying every family of
// fewer, fewest first, while they are few enough.
std::vector<bits> fewestOf(smallSchema& schema, const std::vector<bits>& all) {
  const auto wanted = schema.keeps(all);
  const auto works = [&](std::span<const bits> family) {
    return schema.keepsAll(family, wanted) && schema.lossless(family);
  };
  std::vector<bits> family = all;
  std::vector<bits> narrowFirst = all;
  std::stable_sort(narrowFirst.begin(), narrowFirst.end(),
                   [](bits a, bits b) { return std::popcount(a) < std::popcount(b); });
  for (const bits s : narrowFirst) {
    std::vector<bits> fewer;
    std::copy_if(family.begin(), family.end(), std::back_inserter(fewer),
                 [&](bits c) { return c != s; });
    if (!schema.over() && works(fewer)) {
      family = std::move(fewer);
    }
  }
  for (std::size_t k = 1; k < family.size() && choose(all.size(), k) <= familyBudget; ++k) {
    std::vector<std::size_t> at(k);
    for (std::size_t i = 0; i < k; ++i) {
      at[i] = i;
    }
    std::vector<bits> tried(k);
    do {
      for (std::size_t i = 0; i < k; ++i) {
        tried[i] = all[at[i]];
      }
      if (schema.over()) {
        return family;
      }
      if (works(tried)) {
        return tried;
      }
    } while (nextCombination(at, all.size()));
  }
  return family;
}

// The decomposition from every subset of a small U, or nothing past the budget.
std::optional<decomposition> exhaustiveBcnf(const designModel& model,
                                            std::span<const singleDependency> cover,
                                            std::size_t budget) {
  smallSchema schema(model, cover, budget);
  if (!schema.tabulate()) {
    return std::nullopt;
  }
  const auto family = fewestOf(schema, schema.maximal());
  if (schema.over()) {
    return std::nullopt;
  }
  decomposition components;
  for (const bits s : family) {
    components.push_back(schema.idsOf(s));
  }
  return components;
}

} // namespace

// Splitting components on violating dependencies.
namespace {

enum class splitRule : std::uint8_t { keepsMost, narrowest, first };

// Components of at most this many names are checked through their subsets.
constexpr std::size_t subsetNames = 4;

// How many violating dependencies of one component keepsMost weighs.
constexpr std::size_t weighedSplits = 32;

// Splits components on X -> X+ within them until each is in BCNF. Closures
// of the cover's left sides are kept once found, and so are the forms of
// the components that no dependency of the cover shows wanting.
class splitter {
public:
  splitter(const designModel& model, std::span<const singleDependency> cover, std::size_t budget)
      : model_(model), cover_(cover), budget_(budget), oracle_(oracleOf(model.nameCount(), cover)),
        byRight_(cover, model.nameCount(), rightOf), inT_(model.nameCount(), 0),
        inClosure_(model.nameCount(), 0), inLeft_(model.nameCount(), 0) {
    std::map<std::vector<nameId>, std::size_t> sides;
    sideOf_.reserve(cover.size());
    for (const auto& d : cover) {
      sideOf_.push_back(sides.try_emplace(d.left, sides.size()).first->second);
    }
    closures_.resize(sides.size());
    sideSeen_.assign(sides.size(), 0);
  }

  std::size_t spent() const { return oracle_.steps() + own_; }
  bool over() const { return spent() > std::min(budget_, runLimit_); }

  // The split of each component of `start` by `rule`, within `share` more
  // steps (and the budget).
  candidate split(const decomposition& start, splitRule rule, std::size_t share) {
    runLimit_ = spent() + std::min(share, budget_);
    candidate result;
    decomposition work(start.rbegin(), start.rend());
    while (!work.empty()) {
      component t = std::move(work.back());
      work.pop_back();
      if (t.size() <= 1 || over()) {
        result.complete = result.complete && t.size() <= 1;
        result.components.push_back(std::move(t));
        continue;
      }
      splitOne(std::move(t), rule, work, result);
    }
    dropContained(result.components);
    return result;
  }

private:
  void splitOne(component t, splitRule rule, decomposition& work, candidate& result) {
    std::vector<std::size_t> inside;
    std::vector<std::size_t> violating;
    scan(t, inside, violating);
    if (!violating.empty()) {
      const std::size_t j = chosen(t, inside, violating, rule);
      cutOn(t, cover_[j].left, closureOf(j), work);
      return;
    }
    const checked& verdict = check(t);
    if (!verdict.decided) {
      const std::size_t left = budget_ - std::min(budget_, spent());
      auto pairs = decomposeBcnfFrom(model_, cover_, {t}, left);
      own_ += left / 2 + 1;
      result.complete = result.complete && pairs.cutAt == 0;
      for (auto& c : pairs.components) {
        result.components.push_back(std::move(c));
      }
    } else if (verdict.violation) {
      const auto left = *verdict.violation;
      cutOn(t, left, oracle_.closure(left), work);
    } else {
      result.components.push_back(std::move(t));
    }
  }

  // Whether a component that no dependency of the cover shows wanting is in
  // BCNF, and else the left side of a violation: by its subsets where they
  // are few, else by its keys (formOf).
  struct checked {
    bool decided = false;
    std::optional<std::vector<nameId>> violation;
  };
  const checked& check(const component& t) {
    const auto known = checked_.find(t);
    if (known != checked_.end()) {
      return known->second;
    }
    checked verdict;
    if (t.size() <= subsetNames) {
      verdict = bySubsets(t);
    } else {
      closureOracle one = oracleOf(model_.nameCount(), cover_, {t});
      own_ += cover_.size() + t.size();
      const std::size_t left = budget_ - std::min(budget_, spent());
      const auto form = formOf(one, 0, t, std::min(formBudget, left));
      own_ += form.steps;
      verdict.decided = form.form != normalForm::undecided;
      if (form.form != normalForm::bcnf && form.violation) {
        verdict.violation = form.violation->left;
      }
    }
    return checked_.emplace(t, std::move(verdict)).first->second;
  }

  // Every X within t either closed in t or a superkey of it; the smallest X
  // that is neither, if any.
  checked bySubsets(const component& t) {
    const std::size_t m = t.size();
    const std::uint32_t full = (std::uint32_t{1} << m) - 1;
    checked verdict{true, std::nullopt};
    int fewest = static_cast<int>(m) + 1;
    std::vector<nameId> x;
    for (std::uint32_t mask = 0; mask < full; ++mask) {
      if (std::popcount(mask) >= fewest) {
        continue;
      }
      x.clear();
      for (std::uint32_t rest = mask; rest != 0; rest &= rest - 1) {
        x.push_back(t[static_cast<std::size_t>(std::countr_zero(rest))]);
      }
      const auto closure = oracle_.closure(x);
      const auto within =
          static_cast<std::size_t>(std::count_if(t.begin(), t.end(), [&](nameId id) {
            return std::binary_search(closure.begin(), closure.end(), id);
          }));
      own_ += m;
      if (within != x.size() && within != m) {
        verdict.violation = x;
        fewest = std::popcount(mask);
      }
    }
    return verdict;
  }

  std::span<const nameId> closureOf(std::size_t j) {
    auto& found = closures_[sideOf_[j]];
    if (!found) {
      found = oracle_.closure(cover_[j].left);
    }
    return *found;
  }

  // The dependencies of the cover within t, and one of each left side among
  // them that is no superkey of t, in the cover's order.
  void scan(const component& t, std::vector<std::size_t>& inside,
            std::vector<std::size_t>& violating) {
    for (const nameId id : t) {
      inT_[id] = 1;
    }
    ++round_;
    for (const nameId a : t) {
      for (const std::uint32_t j : byRight_.of(a)) {
        const auto& left = cover_[j].left;
        own_ += 1 + left.size();
        if (!std::all_of(left.begin(), left.end(), [&](nameId id) { return inT_[id] != 0; })) {
          continue;
        }
        inside.push_back(j);
        if (sideSeen_[sideOf_[j]] == round_) {
          continue;
        }
        sideSeen_[sideOf_[j]] = round_;
        const auto closure = closureOf(j);
        own_ += closure.size();
        const auto within = static_cast<std::size_t>(std::count_if(
            closure.begin(), closure.end(), [&](nameId id) { return inT_[id] != 0; }));
        if (within < t.size()) {
          violating.push_back(j);
        }
      }
    }
    for (const nameId id : t) {
      inT_[id] = 0;
    }
    std::sort(violating.begin(), violating.end());
  }

  // The parts of t split on X -> closure(X): closure(X) within t, and X with
  // the names of t outside closure(X).
  std::pair<component, component> parts(const component& t, std::span<const nameId> left,
                                        std::span<const nameId> closure) {
    for (const nameId id : closure) {
      inClosure_[id] = 1;
    }
    for (const nameId id : left) {
      inLeft_[id] = 1;
    }
    std::pair<component, component> both;
    for (const nameId id : t) {
      if (inClosure_[id] != 0) {
        both.first.push_back(id);
      }
      if (inLeft_[id] != 0 || inClosure_[id] == 0) {
        both.second.push_back(id);
      }
    }
    for (const nameId id : closure) {
      inClosure_[id] = 0;
    }
    for (const nameId id : left) {
      inLeft_[id] = 0;
    }
    own_ += t.size() + closure.size();
    return both;
  }

  void cutOn(const component& t, std::span<const nameId> left, std::span<const nameId> closure,
             decomposition& work) {
    auto [near, far] = parts(t, left, closure);
    work.push_back(std::move(far));
    work.push_back(std::move(near));
  }

  // How many of the dependencies `inside` lie whole within one of the parts.
  std::size_t keptWhole(const std::pair<component, component>& both,
                        std::span<const std::size_t> inside) {
    std::size_t kept = 0;
    for (const auto* part : {&both.first, &both.second}) {
      for (const nameId id : *part) {
        inT_[id] = 1;
      }
      for (const std::size_t j : inside) {
        const auto& d = cover_[j];
        own_ += 1 + d.left.size();
        kept += inT_[d.right] != 0 && std::all_of(d.left.begin(), d.left.end(),
                                                  [&](nameId id) { return inT_[id] != 0; })
                    ? 1
                    : 0;
      }
      for (const nameId id : *part) {
        inT_[id] = 0;
      }
    }
    return kept;
  }

  std::size_t chosen(const component& t, std::span<const std::size_t> inside,
                     std::span<const std::size_t> violating, splitRule rule) {
    if (rule == splitRule::first) {
      return violating.front();
    }
    std::size_t best = violating.front();
    std::tuple<std::size_t, std::size_t> bestScore{~std::size_t{0}, ~std::size_t{0}};
    const std::size_t weighed = std::min(violating.size(), weighedSplits);
    for (std::size_t i = 0; i < weighed; ++i) {
      const std::size_t j = violating[i];
      const auto both = parts(t, cover_[j].left, closureOf(j));
      // Fewer is better in both places.
      const std::size_t lostWhole =
          rule == splitRule::keepsMost ? inside.size() * 2 - keptWhole(both, inside) : 0;
      const std::tuple<std::size_t, std::size_t> score{lostWhole, both.first.size()};
      if (score < bestScore) {
        bestScore = score;
        best = j;
      }
    }
    return best;
  }

  const designModel& model_;
  std::span<const singleDependency> cover_;
  std::size_t budget_;
  closureOracle oracle_;
  dependenciesByName byRight_;
  std::vector<std::size_t> sideOf_;
  std::vector<std::optional<std::vector<nameId>>> closures_;
  std::vector<std::size_t> sideSeen_;
  std::size_t round_ = 0;
  std::vector<std::uint8_t> inT_, inClosure_, inLeft_;
  std::map<component, checked> checked_;
  std::size_t own_ = 0;
  std::size_t runLimit_ = 0;
};

} // namespace

// Counting what a decomposition loses.
namespace {

// How many steps counting the dependencies one decomposition loses may take;
// past them, a dependency that no component holds whole counts as lost.
constexpr std::size_t lossBudget = std::size_t{1} << 24;

// The textbook test for each dependency of the cover: Z from X, adding
// closure(Z ∩ R) ∩ R for each component R until Z stops growing.
class lossCounter {
public:
  lossCounter(std::size_t nameCount, std::span<const singleDependency> cover)
      : cover_(cover), oracle_(oracleOf(nameCount, cover)), inZ_(nameCount, 0),
        holding_(nameCount) {}

  std::size_t lost(const decomposition& d) {
    for (auto& h : holding_) {
      h.clear();
    }
    for (std::size_t c = 0; c < d.size(); ++c) {
      for (const nameId id : d[c]) {
        holding_[id].push_back(c);
      }
    }
    const std::size_t start = oracle_.steps();
    std::size_t lost = 0;
    for (const auto& dep : cover_) {
      if (heldWhole(d, dep)) {
        continue;
      }
      const bool kept = oracle_.steps() - start <= lossBudget && textbookKeeps(d, dep);
      lost += kept ? 0 : 1;
    }
    return lost;
  }

private:
  bool heldWhole(const decomposition& d, const singleDependency& dep) const {
    return std::any_of(holding_[dep.right].begin(), holding_[dep.right].end(), [&](std::size_t c) {
      return std::includes(d[c].begin(), d[c].end(), dep.left.begin(), dep.left.end());
    });
  }

  // Z grows from X; a component is looked at again each time Z gains one of
  // its names, so a pass costs what Z touches.
  bool textbookKeeps(const decomposition& d, const singleDependency& dep) {
    std::vector<nameId> z;
    std::vector<std::size_t> queue;
    const auto enter = [&](nameId id) {
      inZ_[id] = 1;
      z.push_back(id);
      for (const std::size_t c : holding_[id]) {
        queue.push_back(c);
      }
    };
    for (const nameId id : dep.left) {
      enter(id);
    }
    std::vector<nameId> slice;
    while (!queue.empty() && inZ_[dep.right] == 0) {
      const auto& c = d[queue.back()];
      queue.pop_back();
      slice.clear();
      std::copy_if(c.begin(), c.end(), std::back_inserter(slice),
                   [&](nameId id) { return inZ_[id] != 0; });
      if (slice.size() == c.size()) {
        continue;
      }
      for (const nameId id : oracle_.closure(slice)) {
        if (inZ_[id] == 0 && std::binary_search(c.begin(), c.end(), id)) {
          enter(id);
        }
      }
    }
    const bool kept = inZ_[dep.right] != 0;
    for (const nameId id : z) {
      inZ_[id] = 0;
    }
    return kept;
  }

  std::span<const singleDependency> cover_;
  closureOracle oracle_;
  std::vector<std::uint8_t> inZ_;
  std::vector<std::vector<std::size_t>> holding_;
};

} // namespace

bcnfDecomposition searchBcnf(const designModel& model, std::span<const singleDependency> cover,
                             const keyList& keys, std::size_t budget) {
  const std::size_t n = model.nameCount();
  if (n <= exhaustiveNames) {
    if (auto found = exhaustiveBcnf(model, cover, budget)) {
      return {std::move(*found), 0};
    }
  }
  component all(n);
  for (std::size_t id = 0; id < n; ++id) {
    all[id] = static_cast<nameId>(id);
  }
  const decomposition whole{all};
  const decomposition synthesis = synthesizeThird(cover, keys, n);
  splitter split(model, cover, budget);
  lossCounter counter(n, cover);
  std::optional<candidate> best;
  // The splits of U whole look at every dependency of the cover at each
  // step: they get a share of the budget, and none once the synthesis's
  // splits keep every dependency.
  for (const auto* start : {&synthesis, &whole}) {
    const bool fromU = start == &whole;
    if (fromU && best && best->lost == 0) {
      break;
    }
    for (const auto rule : {splitRule::first, splitRule::narrowest, splitRule::keepsMost}) {
      if (split.spent() > budget) {
        break;
      }
      auto found = split.split(*start, rule, fromU ? budget / 16 : budget);
      if (!found.complete) {
        continue;
      }
      found.lost = counter.lost(found.components);
      if (!best || std::pair{found.lost, found.components.size()} <
                       std::pair{best->lost, best->components.size()}) {
        best = std::move(found);
      }
    }
  }
  if (best) {
    return {std::move(best->components), 0};
  }
  return decomposeBcnf(model, cover, budget);
}
