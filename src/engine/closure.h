// The closure engine: what one component step keeps, closure(S) ∩ C, for a
// start set S and a component C, under the whole dependency list.
//
// The closure is the usual linear one (a counter per group, a queue of names),
// but it only follows what can still change the part it keeps:
// - once every derivable name of C is found, nothing further can be kept;
// - a name that ranks above every derivable name of C still missing, in either
//   of the index's two orders, can only help derive names that rank higher,
//   none of which C still misses, so its groups are not followed (the bound
//   tightens as names of C are found);
// - for the first component, only names from which a chain of dependencies
//   leads into it are followed;
// - a search may hand over the names it awaits: when all of them lie in C,
//   the closure stops as soon as it has found them.
// So the work of a closure grows with the part of the dependency graph that
// can still reach C, not with the size of the list. Its state is stamped with
// an epoch, so that starting a closure clears nothing.
#pragma once

#include "counters.h"
#include "depindex.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

class closureEngine {
public:
  // REQUIRES: `index` outlives the engine. The engine asks the index to
  // rank the names once a closure runs long, or once closures without the
  // bounds have together spent more on names that led nowhere than ranking
  // would cost (see worthRanking_); and it stops applying the bounds if they
  // turn out to cut next to nothing (see boundsIdle_).
  explicit closureEngine(dependencyIndex& index);

  // A mark per name that says whether the name belongs to what is under way
  // (a closure, a search): it does when its stamp equals the current one,
  // which nextRound() moves on (counters.h).
  using stamp = roundMark;

  // The names a search still awaits: `id` is awaited while
  // (*stamps)[id] == mark. `here` is how many of them lie in the component
  // asked for; the closure can stop early only when that is all of them.
  // With `onlyToward` set (the index ranked, every awaited name in c), the
  // closure follows no name that ranks above `topA` or `topB`, the highest
  // ranks of the awaited names: such a name cannot help derive any of them,
  // so the awaited names it finds are the same, and a search for names that
  // are never derived does not run through all that its start reaches. Its
  // steps count what it takes and follows, not the component's size.
  struct awaited {
    const std::vector<stamp>* stamps = nullptr;
    stamp mark = 0;
    std::size_t here = 0;
    bool allHere = false;
    bool onlyToward = false;
    std::uint32_t topA = 0;
    std::uint32_t topB = 0;
  };

  // How a closure ended: with the whole result, or cut short at the goal or
  // at the limit, with a part of it.
  enum class ending : std::uint8_t { complete, atGoal, atLimit };

  // Puts the names of component c that closure(seeds) holds into `found`, in
  // no particular order. Given `goal` with every awaited name in c, it may
  // stop once all of them are found; it takes at most `limit` names from its
  // queue. Cut short either way, `found` holds a part of the result (with
  // every awaited name, at the goal), which depends on nothing but the
  // arguments.
  ending close(std::size_t c, std::span<const nameId> seeds, const awaited* goal, std::size_t limit,
               std::vector<nameId>& found);

  // Whether closure(seeds) holds `target`. It stops once the target is
  // found, and follows only names that rank at most as high as some
  // left-hand name of a group that yields it, in both orders: only through
  // such a group is the target found. Ranks the index first if it is not
  // yet. A question about one name costs the part of the graph that may
  // lead to it, where a closure for its component runs through all that
  // the seeds reach while any other name of the component is missing.
  bool derives(std::span<const nameId> seeds, nameId target);

  // The steps all closures so far have taken (names set up, added and
  // followed, groups and subsets looked at), for the budgets of the searches
  // that run them.
  std::size_t work() const { return work_; }

private:
  void nextEpoch();
  // Starts a closure's queue afresh: the seeds, and what the empty left-hand
  // side yields.
  void seed(std::span<const nameId> seeds);
  void add(nameId id);
  // Follows `id`: fires the groups that it completes.
  void follow(nameId id);
  void fireSubsets(nameId id);
  // Counts one more name of group g as followed; true when that completes it.
  bool countDown(std::uint32_t g);
  void fire(std::size_t g);
  // Whether following `id`'s groups can still find a name of the component,
  // by the bounds. REQUIRES: ranked_.
  bool worthFollowing(nameId id);
  // Whether the bounds rule `id` out; also keeps the count they are judged by.
  bool cutByBounds(nameId id);
  bool done() const { return missing_ == 0 || (goalLeft_ == 0 && goal_ != nullptr); }
  // Whether the goal's ranks rule `id` out (see awaited::onlyToward).
  bool pastGoal(nameId id) const {
    return goal_ != nullptr && goal_->onlyToward &&
           (index_.rankA(id) > goal_->topA || index_.rankB(id) > goal_->topB);
  }

  // Applies the bounds from here on in this closure, ranking the index first
  // if it is not yet ranked.
  void useRanks();

  dependencyIndex& index_;
  bool ranked_ = false; // whether the bounds apply in this closure
  // The ranks of the left-hand names of the groups that yield derives()'s
  // target (of the target itself when they are many); and what its closure
  // finds.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> toward_;
  std::vector<nameId> derivesFound_;
  // Ranking visits each name and group of the graph and their links once,
  // at random places, and costs about what following that many names costs.
  // A closure that runs long asks for it at once; but closures that each
  // stay short can still add up, as in a long chain of small components,
  // where each closure follows a dozen names past the component that the
  // bounds would have cut at once. What the bounds can save is the work of
  // closures that end with names of their component still missing (cut at
  // their limit, or out of names), not that of closures that find what they
  // were after. So the names such closures took without the bounds are
  // counted, and once they are twice the graph's nodes, the next closure has
  // the ranks worked out: a fraction of what was already spent. Where that
  // work stays near one name per node (a schema of tables, whose graph is
  // large and costly to rank), it never happens.
  std::size_t unrankedSpent_ = 0;
  std::size_t worthRanking_;
  // The bounds cost a few lookups for every name taken, and cut nothing
  // where the dependencies tie nearly all names into one strongly connected
  // part. So they are judged on the first names taken with them: if they
  // cut fewer than one in 64 of those, they are no longer applied.
  std::size_t boundedTaken_ = 0;
  std::size_t boundedCut_ = 0;
  bool boundsIdle_ = false;
  bool everyName_ = false;
  bool derivableCounted_ = false;
  std::size_t work_ = 0;
  stamp epoch_ = 0;
  std::vector<stamp> nameEpoch_;      // in the current closure
  std::vector<stamp> componentEpoch_; // in the current component, unless everyName_
  // How many names some group yields, counted on first need.
  std::size_t derivableNames();
  std::size_t derivableNames_ = 0;
  // Marks the component asked for; counts its names as steps unless `free`.
  void enterComponent(std::size_t c, bool free);
  // Per group, the left-hand names not yet followed in the current closure.
  roundCounters<std::uint32_t> groupNeed_;
  std::vector<nameId> queue_;
  // The names followed so far, sorted, while groups are found by looking up
  // subsets; once counting_, every group counts its followed names instead.
  std::vector<nameId> followed_;
  // Subsets are looked up only while left-hand sides are this small.
  static constexpr std::size_t maxSubset = 8;
  bool counting_ = false;

  // The closure under way.
  std::size_t component_ = 0;
  std::vector<nameId>* found_ = nullptr;
  std::size_t missing_ = 0; // derivable names of the component not found yet
  const awaited* goal_ = nullptr;
  std::size_t goalLeft_ = 0;
  std::span<const nameId> byRankA_, byRankB_;
  std::size_t topA_ = 0, topB_ = 0; // the highest-ranked missing names
};
