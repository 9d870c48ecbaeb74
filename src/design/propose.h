// fddesign's proposals: a better decomposition of an input's schema U,
// written as an input file for fdpreserve and fdexplain: the proposed
// components, the separator, then the input's dependency block byte for byte.
//
// - 3NF: the synthesis from a minimal cover (one component per left-hand side
//   with its right-hand names, a key of U added where no component holds one,
//   none contained in another). Lossless, preserving every dependency in the
//   textbook sense, each component in 3NF. The staged verdict depends on the
//   order of the components, so orders are tried with the staged check and
//   the first that preserves is kept.
// - BCNF: a lossless decomposition into BCNF components, found in polynomial
//   time: while a part Y of a component holds names a, b with a in
//   closure(Y - a - b), b is dropped from Y; the Y left is in BCNF (a schema
//   not in BCNF has such a pair), Y - a -> a, so the component splits
//   losslessly into Y and the component less a.
#pragma once

#include "design.h"

#include <cstddef>
#include <string>
#include <vector>

enum class proposalKind : std::uint8_t { third, bcnf };

struct proposal {
  // Ids of the model, each component sorted; in the order written.
  std::vector<std::vector<nameId>> components;
  std::string bytes; // OUTPUT, whole
  // What fdpreserve and fdexplain say on OUTPUT, read back from `bytes`.
  bool stagedPreserved = false;
  bool textbookPreserved = false;
  // The dependencies (positions in the input's list) that the textbook test
  // loses on OUTPUT.
  std::vector<std::size_t> textbookLost;
};

// The components of the 3NF synthesis from `cover`, with `keys` (at least one
// key of U) for the key component, in the order of the cover.
std::vector<std::vector<nameId>> synthesizeThird(std::span<const singleDependency> cover,
                                                 const keyList& keys);

// A lossless decomposition of U into BCNF components, none within another.
std::vector<std::vector<nameId>> decomposeBcnf(const designModel& model,
                                               std::span<const singleDependency> cover);

// The proposal of `kind` for `input`.
// Throws `failure` naming `outputName` when a proposed name cannot be written
// on a component line (it would be read back as another name or line).
proposal propose(proposalKind kind, const inputFile& input, const designModel& model,
                 const std::vector<singleDependency>& cover, const keyList& keys,
                 const std::string& outputName);
