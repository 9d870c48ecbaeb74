#include "forms.h"

#include "id_sets.h"
#include "local_names.h"
#include "projection.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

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

} // namespace

namespace {

// The steps spent on one component: those of its closures, counted by the
// oracle, and `own`, the sets made and compared beside them.
// Besides, the subsets tried (each closure one, and each set made while the
// keys are dualized a 64th) may not pass subsetBudget, the older and coarser
// measure, which bites first on most wide components that cannot be decided.
struct componentSteps {
  componentSteps(closureOracle& oracle, std::size_t c, std::size_t budget,
                 const componentProjection* projection)
      : oracle(oracle), c(c), budget(budget), start(oracle.steps()), projection(projection) {}

  bool overTries() const { return tries > subsetBudget; }
  bool over() const { return oracle.steps() - start + own > budget || overTries(); }
  // The names of the component that closure(mask) holds.
  std::uint64_t closed(const localNames& local, std::uint64_t mask) {
    own += 1;
    tries += 1;
    if (projection != nullptr) {
      return projection->close(mask, own);
    }
    return local.mask(oracle.closureWithin(c, local.ids(mask)));
  }
  // Counts `amount` more sets, `each` at a time, stopping at the first one
  // that takes the count over the budget; false then.
  bool charge(std::size_t each, std::size_t amount) {
    const std::size_t used = oracle.steps() - start + own;
    const std::size_t room =
        std::min(budget - std::min(budget, used), subsetBudget - std::min(subsetBudget, tries));
    const bool fits = each * amount <= room && !over();
    const std::size_t counted = fits ? each * amount : (room / each + 1) * each;
    own += counted;
    tries += counted;
    return fits;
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
  // Closes masks locally instead of through the oracle, where given.
  const componentProjection* projection;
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
             std::size_t budget, const componentProjection* projection)
      : spent_(oracle, c, budget, projection), local_(local), full_(full) {}

  bool overBudget() const { return spent_.over(); }
  std::size_t ownSteps() const { return spent_.own; }
  std::string why() const { return spent_.why(); }

  std::uint64_t closed(std::uint64_t mask) { return spent_.closed(local_, mask); }

  // Fills keys and antiKeys; false when the budget ran out first.
  bool findKeys() {
    keys.push_back(reduce(full_));
    while (!overBudget()) {
      const auto& meets = transversals();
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
  // The minimal sets that meet every key, built key by key (Berge) and kept
  // between calls, so that each key found costs one round, not one per key
  // known. For a new key k, a set t that meets k stays minimal; one that
  // does not grows by each name x of k, and t + x is minimal unless a kept
  // set holding x lies within it: a grown set never lies within another
  // (t' + x within t + x puts t' within t), nor equals a kept one. So each
  // grown set is compared only with the kept sets that hold its new name.
  // Sorted by size, then by value; empty once over the budget.
  const std::vector<std::uint64_t>& transversals() {
    for (; metKeys_ < keys.size(); ++metKeys_) {
      meetKey(keys[metKeys_]);
    }
    // The budget counts what building them afresh from all keys known costs
    // with each set compared to every minimal one before it, as it always
    // has, so that what it cuts does not depend on how they are built.
    for (const auto& runs : charges_) {
      for (const auto& run : runs) {
        if (!spent_.charge(run.each, run.count)) {
          meets_.clear();
          return meets_;
        }
      }
    }
    return meets_;
  }

  // The sets made for one key, in order, as runs of sets counted alike.
  struct chargeRun {
    std::size_t each, count;
  };

  void meetKey(std::uint64_t k) {
    for (auto& holding : keptHolding_) {
      holding.clear();
    }
    made_.clear();
    for (const std::uint64_t t : meets_) {
      if ((t & k) != 0) {
        made_.push_back({std::popcount(t), t, true});
        for (std::uint64_t rest = t & k; rest != 0; rest &= rest - 1) {
          keptHolding_[static_cast<unsigned>(std::countr_zero(rest))].push_back(t);
        }
      }
    }
    for (const std::uint64_t t : meets_) {
      if ((t & k) != 0) {
        continue;
      }
      for (std::uint64_t rest = k; rest != 0; rest &= rest - 1) {
        const auto x = static_cast<unsigned>(std::countr_zero(rest));
        const std::uint64_t grown = t | (std::uint64_t{1} << x);
        const auto& holding = keptHolding_[x];
        const bool minimal = std::none_of(holding.begin(), holding.end(),
                                          [&](std::uint64_t m) { return (m & grown) == m; });
        made_.push_back({std::popcount(grown), grown, minimal});
      }
    }
    std::sort(made_.begin(), made_.end());
    meets_.clear();
    auto& runs = charges_.emplace_back();
    for (const auto& set : made_) {
      const std::size_t each = meets_.size() / 64 + 1;
      if (runs.empty() || runs.back().each != each) {
        runs.push_back({each, 0});
      }
      ++runs.back().count;
      if (set.minimal) {
        meets_.push_back(set.value);
      }
    }
  }

  struct madeSet {
    int size;
    std::uint64_t value;
    bool minimal;
    bool operator<(const madeSet& other) const {
      return std::pair{size, value} < std::pair{other.size, other.value};
    }
  };

  componentSteps spent_;
  std::vector<std::uint64_t> meets_{0};
  std::size_t metKeys_ = 0;
  std::vector<std::vector<chargeRun>> charges_;
  std::array<std::vector<std::uint64_t>, 64> keptHolding_;
  std::vector<madeSet> made_;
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
                             std::size_t budget, std::size_t& own,
                             const componentProjection* projection) {
  const std::size_t m = names.size();
  const localNames local{names};
  const std::uint64_t full = m == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << m) - 1;
  componentSteps spent(oracle, c, budget, projection);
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
                         std::size_t budget, std::size_t& own,
                         const componentProjection* projection) {
  const std::size_t m = names.size();
  if (m > widestComponent) {
    componentForm result;
    result.undecidedWhy = "it has more than " + std::to_string(widestComponent) + " names";
    return result;
  }
  const localNames local{names};
  const std::uint64_t full = m == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << m) - 1;
  dualSearch dual(oracle, c, local, full, budget, projection);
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
    return enumeratedForm(oracle, c, names, budget, own, projection);
  }
  componentForm result;
  result.undecidedWhy = dual.why();
  return result;
}

} // namespace

