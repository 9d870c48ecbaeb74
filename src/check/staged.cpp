#include "staged.h"

#include <algorithm>
#include <functional>
#include <iterator>

namespace {

constexpr std::size_t memoBudget = std::size_t{1} << 22; // ids: 16 MiB
// How far the optimistic run follows a closure: the names it takes from the
// queue. Chains that preserve a dependency are mostly short.
constexpr std::size_t optimisticBudget = 16;
// Up to how many components a first stage is run whole and remembered: past
// a few dozen, running stages whole costs more than their recurrence saves.
constexpr std::size_t wholeStageComponents = 16;

} // namespace

// --- the memo of step results ---

void stagedCheck::stepMemo::clear() {
  store_.clear();
  count_ = 0;
  slots_.assign(64, slot{});
}

std::size_t stagedCheck::stepMemo::slotOf(std::span<const nameId> key, std::uint32_t tag) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = tag & mask;; at = (at + 1) & mask) {
    const slot& probe = slots_[at];
    if (probe.entry == 0) {
      return at;
    }
    if (probe.tag == tag) {
      const nameId* entry = store_.data() + probe.entry - 1;
      if (entry[0] == key.size() && std::equal(key.begin(), key.end(), entry + 2)) {
        return at;
      }
    }
  }
}

const nameId* stagedCheck::stepMemo::find(std::span<const nameId> key, std::uint64_t hash,
                                          std::size_t& length) const {
  const slot& found = slots_[slotOf(key, static_cast<std::uint32_t>(hash))];
  if (found.entry == 0) {
    return nullptr;
  }
  const nameId* entry = store_.data() + found.entry - 1;
  length = entry[1];
  return entry + 2 + key.size();
}

void stagedCheck::stepMemo::insert(std::span<const nameId> key, std::span<const nameId> value,
                                   std::uint64_t hash) {
  if (store_.size() + 2 + key.size() + value.size() > memoBudget) {
    clear();
  }
  const auto tag = static_cast<std::uint32_t>(hash);
  slots_[slotOf(key, tag)] = {tag, static_cast<std::uint32_t>(store_.size() + 1)};
  store_.push_back(static_cast<nameId>(key.size()));
  store_.push_back(static_cast<nameId>(value.size()));
  store_.insert(store_.end(), key.begin(), key.end());
  store_.insert(store_.end(), value.begin(), value.end());
  if (2 * ++count_ > slots_.size()) {
    // A slot's place follows from its tag alone, so no key is read again.
    std::vector<slot> larger(2 * slots_.size());
    const std::size_t mask = larger.size() - 1;
    for (const slot& old : slots_) {
      if (old.entry != 0) {
        std::size_t at = old.tag & mask;
        while (larger[at].entry != 0) {
          at = (at + 1) & mask;
        }
        larger[at] = old;
      }
    }
    slots_.swap(larger);
  }
}

// --- sets of pending components ---

stagedCheck::pendingSet::pendingSet(std::size_t components)
    : words_((components + 63) / 64, 0), summary_((components + 4095) / 4096 + 1, 0) {}

void stagedCheck::pendingSet::insert(std::uint32_t c) {
  const std::size_t w = c >> 6;
  const std::uint64_t bit = std::uint64_t{1} << (c & 63);
  if ((words_[w] & bit) == 0) {
    words_[w] |= bit;
    summary_[w >> 6] |= std::uint64_t{1} << (w & 63);
    low_ = std::min(low_, w);
    ++count_;
  }
}

bool stagedCheck::pendingSet::erase(std::uint32_t c) {
  const std::size_t w = c >> 6;
  const std::uint64_t bit = std::uint64_t{1} << (c & 63);
  if ((words_[w] & bit) == 0) {
    return false;
  }
  words_[w] &= ~bit;
  if (words_[w] == 0) {
    summary_[w >> 6] &= ~(std::uint64_t{1} << (w & 63));
  }
  --count_;
  return true;
}

std::uint32_t stagedCheck::pendingSet::popMin() {
  std::size_t s = low_ >> 6;
  while (summary_[s] == 0) {
    ++s;
  }
  const std::size_t w = s * 64 + static_cast<std::size_t>(std::countr_zero(summary_[s]));
  low_ = w;
  const auto c =
      static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(words_[w])));
  erase(c);
  return c;
}

void stagedCheck::pendingSet::clear() {
  while (!empty()) {
    popMin();
  }
  low_ = 0;
}

void stagedCheck::pendingSet::swap(pendingSet& other) noexcept {
  words_.swap(other.words_);
  summary_.swap(other.summary_);
  std::swap(count_, other.count_);
  std::swap(low_, other.low_);
}

