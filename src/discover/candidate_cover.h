// The candidate left sides of every right-hand column: for each, the minimal
// sets of columns that no agree set learned so far rules out (the minimal
// sets that meet every difference of a pair of rows differing on the right
// side). A right-hand column past the table's last stands for the row's own
// identity, which every pair differs on: its left sides are the keys.
//
// Every left side that holds keeps a subset of itself among the candidates,
// so once every candidate is checked and holds, the candidates are exactly
// the minimal dependencies.
//
// Held in a prefix tree of left sides (their columns in increasing order),
// each node with the right-hand columns whose candidate it ends, and those of
// any candidate below it, so that the subsets of a set, for one right-hand
// column, are found without looking at the others.
#pragma once

#include "candidate.h"
#include "column_sets.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

class candidateCover {
public:
  // `columns` columns may stand on the left; `rights` right-hand columns
  // (columns, or one more for the keys), each starting with the empty left
  // side. Left sides larger than `maxLeft` are dropped, and `cut` says so.
  candidateCover(std::size_t columns, std::size_t rights, std::optional<std::size_t> maxLeft);

  // Replaces every candidate that `agree` rules out by its smallest
  // extensions outside `agree` that no other candidate is a subset of, one
  // right-hand column after the other until `stop` says so.
  void ruleOut(std::span<const setWord> agree, const std::function<bool()>& stop);

  std::size_t rights() const { return rights_; }
  // The candidates of `size` columns, each with its right-hand columns.
  std::vector<checkedCandidate> ofSize(std::size_t size) const;
  // The candidates of at most `size` columns, with their right-hand columns.
  std::vector<checkedCandidate> upTo(std::size_t size) const;
  // The size of the largest candidate, of any right-hand column.
  std::size_t largest() const { return depth(0); }
  bool cut() const { return cut_; }
  // The nodes of the prefix tree, a measure of its memory.
  std::size_t nodeCount() const { return children_.size(); }

private:
  using nodeId = std::uint32_t;

  std::span<setWord> here(nodeId n) { return {here_.data() + n * rightWidth_, rightWidth_}; }
  std::span<const setWord> here(nodeId n) const {
    return {here_.data() + n * rightWidth_, rightWidth_};
  }
  std::span<setWord> below(nodeId n) { return {below_.data() + n * rightWidth_, rightWidth_}; }
  std::span<const setWord> below(nodeId n) const {
    return {below_.data() + n * rightWidth_, rightWidth_};
  }
  std::optional<nodeId> child(nodeId n, columnId c) const;
  nodeId childOrNew(nodeId n, columnId c);

  void ruleOut(columnId right, std::span<const setWord> agree);
  // Removes every candidate of `right` below `n` inside `agree`, into removed_.
  void removeInside(nodeId n, columnId right, std::span<const setWord> agree);
  // Whether a candidate of `right` below `n` (whose path holds `with` when
  // `withSeen`) is a subset of the path and `left`, and holds `with`.
  bool hasSubsetWith(nodeId n, std::span<const columnId> left, columnId right, columnId with,
                     bool withSeen) const;
  void add(std::span<const columnId> left, columnId right);
  void collect(nodeId n, std::vector<columnId>& path, std::size_t from, std::size_t to,
               std::vector<checkedCandidate>& found) const;
  // The size of the largest candidate below `n`, counted from `n`.
  std::size_t depth(nodeId n) const;

  std::size_t columns_;
  std::size_t rights_;
  std::size_t rightWidth_;
  std::size_t maxLeft_;
  bool cut_ = false;
  std::vector<std::vector<std::pair<columnId, nodeId>>> children_;
  // The root's children by column (0 for none), as most lookups start there.
  std::vector<nodeId> rootChild_;
  std::vector<setWord> here_;
  std::vector<setWord> below_;
  // Scratch of ruleOut: the path to the current node, the left sides
  // removed, and the extension being tried.
  std::vector<columnId> path_;
  std::vector<std::vector<columnId>> removed_;
  std::vector<columnId> grown_;
};
