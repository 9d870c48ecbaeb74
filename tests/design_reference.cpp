/*
 * Answers questions about dependency lists by exhaustive work on sets. Keys, form tests,
 * implication and projection all rest on referenceClosure, and keys, forms and projections run it
 * for each subset from subsetsOf, so their cost doubles with each name. The chase stands apart: it
 * rewrites a table of symbols and takes no closures. Nothing is kept between calls.
 */
#include "design_reference.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <string>

namespace {

bool within(const attrSet& a, const attrSet& b) {
  return std::includes(b.begin(), b.end(), a.begin(), a.end());
}

} // namespace

attrSet referenceClosure(const referenceList& list, const attrSet& x) {
  attrSet closed = x;
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& d : list) {
      // The second test ends the loop: a dependency fires only if it adds a name. With B->C listed
      // before A->B, the closure of {A} gains B in pass one, C in pass two, and pass three adds
      // nothing.
      if (within(d.left, closed) && !within(d.right, closed)) {
        closed.insert(d.right.begin(), d.right.end());
        grew = true;
      }
    }
  }
  return closed;
}

std::vector<attrSet> subsetsOf(const attrSet& names) {
  const std::vector<std::string> all(names.begin(), names.end());
  std::vector<attrSet> subsets;
  // Bit i of mask picks the i-th name, so {A, B} gives {}, {A}, {B}, {A, B}. There must be fewer
  // names than size_t has bits, or the shift is undefined.
  for (std::size_t mask = 0; mask < (std::size_t{1} << all.size()); ++mask) {
    attrSet s;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if ((mask >> i & 1U) != 0) {
        s.insert(all[i]);
      }
    }
    subsets.push_back(std::move(s));
  }
  return subsets;
}

std::set<attrSet> referenceKeys(const referenceList& list, const attrSet& c) {
  std::vector<attrSet> superkeys;
  for (const auto& s : subsetsOf(c)) {
    // The closure may pass through names outside c, which is how the projection is honoured
    // without being built: under A->B and B->C, {A} is a key of {A, C}.
    if (within(c, referenceClosure(list, s))) {
      superkeys.push_back(s);
    }
  }
  std::set<attrSet> keys;
  for (const auto& s : superkeys) {
    // Smaller and within means a proper subset. Since c is itself a superkey, at least one key is
    // found; for an empty c it is the empty set.
    const bool minimal = std::none_of(superkeys.begin(), superkeys.end(), [&](const attrSet& t) {
      return t.size() < s.size() && within(t, s);
    });
    if (minimal) {
      keys.insert(s);
    }
  }
  return keys;
}

namespace {

bool holdsInProjection(const referenceList& list, const attrSet& c, const attrSet& x,
                       const std::string& a) {
  return within(x, c) && c.contains(a) && !x.contains(a) && referenceClosure(list, x).contains(a);
}

bool prime(const std::set<attrSet>& keys, const std::string& a) {
  return std::any_of(keys.begin(), keys.end(), [&](const attrSet& k) { return k.contains(a); });
}

} // namespace

bool violatesBcnf(const referenceList& list, const attrSet& c, const attrSet& x,
                  const std::string& a) {
  return holdsInProjection(list, c, x, a) && !within(c, referenceClosure(list, x));
}

bool violatesThird(const referenceList& list, const attrSet& c, const std::set<attrSet>& keys,
                   const attrSet& x, const std::string& a) {
  return violatesBcnf(list, c, x, a) && !prime(keys, a);
}

bool violatesSecond(const std::set<attrSet>& keys, const attrSet& x, const std::string& a,
                    const referenceList& list, const attrSet& c) {
  // A proper part of a minimal key is no superkey, so with the keys of c each 2NF violation also
  // breaks 3NF and BCNF. The empty X counts as part of a nonempty key.
  const bool partOfKey = std::any_of(keys.begin(), keys.end(), [&](const attrSet& k) {
    return x.size() < k.size() && within(x, k);
  });
  return holdsInProjection(list, c, x, a) && partOfKey && !prime(keys, a);
}

