#include "staged.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

using word = std::uint64_t;

constexpr std::size_t memoBudgetWords = std::size_t{1} << 21; // 16 MiB per memo
// How far the optimistic run follows a closure: the names it takes from the
// queue. Chains that preserve a dependency are mostly short.
constexpr std::size_t optimisticBudget = 16;

constexpr std::size_t relevanceBudgetWords = std::size_t{1} << 22; // 32 MiB
constexpr std::size_t homesBudgetWords = std::size_t{1} << 22;     // 32 MiB

bool testBit(const word* bits, std::size_t b) { return ((bits[b >> 6] >> (b & 63)) & 1) != 0; }
void setBit(word* bits, std::size_t b) { bits[b >> 6] |= word{1} << (b & 63); }

} // namespace

// --- memo ---

void stagedCheck::memo::clear() {
  store_.clear();
  count_ = 0;
  slots_.assign(64, slot{});
}

std::size_t stagedCheck::memo::slotOf(std::span<const word> key, std::uint32_t tag) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = tag & mask;; at = (at + 1) & mask) {
    const slot& probe = slots_[at];
    if (probe.entry == 0) {
      return at;
    }
    if (probe.tag == tag) {
      const word* entry = store_.data() + probe.entry - 1;
      if (entry[0] == key.size() && std::equal(key.begin(), key.end(), entry + 1)) {
        return at;
      }
    }
  }
}

const stagedCheck::word* stagedCheck::memo::find(std::span<const word> key,
                                                 std::uint64_t hash) const {
  const slot& found = slots_[slotOf(key, static_cast<std::uint32_t>(hash))];
  return found.entry == 0 ? nullptr : store_.data() + found.entry + key.size();
}

