// The staged preservation check, computed fast.
//
// For a dependency X -> Y the check grows a reached set R out of X, one stage
// per component j: the slice X ∩ C_j joins R, then each component c in turn
// derives what it can from R ∩ C_c (in step 0 also from the one-pass image of
// the slice) with the whole dependency list, and keeps only what lies in C_c.
// The dependency counts as preserved when Y lies within R after some stage,
// or when R is still empty after the last one.
//
// This class computes exactly that verdict, using these facts:
// - R only grows, so "Y within R after some stage" is "Y within R once all
//   stages have run", and R depends on X alone: dependencies that share a
//   left-hand side share their whole history, and any moment at which Y lies
//   within R settles the question.
// - The passes of a component step reach the closure of their start set under
//   the dependency list; it is computed once, in time linear in the list, with
//   a counter per distinct left-hand side, and stops as soon as the whole
//   component is reached, since nothing beyond it is kept.
// - A stage is a function of (R, slice) and a component step of its start
//   set; both are remembered, so repeated situations cost one lookup.
// - Only names that lie in some component can ever be in R, so R and the
//   slices are bitsets over those names alone.
// - A dependency X -> y with X and y together in some component C_k is
//   preserved whatever else happens: at stage k the slice is X itself, so the
//   step of C_k starts from a superset of X, whose closure holds y (the
//   dependency is in the list), and keeps y, which lies in C_k. Such right-hand
//   names are settled at once from each name's set of components; only the
//   others are searched for.
// - A closure for component c need not follow names from which no chain of
//   dependencies leads back into c; these are worked out once per component.
#pragma once

