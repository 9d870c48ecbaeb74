// The staged preservation check, computed fast.
//
// For a dependency X -> Y the check grows a reached set R out of X, one stage
// per component j: the slice X ∩ C_j joins R, then each component c in turn
// runs a step: it derives what it can from R ∩ C_c (in step 0 also from the
// one-pass image of the slice) with the whole dependency list, and keeps only
// what lies in C_c. The dependency counts as preserved when Y lies within R
// after some stage, or when R is still empty after the last one.
//
// This class computes exactly that verdict, doing only the work that can
// change R. It relies on these facts:
// - R only grows, and depends on X alone; so Y within R at any moment, even
//   in the middle of a stage, settles the question, and dependencies that
//   share a left-hand side share one search (their right-hand sides united).
// - A step's result is closure(start) ∩ C_c, a function of its start set
//   that only grows with it. A step whose start did not change since it last
//   ran adds nothing, and only a name joining R changes the starts of the
//   components that hold it. So a search keeps the components whose start
//   changed as pending: those after the current step run later in this
//   stage, the others in the next. A step never makes itself pending, since
//   what it adds lies in its own result.
// - A stage whose slice is empty and that has no pending step changes
//   nothing and is skipped. Before the first name joins R every start is
//   empty, and an empty start yields closure(∅) ∩ C_c: nothing, unless some
//   dependency has an empty left-hand side; then the first stage runs the
//   steps of the components that meet closure(∅).
// - Step 0 of a stage with a slice also starts from the slice's image, so it
//   runs in every such stage, pending or not.
// - A dependency X -> y with X and y together in some component C_k is
//   preserved whatever else happens: at stage k the slice is X itself, so the
//   step of C_k starts from a superset of X, whose closure holds y, and keeps
//   y. Such names are settled from the components of each name and never
//   searched for.
// - A right-hand name in no component is never reached: such a dependency is
//   preserved only if R stays empty, so its search ends at the first name
//   that joins R.
// - Any step result may be replaced by a part of it, which gives a part of
//   every later R. So a first, optimistic run follows each closure only a
//   short way, and only when that misses the goal is the exact run made
//   (unless no closure was cut short, which makes the first run exact);
//   parts are remembered apart from exact results.
// - A stage that starts from an empty R is a function of its slice alone.
//   With few components, such stages are run whole and remembered with the
//   components they leave pending: left-hand sides share first slices far
//   more often than not.
// So the work for one left-hand side grows with the components and
// dependencies its search touches; no state is as wide as the schema except
// arrays allocated once and cleared by bumping an epoch. Step results are
// remembered by start set, since the same starts recur across left-hand
// sides; the closures themselves are the closure engine's (closure.h).
#pragma once

