// fddesign's analysis of one input: the schema's attributes U, a minimal
// cover of the dependency list F, the candidate keys of U, whether the
// components join losslessly (by the chase), and per component its keys and
// highest normal form under F projected onto it.
//
// Every closure here is the closure engine's (closure.h) over an index
// (depindex.h) whose first component is the whole of U, so closure(X) is
// close(0, X, ...), and closure(X) ∩ C is close(c, X, ...) for the component
// C at place c. F is grouped once by left-hand side (equal left-hand sides
// united), so a million lines over a few dozen names are a few ten thousand
// groups; after the cover is found, every later closure runs on the cover,
// which is equivalent to F and usually far smaller.
//
// Names are ids of designModel's table, numbered in order of first
// appearance: the component names first, in file order, then the names that
// only dependencies use.
#pragma once

#include "closure.h"
#include "depindex.h"
#include "input.h"
#include "sets.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One input as the analysis takes it: U, the components, and F grouped by
// left-hand side. Invariants: every id is below nameCount(); each component
// and each side is sorted and distinct; groupLeft() and groupRight() have one
// entry per distinct left-hand side of F, in order of first appearance, the
// right one uniting the right-hand sides of all its lines (names of the left
// side included, as written).
class designModel {
public:
  explicit designModel(const inputFile& input);
  // A model from plain lists, for tests: components and dependencies as ids
  // below names.size(), in any order, with repeats.
  designModel(const std::vector<std::string>& names,
              const std::vector<std::vector<nameId>>& components,
              const std::vector<std::pair<std::vector<nameId>, std::vector<nameId>>>& dependencies);

  std::size_t nameCount() const { return names_.size(); }
  std::string_view name(nameId id) const { return names_.name(id); }
  const std::vector<std::vector<nameId>>& components() const { return components_; }
  // The names of U that no component holds, ascending.
  const std::vector<nameId>& outside() const { return outside_; }
  const setList& groupLeft() const { return groupLeft_; }
  const setList& groupRight() const { return groupRight_; }

  // Ids sorted by the bytes of their names, the order in which sets are shown.
  void sortByName(std::vector<nameId>& ids) const;

private:
  void findOutside();

  nameTable names_;
  std::vector<std::vector<nameId>> components_;
  std::vector<nameId> outside_;
  setList groupLeft_, groupRight_;
};

// Closures under one dependency list, through the project's index and closure
// engine. The index's component 0 is the whole of U; `components` follow at
// places 1, 2, ... The object owns its lists: the index keeps a reference.
class closureOracle {
public:
  // REQUIRES: left and right of equal length, ids below nameCount; each
  // component sorted and distinct.
  closureOracle(setList left, setList right, std::size_t nameCount,
                const std::vector<std::vector<nameId>>& components = {});
  closureOracle(const closureOracle&) = delete;
  closureOracle& operator=(const closureOracle&) = delete;

  std::size_t nameCount() const { return names_; }
  // closure(x), sorted.
  std::vector<nameId> closure(std::span<const nameId> x);
  // closure(x) ∩ the component at place `c` of the constructor's list, sorted.
  std::vector<nameId> closureWithin(std::size_t c, std::span<const nameId> x);
  // Of `wanted` (distinct ids), the ones closure(x) holds, sorted; stops as
  // soon as it holds them all.
  std::vector<nameId> reachedOf(std::span<const nameId> x, std::span<const nameId> wanted);
  // Whether closure(x) holds all of U.
  bool isSuperkey(std::span<const nameId> x);
  // The steps all the closures asked so far have taken, for budgets.
  std::size_t steps() const { return engine_.work() + ownSteps_; }

private:
  setList left_, right_;
  std::size_t names_;
  dependencyIndex index_;
  closureEngine engine_;
  std::vector<closureEngine::stamp> stamps_;
  closureEngine::stamp mark_ = 0;
  std::vector<nameId> found_, all_;
  std::size_t ownSteps_ = 0;
};

// X -> a with one right-hand name; `left` sorted by id, `right` not in it.
struct singleDependency {
  std::vector<nameId> left;
  nameId right = 0;
  bool operator==(const singleDependency&) const = default;
};

