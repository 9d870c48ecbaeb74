#include "sets.h"

#include <algorithm>
#include <cstring>

namespace {

// A fast, well-mixed hash of a byte string (8 bytes at a time, then a
// multiply-xorshift finaliser); names are short, so this is the hot part of
// reading.
std::uint64_t hashOf(std::string_view s) {
  constexpr std::uint64_t k = 0x9E3779B97F4A7C15ULL;
  std::uint64_t h = s.size() * k;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, s.data() + i, 8);
    h = (h ^ word) * k;
    h ^= h >> 29;
  }
  std::uint64_t tail = 0;
  if (i < s.size()) {
    std::memcpy(&tail, s.data() + i, s.size() - i);
  }
  h = (h ^ tail) * k;
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ULL;
  return h ^ (h >> 32);
}

} // namespace

nameTable::nameTable() : starts_{0}, slots_(64, 0) {}

std::size_t nameTable::slotOf(std::string_view name, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const nameId entry = slots_[slot];
    if (entry == 0 || this->name(entry - 1) == name) {
      return slot;
    }
  }
}

nameId nameTable::find(std::string_view name) const {
  const nameId entry = slots_[slotOf(name, hashOf(name))];
  return entry == 0 ? missing : entry - 1;
}

nameId nameTable::intern(std::string_view name) {
  std::size_t slot = slotOf(name, hashOf(name));
  if (slots_[slot] != 0) {
    return slots_[slot] - 1;
  }
  const auto id = static_cast<nameId>(size());
  bytes_.append(name);
  starts_.push_back(bytes_.size());
  // Keep the table at most half full, so that probes stay short.
  if (2 * size() > slots_.size()) {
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
    slots_[slotOf(name(id), hashOf(name(id)))] = id + 1;
  }
}

void setList::append(std::span<const nameId> ids) {
  const auto start = static_cast<std::ptrdiff_t>(ids_.size());
  ids_.insert(ids_.end(), ids.begin(), ids.end());
  const auto first = ids_.begin() + start;
  std::sort(first, ids_.end());
  ids_.erase(std::unique(first, ids_.end()), ids_.end());
  ends_.push_back(ids_.size());
}

attrSet setList::names(std::size_t i, const nameTable& table) const {
  attrSet set;
  for (const nameId id : (*this)[i]) {
    set.emplace(table.name(id));
  }
  return set;
}
