// Proofs, found backwards, that a closure misses some names.
//
// closure(X) misses every name of a set N when N holds no name of X and
// every dependency that yields a name of N has a left-hand name in N: the
// names outside N then hold X and are closed, so they hold closure(X). Such
// an N is found by starting from the names to prove missing and taking, for
// each dependency that yields a name of N, one of its left-hand names (one
// already in N when there is one). On a schema of linked tables, a closure
// forward from a key runs through every table the key leads to, while the
// proof that it never comes back to a name of the key's own table walks only
// what leads into that name: a composite left side is cut at a name that
// only its own table yields, not followed through a foreign key into every
// table that holds it.
#pragma once

#include "sets.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The state of one proof after another, stamped with an epoch so that a new
// proof clears nothing.
class outsideProof {
public:
  explicit outsideProof(std::size_t nameCount) : inside_(nameCount, 0) {}

  // How a search for a proof ended: with one, or with a name that lies in
  // the closure after all (see derived()), or past its limit of names.
  enum class outcome : std::uint8_t { proved, derivable, tooLong };

  // Seeks a proof that closure(X) holds, of each left side of `demands` (a
  // list of sides, `demands(k)` for k below `count`), not all its names;
  // `given(id)` says which names are known to lie in closure(X), X among
  // them. Closures run over the dependencies that `producers(id)` gives for
  // each name (indices j), each with the left side `leftOf(j)` and used
  // only when `usable(j)`. A side all given, or a name yielded by a usable
  // dependency whose left side is all given, ends the search (derivable):
  // that name, or none for a side, is then derived(). A proof of more than
  // `limit` names is not sought. `steps` grows by the dependencies and
  // names read.
  template <typename Given, typename Demands, typename Producers, typename LeftOf, typename Usable>
  outcome seek(Given&& given, std::size_t count, Demands&& demands, Producers&& producers,
               LeftOf&& leftOf, Usable&& usable, std::size_t limit, std::size_t& steps) {
    nextEpoch();
    pending_.clear();
    derived_.reset();
    const auto cut = [&](std::span<const nameId> side) {
      return take(side, given, producers, limit, steps);
    };
    for (std::size_t k = 0; k < count; ++k) {
      if (const outcome o = cut(demands(k)); o != outcome::proved) {
        return o;
      }
    }
    // By index: the list grows while it is walked.
    for (std::size_t q = 0; q < pending_.size(); ++q) { // NOLINT(modernize-loop-convert)
      for (const auto j : producers(pending_[q])) {
        ++steps;
        if (!usable(j)) {
          continue;
        }
        if (const outcome o = cut(leftOf(j)); o != outcome::proved) {
          if (o == outcome::derivable) {
            derived_ = pending_[q];
          }
          return o;
        }
      }
    }
    return outcome::proved;
  }

  // After a search ended as derivable on a name, that name.
  std::optional<nameId> derived() const { return derived_; }

private:
  // Takes a name of `side` into the proof, unless one is in it already: of
  // the names not given, the one yielded by the fewest dependencies, whose
  // own proof is likely the shortest.
  template <typename Given, typename Producers>
  outcome take(std::span<const nameId> side, Given& given, Producers& producers, std::size_t limit,
               std::size_t& steps) {
    steps += side.size();
    nameId best = 0;
    std::size_t fewest = ~std::size_t{0};
    for (const nameId id : side) {
      if (inside_[id] == epoch_) {
        return outcome::proved;
      }
      if (!given(id) && producers(id).size() < fewest) {
        fewest = producers(id).size();
        best = id;
      }
    }
    if (fewest == ~std::size_t{0}) {
      return outcome::derivable;
    }
    if (pending_.size() >= limit) {
      return outcome::tooLong;
    }
    inside_[best] = epoch_;
    pending_.push_back(best);
    return outcome::proved;
  }

  void nextEpoch() {
    if (++epoch_ == 0) {
      std::fill(inside_.begin(), inside_.end(), 0);
      epoch_ = 1;
    }
  }

  std::uint32_t epoch_ = 0;
  std::vector<std::uint32_t> inside_;
  std::vector<nameId> pending_;
  std::optional<nameId> derived_;
};