// --- set-up ---

stagedCheck::stagedCheck(const setList& left, const setList& right, std::size_t nameCount,
                         const std::vector<std::vector<nameId>>& components)
    : index_(left, right, nameCount, components), closure_(index_), reachedEpoch_(nameCount, 0),
      awaitedEpoch_(nameCount, 0), now_(components.size()), next_(components.size()),
      imageNeed_(index_.groupCount()), commonCount_(components.size()),
      derived_(nameCount, derived::unknown) {}

// --- the search state ---

void stagedCheck::begin(mode how, std::span<const nameId> goal) {
  nextRound(epoch_, reachedEpoch_, awaitedEpoch_);
  mode_ = how;
  reachedList_.clear();
  now_.clear();
  next_.clear();
  stage_ = 0;
  current_ = -1;
  awaitedLeft_ = 0;
  for (const nameId id : goal) {
    awaitedEpoch_[id] = epoch_;
    ++awaitedLeft_;
  }
  goalSet_ = !goal.empty();
  stopAtFirst_ = false;
  partial_ = false;
}

void stagedCheck::join(nameId id, std::int64_t from) {
  if (reachedEpoch_[id] == epoch_) {
    return;
  }
  reachedEpoch_[id] = epoch_;
  reachedList_.push_back(id);
  if (awaitedEpoch_[id] == epoch_) {
    awaitedEpoch_[id] = 0;
    --awaitedLeft_;
  }
  if (from == quiet) {
    return;
  }
  for (const std::uint32_t h : index_.homesOf(id)) {
    if (h != from) {
      schedule(h);
    }
  }
}

void stagedCheck::schedule(std::uint32_t c) {
  if (mode_ == mode::anyOrder || static_cast<std::int64_t>(c) > current_) {
    now_.insert(c);
  } else if (stage_ + 1 < index_.componentCount()) {
    next_.insert(c);
  }
}

// --- one step ---

void stagedCheck::runStep(std::uint32_t c, const std::vector<nameId>* slice) {
  start_.clear();
  std::size_t awaitedHere = 0;
  for (const nameId id : index_.componentNames(c)) {
    if (inR(id)) {
      start_.push_back(id);
    } else if (awaitedEpoch_[id] == epoch_) {
      ++awaitedHere;
    }
  }
  if (start_.empty() && slice == nullptr && index_.emptyGroup() < 0) {
    return; // closure(∅) is empty
  }
  // The image is a function of the slice, so the slice stands for it in the
  // key, and the image is only formed when the memo does not know the step.
  // The first word tells the component, whether a slice follows and
  // whether the result is exact or was cut at the optimistic limit.
  constexpr nameId withSlice = 1;
  constexpr nameId cutAtLimit = 2;
  key_.assign(1, 4 * c + (slice != nullptr ? withSlice : 0));
  if (slice != nullptr) {
    key_.push_back(static_cast<nameId>(start_.size()));
  }
  key_.insert(key_.end(), start_.begin(), start_.end());
  if (slice != nullptr) {
    key_.insert(key_.end(), slice->begin(), slice->end());
  }
  std::uint64_t hash = runHash(std::span<const nameId>(key_));
  std::size_t length = 0;
  const nameId* result = memo_.find(key_, hash, length);
  if (result == nullptr && budget_ != unlimited) {
    // An exact result is a part of every later reached set as well, so the
    // optimistic run takes either.
    key_[0] |= cutAtLimit;
    const std::uint64_t cutHash = runHash(std::span<const nameId>(key_));
    result = memo_.find(key_, cutHash, length);
    partial_ |= result != nullptr;
    key_[0] &= ~cutAtLimit;
  }
  if (result == nullptr) {
    const std::vector<nameId>* seeds = &start_;
    if (slice != nullptr) {
      seeds_ = start_;
      imageOf(*slice, seeds_);
      seeds = &seeds_;
    }
    found_.clear();
    // A closure cut at the goal is not remembered, so the optimistic run,
    // whose closures are short anyway, does without the cut: what it
    // computes once, later searches with the same steps find again.
    const closureEngine::awaited goal{&awaitedEpoch_, epoch_, awaitedHere,
                                      budget_ == unlimited && !wholeStage_ && goalSet_ &&
                                          awaitedHere > 0 && awaitedHere == awaitedLeft_};
    const auto ending = closure_.close(c, *seeds, &goal, budget_, found_);
    // What the start held is in R already: only the rest is worth keeping.
    std::erase_if(found_, [&](nameId id) { return inR(id); });
    switch (ending) {
    case closureEngine::ending::complete:
      memo_.insert(key_, found_, hash);
      break;
    case closureEngine::ending::atLimit:
      partial_ = true;
      key_[0] |= cutAtLimit;
      hash = runHash(std::span<const nameId>(key_));
      memo_.insert(key_, found_, hash);
      break;
    case closureEngine::ending::atGoal:
      break; // a part that depends on the goal: not remembered
    }
    result = found_.data();
    length = found_.size();
  }
  for (std::size_t i = 0; i < length; ++i) {
    join(result[i], c);
  }
}