#include "sets.h"

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class stagedCheck {
public:
  // `left` and `right` are the dependency list (same length, ids below
  // `nameCount`); `components` are the components in order, as ids of the
  // same table. A component name that the table lacks can never be reached,
  // so the caller leaves it out. Only references to the lists are kept.
  stagedCheck(const setList& left, const setList& right, std::size_t nameCount,
              const std::vector<std::vector<nameId>>& components);

  // True when every dependency counts as preserved.
  bool preservesAll();

  // The reached set of a dependency whose left-hand side is `lhs`, after all
  // stages, as sorted ids.
  std::vector<nameId> reached(std::span<const nameId> lhs);

  // Runs every stage for `lhs`, all of them, and hands `seen` the reached set
  // (sorted ids) after each component step as (stage, step, set), and after
  // each stage as (stage, -1, set).
  using traceObserver = std::function<void(int, int, const std::vector<nameId>&)>;
  void trace(std::span<const nameId> lhs, const traceObserver& seen);

  // The closure-based textbook test, for comparison: starting from Z = lhs,
  // Z grows by closure(Z ∩ C) ∩ C for each component C in turn until nothing
  // changes. Returns the final Z as sorted ids; a dependency lhs -> Y is
  // preserved in the textbook sense exactly when Y lies within it.
  std::vector<nameId> textbookReached(std::span<const nameId> lhs);

private:
  using word = std::uint64_t;

  // Remembers word strings by word strings (open addressing). Cleared when it
  // grows past its budget (at most 2^32 words), which costs recomputation,
  // never correctness.
  class memo {
  public:
    explicit memo(std::size_t budgetWords) : budget_(budgetWords) { clear(); }
    const word* find(std::span<const word> key, std::uint64_t hash) const;
    void insert(std::span<const word> key, std::span<const word> value, std::uint64_t hash);

  private:
    // A slot keeps 32 bits of its key's hash, which also give its place: a
    // probe reads the entry only when they match, and growing the table
    // reads no entry at all.
    struct slot {
      std::uint32_t tag = 0;
      std::uint32_t entry = 0; // offset of the entry in store_ + 1, or 0
    };
    void clear();
    std::size_t slotOf(std::span<const word> key, std::uint32_t tag) const;
    std::vector<word> store_; // per entry: the key's length, the key, the value
    std::vector<slot> slots_;
    std::size_t count_ = 0;
    std::size_t budget_;
  };

  using stepObserver = std::function<void(std::size_t, const std::vector<word>&)>;
  // Both return true when they stopped early because the goal was reached.
  bool runStage(std::vector<word>& reached, const std::vector<word>& slice);
  bool computeStage(std::vector<word>& reached, const std::vector<word>& slice,
                    const stepObserver* observe);
  bool goalReached(const std::vector<word>& reached) const;
  // Runs the stages for `lhs` from an empty reached set, under the current
  // budget, until the goal is reached (then returns true) or the stages end;
  // `reached` is left with the reached set, `slice` is scratch.
  bool searchGoal(std::span<const nameId> lhs, std::vector<word>& reached,
                  std::vector<word>& slice);
  // One component step: adds closure(start) ∩ component c to `reached`, the
  // start set being reached ∩ c plus, when `slice` is given, its image.
  // Returns true when it stopped short because the goal was reached.
  bool runStep(std::size_t c, std::vector<word>& reached, const std::vector<word>* slice);
  void sliceOf(std::span<const nameId> lhs, std::size_t j, std::vector<word>& slice) const;
  // Adds closure(seeds) ∩ component c to `into` (within c's word range).
  // Given the reached set, it may stop as soon as the goal is reached; it
  // then returns true, and `into` holds only part of the result.
  bool closeInto(int c, std::span<const nameId> seeds, word* into, const word* reached);
  // The state of the closure that closeInto is computing.
  struct closing {
    const word* component = nullptr;
    const word* relevant = nullptr; // null: every name is followed
    word* into = nullptr;
    const word* reached = nullptr;
    int missing = 0;   // names of the component not yet found
    int goalLeft = -1; // goal names still to find, or -1 (see goalLeftIn)
  };
  void addToClosure(nameId id);
  void addRightToClosure(std::size_t g);
  // The one-pass image of the slice, as ids (not deduplicated).
  void imageOf(const std::vector<word>& slice, std::vector<nameId>& image);
  void addSubsetImages(const std::vector<nameId>& ids, std::vector<nameId>& image) const;
  void numberComponentNames(const std::vector<std::vector<nameId>>& components);
  void groupDependencies();
  void indexLeftSides();
  void findRelevantNames();
  // Per name y, as idWords_ words: the names of every left-hand side whose
  // group yields y.
  std::vector<word> feedingNames() const;
  void findHomes();
  // The right-hand names of group g (as bits; noBit for a name in no
  // component) that the homes of its left-hand side do not settle.
  void unsettledGoal(std::size_t g, std::vector<std::uint32_t>& goal);
  // Marks the names from which a chain of dependencies leads into component
  // c, following `feeds` backwards; returns how many it marked.
  std::size_t walkBack(std::size_t c, const std::vector<word>& feeds, word* relevant) const;
  // How many goal names the closure for `component` still has to find, or
  // -1 when the goal cannot end it.
  int goalLeftIn(const word* component, const word* reached) const;
  // Whether bit b is a goal name not yet reached. REQUIRES: a goal is set.
  bool isGoal(std::uint32_t b, const word* reached) const;
  // Counts one more name of group g's left-hand side as present in the
  // current closure; true when that completes it.
  bool fires(std::uint32_t g);
  void nextEpoch();
  void bitsToIds(std::span<const word> bits, std::size_t firstWord, std::vector<nameId>& ids) const;
  std::vector<word> reachedBits(std::span<const nameId> lhs);

  const setList& left_;
  const setList& right_;
  std::size_t names_;

  // Names that lie in some component, numbered 0 .. bits-1.
  std::vector<std::uint32_t> bitOf_; // per id; noBit where the id lies in no component
  std::vector<nameId> idOfBit_;
  static constexpr std::uint32_t noBit = ~std::uint32_t{0};
  std::size_t words_ = 0;

  // Components as bitsets of words_ words; component c is nonzero only in
  // words [low_[c], high_[c]).
  std::vector<word> componentBits_;
  std::vector<std::size_t> low_, high_;
  std::vector<int> componentSize_;
  std::size_t componentCount_ = 0;

  // Groups: the distinct left-hand sides, which are the runs of `left_`
  // (group g has left-hand side left_.run(g)). The right-hand sides of all
  // dependencies of a group are united: as a bitset over ids of rightWords_
  // words per group when that takes less memory than the ids (many
  // dependencies per left-hand side over few names), else as sorted runs.
  std::vector<std::uint32_t> groupSize_;
  std::size_t rightWords_ = 0; // 0: the runs are used
  std::vector<word> groupRightBits_;
  std::vector<nameId> groupRight_;
  std::vector<std::size_t> groupRightEnd_;
  // Hands `each` the ids of the united right-hand side of group g, ascending.
  template <typename Each> void forEachRight(std::size_t g, Each&& each) const {
    if (rightWords_ > 0) {
      const word* bits = &groupRightBits_[g * rightWords_];
      for (std::size_t w = 0; w < rightWords_; ++w) {
        for (word rest = bits[w]; rest != 0; rest &= rest - 1) {
          each(static_cast<nameId>(w * 64 + static_cast<std::size_t>(std::countr_zero(rest))));
        }
      }
      return;
    }
    for (std::size_t i = groupRightEnd_[g]; i < groupRightEnd_[g + 1]; ++i) {
      each(groupRight_[i]);
    }
  }
  std::int64_t emptyGroup_ = -1;
  std::size_t widestLeft_ = 0;

  // For each id, the groups whose left-hand side holds it.
  std::vector<std::uint32_t> occurrences_;
  std::vector<std::size_t> occurrenceEnd_;

  // Closure state, reset by bumping the epoch.
  std::uint32_t epoch_ = 0;
  std::vector<std::uint32_t> idEpoch_, groupEpoch_, groupNeed_;
  std::vector<nameId> queue_;
  closing closing_;

  // Per component, a bitset over ids: the names from which some chain of
  // dependencies leads into the component (the component's own included).
  // Empty when it would take too much memory; then every name is followed.
  std::vector<word> relevant_;
  std::size_t idWords_ = 0;

  // Per component name (bit), the components that hold it, as homeWords_
  // words. Empty when it would take too much memory; then nothing is settled
  // in advance.
  std::vector<word> homes_;
  std::size_t homeWords_ = 0;
  std::vector<word> common_;

  // closure(∅) ∩ component c, for steps whose start set is empty.
  std::vector<word> emptyStep_;
  // Results of stages and steps, by key. The optimistic run (closures cut
  // short after a few names, see budget_) keeps its own, since its results
  // are only lower bounds of the exact ones; they are still functions of the
  // key, since the budget is fixed.
  enum { exact = 0, optimistic = 1 };
  int mode() const { return budget_ == unlimited ? exact : optimistic; }
  const word* recall(const std::array<memo, 2>& memos, std::span<const word> key,
                     std::uint64_t hash) const;
  std::array<memo, 2> stages_, steps_;
  std::vector<word> stageKey_, key_, scratch_;
  // How many names a closure may take from its queue.
  static constexpr std::size_t unlimited = ~std::size_t{0};
  std::size_t budget_ = unlimited;
  // While a dependency's verdict is sought: the bits of its right-hand side,
  // whose arrival ends the search early. Null otherwise.
  const std::vector<std::uint32_t>* goal_ = nullptr;
  std::vector<std::uint32_t> goalBits_;
  std::vector<nameId> seeds_;
};
