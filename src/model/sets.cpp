#include "sets.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>

nameTable::nameTable() : slots_(64, 0) {}

nameId nameTable::find(std::string_view name) const {
  const std::uint64_t slot = slots_[slotOf<slack::none>(
      name, nameHash<slack::none>(name),
      loadWord<slack::none>(name.data(), std::min<std::size_t>(8, name.size())))];
  return slot == 0 ? missing : idAt(slot);
}

nameId nameTable::add(std::string_view name, std::uint64_t hash) {
  const auto id = static_cast<nameId>(size());
  const std::size_t words = (name.size() + 7) / 8;
  // Entries are found by 32-bit starts and hold 32-bit lengths: a table of
  // more than 32 GiB of names, or a name of 4 GiB, is reported as memory
  // exhaustion.
  if (entries_.size() + 1 + words >= std::numeric_limits<std::uint32_t>::max() ||
      name.size() > std::numeric_limits<std::uint32_t>::max() || id == missing) {
    throw std::bad_alloc();
  }
  const std::size_t at = entries_.size();
  std::uint64_t* entry = entries_.extend(1 + words);
  entry[0] = (std::uint64_t{name.size()} << 32) | id;
  if (words > 0) {
    entry[words] = 0; // the padding of the last word
    std::memcpy(entry + 1, name.data(), name.size());
  }
  starts_.push_back(static_cast<std::uint32_t>(at));
  // Keep the table at most half full, so that probes stay short.
  if (2 * size() > slots_.size()) {
    grow();
  } else {
    place(hash, at);
  }
  return id;
}

void nameTable::place(std::uint64_t hash, std::size_t at) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = hash & mask;
  while (slots_[slot] != 0) {
    slot = (slot + 1) & mask;
  }
  slots_[slot] = tagOf(hash) | (at + 1);
}

void nameTable::grow() {
  // The hashes are not kept: working them out again from the entries, read
  // in order, costs less than the room they would take in every lookup.
  // A large table places each entry anywhere in slots larger than the
  // caches: the slots of a batch are asked for before any is written.
  std::vector<std::uint64_t>(slots_.size() * 2, 0).swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  constexpr std::size_t batch = 16;
  std::array<std::uint64_t, batch> hashes{};
  for (std::size_t first = 0; first < starts_.size(); first += batch) {
    const std::size_t n = std::min(batch, starts_.size() - first);
    for (std::size_t k = 0; k < n; ++k) {
      hashes[k] = nameHash<slack::none>(nameAt(starts_[first + k]));
      __builtin_prefetch(&slots_[hashes[k] & mask], 1);
    }
    for (std::size_t k = 0; k < n; ++k) {
      place(hashes[k], starts_[first + k]);
    }
  }
}

void runNumbers::push_back(std::uint32_t value) {
  if ((size_ & blockMask) == 0) {
    blocks_.emplace_back().narrow.reserve(blockMask + 1);
  }
  block& last = blocks_.back();
  if (!last.isWide && value > std::numeric_limits<std::uint16_t>::max()) {
    last.wide.reserve(blockMask + 1);
    last.wide.assign(last.narrow.begin(), last.narrow.end());
    last.narrow = {};
    last.isWide = true;
  }
  if (last.isWide) {
    last.wide.push_back(value);
  } else {
    last.narrow.push_back(static_cast<std::uint16_t>(value));
  }
  ++size_;
}