#include "closure.h"
#include "counters.h"
#include "depindex.h"
#include "sets.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class stagedCheck {
public:
  // `left` and `right` are the dependency list (same length, ids below
  // `nameCount`); `components` are the components in order, as sorted,
  // distinct ids of the same table. A component name that the table lacks can
  // never be reached, so the caller leaves it out. Only a reference to `left`
  // is kept (by the index).
  stagedCheck(const setList& left, const setList& right, std::size_t nameCount,
              const std::vector<std::vector<nameId>>& components);

  // The index of the list, whose group numbers are the order in which
  // searches are best made.
  const dependencyIndex& index() const { return index_; }

  // True when every dependency counts as preserved.
  bool preservesAll();

  // Appends to `out` the names y of `names` for which X -> y is not settled
  // by one component holding both X and y, in the order given. `x` is sorted.
  void unsettled(std::span<const nameId> x, std::span<const nameId> names,
                 std::vector<nameId>& out);

  // Of `goal` (sorted, distinct ids), the names that the reached set of `lhs`
  // lacks after all stages, as sorted ids; and whether that reached set holds
  // anything at all. The search ends as soon as the answer is known.
  struct outcome {
    std::vector<nameId> missing;
    bool anythingReached = false;
  };
  outcome staged(std::span<const nameId> lhs, std::span<const nameId> goal);

  // Runs every stage and step for `lhs` and hands `seen` the reached set
  // (sorted ids) after each component step as (stage, step, set), and after
  // each stage as (stage, -1, set).
  using traceObserver = std::function<void(int, int, const std::vector<nameId>&)>;
  void trace(std::span<const nameId> lhs, const traceObserver& seen);

  // The closure-based textbook test: starting from Z = lhs, Z grows by
  // closure(Z ∩ C) ∩ C for each component C until nothing changes; a
  // dependency lhs -> Y is preserved in the textbook sense exactly when Y lies
  // within the final Z. Returns the names of `goal` (sorted, distinct) that
  // the final Z lacks, sorted; it stops once none is left. Only a component
  // that holds a name of Z, or that meets closure(∅), can add to Z.
  std::vector<nameId> textbookMissing(std::span<const nameId> lhs, std::span<const nameId> goal);

  // Appends to `out` the names of `goal` (sorted) that neither search for
  // `lhs` can reach, while the staged search reaches something: when a name
  // of `lhs` lies in a component, each name of `goal` that `lhs` lacks and
  // that is never derived (see neverDerived); else nothing. Both searches
  // miss these names, and need not look for them: a search for a name it
  // never finds runs through all that the left-hand side reaches, which in a
  // schema of linked tables is much of it, for every such left-hand side
  // again. Answered from the names and their components alone.
  void neverReached(std::span<const nameId> lhs, std::span<const nameId> goal,
                    std::vector<nameId>& out);

