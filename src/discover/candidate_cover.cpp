/*
 * Keeps, for each right-hand column, the smallest left sides not yet ruled out, in one prefix tree
 * whose paths are ascending columns. A node's here bits name the right-hand columns for which its
 * path is a candidate, and its below bits those with a candidate at the node or under it. Ruling
 * out an agree set removes the candidates inside it and adds their minimal extensions. The walks
 * skip branches without a below bit.
 */
#include "candidate_cover.h"

#include <algorithm>

// Starts with the empty left side as the candidate for every right-hand column. Without a limit, a
// left side may hold all the columns.
candidateCover::candidateCover(std::size_t columns, std::size_t rights,
                               std::optional<std::size_t> maxLeft)
    : columns_(columns), rights_(rights), rightWidth_(wordsFor(rights)),
      maxLeft_(maxLeft.value_or(columns)), children_(1), rootChild_(columns, 0),
      here_(rightWidth_, 0), below_(rightWidth_, 0) {
  for (columnId right = 0; right < rights; ++right) {
    addColumn(here(0), right);
    addColumn(below(0), right);
  }
}

// The root's children are looked up directly. Node 0 is the root and nobody's child, so 0 can
// stand for none there.
std::optional<candidateCover::nodeId> candidateCover::child(nodeId n, columnId c) const {
  if (n == 0) {
    return rootChild_[c] == 0 ? std::nullopt : std::optional<nodeId>(rootChild_[c]);
  }
  const auto& kids = children_[n];
  const auto at = std::lower_bound(kids.begin(), kids.end(), std::pair<columnId, nodeId>{c, 0});
  if (at == kids.end() || at->first != c) {
    return std::nullopt;
  }
  return at->second;
}

candidateCover::nodeId candidateCover::childOrNew(nodeId n, columnId c) {
  if (const auto found = child(n, c)) {
    return *found;
  }
  const auto id = static_cast<nodeId>(children_.size());
  auto& kids = children_[n];
  // This insert must come before children_ grows, since growing may move the vectors and leave
  // kids dangling.
  kids.insert(std::lower_bound(kids.begin(), kids.end(), std::pair<columnId, nodeId>{c, 0}),
              {c, id});
  children_.emplace_back();
  if (n == 0) {
    rootChild_[c] = id;
  }
  here_.resize(here_.size() + rightWidth_, 0);
  below_.resize(below_.size() + rightWidth_, 0);
  return id;
}

void candidateCover::ruleOut(std::span<const setWord> agree, const std::function<bool()>& stop) {
  for (columnId right = 0; right < rights_ && !stop(); ++right) {
    // A right-hand column numbered past the left-hand columns has no place in the agree set, so it
    // counts as differing.
    if ((right >= columns_ || !hasColumn(agree, right)) && hasColumn(below(0), right)) {
      ruleOut(right, agree);
    }
  }
}

// Descends only through columns in the agree set, so each path reached is a subset of it. On the
// way back, a below bit is cleared once no candidate for right remains at the node or under it.
void candidateCover::removeInside(nodeId n, columnId right, std::span<const setWord> agree) {
  if (hasColumn(here(n), right)) {
    removed_.push_back(path_);
    here(n)[right / 64] &= ~(setWord{1} << (right % 64));
  }
  bool stillBelow = false;
  // Removing adds no node, so the children stay where they are.
  for (const auto& [c, kid] : children_[n]) {
    if (!hasColumn(below(kid), right)) {
      continue;
    }
    if (hasColumn(agree, c)) {
      path_.push_back(c);
      removeInside(kid, right, agree);
      path_.pop_back();
    }
    stillBelow = stillBelow || hasColumn(below(kid), right);
  }
  if (!stillBelow && !hasColumn(here(n), right)) {
    below(n)[right / 64] &= ~(setWord{1} << (right % 64));
  }
}

// Tells whether some candidate for right is a subset of left that contains with. REQUIRES: left is
// ascending, like the paths.
bool candidateCover::hasSubsetWith(nodeId n, std::span<const columnId> left, columnId right,
                                   columnId with, bool withSeen) const {
  if (withSeen && hasColumn(here(n), right)) {
    return true;
  }
  for (std::size_t i = 0; i < left.size(); ++i) {
    // Paths run in column order: one that passes `with` by never takes it.
    if (!withSeen && left[i] > with) {
      return false;
    }
    const auto kid = child(n, left[i]);
    if (kid && hasColumn(below(*kid), right) &&
        hasSubsetWith(*kid, left.subspan(i + 1), right, with, withSeen || left[i] == with)) {
      return true;
    }
  }
  return false;
}

void candidateCover::add(std::span<const columnId> left, columnId right) {
  nodeId n = 0;
  addColumn(below(n), right);
  for (const columnId c : left) {
    n = childOrNew(n, c);
    addColumn(below(n), right);
  }
  addColumn(here(n), right);
}

void candidateCover::ruleOut(columnId right, std::span<const setWord> agree) {
  // The removals are collected first and extended afterwards, because adding nodes during the walk
  // could move the children being iterated.
  removed_.clear();
  path_.clear();
  removeInside(0, right, agree);
  for (const auto& left : removed_) {
    const bool tooLarge = left.size() >= maxLeft_;
    for (columnId c = 0; c < columns_; ++c) {
      // Adding a column of the agree set would leave the left side inside it, still ruled out.
      // With columns 0 to 4, agree set {1,2} and right 3, {1} grows to {0,1} and {1,4}.
      if (c == right || hasColumn(agree, c)) {
        continue;
      }
      grown_ = left;
      grown_.insert(std::lower_bound(grown_.begin(), grown_.end(), c), c);
      // The candidates were subset-free before and `left` was one, so a
      // subset of the extension must hold the column added.
      if (hasSubsetWith(0, grown_, right, c, false)) {
        continue;
      }
      // Reached only by extensions with no smaller candidate inside, so cut_ records that a
      // minimal one was dropped for its size.
      if (tooLarge) {
        cut_ = true;
      } else {
        add(grown_, right);
      }
    }
  }
}

namespace {

bool any(std::span<const setWord> set) {
  return std::any_of(set.begin(), set.end(), [](setWord w) { return w != 0; });
}

} // namespace

// Appends the candidates with from to to columns, a prefix before its extensions. The path is
// restored on return.
void candidateCover::collect(nodeId n, std::vector<columnId>& path, std::size_t from,
                             std::size_t to, std::vector<checkedCandidate>& found) const {
  if (path.size() >= from && any(here(n))) {
    found.push_back({path, columnsIn(here(n)), {}});
  }
  if (path.size() == to) {
    return;
  }
  for (const auto& [c, kid] : children_[n]) {
    if (any(below(kid))) {
      path.push_back(c);
      collect(kid, path, from, to, found);
      path.pop_back();
    }
  }
}

std::vector<checkedCandidate> candidateCover::ofSize(std::size_t size) const {
  std::vector<checkedCandidate> found;
  std::vector<columnId> path;
  collect(0, path, size, size, found);
  return found;
}

std::vector<checkedCandidate> candidateCover::upTo(std::size_t size) const {
  std::vector<checkedCandidate> found;
  std::vector<columnId> path;
  collect(0, path, 0, size, found);
  return found;
}

// Size of the largest candidate left side. Emptied nodes stay in the tree, so the below bits
// decide what counts.
std::size_t candidateCover::depth(nodeId n) const {
  std::size_t deepest = 0;
  for (const auto& [c, kid] : children_[n]) {
    if (any(below(kid))) {
      deepest = std::max(deepest, 1 + depth(kid));
    }
  }
  return deepest;
}
