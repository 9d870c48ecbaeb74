// Compact storage for attribute names and attribute sets.
//
// Inputs may hold a million dependency lines over a few dozen names, so names
// are interned once and every set is a sorted run of small integer ids in one
// flat array: reading a line allocates nothing per name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// An ordered set of attribute names. Names compare byte by byte as unsigned
// values, a prefix before any longer name, which is std::string's order.
using attrSet = std::set<std::string>;

using nameId = std::uint32_t;

// Interns names: each distinct byte string gets the next id from 0 on, in the
// order in which names are first met. Ids say nothing about name order.
class nameTable {
public:
  nameTable();

  // The id of `name`, added if new.
  nameId intern(std::string_view name);
  // The id of `name`, or `missing` if the table does not hold it.
  nameId find(std::string_view name) const;
  static constexpr nameId missing = ~nameId{0};

  std::string_view name(nameId id) const {
    return {bytes_.data() + starts_[id], starts_[id + 1] - starts_[id]};
  }
  std::size_t size() const { return starts_.size() - 1; }

private:
  std::size_t slotOf(std::string_view name, std::uint64_t hash) const;
  void grow();

  std::string bytes_;               // all names, one after the other
  std::vector<std::size_t> starts_; // name i is bytes_[starts_[i], starts_[i + 1])
  std::vector<nameId> slots_;       // open addressing: id + 1, or 0 for a free slot
};

// A growable list of attribute sets, each a sorted run of distinct ids.
// Entries keep the order in which they were appended.
class setList {
public:
  setList() : ends_{0} {}

  std::size_t size() const { return ends_.size() - 1; }
  std::span<const nameId> operator[](std::size_t i) const {
    return {ids_.data() + ends_[i], ends_[i + 1] - ends_[i]};
  }

  // Appends the set of `ids`, which may be in any order and repeat ids; the
  // run is sorted and its repeats dropped here.
  void append(std::span<const nameId> ids);

  // The set at `i` as names.
  attrSet names(std::size_t i, const nameTable& table) const;

private:
  std::vector<nameId> ids_;
  std::vector<std::size_t> ends_; // set i is ids_[ends_[i], ends_[i + 1])
};