std::uint64_t setList::keyOf(std::span<const nameId> ids) {
  // Up to four ids, with the count, fill 63 bits; the top bit marks such a
  // key, so it never equals a hash key, whose top bit is clear. The fewer
  // the ids, the wider each may be: one or two of up to 30 bits, three of up
  // to 20, four of up to 15, so that the short left-hand sides of a schema of
  // a million names stay exact too. The ids are sorted, so the last is the
  // largest. Lines name one to four attributes at random, so the packing
  // fills all four places, without a branch on the count: a place beyond
  // the count holds zero, whatever its shift.
  static constexpr std::array<std::size_t, 5> width = {0, 30, 30, 20, 15};
  const std::size_t n = ids.size();
  if (n > 4 || (n > 0 && ids[n - 1] >= (nameId{1} << width[n]))) {
    return runHash(ids) >> 1;
  }
  std::uint64_t key = (std::uint64_t{1} << 63) | (std::uint64_t{n} << 60);
  if (n == 0) {
    return key;
  }
  for (std::size_t i = 0; i < 4; ++i) {
    const std::uint64_t id = ids[std::min(i, n - 1)];
    key |= (id & (std::uint64_t{0} - static_cast<std::uint64_t>(i < n))) << (width[n] * i % 64);
  }
  return key;
}

std::size_t setList::slotOf(std::span<const nameId> ids, std::uint64_t key) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = homeOf(key);; at = (at + 1) & mask) {
    const slot& probe = slots_[at];
    if (probe.run == 0) {
      return at;
    }
    if (probe.key == key && (isExact(key) || runEquals(probe.run - 1, ids))) {
      return at;
    }
  }
}

void setList::rehash() {
  std::vector<slot> larger(2 * slots_.size());
  slots_.swap(larger);
  const std::size_t mask = slots_.size() - 1;
  // Places come from the key's top bits, so that slots read in order are
  // written nearly in order too, whatever the size of the table.
  for (const slot& old : larger) {
    if (old.run != 0) {
      std::size_t at = homeOf(old.key);
      while (slots_[at].run != 0) {
        at = (at + 1) & mask;
      }
      slots_[at] = old;
    }
  }
}

std::uint32_t setList::find(std::span<const nameId> ids) const {
  if (const std::uint32_t single = singleRun(ids); single != 0) {
    return single - 1;
  }
  const slot& found = slots_[slotOf(ids, keyOf(ids))];
  return found.run == 0 ? missing : found.run - 1;
}

std::size_t setList::normalize(nameId* ids, std::size_t n) {
  if (n > 4) {
    std::sort(ids, ids + n);
    return static_cast<std::size_t>(std::unique(ids, ids + n) - ids);
  }
  // Most lines name a handful of attributes in no particular order: sorting
  // networks without branches, as branches on the ids would go either way.
  // Swaps through a mask: compilers tend to turn a min and max pair into a
  // branch, which would be mispredicted half the time.
  const auto order = [ids](std::size_t i, std::size_t j) {
    const nameId a = ids[i];
    const nameId b = ids[j];
    const nameId swap = (a ^ b) & (nameId{0} - static_cast<nameId>(b < a));
    ids[i] = a ^ swap;
    ids[j] = b ^ swap;
  };
  switch (n) {
  case 2:
    order(0, 1);
    break;
  case 3:
    order(0, 1);
    order(1, 2);
    order(0, 1);
    break;
  case 4:
    order(0, 1);
    order(2, 3);
    order(0, 2);
    order(1, 3);
    order(1, 2);
    break;
  default:
    return n; // none or one
  }
  std::size_t kept = 1;
  for (std::size_t i = 1; i < n; ++i) {
    ids[kept] = ids[i];
    kept += ids[i] != ids[kept - 1] ? 1 : 0;
  }
  return kept;
}

void setList::append(std::span<const nameId> ids) {
  std::vector<nameId> copy(ids.begin(), ids.end());
  const auto end = static_cast<std::uint32_t>(copy.size());
  appendAll(copy, std::span(&end, 1));
}

void setList::prefetchSingles(std::span<const nameId> ids, std::span<const std::uint32_t> ends,
                              std::uint32_t start) const {
  for (const std::uint32_t end : ends) {
    if (end - start == 1 && ids[start] < singles_.size()) {
      __builtin_prefetch(&singles_[ids[start]]);
    }
    start = end;
  }
}

