// The input as fddesign's analysis takes it.
//
// Names are ids of designModel's table, numbered in order of first
// appearance: the component names first, in file order, then the names that
// only dependencies use.
#pragma once

#include "input.h"
#include "sets.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// One input as the analysis takes it: U, the components, and F grouped by
// left-hand side. Invariants: every id is below nameCount(); each component
// and each side is sorted and distinct; groupLeft() and groupRight() have one
// entry per distinct left-hand side of F, in order of first appearance, the
// right one uniting the right-hand sides of all its lines (names of the left
// side included, as written).
class designModel {
public:
  explicit designModel(const inputFile& input);
  // A model from plain lists, for tests: components and dependencies as ids
  // below names.size(), in any order, with repeats.
  designModel(const std::vector<std::string>& names,
              const std::vector<std::vector<nameId>>& components,
              const std::vector<std::pair<std::vector<nameId>, std::vector<nameId>>>& dependencies);

  std::size_t nameCount() const { return names_.size(); }
  std::string_view name(nameId id) const { return names_.name(id); }
  // The id of `name`, if U holds it.
  std::optional<nameId> idOf(std::string_view name) const {
    const nameId id = names_.find(name);
    return id == nameTable::missing ? std::nullopt : std::optional(id);
  }
  const std::vector<std::vector<nameId>>& components() const { return components_; }
  // The names of U that no component holds, ascending.
  const std::vector<nameId>& outside() const { return outside_; }
  const setList& groupLeft() const { return groupLeft_; }
  const setList& groupRight() const { return groupRight_; }

  // Ids sorted by the bytes of their names, the order in which sets are shown.
  // A long list, and every list once short ones have held as many names as
  // U, is sorted by the names' places in that order, worked out once: the
  // many keys and sets of a wide schema then cost no comparison of names
  // each, while a few short lists never pay for placing all of U. Not to be
  // called from two threads at once.
  void sortByName(std::vector<nameId>& ids) const;
  // Each id's place in that order (worked out on first use).
  const std::vector<std::uint32_t>& placesByName() const;

private:
  void findOutside();

  nameTable names_;
  std::vector<std::vector<nameId>> components_;
  std::vector<nameId> outside_;
  setList groupLeft_, groupRight_;
  // Empty until a long list is sorted: each id's place by name, and the ids
  // in that order.
  mutable std::vector<std::uint32_t> placeByName_;
  mutable std::vector<nameId> idsByName_;
  mutable std::size_t sortedByBytes_ = 0; // names of short lists sorted by bytes so far
};