void stagedCheck::imageOf(const std::vector<nameId>& slice, std::vector<nameId>& image) {
  const auto addRight = [&](std::size_t g) {
    index_.forEachRight(g, [&](nameId id) { image.push_back(id); });
  };
  if (index_.emptyGroup() >= 0) {
    addRight(static_cast<std::size_t>(index_.emptyGroup()));
  }
  if (slice.empty()) {
    return;
  }
  // Two ways to find the left-hand sides within the slice: look up each of
  // its subsets (no larger than the widest left-hand side), or count, per
  // group, the slice names its left-hand side holds. Take the cheaper one.
  double subsets = 0;
  double choose = 1;
  const std::size_t k = slice.size();
  for (std::size_t s = 1; s <= std::min(k, index_.widestLeft()); ++s) {
    choose = choose * static_cast<double>(k - s + 1) / static_cast<double>(s);
    subsets += choose;
  }
  double scans = 0;
  for (const nameId id : slice) {
    scans += static_cast<double>(index_.groupsWith(id).size());
  }
  if (subsets * 4 < scans) {
    addSubsetImages(slice, image);
    return;
  }
  imageNeed_.newRound();
  for (const nameId id : slice) {
    for (const std::uint32_t g : index_.groupsWith(id)) {
      if (--imageNeed_.at(g, index_.groupSize(g)) == 0) {
        addRight(g);
      }
    }
  }
}

void stagedCheck::addSubsetImages(const std::vector<nameId>& slice, std::vector<nameId>& image) {
  // Every subset of the sorted slice, no larger than the widest left-hand
  // side, is looked up as a left-hand side.
  std::vector<nameId>& subset = subset_;
  subset.clear();
  const auto visit = [&](auto&& self, std::size_t from) -> void {
    for (std::size_t i = from; i < slice.size(); ++i) {
      subset.push_back(slice[i]);
      if (const std::uint32_t g = index_.groupOf(subset); g != setList::missing) {
        index_.forEachRight(g, [&](nameId id) { image.push_back(id); });
      }
      if (subset.size() < index_.widestLeft()) {
        self(self, i + 1);
      }
      subset.pop_back();
    }
  };
  visit(visit, 0);
}

// --- the stages ---

void stagedCheck::search(std::span<const nameId> lhs) {
  const std::size_t n = index_.componentCount();
  // The stages whose slice is not empty, from the components of each name.
  events_.clear();
  for (const nameId x : lhs) {
    for (const std::uint32_t j : index_.homesOf(x)) {
      events_.push_back({j, x});
    }
  }
  std::sort(events_.begin(), events_.end());
  std::size_t e = 0;
  const auto meetEmpty = index_.componentsMeetingEmptyClosure();
  if (!meetEmpty.empty()) {
    stage_ = 0;
    for (const std::uint32_t c : meetEmpty) {
      schedule(c);
    }
  } else if (!events_.empty()) {
    stage_ = events_.front().stage;
  } else {
    return; // nothing ever joins R
  }
  while (stage_ < n) {
    current_ = -1;
    slice_.clear();
    for (; e < events_.size() && events_[e].stage == stage_; ++e) {
      slice_.push_back(events_[e].name);
    }
    runStage();
    if (decided()) {
      return;
    }
    if (!next_.empty()) {
      ++stage_;
      now_.swap(next_);
    } else {
      stage_ = e < events_.size() ? events_[e].stage : static_cast<std::uint32_t>(n);
    }
  }
}

