/*
 * Answers closure questions by running one engine over one index whose first component is all of
 * U. Full and per-component closures share a path that collects names in `found_` and returns them
 * sorted. Questions about wanted names stamp those names first, so that the run can end early and
 * its result can be filtered. These calls reuse the object's buffers, so each one overwrites what
 * the last left in `found_`.
 */
#include "oracle.h"

#include "id_sets.h"

#include <algorithm>

namespace {

// Shifts the caller's components up one place: with three names, {{0,2},{1}} becomes
// {{0,1,2},{0,2},{1}}. closureWithin() relies on this shift.
std::vector<std::vector<nameId>> withWholeFirst(std::size_t nameCount,
                                                const std::vector<std::vector<nameId>>& rest) {
  std::vector<std::vector<nameId>> all;
  all.reserve(rest.size() + 1);
  auto& whole = all.emplace_back(nameCount);
  for (std::size_t id = 0; id < nameCount; ++id) {
    whole[id] = static_cast<nameId>(id);
  }
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}

} // namespace

// The index is built from the members, not the parameters, which are already moved from; so
// `left_` and `right_` must stay declared before `index_`, and `index_` before `engine_`.
closureOracle::closureOracle(setList left, setList right, std::size_t nameCount,
                             const std::vector<std::vector<nameId>>& components)
    : left_(std::move(left)), right_(std::move(right)), names_(nameCount),
      index_(left_, right_, nameCount, withWholeFirst(nameCount, components)), engine_(index_),
      stamps_(nameCount, 0) {
  all_.resize(nameCount);
  for (std::size_t id = 0; id < nameCount; ++id) {
    all_[id] = static_cast<nameId>(id);
  }
}

std::vector<nameId> closureOracle::closure(std::span<const nameId> x) {
  return closureWithin(unlimited, x);
}

std::vector<nameId> closureOracle::closureWithin(std::size_t c, std::span<const nameId> x) {
  found_.clear();
  // `unlimited` as `c` stands for the whole of U at place 0; a component c lies at c + 1.
  engine_.close(c == unlimited ? 0 : c + 1, x, nullptr, unlimited, found_);
  ownSteps_ += found_.size();
  std::vector<nameId> result(found_);
  std::sort(result.begin(), result.end());
  return result;
}

std::vector<nameId> closureOracle::reachedOf(std::span<const nameId> x,
                                             std::span<const nameId> wanted, route way) {
  return *reachedWithin(x, wanted, way, unlimited);
}

std::optional<std::vector<nameId>> closureOracle::reachedWithin(std::span<const nameId> x,
                                                                std::span<const nameId> wanted,
                                                                route way, std::size_t limit) {
  nextRound(mark_, stamps_);
  for (const nameId id : wanted) {
    stamps_[id] = mark_;
  }
  // The goal counts `wanted.size()` names, so a duplicate in `wanted` would be stamped once but
  // counted twice.
  closureEngine::awaited goal{&stamps_, mark_, wanted.size(), true};
  if (way == route::towardWanted) {
    index_.rank(); // once; no-op after
    goal.onlyToward = true;
    for (const nameId id : wanted) {
      // The highest ranks among the wanted names bound which names are worth following.
      goal.topA = std::max(goal.topA, index_.rankA(id));
      goal.topB = std::max(goal.topB, index_.rankB(id));
    }
  }
  found_.clear();
  const auto ended = engine_.close(0, x, &goal, limit, found_);
  ownSteps_ += wanted.size() + found_.size();
  // `found_` is left as it is, for held() to show the partial closure.
  if (ended == closureEngine::ending::atLimit) {
    return std::nullopt;
  }
  std::vector<nameId> result;
  for (const nameId id : found_) {
    // The run also finds names nobody asked for; only those stamped in this round are kept.
    if (stamps_[id] == mark_) {
      result.push_back(id);
    }
  }
  std::sort(result.begin(), result.end());
  return result;
}

bool closureOracle::isSuperkey(std::span<const nameId> x) {
  return reachedOf(x, all_).size() == names_;
}

closureOracle oracleOf(std::size_t nameCount, std::span<const singleDependency> cover,
                       const std::vector<std::vector<nameId>>& components) {
  setList left;
  setList right;
  for (const auto& d : cover) {
    left.append(d.left);
    right.append(std::span<const nameId>(&d.right, 1));
  }
  // Built in place in the caller's object, as the class cannot be copied.
  return {std::move(left), std::move(right), nameCount, components};
}