void stagedCheck::memo::insert(std::span<const word> key, std::span<const word> value,
                               std::uint64_t hash) {
  if (store_.size() + 1 + key.size() + value.size() > budget_) {
    clear();
  }
  const auto tag = static_cast<std::uint32_t>(hash);
  slots_[slotOf(key, tag)] = {tag, static_cast<std::uint32_t>(store_.size() + 1)};
  store_.push_back(key.size());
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

// --- set-up ---

stagedCheck::stagedCheck(const setList& left, const setList& right, std::size_t nameCount,
                         const std::vector<std::vector<nameId>>& components)
    : left_(left), right_(right),
      names_(nameCount), stages_{memo(memoBudgetWords), memo(memoBudgetWords)},
      steps_{memo(memoBudgetWords), memo(memoBudgetWords)} {
  numberComponentNames(components);
  idWords_ = (names_ + 63) / 64;
  groupDependencies();
  indexLeftSides();
  idEpoch_.assign(names_, 0);
  groupEpoch_.assign(left_.runCount(), 0);
  groupNeed_.assign(left_.runCount(), 0);
  findRelevantNames();
  findHomes();
  emptyStep_.assign(componentCount_ * words_, 0);
  for (std::size_t c = 0; c < componentCount_; ++c) {
    closeInto(static_cast<int>(c), {}, &emptyStep_[c * words_], nullptr);
  }
}

void stagedCheck::numberComponentNames(const std::vector<std::vector<nameId>>& components) {
  // Number the names that lie in components in the order of the component
  // lines, so that each component occupies a narrow range of words.
  bitOf_.assign(names_, noBit);
  for (const auto& component : components) {
    for (const nameId id : component) {
      if (bitOf_[id] == noBit) {
        bitOf_[id] = static_cast<std::uint32_t>(idOfBit_.size());
        idOfBit_.push_back(id);
      }
    }
  }
  words_ = std::max<std::size_t>(1, (idOfBit_.size() + 63) / 64);
  componentCount_ = components.size();
  componentBits_.assign(componentCount_ * words_, 0);
  low_.assign(componentCount_, 0);
  high_.assign(componentCount_, 0);
  componentSize_.assign(componentCount_, 0);
  for (std::size_t c = 0; c < componentCount_; ++c) {
    word* bits = &componentBits_[c * words_];
    std::size_t low = words_;
    std::size_t high = 0;
    for (const nameId id : components[c]) {
      const std::size_t b = bitOf_[id];
      if (!testBit(bits, b)) {
        setBit(bits, b);
        ++componentSize_[c];
      }
      low = std::min(low, b >> 6);
      high = std::max(high, (b >> 6) + 1);
    }
    low_[c] = low < high ? low : 0;
    high_[c] = high;
  }
}

void stagedCheck::groupDependencies() {
  // Equal left-hand sides are one run of the list: its runs are the groups.
  const std::size_t count = left_.size();
  const std::size_t groups = left_.runCount();
  std::size_t rightIds = 0;
  for (std::size_t d = 0; d < count; ++d) {
    rightIds += right_[d].size();
  }

  // A discovered dependency list has many dependencies per left-hand side
  // over few names: then a bitset per group is smaller than the right-hand
  // ids it unites, and uniting needs no sorting.
  if (idWords_ > 0 && groups * idWords_ * 2 <= rightIds) {
    rightWords_ = idWords_;
    groupRightBits_.assign(groups * rightWords_, 0);
    for (std::size_t d = 0; d < count; ++d) {
      word* bits = &groupRightBits_[left_.runOf(d) * rightWords_];
      for (const nameId id : right_[d]) {
        setBit(bits, id);
      }
    }
    return;
  }

  // Otherwise as one sorted run per group.
  groupRightEnd_.assign(groups + 1, 0);
  for (std::size_t d = 0; d < count; ++d) {
    groupRightEnd_[left_.runOf(d) + 1] += right_[d].size();
  }
  for (std::size_t g = 0; g < groups; ++g) {
    groupRightEnd_[g + 1] += groupRightEnd_[g];
  }
  groupRight_.resize(groupRightEnd_[groups]);
  std::vector<std::size_t> fill(groupRightEnd_.begin(), groupRightEnd_.end() - 1);
  for (std::size_t d = 0; d < count; ++d) {
    for (const nameId id : right_[d]) {
      groupRight_[fill[left_.runOf(d)]++] = id;
    }
  }
  std::size_t kept = 0;
  for (std::size_t g = 0; g < groups; ++g) {
    const auto first = groupRight_.begin() + static_cast<std::ptrdiff_t>(groupRightEnd_[g]);
    const auto last = groupRight_.begin() + static_cast<std::ptrdiff_t>(groupRightEnd_[g + 1]);
    std::sort(first, last);
    const auto end = std::unique(first, last);
    groupRightEnd_[g] = kept;
    kept = static_cast<std::size_t>(
        std::copy(first, end, groupRight_.begin() + static_cast<std::ptrdiff_t>(kept)) -
        groupRight_.begin());
  }
  groupRightEnd_[groups] = kept;
  groupRight_.resize(kept);
}

// Left-hand sizes, and for each name the groups whose left-hand side holds it.
void stagedCheck::indexLeftSides() {
  const std::size_t groups = left_.runCount();
  groupSize_.resize(groups);
  for (std::size_t g = 0; g < groups; ++g) {
    const auto lhs = left_.run(g);
    groupSize_[g] = static_cast<std::uint32_t>(lhs.size());
    widestLeft_ = std::max(widestLeft_, lhs.size());
    if (lhs.empty()) {
      emptyGroup_ = static_cast<std::int64_t>(g);
    }
  }
  occurrenceEnd_.assign(names_ + 1, 0);
  for (std::size_t g = 0; g < groups; ++g) {
    for (const nameId id : left_.run(g)) {
      ++occurrenceEnd_[id + 1];
    }
  }
  for (std::size_t id = 0; id < names_; ++id) {
    occurrenceEnd_[id + 1] += occurrenceEnd_[id];
  }
  occurrences_.resize(occurrenceEnd_[names_]);
  std::vector<std::size_t> fill(occurrenceEnd_.begin(), occurrenceEnd_.end() - 1);
  for (std::size_t g = 0; g < groups; ++g) {
    for (const nameId id : left_.run(g)) {
      occurrences_[fill[id]++] = static_cast<std::uint32_t>(g);
    }
  }
}

void stagedCheck::findRelevantNames() {
  if (idWords_ == 0 || std::max(componentCount_, names_) * idWords_ > relevanceBudgetWords) {
    return;
  }
  const std::vector<word> feeds = feedingNames();
  relevant_.assign(componentCount_ * idWords_, 0);
  bool prunes = false; // whether any component leaves some name out
  for (std::size_t c = 0; c < componentCount_; ++c) {
    word* relevant = &relevant_[c * idWords_];
    if (walkBack(c, feeds, relevant) < names_) {
      prunes = true;
    } else {
      std::fill(relevant, relevant + idWords_, ~word{0});
    }
  }
  if (!prunes) {
    relevant_.clear(); // every closure follows every name
  }
}

std::vector<stagedCheck::word> stagedCheck::feedingNames() const {
  std::vector<word> feeds(names_ * idWords_, 0);
  std::vector<word> lhsBits(idWords_, 0);
  for (std::size_t g = 0; g < left_.runCount(); ++g) {
    const auto lhs = left_.run(g);
    if (lhs.empty()) {
      continue;
    }
    // The run is sorted, so its words lie in [low, high].
    const std::size_t low = lhs.front() >> 6;
    const std::size_t high = lhs.back() >> 6;
    for (const nameId x : lhs) {
      setBit(lhsBits.data(), x);
    }
    forEachRight(g, [&](nameId y) {
      word* into = &feeds[y * idWords_];
      for (std::size_t w = low; w <= high; ++w) {
        into[w] |= lhsBits[w];
      }
    });
    std::fill(lhsBits.begin() + static_cast<std::ptrdiff_t>(low),
              lhsBits.begin() + static_cast<std::ptrdiff_t>(high + 1), 0);
  }
  return feeds;
}

std::size_t stagedCheck::walkBack(std::size_t c, const std::vector<word>& feeds,
                                  word* relevant) const {
  // Walk backwards from the component: every name that feeds a relevant one
  // is relevant.
  std::vector<nameId> pending;
  std::size_t marked = 0;
  for (std::size_t b = 0; b < idOfBit_.size(); ++b) {
    if (testBit(&componentBits_[c * words_], b)) {
      setBit(relevant, idOfBit_[b]);
      pending.push_back(idOfBit_[b]);
      ++marked;
    }
  }
  // Once every name is relevant, the walk cannot find anything more.
  while (!pending.empty() && marked < names_) {
    const word* feeding = &feeds[pending.back() * idWords_];
    pending.pop_back();
    for (std::size_t w = 0; w < idWords_; ++w) {
      for (word fresh = feeding[w] & ~relevant[w]; fresh != 0; fresh &= fresh - 1) {
        pending.push_back(
            static_cast<nameId>(w * 64 + static_cast<std::size_t>(std::countr_zero(fresh))));
        ++marked;
      }
      relevant[w] |= feeding[w];
    }
  }
  return marked;
}

void stagedCheck::findHomes() {
  homeWords_ = (componentCount_ + 63) / 64;
  if (idOfBit_.size() * homeWords_ > homesBudgetWords) {
    homeWords_ = 0; // nothing is settled in advance
    return;
  }
  homes_.assign(idOfBit_.size() * homeWords_, 0);
  for (std::size_t c = 0; c < componentCount_; ++c) {
    const word* component = &componentBits_[c * words_];
    for (std::size_t w = low_[c]; w < high_[c]; ++w) {
      for (word rest = component[w]; rest != 0; rest &= rest - 1) {
        const std::size_t b = w * 64 + static_cast<std::size_t>(std::countr_zero(rest));
        setBit(&homes_[b * homeWords_], c);
      }
    }
  }
}

void stagedCheck::unsettledGoal(std::size_t g, std::vector<std::uint32_t>& goal) {
  goal.clear();
  const auto lhs = left_.run(g);
  // The components that hold the whole left-hand side.
  common_.assign(homeWords_, ~word{0});
  for (const nameId id : lhs) {
    const std::uint32_t b = bitOf_[id];
    for (std::size_t w = 0; w < homeWords_; ++w) {
      common_[w] &= b == noBit ? 0 : homes_[b * homeWords_ + w];
    }
  }
  forEachRight(g, [&](nameId id) {
    const std::uint32_t b = bitOf_[id];
    if (b == noBit) {
      goal.push_back(b); // never reached: no stage can settle this name
      return;
    }
    bool settled = false;
    for (std::size_t w = 0; w < homeWords_ && !settled; ++w) {
      settled = (common_[w] & homes_[b * homeWords_ + w]) != 0;
    }
    if (!settled) {
      goal.push_back(b);
    }
  });
}

void stagedCheck::bitsToIds(std::span<const word> bits, std::size_t firstWord,
                            std::vector<nameId>& ids) const {
  for (std::size_t w = 0; w < bits.size(); ++w) {
    for (word rest = bits[w]; rest != 0; rest &= rest - 1) {
      ids.push_back(
          idOfBit_[(firstWord + w) * 64 + static_cast<std::size_t>(std::countr_zero(rest))]);
    }
  }
}

// --- the closure of one component step ---

int stagedCheck::goalLeftIn(const word* component, const word* reached) const {
  // With a goal, a closure may also stop once the goal lies within the
  // reached set and what the closure has found; possible only when every
  // goal name not yet reached lies in the component.
  // A closure cut at the goal is not remembered, so the optimistic run, whose
  // closures are short anyway, does without the cut: what it computes once,
  // later dependencies with the same steps find again.
  if (reached == nullptr || goal_ == nullptr || budget_ != unlimited) {
    return -1;
  }
  int left = 0;
  for (const std::uint32_t b : *goal_) {
    if (testBit(reached, b)) {
      continue;
    }
    if (!testBit(component, b)) {
      return -1;
    }
    ++left;
  }
  return left;
}

bool stagedCheck::isGoal(std::uint32_t b, const word* reached) const {
  return !testBit(reached, b) && std::find(goal_->begin(), goal_->end(), b) != goal_->end();
}

bool stagedCheck::fires(std::uint32_t g) {
  if (groupEpoch_[g] != epoch_) {
    groupEpoch_[g] = epoch_;
    groupNeed_[g] = groupSize_[g];
  }
  return --groupNeed_[g] == 0;
}

void stagedCheck::nextEpoch() {
  if (++epoch_ == 0) {
    std::fill(idEpoch_.begin(), idEpoch_.end(), 0);
    std::fill(groupEpoch_.begin(), groupEpoch_.end(), 0);
    epoch_ = 1;
  }
}

void stagedCheck::addToClosure(nameId id) {
  closing& run = closing_;
  if (idEpoch_[id] == epoch_) {
    return;
  }
  idEpoch_[id] = epoch_;
  const std::uint32_t b = bitOf_[id];
  if (b != noBit && testBit(run.component, b)) {
    setBit(run.into, b);
    --run.missing;
    run.goalLeft -= run.goalLeft > 0 && isGoal(b, run.reached) ? 1 : 0;
  }
  // A name from which nothing leads back into the component cannot change
  // the result, so its dependencies are not followed.
  if (run.relevant == nullptr || testBit(run.relevant, id)) {
    queue_.push_back(id);
  }
}

void stagedCheck::addRightToClosure(std::size_t g) {
  forEachRight(g, [this](nameId id) { addToClosure(id); });
}

bool stagedCheck::closeInto(int c, std::span<const nameId> seeds, word* into, const word* reached) {
  nextEpoch();
  const auto at = static_cast<std::size_t>(c);
  const word* component = &componentBits_[at * words_];
  closing_ = {component,
              relevant_.empty() ? nullptr : &relevant_[at * idWords_],
              into,
              reached,
              componentSize_[at],
              goalLeftIn(component, reached)};
  queue_.clear();
  for (const nameId id : seeds) {
    addToClosure(id);
  }
  if (emptyGroup_ >= 0) {
    addRightToClosure(static_cast<std::size_t>(emptyGroup_));
  }
  // Nothing outside the component is kept, so once all of it is reached the
  // rest of the closure cannot change the result; nor once the goal is.
  const auto done = [this] { return closing_.missing == 0 || closing_.goalLeft == 0; };
  // A budget cuts the closure short: only a lower bound of the result.
  for (std::size_t i = 0; i < queue_.size() && i < budget_ && !done(); ++i) {
    const nameId id = queue_[i];
    // A name may stand in thousands of left-hand sides: stop within them as
    // soon as the closure is done.
    for (std::size_t k = occurrenceEnd_[id]; k < occurrenceEnd_[id + 1] && !done(); ++k) {
      if (const std::uint32_t g = occurrences_[k]; fires(g)) {
        addRightToClosure(g);
      }
    }
  }
  return closing_.goalLeft == 0 && closing_.missing > 0;
}

// --- the one-pass image of a slice ---

void stagedCheck::imageOf(const std::vector<word>& slice, std::vector<nameId>& image) {
  const auto addRight = [&](std::size_t g) {
    forEachRight(g, [&](nameId id) { image.push_back(id); });
  };
  if (emptyGroup_ >= 0) {
    addRight(static_cast<std::size_t>(emptyGroup_));
  }
  std::vector<nameId> ids;
  bitsToIds(slice, 0, ids);
  if (ids.empty()) {
    return;
  }
  std::sort(ids.begin(), ids.end());
  // Two ways to find the left-hand sides within the slice: look up each of
  // its subsets (no larger than the widest left-hand side), or count, per
  // group, the slice names its left-hand side holds. Take the cheaper one.
  double subsets = 0;
  double choose = 1;
  const std::size_t k = ids.size();
  for (std::size_t s = 1; s <= std::min(k, widestLeft_); ++s) {
    choose = choose * static_cast<double>(k - s + 1) / static_cast<double>(s);
    subsets += choose;
  }
  double scans = 0;
  for (const nameId id : ids) {
    scans += static_cast<double>(occurrenceEnd_[id + 1] - occurrenceEnd_[id]);
  }
  if (subsets * 4 < scans) {
    addSubsetImages(ids, image);
    return;
  }
  nextEpoch();
  for (const nameId id : ids) {
    for (std::size_t i = occurrenceEnd_[id]; i < occurrenceEnd_[id + 1]; ++i) {
      if (const std::uint32_t g = occurrences_[i]; fires(g)) {
        addRight(g);
      }
    }
  }
}

void stagedCheck::addSubsetImages(const std::vector<nameId>& ids,
                                  std::vector<nameId>& image) const {
  // Every subset of the sorted ids, no larger than the widest left-hand side,
  // is looked up as a left-hand side.
  std::vector<nameId> subset;
  const auto visit = [&](auto&& self, std::size_t from) -> void {
    for (std::size_t i = from; i < ids.size(); ++i) {
      subset.push_back(ids[i]);
      if (const std::uint32_t g = left_.find(subset); g != setList::missing) {
        forEachRight(g, [&](nameId id) { image.push_back(id); });
      }
      if (subset.size() < widestLeft_) {
        self(self, i + 1);
      }
      subset.pop_back();
    }
  };
  visit(visit, 0);
}

// --- stages ---

const stagedCheck::word* stagedCheck::recall(const std::array<memo, 2>& memos,
                                             std::span<const word> key, std::uint64_t hash) const {
  // An exact result is a lower bound as well, so the optimistic run uses both.
  const word* known = memos[exact].find(key, hash);
  return known != nullptr || mode() == exact ? known : memos[optimistic].find(key, hash);
}

bool stagedCheck::goalReached(const std::vector<word>& reached) const {
  return goal_ != nullptr && std::all_of(goal_->begin(), goal_->end(), [&](std::uint32_t b) {
           return testBit(reached.data(), b);
         });
}

bool stagedCheck::runStage(std::vector<word>& reached, const std::vector<word>& slice) {
  stageKey_.assign(reached.begin(), reached.end());
  stageKey_.insert(stageKey_.end(), slice.begin(), slice.end());
  const std::uint64_t hash = runHash(std::span<const word>(stageKey_));
  if (const word* known = recall(stages_, stageKey_, hash)) {
    std::copy(known, known + words_, reached.begin());
    return false;
  }
  if (computeStage(reached, slice, nullptr)) {
    return true; // cut short: not the stage's whole result, so not remembered
  }
  stages_[mode()].insert(stageKey_, reached, hash);
  return false;
}

bool stagedCheck::computeStage(std::vector<word>& reached, const std::vector<word>& slice,
                               const stepObserver* observe) {
  for (std::size_t w = 0; w < words_; ++w) {
    reached[w] |= slice[w];
  }
  const bool sliceEmpty = std::all_of(slice.begin(), slice.end(), [](word w) { return w == 0; });
  for (std::size_t c = 0; c < componentCount_; ++c) {
    const bool cutShort = runStep(c, reached, c == 0 && !sliceEmpty ? &slice : nullptr);
    if (observe != nullptr) {
      (*observe)(c, reached);
    }
    if (cutShort || goalReached(reached)) {
      return true;
    }
  }
  return false;
}

bool stagedCheck::runStep(std::size_t c, std::vector<word>& reached,
                          const std::vector<word>* slice) {
  const word* component = &componentBits_[c * words_];
  const std::size_t low = low_[c];
  const std::size_t high = high_[c];
  // The step's start set: reached ∩ component (and the image of the slice,
  // when one is given). A step that starts empty yields closure(∅) ∩ component.
  bool empty = true;
  key_.assign(1, c);
  for (std::size_t w = low; w < high; ++w) {
    const word start = reached[w] & component[w];
    empty &= start == 0;
    key_.push_back(start);
  }
  const word* result = nullptr;
  std::uint64_t hash = 0;
  if (empty && slice == nullptr) {
    result = &emptyStep_[c * words_] + low;
  } else {
    if (slice != nullptr) {
      key_.insert(key_.end(), slice->begin(), slice->end());
    }
    hash = runHash(std::span<const word>(key_));
    result = recall(steps_, key_, hash);
  }
  if (result == nullptr) {
    seeds_.clear();
    bitsToIds(std::span<const word>(key_).subspan(1, high - low), low, seeds_);
    if (slice != nullptr) {
      imageOf(*slice, seeds_);
    }
    scratch_.assign(words_, 0);
    if (closeInto(static_cast<int>(c), seeds_, scratch_.data(), reached.data())) {
      // Cut short at the goal: a part of the step's result, not remembered.
      for (std::size_t w = low; w < high; ++w) {
        reached[w] |= scratch_[w];
      }
      return true;
    }
    steps_[mode()].insert(key_, std::span<const word>(scratch_).subspan(low, high - low), hash);
    result = scratch_.data() + low;
  }
  for (std::size_t w = low; w < high; ++w) {
    reached[w] |= result[w - low];
  }
  return false;
}

void stagedCheck::sliceOf(std::span<const nameId> lhs, std::size_t j,
                          std::vector<word>& slice) const {
  const word* component = &componentBits_[j * words_];
  std::fill(slice.begin(), slice.end(), 0);
  for (const nameId id : lhs) {
    const std::uint32_t b = bitOf_[id];
    if (b != noBit && testBit(component, b)) {
      setBit(slice.data(), b);
    }
  }
}

std::vector<stagedCheck::word> stagedCheck::reachedBits(std::span<const nameId> lhs) {
  std::vector<word> reached(words_, 0);
  std::vector<word> slice(words_);
  for (std::size_t j = 0; j < componentCount_; ++j) {
    sliceOf(lhs, j, slice);
    runStage(reached, slice);
  }
  return reached;
}

std::vector<nameId> stagedCheck::reached(std::span<const nameId> lhs) {
  const auto bits = reachedBits(lhs);
  std::vector<nameId> ids;
  bitsToIds(bits, 0, ids);
  std::sort(ids.begin(), ids.end());
  return ids;
}

void stagedCheck::trace(std::span<const nameId> lhs, const traceObserver& seen) {
  std::vector<word> reached(words_, 0);
  std::vector<word> slice(words_);
  std::vector<nameId> ids;
  const auto report = [&](int stage, int step) {
    ids.clear();
    bitsToIds(reached, 0, ids);
    std::sort(ids.begin(), ids.end());
    seen(stage, step, ids);
  };
  for (std::size_t j = 0; j < componentCount_; ++j) {
    sliceOf(lhs, j, slice);
    const stepObserver afterStep = [&](std::size_t c, const std::vector<word>&) {
      report(static_cast<int>(j), static_cast<int>(c));
    };
    computeStage(reached, slice, &afterStep);
    report(static_cast<int>(j), -1);
  }
}

std::vector<nameId> stagedCheck::textbookReached(std::span<const nameId> lhs) {
  std::vector<word> reached(words_, 0);
  for (const nameId id : lhs) {
    if (bitOf_[id] != noBit) {
      setBit(reached.data(), bitOf_[id]);
    }
  }
  for (bool grew = true; grew;) {
    const auto before = reached;
    for (std::size_t c = 0; c < componentCount_; ++c) {
      runStep(c, reached, nullptr);
    }
    grew = reached != before;
  }
  std::vector<nameId> ids(lhs.begin(), lhs.end());
  bitsToIds(reached, 0, ids);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

bool stagedCheck::searchGoal(std::span<const nameId> lhs, std::vector<word>& reached,
                             std::vector<word>& slice) {
  std::fill(reached.begin(), reached.end(), 0);
  bool found = goalReached(reached);
  // Until a first name of the left-hand side joins R, every step starts from
  // nothing and, with no dependency of empty left-hand side, adds nothing:
  // such stages are skipped.
  bool started = emptyGroup_ >= 0;
  for (std::size_t j = 0; j < componentCount_ && !found; ++j) {
    sliceOf(lhs, j, slice);
    started = started || std::any_of(slice.begin(), slice.end(), [](word w) { return w != 0; });
    if (started) {
      found = runStage(reached, slice) || goalReached(reached);
    }
  }
  return found;
}

bool stagedCheck::preservesAll() {
  std::vector<word> reached(words_);
  std::vector<word> slice(words_);
  for (std::size_t g = 0; g < left_.runCount(); ++g) {
    const auto lhs = left_.run(g);
    // A right-hand name that lies in no component is never reached; with
    // one such name the dependency is preserved only if nothing is reached.
    unsettledGoal(g, goalBits_);
    if (goalBits_.empty()) {
      continue; // every right-hand name is settled in a component of its own
    }
    const bool reachable = std::find(goalBits_.begin(), goalBits_.end(), noBit) == goalBits_.end();
    goal_ = reachable ? &goalBits_ : nullptr;
    // The reached set only grows, so the right-hand side within it at any
    // moment, even in the middle of a stage, settles the dependency. And
    // every step result may be replaced by a part of it, giving a part of
    // every later reached set: a first, optimistic run follows each closure
    // only a short way. Only when that does not reach the right-hand side is
    // the exact run made, whose final reached set decides.
    bool preserved = false;
    for (const std::size_t budget : {optimisticBudget, unlimited}) {
      if (budget != unlimited && goal_ == nullptr) {
        continue;
      }
      budget_ = budget;
      preserved = searchGoal(lhs, reached, slice);
      if (preserved) {
        break;
      }
    }
    budget_ = unlimited;
    goal_ = nullptr;
    if (!preserved && std::any_of(reached.begin(), reached.end(), [](word w) { return w != 0; })) {
      return false;
    }
  }
  return true;
}
