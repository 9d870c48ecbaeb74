// The dependencies that hold on one component of at most 64 names, worked
// out once from the part of the cover that its names reach, so that the
// searches over the component's subsets close 64-bit masks locally instead
// of running each closure through everything downstream of the table.
#pragma once

#include "oracle.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// A component's projection: rules X -> Y over the bits of its names (bit i
// for its i-th name, as localNames holds them) whose closures are exactly
// closure(X) ∩ C under the whole list.
class componentProjection {
public:
  // closure(x) ∩ C for the names of `x`; adds to `steps` what a closure
  // through the whole list is sure to count (see close()).
  std::uint64_t close(std::uint64_t x, std::size_t& steps) const;
  std::span<const std::pair<std::uint64_t, std::uint64_t>> rules() const { return rules_; }

private:
  friend class projector;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> rules_; // (left, right), left distinct
  std::size_t width_ = 0;                                      // C's names
};

// Works out projections, one component after another, on scratch arrays
// kept between them (one entry per name and per group of the oracle's list).
//
// How: closure(C) under the whole list holds every name that a closure of a
// subset of C can reach, and only the groups whose left-hand side lies in it
// can fire there; of those names, only the ones from which a chain of such
// groups leads into C can matter (a name that ranks above all of C in one
// of the index's orders is not even followed). Each name outside C is then eliminated by
// resolution: every rule that yields it is combined with every rule that
// uses it (L1 -> o and L2 + o -> r give L1 + L2 -> r), which keeps exactly
// the consequences over the other names. Rules that yield a name of their
// left-hand side, or whose left-hand side holds that of another rule to the
// same name, are dropped as they arise; names with the fewest combinations
// go first.
class projector {
public:
  explicit projector(closureOracle& oracle);

  // The projection onto `names` (sorted, at most 64), or nothing when the
  // elimination would make more rules than `limit` for each 64 names of
  // closure(names) allows; `steps` grows by the work done, either way.
  std::optional<componentProjection> project(std::span<const nameId> names, std::size_t limit,
                                             std::size_t& steps);

private:
  struct rule {
    std::vector<std::uint32_t> outside; // local ids of the names outside C, sorted
    std::uint64_t inside = 0;           // the names of C, as bits
    std::uint32_t right = 0;            // a local id
    bool live = true;
  };
  // closure(names), its names numbered locally in its order; fills fired_.
  std::vector<nameId> closeAround(std::span<const nameId> names);
  // The rules of group g, one per right-hand name.
  void take(std::uint32_t g);
  // Marks in leads_ the local names from which a chain of fired groups leads
  // into C.
  void markLeadingIn(std::uint32_t count);
  // Whether `id` was kept (it ranks no higher than C) and, once
  // markLeadingIn ran, leads into C.
  bool leadsIn(nameId id) const;
  // Eliminates the local names from m_ up to `count`; false past the limit.
  bool eliminateOutside(std::uint32_t count);
  bool add(rule r);
  bool subsumed(const rule& r) const;
  void eliminate(std::uint32_t o);
  void clear(std::span<const nameId> reach);

  closureOracle& oracle_;
  std::vector<std::uint32_t> localOf_;   // per name: its local id, or none
  std::vector<std::uint32_t> groupSeen_; // per group: the round that saw it
  std::vector<std::uint32_t> groupNeed_; // per group: left-hand names not yet found
  std::uint32_t round_ = 0;
  std::vector<std::uint32_t> fired_;
  std::vector<bool> leads_; // per local id, after markLeadingIn
  // markLeadingIn's groups yielding each local id, from yieldedStart_[id].
  std::vector<std::uint32_t> yieldedStart_, yieldedNext_, yieldedBy_;
  std::vector<rule> rules_;
  std::vector<std::vector<std::uint32_t>> yielding_, using_; // per local id: rules
  std::size_t made_ = 0, limit_ = 0, work_ = 0, workLimit_ = 0;
  static constexpr std::size_t workPerRule = 16;
  std::uint32_t m_ = 0; // the names of C, local ids below it
};
