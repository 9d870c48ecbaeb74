// fddesign's proposals: a better decomposition of an input's schema U,
// written as an input file for fdpreserve and fdexplain: the proposed
// components, the separator, then the input's dependency block byte for byte.
//
// - 3NF: the synthesis from a minimal cover (one component per left-hand side
//   with its right-hand names, a key of U added where no component holds one,
//   none contained in another). Lossless, preserving every dependency in the
//   textbook sense, each component in 3NF. The staged verdict depends on the
//   order of the components, so orders are tried with the staged check and
//   the first that preserves is kept (as many as a budget allows).
// - BCNF: a lossless decomposition into BCNF components that loses as few
//   dependencies as the search finds (bcnf_search.h). Its last resort, found
//   in polynomial time (decomposeBcnf): while a part Y of a component holds
//   names a, b with a in closure(Y - a - b), b is dropped from Y; the Y left
//   is in BCNF (a schema not in BCNF has such a pair), Y - a -> a, so the
//   component splits losslessly into Y and the component less a. Its
//   closures are counted against a budget; where it runs out, the parts not
//   yet split are kept whole, which is still lossless.
//
// What a proposal claims is never taken from how it was built: the file is
// read back and analysed as fddesign analyses an input (the chase, each
// component's form, both preservation tests).
#pragma once

#include "design.h"

#include <cstddef>
#include <string>
#include <vector>

enum class proposalKind : std::uint8_t { third, bcnf };

// How many steps the BCNF search, and then its last resort, may take: the
// dependencies their closures look at, and the sets they look at.
constexpr std::size_t splitBudget = std::size_t{1} << 26;
// How many component names the staged checks of the 3NF synthesis's orders
// may take, in all (the first order is always checked).
constexpr std::size_t orderBudget = std::size_t{1} << 22;

// The budgets of one proposal; the defaults are the programs'.
struct proposalBudgets {
  std::size_t split = splitBudget; // the BCNF decomposition, as decomposeBcnf takes it
  std::size_t chase = chaseBudget; // the chase of the proposal
  std::size_t form = subsetBudget; // each component's form, as formOf takes it
  std::size_t order = orderBudget; // the names of the orders tried for the staged check
};

struct proposal {
  // Ids of the model, each component sorted; in the order written.
  std::vector<std::vector<nameId>> components;
  std::string bytes; // OUTPUT, whole
  // The BCNF decomposition's budget when it ran out (the parts not yet split
  // were kept whole), else 0.
  std::size_t cutAt = 0;
  // The analysis of OUTPUT: the chase of its components (`lacking` in ids of
  // the input's model), and the form of each component, in the order written.
  losslessJoin join;
  std::vector<normalForm> forms;
  // What fdpreserve and fdexplain say on OUTPUT, read back from `bytes`.
  bool stagedPreserved = false;
  bool textbookPreserved = false;
  // The dependencies (positions in the input's list) that the textbook test
  // loses on OUTPUT.
  std::vector<std::size_t> textbookLost;

  bool joinUndecided() const { return join.undecided(); }
};

// The components of the 3NF synthesis from `cover` over `nameCount` names, in
// the order of the cover. Where no component holds one of `keys`, the first
// of them is added, or the key oneKey() finds when the list is empty.
std::vector<std::vector<nameId>> synthesizeThird(std::span<const singleDependency> cover,
                                                 const keyList& keys, std::size_t nameCount);

// A lossless decomposition of U, none of its components within another. In
// BCNF unless its closures would look at more than `budget` dependencies:
// then `cutAt` is `budget`, and the parts not yet split are components.
struct bcnfDecomposition {
  std::vector<std::vector<nameId>> components;
  std::size_t cutAt = 0;
};
bcnfDecomposition decomposeBcnf(const designModel& model, std::span<const singleDependency> cover,
                                std::size_t budget = splitBudget);
// The same from the components `start` (sorted, a lossless decomposition of
// U) instead of U whole.
bcnfDecomposition decomposeBcnfFrom(const designModel& model,
                                    std::span<const singleDependency> cover,
                                    std::vector<std::vector<nameId>> start, std::size_t budget);

// Drops empty components and every component within another (of equal ones,
// the first stays): the join loses nothing by it, nor does any dependency.
void dropContained(std::vector<std::vector<nameId>>& components);

// The proposal of `kind` for `input`, from the cover that reduceCover found.
// Throws `failure` naming `outputName` when a proposed name cannot be written
// on a component line (it would be read back as another name or line), and
// one naming no file when the cover is undecided (there is nothing to
// propose from).
proposal propose(proposalKind kind, const inputFile& input, const designModel& model,
                 const reducedCover& cover, const keyList& keys, const std::string& outputName,
                 const proposalBudgets& budgets = {});
