// Closures under a list of dependencies, on the project's index and closure
// engine.
//
// Every closure here is the closure engine's (closure.h) over an index
// (depindex.h) whose first component is the whole of U, so closure(X) is
// close(0, X, ...), and closure(X) ∩ C is close(c, X, ...) for the component
// C at place c. F is grouped once by left-hand side (equal left-hand sides
// united), so a million lines over a few dozen names are a few ten thousand
// groups; after the cover is found, every later closure runs on the cover,
// which is equivalent to F and usually far smaller.
#pragma once

#include "closure.h"
#include "depindex.h"
#include "sets.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Closures under one dependency list, through the project's index and closure
// engine. The index's component 0 is the whole of U; `components` follow at
// places 1, 2, ... The object owns its lists: the index keeps a reference.
class closureOracle {
public:
  // REQUIRES: left and right of equal length, ids below nameCount; each
  // component sorted and distinct.
  closureOracle(setList left, setList right, std::size_t nameCount,
                const std::vector<std::vector<nameId>>& components = {});
  closureOracle(const closureOracle&) = delete;
  closureOracle& operator=(const closureOracle&) = delete;

  std::size_t nameCount() const { return names_; }
  // closure(x), sorted.
  std::vector<nameId> closure(std::span<const nameId> x);
  // closure(x) ∩ the component at place `c` of the constructor's list, sorted.
  std::vector<nameId> closureWithin(std::size_t c, std::span<const nameId> x);
  // How a closure for `wanted` names runs: through all that it reaches, or
  // (towardWanted) following only names from which a chain of dependencies
  // may lead to a wanted one, by the index's ranks. The answer is the same;
  // the second costs what leads to the wanted names, not what x reaches,
  // but it ranks the index on first use and its steps differ, so searches
  // whose budgets were set on the first keep it.
  enum class route : std::uint8_t { whole, towardWanted };
  // Of `wanted` (distinct ids), the ones closure(x) holds, sorted; stops as
  // soon as it holds them all.
  std::vector<nameId> reachedOf(std::span<const nameId> x, std::span<const nameId> wanted,
                                route way = route::whole);
  // The same, but the closure takes at most `limit` names from its queue:
  // cut short there, it answers nothing, and held() gives the names it was
  // found to hold so far, x among them.
  std::optional<std::vector<nameId>> reachedWithin(std::span<const nameId> x,
                                                   std::span<const nameId> wanted, route way,
                                                   std::size_t limit);
  std::span<const nameId> held() const { return found_; }
  // Whether closure(x) holds all of U.
  bool isSuperkey(std::span<const nameId> x);
  // The steps all the closures asked so far have taken, for budgets.
  std::size_t steps() const { return engine_.work() + ownSteps_; }
  // The index the closures run on: the list's groups and where names occur.
  const dependencyIndex& index() const { return index_; }
  // The same, its ranks worked out (once) for the bounds that read them.
  const dependencyIndex& rankedIndex() {
    index_.rank();
    return index_;
  }

private:
  setList left_, right_;
  std::size_t names_;
  dependencyIndex index_;
  closureEngine engine_;
  std::vector<closureEngine::stamp> stamps_;
  closureEngine::stamp mark_ = 0;
  std::vector<nameId> found_, all_;
  std::size_t ownSteps_ = 0;
};

// X -> a with one right-hand name; `left` sorted by id, `right` not in it.
struct singleDependency {
  std::vector<nameId> left;
  nameId right = 0;
  bool operator==(const singleDependency&) const = default;
};

// The closures under the single dependencies of `cover`, with `components`
// as closureOracle takes them.
closureOracle oracleOf(std::size_t nameCount, std::span<const singleDependency> cover,
                       const std::vector<std::vector<nameId>>& components = {});
