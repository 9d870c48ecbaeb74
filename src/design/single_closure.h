// Closures over a cover's single dependencies, for the questions the
// closure engine's groups do not answer (the cover's and the keys' own).
#pragma once

#include "id_sets.h"
#include "oracle.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Per name, the indices of the cover's dependencies that hold it on the side
// `sideOf` gives (their left sides, or their right-hand names), ascending:
// one array, cut per name. Any list of name sets is indexed alike (the
// components, with sideOf giving each whole).
class dependenciesByName {
public:
  template <typename Items, typename SideOf>
  dependenciesByName(const Items& cover, std::size_t nameCount, SideOf sideOf)
      : start_(nameCount + 1, 0) {
    for (const auto& d : cover) {
      for (const nameId id : sideOf(d)) {
        ++start_[id + 1];
      }
    }
    for (std::size_t id = 0; id < nameCount; ++id) {
      start_[id + 1] += start_[id];
    }
    indices_.resize(start_[nameCount]);
    auto next = start_;
    for (std::size_t j = 0; j < cover.size(); ++j) {
      for (const nameId id : sideOf(cover[j])) {
        indices_[next[id]++] = static_cast<std::uint32_t>(j);
      }
    }
  }
  std::span<const std::uint32_t> of(nameId id) const {
    return {indices_.data() + start_[id], start_[id + 1] - start_[id]};
  }

private:
  std::vector<std::size_t> start_;
  std::vector<std::uint32_t> indices_;
};

inline std::span<const nameId> leftOf(const singleDependency& d) { return d.left; }
inline std::span<const nameId> rightOf(const singleDependency& d) { return {&d.right, 1}; }

// The usual linear closure (a counter per dependency, a queue of names) over
// the cover's single dependencies, for the questions the engine's groups do
// not answer: one that leaves out the dependencies of one right-hand name,
// and one kept open while names are added. Names are followed in the order
// they come (breadth first), so that a search for what lies near its start
// stops early. Its state is stamped with an epoch, so that starting a
// closure clears nothing; `steps` counts the dependencies looked at, for the
// budgets.
class singleClosure {
public:
  singleClosure(std::span<const singleDependency> cover, std::size_t nameCount)
      : byLeft_(cover, nameCount, leftOf), byRight_(cover, nameCount, rightOf),
        nameEpoch_(nameCount, 0), state_(cover.size()), leftStart_(cover.size() + 1, 0),
        coneEpoch_(cover.size(), 0), nameCone_(nameCount, 0) {
    for (std::size_t j = 0; j < cover.size(); ++j) {
      if (cover[j].left.empty()) {
        empty_.push_back(static_cast<std::uint32_t>(j));
      }
      state_[j].right = cover[j].right;
      state_[j].size = static_cast<std::uint32_t>(cover[j].left.size());
      leftStart_[j + 1] = leftStart_[j] + state_[j].size;
    }
    leftNames_.reserve(leftStart_.back());
    for (const auto& d : cover) {
      leftNames_.insert(leftNames_.end(), d.left.begin(), d.left.end());
    }
  }

  std::span<const std::uint32_t> producersOf(nameId id) const { return byRight_.of(id); }
  std::span<const std::uint32_t> emptyLeft() const { return empty_; }
  nameId rightNameOf(std::uint32_t j) const { return state_[j].right; }