void stagedCheck::runStage() {
  // A stage that starts from an empty R is a function of its slice alone (the
  // components pending then are those that meet closure(∅), the same for
  // every search): with few components it is run whole, without stopping at
  // the goal, and remembered with the components it leaves pending, since
  // left-hand sides share their first slices far more often than not.
  const bool remember = reachedList_.empty() && index_.componentCount() <= wholeStageComponents;
  if (remember) {
    stageKey_.assign(1, budget_ == unlimited ? 0 : 1);
    stageKey_.insert(stageKey_.end(), slice_.begin(), slice_.end());
    const std::uint64_t hash = runHash(std::span<const nameId>(stageKey_));
    std::size_t length = 0;
    if (const nameId* known = stages_.find(stageKey_, hash, length)) {
      // A stage remembered from a run with the budget may hold parts.
      partial_ |= budget_ != unlimited;
      const nameId added = known[0];
      for (std::size_t i = 1; i <= added; ++i) {
        join(known[i], quiet);
      }
      now_.clear();
      for (std::size_t i = added + 1; i < length; ++i) {
        next_.insert(known[i]);
      }
      return;
    }
    wholeStage_ = true;
    stepsOfStage();
    wholeStage_ = false;
    stageValue_.assign(1, static_cast<nameId>(reachedList_.size()));
    stageValue_.insert(stageValue_.end(), reachedList_.begin(), reachedList_.end());
    while (!next_.empty()) {
      stageValue_.push_back(next_.popMin());
    }
    for (std::size_t i = 1 + reachedList_.size(); i < stageValue_.size(); ++i) {
      next_.insert(stageValue_[i]);
    }
    stages_.insert(stageKey_, stageValue_, hash);
    return;
  }
  stepsOfStage();
}

void stagedCheck::stepsOfStage() {
  for (const nameId x : slice_) {
    join(x, -1);
  }
  if (decided()) {
    return;
  }
  if (!slice_.empty()) {
    current_ = 0;
    now_.erase(0);
    runStep(0, &slice_);
  }
  while (!now_.empty() && !decided()) {
    const std::uint32_t c = now_.popMin();
    current_ = c;
    runStep(c, nullptr);
  }
}

