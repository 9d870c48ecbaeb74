// The chase: whether the components join losslessly.
#pragma once

#include "design_model.h"
#include "oracle.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// How many steps the chase may take (cells of the tableau made and moved,
// names and table entries looked at); it bounds its memory too.
constexpr std::size_t chaseBudget = std::size_t{1} << 22;

// The chase of the tableau of the components over U under `cover`.
struct losslessJoin {
  enum class reason : std::uint8_t {
    none,        // lossless: some row is distinguished in every column
    outsideU,    // some names of U lie in no component: `lacking` holds them
    noComponent, // there is no component at all
    bestRow,     // the row of component `bestRow` has the most distinguished
                 // columns, and lacks `lacking` (ascending ids)
    undecided,   // the chase took more than `budget` steps before it ended
    noCover,     // there was no cover to chase with (it is undecided)
  };
  bool lossless = false;
  reason why = reason::none;
  std::size_t bestRow = 0;
  std::vector<nameId> lacking;
  std::size_t budget = 0;
  bool undecided() const { return why == reason::undecided || why == reason::noCover; }
};
// A step applies one dependency to one row.
losslessJoin chase(const designModel& model, std::span<const singleDependency> cover,
                   std::size_t budget = chaseBudget);

// How many steps preservedJoin's closures may take (a step follows one
// dependency from one name) before it chases the tableau after all.
constexpr std::size_t closureStepsBudget = std::size_t{1} << 26;

// chase()'s answer, for components that preserve `cover` (each dependency
// implied by the union of their projections, as the textbook test finds).
// There the row of component r ends distinguished in exactly the names of
// closure(R_r): in no other, whatever the components (a two-row instance of
// closure(R_r) and the rest satisfies the dependencies, and the chase maps
// into it), and in all of those, since every step of that closure is a
// dependency within some component, whose own row is distinguished there.
// So the closures of the components answer without the tableau, which on a
// schema of many linked tables grows far past its budget; a component that
// holds one of `keys` (candidate keys of U, any number of them) answers
// "lossless" without a closure. Past `closureSteps`, the tableau is chased
// with `budget`.
losslessJoin preservedJoin(const designModel& model, std::span<const singleDependency> cover,
                           std::span<const std::vector<nameId>> keys,
                           std::size_t closureSteps = closureStepsBudget,
                           std::size_t budget = chaseBudget);
