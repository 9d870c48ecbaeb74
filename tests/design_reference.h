// Reference models for fddesign's analysis, written the plain way from the
// definitions, on sets of names: closures by passes over every dependency,
// keys and normal forms by trying every subset, losslessness by chasing the
// tableau with every dependency until nothing changes. Slow on purpose; for
// small inputs only (every subset of U is tried).
#pragma once

#include "sets.h"

#include <cstddef>
#include <optional>
#include <set>
#include <utility>
#include <vector>

struct referenceDependency {
  attrSet left, right;
};
using referenceList = std::vector<referenceDependency>;

// closure(x) under `list`, by passes until one adds nothing.
attrSet referenceClosure(const referenceList& list, const attrSet& x);

// Every subset of `names`.
std::vector<attrSet> subsetsOf(const attrSet& names);

// The candidate keys of `c` under `list` projected onto it: the minimal
// subsets K of c whose closure holds c.
std::set<attrSet> referenceKeys(const referenceList& list, const attrSet& c);

// Whether X -> a violates BCNF, 3NF or 2NF in c (X, a within c, a not in X):
// the definitions, with the keys of c.
bool violatesBcnf(const referenceList& list, const attrSet& c, const attrSet& x,
                  const std::string& a);
bool violatesThird(const referenceList& list, const attrSet& c, const std::set<attrSet>& keys,
                   const attrSet& x, const std::string& a);
bool violatesSecond(const std::set<attrSet>& keys, const attrSet& x, const std::string& a,
                    const referenceList& list, const attrSet& c);

// The highest of BCNF (0), 3NF (1), 2NF (2), 1NF (3) that c is in, trying
// every X within c and every a of c that closure(X) holds.
int referenceForm(const referenceList& list, const attrSet& c);

// The chase: rows per component over the columns of u. Whether some row ends
// distinguished in every column, and the most distinguished columns of a row.
struct referenceChase {
  bool lossless = false;
  std::size_t bestRow = 0;
  attrSet lacking;
};
referenceChase referenceLossless(const referenceList& list, const attrSet& u,
                                 const std::vector<attrSet>& components);

// Whether closure(x) under `list` holds y.
bool referenceImplies(const referenceList& list, const attrSet& x, const attrSet& y);

// Whether each list implies every dependency of the other.
bool referenceEquivalent(const referenceList& a, const referenceList& b);

// F's projection onto c, whole: X -> a for every X within c and every a of c
// outside X that closure(X) holds.
referenceList referenceProjection(const referenceList& list, const attrSet& c);