std::vector<nameId> stagedCheck::sortedReached() const {
  std::vector<nameId> ids(reachedList_);
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<nameId> stagedCheck::missingOf(std::span<const nameId> goal) const {
  std::vector<nameId> missing;
  for (const nameId id : goal) {
    if (!inR(id)) {
      missing.push_back(id);
    }
  }
  return missing;
}

void stagedCheck::unsettled(std::span<const nameId> x, std::span<const nameId> names,
                            std::vector<nameId>& out) {
  // Count, per component, the names of x it holds: it holds all of x when
  // the count is |x| (every component, for an empty x).
  commonCount_.newRound();
  bool someHoldsX = x.empty();
  for (const nameId id : x) {
    for (const std::uint32_t h : index_.homesOf(id)) {
      someHoldsX |= ++commonCount_.at(h, 0) == x.size();
    }
  }
  // Where no component holds all of x (a name of x in none, or x spread
  // over several), nothing is settled, and the homes of the names, which
  // lie anywhere in the schema, need not be read.
  if (!someHoldsX) {
    out.insert(out.end(), names.begin(), names.end());
    return;
  }
  const auto holdsAllOfX = [&](std::uint32_t h) {
    return x.empty() || commonCount_.get(h, 0) == x.size();
  };
  for (const nameId y : names) {
    const auto homes = index_.homesOf(y);
    if (std::none_of(homes.begin(), homes.end(), holdsAllOfX)) {
      out.push_back(y);
    }
  }
}

bool stagedCheck::preservesAll() {
  std::vector<nameId> goal;
  std::vector<nameId> right;
  for (std::size_t g = 0; g < index_.groupCount(); ++g) {
    const auto lhs = index_.groupLeft(g);
    goal.clear();
    right.clear();
    index_.forEachRight(g, [&](nameId id) { right.push_back(id); });
    unsettled(lhs, right, goal);
    // A right-hand name that is never reached is never settled either.
    const bool unreachable =
        std::any_of(goal.begin(), goal.end(), [&](nameId y) { return !index_.inSomeComponent(y); });
    if (goal.empty() && !unreachable) {
      continue;
    }
    // With a right-hand name that is never reached, the dependency is
    // preserved only if nothing is: the first name in R decides.
    if (unreachable) {
      begin(mode::staged, {});
      stopAtFirst_ = true;
      search(lhs);
    } else {
      searchFor(lhs, goal);
    }
    const bool preserved = reachedList_.empty() || (goalSet_ && awaitedLeft_ == 0);
    if (!preserved) {
      return false;
    }
  }
  return true;
}

template <typename Run> void stagedCheck::optimisticThenExact(Run run) {
  for (const std::size_t budget : {optimisticBudget, unlimited}) {
    budget_ = budget;
    run();
    if (awaitedLeft_ == 0 || !partial_) {
      break;
    }
  }
  budget_ = unlimited;
}

void stagedCheck::searchFor(std::span<const nameId> lhs, std::span<const nameId> goal) {
  // Every step result may be replaced by a part of it, giving a part of every
  // later reached set. So a first, optimistic run follows each closure only a
  // short way; only when that does not reach the goal, having cut some
  // closure short, is the exact run made.
  optimisticThenExact([&] {
    begin(mode::staged, goal);
    search(lhs);
  });
}

bool stagedCheck::reachesNothing(std::span<const nameId> lhs) const {
  return index_.componentsMeetingEmptyClosure().empty() &&
         std::none_of(lhs.begin(), lhs.end(), [&](nameId x) { return index_.inSomeComponent(x); });
}

stagedCheck::outcome stagedCheck::staged(std::span<const nameId> lhs,
                                         std::span<const nameId> goal) {
  if (reachesNothing(lhs)) {
    return {{goal.begin(), goal.end()}, false};
  }
  std::vector<nameId> reachable;
  for (const nameId y : goal) {
    if (index_.inSomeComponent(y)) {
      reachable.push_back(y);
    }
  }
  if (!reachable.empty()) {
    searchFor(lhs, reachable);
  } else {
    begin(mode::staged, {});
    stopAtFirst_ = !goal.empty();
    if (stopAtFirst_) {
      search(lhs);
    }
  }
  return {missingOf(goal), !reachedList_.empty()};
}

void stagedCheck::trace(std::span<const nameId> lhs, const traceObserver& seen) {
  begin(mode::anyOrder, {});
  for (const std::uint32_t c : index_.componentsMeetingEmptyClosure()) {
    schedule(c);
  }
  std::vector<nameId> slice;
  const auto n = static_cast<std::uint32_t>(index_.componentCount());
  for (std::uint32_t j = 0; j < n; ++j) {
    slice.clear();
    for (const nameId x : lhs) {
      const auto homes = index_.homesOf(x);
      if (std::binary_search(homes.begin(), homes.end(), j)) {
        slice.push_back(x);
      }
    }
    for (const nameId x : slice) {
      join(x, -1);
    }
    for (std::uint32_t c = 0; c < n; ++c) {
      const bool withSlice = c == 0 && !slice.empty();
      if (now_.erase(c) || withSlice) {
        runStep(c, withSlice ? &slice : nullptr);
      }
      seen(static_cast<int>(j), static_cast<int>(c), sortedReached());
    }
    seen(static_cast<int>(j), -1, sortedReached());
  }
}

std::vector<nameId> stagedCheck::textbookMissing(std::span<const nameId> lhs,
                                                 std::span<const nameId> goal) {
  if (goal.empty()) {
    return {};
  }
  if (reachesNothing(lhs)) {
    std::vector<nameId> missing;
    std::set_difference(goal.begin(), goal.end(), lhs.begin(), lhs.end(),
                        std::back_inserter(missing));
    return missing;
  }
  // Z only grows, and parts of closures give a part of it: as in the staged
  // search, a first run follows each closure a short way, and only when that
  // misses a goal name, having cut some closure short, is the exact run made.
  optimisticThenExact([&] {
    begin(mode::anyOrder, goal);
    for (const nameId x : lhs) {
      join(x, -1);
    }
    for (const std::uint32_t c : index_.componentsMeetingEmptyClosure()) {
      schedule(c);
    }
    while (!decided() && !now_.empty()) {
      runStep(now_.popMin(), nullptr);
    }
  });
  return missingOf(goal);
}

bool stagedCheck::neverDerived(nameId id) {
  if (derived_[id] == derived::unknown) {
    const auto homes = index_.homesOf(id);
    bool never = std::find(homes.begin(), homes.end(), 0U) == homes.end();
    for (std::size_t i = 0; never && i < homes.size(); ++i) {
      const auto names = index_.componentNames(homes[i]);
      others_.clear();
      std::copy_if(names.begin(), names.end(), std::back_inserter(others_),
                   [&](nameId n) { return n != id; });
      never = !closure_.derives(others_, id);
    }
    derived_[id] = never ? derived::never : derived::maybe;
  }
  return derived_[id] == derived::never;
}

void stagedCheck::neverReached(std::span<const nameId> lhs, std::span<const nameId> goal,
                               std::vector<nameId>& out) {
  if (std::none_of(lhs.begin(), lhs.end(), [&](nameId x) { return index_.inSomeComponent(x); })) {
    return;
  }
  for (const nameId y : goal) {
    if (!std::binary_search(lhs.begin(), lhs.end(), y) && neverDerived(y)) {
      out.push_back(y);
    }
  }
}