int referenceForm(const referenceList& list, const attrSet& c) {
  const auto keys = referenceKeys(list, c);
  bool bcnf = true;
  bool third = true;
  bool second = true;
  for (const auto& x : subsetsOf(c)) {
    for (const auto& a : c) {
      bcnf = bcnf && !violatesBcnf(list, c, x, a);
      third = third && !violatesThird(list, c, keys, x, a);
      second = second && !violatesSecond(keys, x, a, list, c);
    }
  }
  return bcnf ? 0 : third ? 1 : second ? 2 : 3;
}

namespace {

using tableau = std::vector<std::map<std::string, std::string>>;

// Equates two symbols of column `a` in every row, "a" winning, else the
// smaller; whether they differed.
bool equate(tableau& rows, const std::string& a, const std::string& one, const std::string& other) {
  if (one == other) {
    return false;
  }
  // Copies: the rows that hold them change below.
  const std::string keep = one == "a" || (other != "a" && one < other) ? one : other;
  const std::string gone = keep == one ? other : one;
  // The whole column changes, not just the two rows, because equal symbols stand for one value.
  for (auto& row : rows) {
    if (row[a] == gone) {
      row[a] = keep;
    }
  }
  return true;
}

// Applies the dependency once to every pair of rows; whether a cell changed.
bool chaseStep(tableau& rows, const referenceDependency& d) {
  bool changed = false;
  for (auto& r1 : rows) {
    for (auto& r2 : rows) {
      const bool agree = std::all_of(d.left.begin(), d.left.end(),
                                     [&](const std::string& n) { return r1[n] == r2[n]; });
      if (!agree) {
        continue;
      }
      for (const auto& a : d.right) {
        // equate comes first so that it runs even when changed is already true.
        changed = equate(rows, a, r1[a], r2[a]) || changed;
      }
    }
  }
  return changed;
}

} // namespace

referenceChase referenceLossless(const referenceList& list, const attrSet& u,
                                 const std::vector<attrSet>& components) {
  // Cell (row, name): "a" when distinguished, else "b<row>" to begin with.
  tableau rows;
  for (std::size_t r = 0; r < components.size(); ++r) {
    auto& row = rows.emplace_back();
    for (const auto& name : u) {
      // Symbols are compared only within a column, so b0 may recur along a row.
      row[name] = components[r].contains(name) ? "a" : "b" + std::to_string(r);
    }
  }
  // This ends because each change removes a symbol from a column and none is created.
  for (bool changed = true; changed;) {
    changed = false;
    for (const auto& d : list) {
      changed = chaseStep(rows, d) || changed;
    }
  }
  referenceChase result;
  std::size_t best = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto count = static_cast<std::size_t>(std::count_if(
        rows[r].begin(), rows[r].end(), [](const auto& cell) { return cell.second == "a"; }));
    if (count == u.size()) {
      result.lossless = true;
    }
    // Ties keep the earliest row.
    if (r == 0 || count > best) {
      best = count;
      result.bestRow = r;
    }
  }
  // Without components the result stays not lossless, with nothing lacking.
  if (!rows.empty()) {
    for (const auto& [name, symbol] : rows[result.bestRow]) {
      if (symbol != "a") {
        result.lacking.insert(name);
      }
    }
  }
  return result;
}

bool referenceImplies(const referenceList& list, const attrSet& x, const attrSet& y) {
  return within(y, referenceClosure(list, x));
}

bool referenceEquivalent(const referenceList& a, const referenceList& b) {
  const auto allImplied = [](const referenceList& of, const referenceList& by) {
    return std::all_of(of.begin(), of.end(), [&](const referenceDependency& d) {
      return referenceImplies(by, d.left, d.right);
    });
  };
  return allImplied(a, b) && allImplied(b, a);
}

referenceList referenceProjection(const referenceList& list, const attrSet& c) {
  referenceList projection;
  for (const auto& x : subsetsOf(c)) {
    for (const auto& a : referenceClosure(list, x)) {
      // Left sides are not reduced: A->B in c also yields A,C->B when C is in c.
      if (c.contains(a) && !x.contains(a)) {
        projection.push_back({x, {a}});
      }
    }
  }
  return projection;
}