// The closures under the single dependencies of `cover`, with `components`
// as closureOracle takes them.
closureOracle oracleOf(std::size_t nameCount, std::span<const singleDependency> cover,
                       const std::vector<std::vector<nameId>>& components = {});

// How far an analysis has come, for a progress line: what is being computed,
// and how much of it is done out of how much (0 when unknown).
using progressObserver =
    std::function<void(std::string_view what, std::size_t done, std::size_t total)>;

// How many closure steps (names and dependencies visited) the reduction of
// F to a minimal cover may take.
constexpr std::size_t coverBudget = std::size_t{1} << 28;

// A cover of F: every right-hand side one name, equivalent to F, sorted by
// right-hand name, then left-hand side (as id runs); trivial lines (a
// right-hand name within the left side) drop out. It is minimal (no
// left-hand name extraneous, no dependency implied by the others) unless the
// reduction needed more than `budget` steps; it then stops where it is, with
// a cover still equivalent, and `budget` is set; otherwise it is 0.
struct reducedCover {
  std::vector<singleDependency> dependencies;
  std::size_t budget = 0;
};
reducedCover reduceCover(const designModel& model, std::size_t budget = coverBudget,
                         const progressObserver& progress = {});
// reduceCover's dependencies under its default budget: equivalent to F
// always, minimal unless that budget was spent (reduceCover says which).
std::vector<singleDependency> minimalCover(const designModel& model,
                                           const progressObserver& progress = {});

// How many steps the search for the keys of U may take (dependencies and
// names looked at, names of keys compared), and how many steps the chase
// may take. Both are far beyond what schemas of tens of thousands of tables
// need.
constexpr std::size_t keyBudget = std::size_t{1} << 26;
constexpr std::size_t chaseBudget = std::size_t{1} << 24;

// The candidate keys of U under `cover`, at most `most` of them, each sorted
// by id, in the order found; `complete` says whether these are all. When the
// search needed more than `budget` steps, it stops with the
// keys found so far (none, if the first was not complete), and `budget` is
// set; otherwise it is 0. Each new key is compared with those found, name by
// name, and those steps count too.
struct keyList {
  std::vector<std::vector<nameId>> keys;
  bool complete = true;
  std::size_t budget = 0;
};
keyList candidateKeys(std::size_t nameCount, std::span<const singleDependency> cover,
                      std::size_t most, std::size_t budget = keyBudget);

// One key of U under `cover`, sorted by id, whatever the size of U: from all
// of U, each name in id order dropped where the names left still derive it;
// so at most one closure per name (only the names that no dependency yields
// are never tried: every key holds them).
std::vector<nameId> oneKey(std::size_t nameCount, std::span<const singleDependency> cover);

// The chase of the tableau of the components over U under `cover`.
struct losslessJoin {
  enum class reason : std::uint8_t {
    none,        // lossless: some row is distinguished in every column
    outsideU,    // some names of U lie in no component: `lacking` holds them
    noComponent, // there is no component at all
    bestRow,     // the row of component `bestRow` has the most distinguished
                 // columns, and lacks `lacking` (ascending ids)
    undecided,   // the chase took more than `budget` steps before it ended
  };
  bool lossless = false;
  reason why = reason::none;
  std::size_t bestRow = 0;
  std::vector<nameId> lacking;
  std::size_t budget = 0;
};
// A step applies one dependency to one row.
losslessJoin chase(const designModel& model, std::span<const singleDependency> cover,
                   std::size_t budget = chaseBudget);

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

// The whole analysis of one input.
struct designAnalysis {
  std::vector<singleDependency> cover;
  std::size_t coverBudget = 0; // set when the cover may not be minimal
  keyList keys;
  losslessJoin join;
  std::vector<componentForm> components;
  bool stagedPreserved = false;   // fdpreserve's verdict
  bool textbookPreserved = false; // fdexplain's textbook verdict
};
designAnalysis analyse(const inputFile& input, const designModel& model, std::size_t maxKeys,
                       const progressObserver& progress = {});
