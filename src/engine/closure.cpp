#include "closure.h"

#include <algorithm>
#include <array>

namespace {

// After how many names a closure asks for the ranks to be worked out.
constexpr std::size_t longClosure = 64;
// On how many names taken with the bounds they are judged.
constexpr std::size_t boundsTrial = 4096;
// Looking up a subset costs about as much as counting down this many groups.
constexpr double subsetCost = 4;

} // namespace

closureEngine::closureEngine(dependencyIndex& index)
    : index_(index), worthRanking_(2 * (index.nameCount() + index.groupCount())),
      nameEpoch_(index.nameCount(), 0), componentEpoch_(index.nameCount(), 0),
      groupNeed_(index.groupCount()) {}

void closureEngine::nextEpoch() {
  groupNeed_.newRound();
  nextRound(epoch_, nameEpoch_, componentEpoch_);
}

void closureEngine::useRanks() {
  index_.rank(); // works them out on first need
  ranked_ = true;
  byRankA_ = index_.derivableByRankA(component_);
  byRankB_ = index_.derivableByRankB(component_);
  topA_ = topB_ = 0;
}

void closureEngine::enterComponent(std::size_t c, bool free) {
  missing_ = 0;
  const auto names = index_.componentNames(c);
  if (!free) {
    work_ += names.size();
  }
  // A component of every name (the whole of U, asked for once per closure
  // by the searches over U) is not marked name by name: that alone would
  // make each closure cost the schema.
  everyName_ = names.size() == index_.nameCount();
  if (everyName_) {
    missing_ = derivableNames();
    return;
  }
  for (const nameId id : names) {
    componentEpoch_[id] = epoch_;
    missing_ += index_.derivable(id) ? 1 : 0;
  }
}

std::size_t closureEngine::derivableNames() {
  if (!derivableCounted_) {
    for (std::size_t id = 0; id < index_.nameCount(); ++id) {
      derivableNames_ += index_.derivable(static_cast<nameId>(id)) ? 1 : 0;
    }
    derivableCounted_ = true;
  }
  return derivableNames_;
}

void closureEngine::add(nameId id) {
  ++work_;
  if (nameEpoch_[id] == epoch_) {
    return;
  }
  nameEpoch_[id] = epoch_;
  if (everyName_ || componentEpoch_[id] == epoch_) {
    found_->push_back(id);
    missing_ -= index_.derivable(id) ? 1 : 0;
    if (goal_ != nullptr && (*goal_->stamps)[id] == goal_->mark) {
      --goalLeft_;
    }
  }
  queue_.push_back(id);
}

bool closureEngine::worthFollowing(nameId id) {
  if (component_ == 0 && !index_.leadsIntoFirst(id)) {
    return false;
  }
  while (topA_ < byRankA_.size() && nameEpoch_[byRankA_[topA_]] == epoch_) {
    ++topA_;
  }
  while (topB_ < byRankB_.size() && nameEpoch_[byRankB_[topB_]] == epoch_) {
    ++topB_;
  }
  return topA_ < byRankA_.size() && index_.rankA(id) <= index_.rankA(byRankA_[topA_]) &&
         index_.rankB(id) <= index_.rankB(byRankB_[topB_]);
}

bool closureEngine::cutByBounds(nameId id) {
  const bool cut = !worthFollowing(id);
  boundedCut_ += cut ? 1 : 0;
  if (++boundedTaken_ == boundsTrial && boundedCut_ * 64 < boundsTrial) {
    boundsIdle_ = true;
    ranked_ = false;
  }
  return cut;
}

void closureEngine::seed(std::span<const nameId> seeds) {
  queue_.clear();
  followed_.clear();
  counting_ = false;
  for (const nameId id : seeds) {
    add(id);
  }
  if (const std::int64_t empty = index_.emptyGroup(); empty >= 0) {
    index_.forEachRight(static_cast<std::size_t>(empty), [this](nameId id) { add(id); });
  }
}

closureEngine::ending closureEngine::close(std::size_t c, std::span<const nameId> seeds,
                                           const awaited* goal, std::size_t limit,
                                           std::vector<nameId>& found) {
  nextEpoch();
  component_ = c;
  found_ = &found;
  enterComponent(c, goal != nullptr && goal->onlyToward);
  ranked_ = false;
  if (!boundsIdle_ && (index_.ranked() || unrankedSpent_ > worthRanking_)) {
    useRanks();
  }
  goal_ = goal != nullptr && goal->allHere ? goal : nullptr;
  goalLeft_ = goal_ != nullptr ? goal_->here : 0;
  seed(seeds);
  std::size_t i = 0;
  for (; i < queue_.size() && i < limit && !done(); ++i) {
    if (i == longClosure && !ranked_ && !boundsIdle_) {
      useRanks();
    }
    ++work_;
    const nameId id = queue_[i];
    if (pastGoal(id) || (ranked_ && cutByBounds(id))) {
      continue;
    }
    follow(id);
  }
  if (!ranked_ && !done()) {
    unrankedSpent_ += i;
  }
  if (missing_ == 0 || (i == queue_.size() && !done())) {
    return ending::complete;
  }
  return done() ? ending::atGoal : ending::atLimit;
}