namespace {

// How many rules the projection of one component may make before its
// closures are left to the oracle: beyond a few thousand, eliminating the
// names around it costs more than what it saves.
constexpr std::size_t projectionLimit = std::size_t{1} << 10;

componentForm formWith(closureOracle& oracle, std::size_t c, std::span<const nameId> names,
                       std::size_t budget, projector* project) {
  const std::size_t before = oracle.steps();
  std::size_t own = 0;
  std::optional<componentProjection> projection;
  if (project != nullptr && names.size() <= widestComponent) {
    // Its work is bounded by the limit and not counted against the budget,
    // which counts closures as if they ran through the whole list; so the
    // components that budget cuts are never more than it cut before.
    std::size_t unbudgeted = 0;
    projection = project->project(names, projectionLimit, unbudgeted);
  }
  auto result = decideForm(oracle, c, names, budget, own, projection ? &*projection : nullptr);
  result.steps = oracle.steps() - before + own;
  return result;
}

} // namespace

componentForm formOf(closureOracle& oracle, std::size_t c, std::span<const nameId> names,
                     std::size_t budget) {
  return formWith(oracle, c, names, budget, nullptr);
}

std::vector<componentForm> formsOf(closureOracle& oracle,
                                   const std::vector<std::vector<nameId>>& components,
                                   std::size_t each, std::size_t all,
                                   const progressObserver& progress) {
  // Each component has its own budget, within one for them all, so that
  // many costly components cannot add up beyond it.
  std::vector<componentForm> forms;
  std::size_t spent = 0;
  projector project(oracle);
  for (std::size_t c = 0; c < components.size(); ++c) {
    if (progress) {
      progress("normal forms of the components", c, components.size());
    }
    const auto& names = components[c];
    const std::size_t left = all - std::min(spent, all);
    auto form = formWith(oracle, c, names, std::min(left, each), &project);
    spent += form.steps;
    if (left < each && form.form == normalForm::undecided && names.size() <= widestComponent) {
      form.undecidedWhy = "the forms of all components would take more than " +
                          std::to_string(all) + " closure steps";
    }
    forms.push_back(std::move(form));
  }
  return forms;
}