private:
  // Step results by start set (the component and its seeds), in one flat
  // store. Cleared when it grows past its budget, which costs recomputation,
  // never correctness.
  class stepMemo {
  public:
    const nameId* find(std::span<const nameId> key, std::uint64_t hash, std::size_t& length) const;
    void insert(std::span<const nameId> key, std::span<const nameId> value, std::uint64_t hash);

  private:
    struct slot {
      std::uint32_t tag = 0;
      std::uint32_t entry = 0; // offset of the entry in store_ + 1, or 0
    };
    std::size_t slotOf(std::span<const nameId> key, std::uint32_t tag) const;
    void clear();
    std::vector<nameId> store_; // per entry: key length, value length, key, value
    std::vector<slot> slots_ = std::vector<slot>(64);
    std::size_t count_ = 0;
  };

  // A set of components, as a bitset with a summary word per 64 words, so
  // that the smallest is found without scanning: inserting and taking out
  // cost what they touch, and so does emptying it.
  class pendingSet {
  public:
    explicit pendingSet(std::size_t components);
    bool empty() const { return count_ == 0; }
    void insert(std::uint32_t c);
    // Takes c out; true when it was in.
    bool erase(std::uint32_t c);
    // Takes out the smallest component and returns it. REQUIRES: !empty().
    std::uint32_t popMin();
    void clear();
    void swap(pendingSet& other) noexcept;

  private:
    std::vector<std::uint64_t> words_, summary_;
    std::size_t count_ = 0;
    std::size_t low_ = 0; // no word below this one holds a component
  };

  // How a name that joins R makes components pending.
  enum class mode : std::uint8_t {
    staged,  // by stage: in this stage after the current step, else the next
    anyOrder // in a list worked off in any order (the textbook test, the trace)
  };

  void begin(mode how, std::span<const nameId> goal);
  // Adds `id` to R; `from` is the component whose step found it, or -1, or
  // `quiet` when it makes no component pending.
  void join(nameId id, std::int64_t from);
  static constexpr std::int64_t quiet = -2;
  void schedule(std::uint32_t c);
  // Runs component c's step; with `slice`, also from the slice's image.
  void runStep(std::uint32_t c, const std::vector<nameId>* slice);
  void imageOf(const std::vector<nameId>& slice, std::vector<nameId>& image);
  void addSubsetImages(const std::vector<nameId>& slice, std::vector<nameId>& image);
  // Runs the stages for `lhs` until the search is decided or they end.
  void search(std::span<const nameId> lhs);
  // Makes a search by `run`, which begins and runs it, first with the
  // optimistic budget, then once more without one, but only when the first
  // missed the goal and cut some closure short (else it was exact).
  template <typename Run> void optimisticThenExact(Run run);
  // Searches until every name of `goal` (each in some component) is reached,
  // or else to the end.
  void searchFor(std::span<const nameId> lhs, std::span<const nameId> goal);
  // Runs the stage stage_ with the slice slice_, up to its end or until the
  // search is decided.
  void runStage();
  void stepsOfStage();
  bool decided() const {
    return !wholeStage_ &&
           ((goalSet_ && awaitedLeft_ == 0) || (stopAtFirst_ && !reachedList_.empty()));
  }
  std::vector<nameId> sortedReached() const;
  std::vector<nameId> missingOf(std::span<const nameId> goal) const;
  // Whether nothing ever joins R for `lhs`, nor Z grows beyond it: no name of
  // it lies in a component, and no component meets closure(∅). Then every
  // slice is empty and every step starts from nothing, so both answers are
  // known without reading anything per goal name, which in a large schema
  // lies anywhere.
  bool reachesNothing(std::span<const nameId> lhs) const;
  bool inR(nameId id) const { return reachedEpoch_[id] == epoch_; }
  // Whether no step can ever add `id` to R or Z: a step of component C adds
  // closure(start) ∩ C with a start within C, so a name that the closure of
  // the other names of each of its components lacks is only ever in R or Z
  // through the left-hand side. The first component's step also starts from
  // an image from outside it, so its names are not judged (false). The
  // answer depends on the list alone and is remembered per name.
  bool neverDerived(nameId id);

  dependencyIndex index_;
  closureEngine closure_;

  // The search under way; every array is stamped with epoch_.
  closureEngine::stamp epoch_ = 0;
  mode mode_ = mode::staged;
  std::vector<closureEngine::stamp> reachedEpoch_;
  std::vector<nameId> reachedList_;
  std::vector<closureEngine::stamp> awaitedEpoch_; // awaited: goal names not reached yet
  std::size_t awaitedLeft_ = 0;
  bool goalSet_ = false;     // the search ends once awaitedLeft_ is 0
  bool stopAtFirst_ = false; // the search ends once R holds anything
  std::uint32_t stage_ = 0;
  std::int64_t current_ = -1; // the step under way, -1 before the first
  pendingSet now_, next_;     // pending in this stage, and in the next

  // How many names a closure may take from its queue.
  static constexpr std::size_t unlimited = ~std::size_t{0};
  std::size_t budget_ = unlimited;
  // Whether the search under way took a part of some step's result (cut at
  // the budget, now or when remembered): until it does, its reached set is
  // exact, and a search that misses its goal need not be made again without
  // the budget.
  bool partial_ = false;
  stepMemo memo_;
  // Whole first stages, by slice: the names they add, then the components
  // they leave pending for the next stage.
  stepMemo stages_;
  std::vector<nameId> stageKey_, stageValue_;
  bool wholeStage_ = false; // running a stage to its end, for stages_
  struct sliceEvent {
    std::uint32_t stage;
    nameId name;
    bool operator<(const sliceEvent& other) const {
      return stage != other.stage ? stage < other.stage : name < other.name;
    }
  };
  std::vector<sliceEvent> events_;
  std::vector<nameId> slice_;
  std::vector<nameId> start_, seeds_, found_, key_;
  roundCounters<std::uint32_t> imageNeed_;
  std::vector<nameId> subset_;
  // Per component, how many names of a left-hand side it holds.
  roundCounters<std::size_t> commonCount_;
  // Per name, what neverDerived found: unknown, yes or no.
  enum class derived : std::uint8_t { unknown, never, maybe };
  std::vector<derived> derived_;
  std::vector<nameId> others_;
};