bool closureEngine::derives(std::span<const nameId> seeds, nameId target) {
  if (std::find(seeds.begin(), seeds.end(), target) != seeds.end()) {
    return true;
  }
  if (!index_.derivable(target)) {
    return false;
  }
  index_.rank();
  // A name that ranks above each of those left-hand names in one order or
  // the other only helps derive names that rank above them too. Past a few
  // of them, the target's own ranks bound the names followed.
  constexpr std::size_t fewNames = 16;
  toward_.clear();
  for (const std::uint32_t g : index_.producersOf(target)) {
    for (const nameId z : index_.groupLeft(g)) {
      toward_.emplace_back(index_.rankA(z), index_.rankB(z));
    }
  }
  if (toward_.size() > fewNames) {
    toward_.assign(1, {index_.rankA(target), index_.rankB(target)});
  }
  nextEpoch();
  // The target stands for the component: the closure keeps it alone, and
  // is done once it is found.
  componentEpoch_[target] = epoch_;
  everyName_ = false;
  derivesFound_.clear();
  found_ = &derivesFound_;
  missing_ = 1;
  ranked_ = false;
  goal_ = nullptr;
  goalLeft_ = 0;
  seed(seeds);
  for (std::size_t i = 0; i < queue_.size() && missing_ > 0; ++i) {
    ++work_;
    const nameId id = queue_[i];
    const std::uint32_t a = index_.rankA(id);
    const std::uint32_t b = index_.rankB(id);
    if (std::any_of(toward_.begin(), toward_.end(),
                    [&](const auto& z) { return a <= z.first && b <= z.second; })) {
      follow(id);
    }
  }
  return missing_ == 0;
}

void closureEngine::follow(nameId id) {
  const auto groups = index_.groupsWith(id);
  if (!counting_) {
    // The groups that the new name completes are those whose left-hand side
    // is it plus a subset of the names followed before, no larger than the
    // widest left-hand side: while there are few such subsets, looking them
    // up beats counting down every group the name stands in, which may be
    // thousands.
    const std::size_t k = followed_.size();
    const std::size_t widest = index_.widestLeft();
    double subsets = 0;
    double choose = 1;
    for (std::size_t s = 0; s < widest && s <= k; ++s) {
      subsets += choose;
      choose = choose * static_cast<double>(k - s) / static_cast<double>(s + 1);
    }
    if (index_.widestLeft() <= maxSubset &&
        subsets * subsetCost < static_cast<double>(groups.size())) {
      fireSubsets(id);
      followed_.insert(std::lower_bound(followed_.begin(), followed_.end(), id), id);
      return;
    }
    // From here on every group counts its names; bring the counts up to date
    // with the names followed so far, whose complete groups have all fired.
    counting_ = true;
    for (const nameId earlier : followed_) {
      for (const std::uint32_t g : index_.groupsWith(earlier)) {
        countDown(g);
      }
    }
  }
  // A name may stand in thousands of left-hand sides: stop within them as
  // soon as the closure is done.
  for (const std::uint32_t g : groups) {
    if (countDown(g)) {
      fire(g);
      if (done()) {
        return;
      }
    }
  }
}

bool closureEngine::countDown(std::uint32_t g) {
  ++work_;
  return --groupNeed_.at(g, index_.groupSize(g)) == 0;
}

void closureEngine::fire(std::size_t g) {
  index_.forEachRight(g, [this](nameId y) { add(y); });
}

void closureEngine::fireSubsets(nameId id) {
  // Every subset of the followed names (sorted, chosen in order), with `id`
  // put in its place, no larger than the widest left-hand side.
  std::array<nameId, maxSubset> chosen{};
  std::array<nameId, maxSubset> ids{};
  const std::size_t widest = std::min(index_.widestLeft(), maxSubset);
  const auto lookUp = [&](std::size_t size) {
    ++work_;
    std::size_t n = 0;
    std::size_t i = 0;
    for (; i < size && chosen[i] < id; ++i) {
      ids[n++] = chosen[i];
    }
    ids[n++] = id;
    for (; i < size; ++i) {
      ids[n++] = chosen[i];
    }
    if (const std::uint32_t g = index_.groupOf(std::span<const nameId>(ids.data(), n));
        g != setList::missing) {
      fire(g);
    }
  };
  const auto visit = [&](auto&& self, std::size_t size, std::size_t from) -> void {
    lookUp(size);
    if (size + 1 >= widest) {
      return;
    }
    for (std::size_t i = from; i < followed_.size() && !done(); ++i) {
      chosen[size] = followed_[i];
      self(self, size + 1, i + 1);
    }
  };
  visit(visit, 0, 0);
}
