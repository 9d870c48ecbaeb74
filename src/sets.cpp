/*
 * Interns names as ids through an open-addressing table over one byte string, and stores id sets
 * as sorted runs in one flat array. Sets hold only ids, so reading them as names needs the table
 * that issued them.
 */
#include "sets.h"

#include <algorithm>
#include <limits>
#include <new>

nameTable::nameTable() : starts_{0}, slots_(64, 0) {}

nameId nameTable::find(std::string_view name) const {
  const nameId entry =
      slots_[slotOf(name, nameHash<slack::none>(name),
                    loadWord<slack::none>(name.data(), std::min<std::size_t>(8, name.size())))];
  return entry == 0 ? missing : entry - 1;
}

nameId nameTable::add(std::string_view name, std::uint64_t hash, std::uint64_t head) {
  const std::size_t slot = slotOf(name, hash, head);
  const auto id = static_cast<nameId>(size());
  bytes_.append(name);
  starts_.push_back(bytes_.size());
  hashes_.push_back(hash);
  heads_.push_back(head);
  // Keep the table at most half full, so that probes stay short.
  if (2 * size() > slots_.size()) {
    // The 33rd name gives 66 > 64, so 64 slots become 128. grow() also places the new name,
    // already in the arrays; `slot` refers to the old table.
    grow();
    return id;
  }
  slots_[slot] = id + 1;
  return id;
}

void nameTable::grow() {
  std::vector<nameId> old(slots_.size() * 2, 0);
  slots_.swap(old);
  for (nameId id = 0; id < size(); ++id) {
    slots_[slotOf(name(id), hashes_[id], heads_[id])] = id + 1;
  }
}

void setList::append(std::span<const nameId> ids) {
  // Ends are stored in 32 bits; checking before the first push leaves the list unchanged on a
  // throw.
  if (ids_.size() + ids.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::bad_alloc();
  }
  const std::size_t start = ids_.size();
  for (const nameId id : ids) {
    ids_.push_back(id);
  }
  // Taken after the pushes, which may move the storage.
  nameId* const first = ids_.begin() + start;
  if (ids.size() <= 1) {
    ends_.push_back(static_cast<std::uint32_t>(ids_.size()));
    return;
  }
  if (ids.size() <= 16) {
    // Lines name a handful of attributes: insertion sort beats the general one.
    for (auto* i = first + 1; i < ids_.end(); ++i) {
      for (auto* j = i; j != first && *j < *(j - 1); --j) {
        std::iter_swap(j, j - 1);
      }
    }
  } else {
    std::sort(first, ids_.end());
  }
  // Ids 5, 2, 5 are now 2, 5, 5 and shrink to 2, 5.
  ids_.resize(static_cast<std::size_t>(std::unique(first, ids_.end()) - ids_.begin()));
  ends_.push_back(static_cast<std::uint32_t>(ids_.size()));
}

attrSet setList::names(std::size_t i, const nameTable& table) const {
  attrSet set;
  for (const nameId id : (*this)[i]) {
    set.emplace(table.name(id));
  }
  return set;
}