void setList::appendAll(std::span<nameId> ids, std::span<const std::uint32_t> ends) {
  // In chunks: first every run of the chunk is sorted, keyed and its slot
  // fetched ahead, then each is looked up, its slot by then mostly in cache.
  // Runs of one small id are known directly (a right-hand side is mostly one
  // name), and need neither; but where singles_ outgrows the caches (a
  // schema of hundreds of thousands of names), their entries are fetched
  // ahead too.
  constexpr std::size_t chunk = 16;
  std::array<std::span<const nameId>, chunk> runs;
  std::array<std::uint64_t, chunk> keys{};
  std::array<std::uint32_t, chunk> known{}; // run + 1, or 0
  std::array<bool, chunk> alone{};          // stored as a run of its own
  const bool farSingles = singles_.size() > (std::size_t{1} << 16);
  std::uint32_t start = 0;
  for (std::size_t first = 0; first < ends.size(); first += chunk) {
    const std::size_t n = std::min(chunk, ends.size() - first);
    if (farSingles) {
      prefetchSingles(ids, ends.subspan(first, n), start);
    }
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint32_t end = ends[first + k];
      runs[k] = {ids.data() + start, normalize(ids.data() + start, end - start)};
      start = end;
      known[k] = singleRun(runs[k]);
      // Sharing only runs of one id, through singles_, needs no slot.
      alone[k] = known[k] == 0 && mode_ == sharing::singleIds;
      if (known[k] == 0 && !alone[k]) {
        keys[k] = keyOf(runs[k]);
        __builtin_prefetch(&slots_[homeOf(keys[k])]);
      }
    }
    for (std::size_t k = 0; k < n; ++k) {
      if (known[k] != 0) {
        addEntry(known[k] - 1);
      } else if (const std::uint32_t single = singleRun(runs[k]); single != 0) {
        addEntry(single - 1); // stored earlier in this chunk
      } else if (alone[k]) {
        addEntry(storeRun(runs[k]));
      } else {
        appendRun(runs[k], keys[k]);
      }
    }
  }
}

void setList::addEntry(std::uint32_t run) {
  if (entries_.size() + 1 >= std::numeric_limits<std::uint32_t>::max()) {
    throw std::bad_alloc();
  }
  entries_.push_back(run);
}

void setList::appendRun(std::span<const nameId> ids, std::uint64_t key) {
  const std::size_t at = slotOf(ids, key);
  if (slots_[at].run != 0) {
    addEntry(slots_[at].run - 1);
    return;
  }
  const std::uint32_t r = storeRun(ids);
  addEntry(r);
  slots_[at] = {key, r + 1};
  ++slotted_;
  if (slots_.size() < largeTable ? 2 * slotted_ > slots_.size()
                                 : 4 * slotted_ > 3 * slots_.size()) {
    rehash();
  }
}

std::uint32_t setList::storeRun(std::span<const nameId> ids) {
  if (ids_.size() + ids.size() >= std::numeric_limits<std::uint32_t>::max()) {
    throw std::bad_alloc();
  }
  const auto r = static_cast<std::uint32_t>(runCount());
  std::copy(ids.begin(), ids.end(), ids_.extend(ids.size()));
  ends_.push_back(static_cast<std::uint32_t>(ids_.size()));
  // Single ids are looked up directly, as long as that table stays linear in
  // the entries: a right-hand side is mostly one name, and a schema of
  // thousands of tables has hundreds of thousands of them.
  if (isSingle(ids)) {
    if (ids[0] >= singles_.size()) {
      singles_.resize(ids[0] + 1, 0);
    }
    singles_[ids[0]] = r + 1;
  }
  return r;
}

attrSet setList::names(std::size_t i, const nameTable& table) const {
  attrSet set;
  for (const nameId id : (*this)[i]) {
    set.emplace(table.name(id));
  }
  return set;
}