  // The cone of `targets`: the dependencies from which a chain leads to one
  // of them, marked until the next call. Only the right-hand name `shut` is
  // not followed backwards (none when it is past every id).
  void markCone(std::span<const nameId> targets, std::size_t shut) {
    markCone(targets, shut, [](nameId) { return false; });
  }
  // The same, but a name that `given` holds (one that a closure will start
  // from) is entered without following it backwards: a closure never needs
  // to derive a name it starts from, so what leads to it is no part of any
  // derivation that matters, and in a schema of linked tables it can be
  // much of the schema. REQUIRES: `given` holds no target.
  template <typename Given>
  void markCone(std::span<const nameId> targets, std::size_t shut, Given&& given) {
    nextRound(coneRound_, coneEpoch_, nameCone_);
    queue_.clear();
    for (const nameId id : targets) {
      enterCone(id);
    }
    // By index: the queue grows while it is walked.
    for (std::size_t q = 0; q < queue_.size(); ++q) { // NOLINT(modernize-loop-convert)
      if (queue_[q] == shut || given(queue_[q])) {
        continue;
      }
      for (const std::uint32_t j : producersOf(queue_[q])) {
        ++steps;
        if (coneEpoch_[j] != coneRound_) {
          coneEpoch_[j] = coneRound_;
          steps += state_[j].size;
          for (std::uint32_t at = leftStart_[j]; at != leftStart_[j + 1]; ++at) {
            enterCone(leftNames_[at]);
          }
        }
      }
    }
  }
  bool inCone(std::size_t j) const { return coneEpoch_[j] == coneRound_; }
  bool nameInCone(nameId id) const { return nameCone_[id] == coneRound_; }
  // The names of the last cone, in the order found.
  std::span<const nameId> coneNames() const { return queue_; }

  // A new, empty closure.
  void start() {
    if (++epoch_ == 0) {
      std::fill(nameEpoch_.begin(), nameEpoch_.end(), 0);
      for (auto& state : state_) {
        state.epoch = 0;
      }
      epoch_ = 1;
    }
    pending_.clear();
    head_ = 0;
    size_ = 0;
  }
  // Whether every name added has been followed.
  bool finished() const { return head_ == pending_.size(); }
  bool has(nameId id) const { return nameEpoch_[id] == epoch_; }
  std::size_t size() const { return size_; }
  void add(nameId id) {
    if (nameEpoch_[id] != epoch_) {
      nameEpoch_[id] = epoch_;
      ++size_;
      pending_.push_back(id);
    }
  }
  // Follows the names added: each dependency j whose left-hand side is then
  // all in the closure is handed to `complete(j)`, which returns whether its
  // right-hand name is to be added, or stops the run by setting `stop`.
  template <typename Complete> void run(Complete&& complete, const bool& stop) {
    run(complete, stop, unlimited);
  }
  // The same, but it pauses (between two names) once `steps` reaches
  // `pauseAt`; a later run goes on from there.
  template <typename Complete>
  void run(Complete&& complete, const bool& stop, std::size_t pauseAt) {
    while (head_ < pending_.size() && !stop && steps < pauseAt) {
      const nameId id = pending_[head_++];
      for (const std::uint32_t j : byLeft_.of(id)) {
        if (stop) {
          break;
        }
        ++steps;
        auto& state = state_[j];
        if (state.epoch != epoch_) {
          state.epoch = epoch_;
          state.need = state.size;
        }
        if (--state.need == 0 && complete(j)) {
          add(state.right);
        }
      }
    }
  }

  std::size_t steps = 0;

private:
  void enterCone(nameId id) {
    if (nameCone_[id] != coneRound_) {
      nameCone_[id] = coneRound_;
      queue_.push_back(id);
    }
  }

  // What a closure reads of dependency j, in one place: whether it was met
  // in this closure, how many of its left names are still to come, its
  // right-hand name and the size of its left side.
  struct dependencyState {
    std::uint32_t epoch = 0, need = 0;
    nameId right = 0;
    std::uint32_t size = 0;
  };

  dependenciesByName byLeft_, byRight_;
  std::vector<std::uint32_t> empty_;
  std::uint32_t epoch_ = 0;
  std::vector<std::uint32_t> nameEpoch_;
  std::vector<dependencyState> state_;
  // The left sides, one after another (those of j from leftStart_[j]), so
  // that following a cone reads no dependency's own allocation.
  std::vector<std::uint32_t> leftStart_;
  std::vector<nameId> leftNames_;
  // The names added, in order; those from head_ on are still to follow.
  std::vector<nameId> pending_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
  std::uint32_t coneRound_ = 0;
  std::vector<std::uint32_t> coneEpoch_, nameCone_;
  std::vector<nameId> queue_;
};
