// The keys and highest normal form of a component.
#pragma once

#include "oracle.h"
#include "progress.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

enum class normalForm : std::uint8_t { bcnf, third, second, first, undecided };

// One component under F projected onto it: its keys (each sorted by id, in
// order of size, then ids), its highest normal form, and, below BCNF, one
// dependency X -> a that holds on it and violates the next higher form.
// Undecided when the search through its keys would take more steps than the
// budget allows (the steps of its closures, and each set of names made or
// compared while the keys are dualized), and a search of every subset would
// exceed it as well; `undecidedWhy` then says so, and keys are not given.
struct componentForm {
  normalForm form = normalForm::undecided;
  std::vector<std::vector<nameId>> keys;
  std::optional<singleDependency> violation;
  std::string undecidedWhy;
  std::size_t steps = 0; // what working it out took, counted as the budget counts

  // Whether `ids` (sorted by id) holds one of the keys: once the form is
  // decided, every key is known, so exactly whether `ids` is a superkey.
  bool holdsKey(std::span<const nameId> ids) const {
    return std::any_of(keys.begin(), keys.end(), [&](const std::vector<nameId>& k) {
      return std::includes(ids.begin(), ids.end(), k.begin(), k.end());
    });
  }
};

// How many steps the form of one component may take, and the forms of all
// components of one input together. Trying every subset of a component of m
// names costs 2^m closures and a step per key found for each: so one of up
// to 12 names whose closures take at most 1,000 steps is always decided.
constexpr std::size_t formBudget = std::size_t{1} << 24;
constexpr std::size_t formsBudget = std::size_t{1} << 28;
// How many subsets of its names (closures, and sets made a 64th each) the
// form of one component may try, besides its steps.
constexpr std::size_t subsetBudget = std::size_t{1} << 21;
// Wider components are tried as 64-bit masks of their names.
constexpr std::size_t widestComponent = 64;

// Works out the form of component `c` of the oracle's list (place c + 1).
// REQUIRES: `names` is that component, sorted.
componentForm formOf(closureOracle& oracle, std::size_t c, std::span<const nameId> names,
                     std::size_t budget = formBudget);

// The forms of all `components` (the oracle's list), each within `each`
// steps and all within `all`: once those are spent, the rest are undecided.
std::vector<componentForm> formsOf(closureOracle& oracle,
                                   const std::vector<std::vector<nameId>>& components,
                                   std::size_t each = formBudget, std::size_t all = formsBudget,
                                   const progressObserver& progress = {});
