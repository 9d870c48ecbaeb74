// Compact storage for attribute names and attribute sets.
//
// Inputs may hold a million dependency lines over a few dozen names, so names
// are interned once and every set is a sorted run of small integer ids in one
// flat array: reading a line allocates nothing per name.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// An ordered set of attribute names. Names compare byte by byte as unsigned
// values, a prefix before any longer name, which is std::string's order.
using attrSet = std::set<std::string>;

using nameId = std::uint32_t;

// How much may be read beyond a name. Names cut out of a buffer that has at
// least eight readable bytes after its data ("padded") are loaded a word at a
// time; elsewhere the last partial word is assembled byte by byte. Reading a
// large input is mostly loading, hashing and comparing short names.
enum class slack { none, padded };

// Up to eight bytes from `bytes` as one little-endian word, zero beyond `n`.
template <slack S> std::uint64_t loadWord(const char* bytes, std::size_t n) {
  static_assert(std::endian::native == std::endian::little,
                "names are read as little-endian words");
  std::uint64_t word = 0;
  if (n >= 8 || S == slack::padded) {
    std::memcpy(&word, bytes, 8);
    return n >= 8 ? word : word & ((std::uint64_t{1} << (8 * n)) - 1);
  }
  for (std::size_t i = 0; i < n; ++i) {
    word |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  }
  return word;
}

// A well-mixed hash of a name, eight bytes at a time.
template <slack S> std::uint64_t nameHash(std::string_view name) {
  constexpr std::uint64_t k = 0x9E3779B97F4A7C15ULL;
  std::uint64_t h = name.size() * k;
  std::size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    h = (h ^ loadWord<S>(name.data() + i, 8)) * k;
    h ^= h >> 29;
  }
  h = (h ^ loadWord<S>(name.data() + i, name.size() - i)) * k;
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ULL;
  return h ^ (h >> 32);
}

// A well-mixed hash of a run of integers (ids, or bitset words): one multiply
// per value and one full mix at the end, since runs are hashed by the million.
template <typename T> std::uint64_t runHash(std::span<const T> values) {
  std::uint64_t h = values.size();
  for (const T v : values) {
    h = (h + static_cast<std::uint64_t>(v)) * 0x9E3779B97F4A7C15ULL;
    h ^= h >> 31;
  }
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  return h ^ (h >> 33);
}

// A growable array of plain values that grows with std::realloc. For the
// large arrays of a large input this lets the allocator move pages instead of
// copying them and touching fresh ones, which std::vector cannot do.
template <typename T> class flatArray {
  static_assert(std::is_trivially_copyable_v<T>);

public:
  flatArray() = default;
  flatArray(const flatArray& other) { *this = other; }
  flatArray(flatArray&& other) noexcept { swap(other); }
  flatArray& operator=(const flatArray& other) {
    if (this != &other) {
      size_ = 0;
      if (other.size_ > 0) {
        std::memcpy(extend(other.size_), other.data_, other.size_ * sizeof(T));
      }
    }
    return *this;
  }
  flatArray& operator=(flatArray&& other) noexcept {
    flatArray(std::move(other)).swap(*this);
    return *this;
  }
  void swap(flatArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }
  ~flatArray() { std::free(data_); }

  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  const T& operator[](std::size_t i) const { return data_[i]; }

  void push_back(T value) { *extend(1) = value; }
  // Makes the array `n` values longer and returns the first new one; the new
  // values are unset until the caller writes them.
  T* extend(std::size_t n) {
    if (size_ + n > capacity_) {
      grow(std::max<std::size_t>({256, 2 * capacity_, size_ + n}));
    }
    size_ += n;
    return data_ + size_ - n;
  }

private:
  void grow(std::size_t capacity) {
    void* moved = std::realloc(data_, capacity * sizeof(T));
    if (moved == nullptr) {
      throw std::bad_alloc();
    }
    data_ = static_cast<T*>(moved);
    capacity_ = capacity;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Interns names: each distinct byte string gets the next id from 0 on, in the
// order in which names are first met. Ids say nothing about name order.
//
// A schema of thousands of tables has hundreds of thousands of distinct
// names, so a lookup is mostly cache misses, and the table is laid out for
// as few as can be: a slot holds where its name's entry lies, with part of
// the name's hash, so that a probe past another name touches nothing else;
// an entry holds the id, the length and the bytes of its name together, so
// that confirming a match reads one place. The bytes are zero-padded to
// whole words and compared a word at a time.
class nameTable {
public:
  nameTable();

  // The id of `name`, added if new.
  template <slack S = slack::none> nameId intern(std::string_view name) {
    const std::uint64_t head = loadWord<S>(name.data(), std::min<std::size_t>(8, name.size()));
    // A name of at most eight bytes is its head and its length: a small
    // direct-mapped cache answers for it without hashing or comparing bytes.
    recent* cached = nullptr;
    if (name.size() <= 8) {
      cached = &recent_[((head * 0x9E3779B97F4A7C15ULL) >> 56) ^ name.size()];
      if (cached->head == head && cached->size == name.size()) {
        return cached->id;
      }
    }
    const nameId id = internHashed<S>(name, nameHash<S>(name), head);
    if (cached != nullptr) {
      *cached = {head, name.size(), id};
    }
    return id;
  }
  // Whether the table has outgrown the caches, so that most lookups miss.
  bool large() const { return slots_.size() >= largeSlots; }
  // Interns each name of `names` into the same place of `ids`, as intern()
  // would one after the other. In a large table a lookup is two misses, one
  // after the other (the slot, then the entry it points to); here the
  // lookups of several names ask for their slots first, then for their
  // entries, so that the misses of different names overlap.
  template <slack S> void internAll(std::span<const std::string_view> names, nameId* ids) {
    constexpr std::size_t most = 64;
    std::array<std::uint64_t, most> hashes;
    for (std::size_t from = 0; from < names.size(); from += most) {
      const auto part = names.subspan(from, std::min(most, names.size() - from));
      const std::size_t mask = slots_.size() - 1;
      for (std::size_t i = 0; i < part.size(); ++i) {
        hashes[i] = nameHash<S>(part[i]);
        __builtin_prefetch(&slots_[hashes[i] & mask]);
      }
      for (std::size_t i = 0; i < part.size(); ++i) {
        const std::uint64_t slot = slots_[hashes[i] & mask];
        if (slot != 0 && (slot & ~std::uint64_t{0xFFFFFFFF}) == tagOf(hashes[i])) {
          __builtin_prefetch(entries_.data() + startOf(slot));
        }
      }
      for (std::size_t i = 0; i < part.size(); ++i) {
        const std::string_view name = part[i];
        ids[from + i] = internHashed<S>(
            name, hashes[i], loadWord<S>(name.data(), std::min<std::size_t>(8, name.size())));
      }
    }
  }
  // The id of `name`, or `missing` if the table does not hold it.
  nameId find(std::string_view name) const;
  static constexpr nameId missing = ~nameId{0};

  std::string_view name(nameId id) const { return nameAt(starts_[id]); }
  // Ask ahead for what name(id) reads, a cache miss each in a large table:
  // first where the entry lies, and a while later (once that has arrived)
  // the entry itself.
  void prefetchStart(nameId id) const { __builtin_prefetch(&starts_[id]); }
  void prefetchEntry(nameId id) const { __builtin_prefetch(entries_.data() + starts_[id]); }
  std::size_t size() const { return starts_.size(); }

private:
  static constexpr std::size_t largeSlots = std::size_t{1} << 17;
  template <slack S>
  nameId internHashed(std::string_view name, std::uint64_t hash, std::uint64_t head) {
    const std::uint64_t slot = slots_[slotOf<S>(name, hash, head)];
    return slot != 0 ? idAt(slot) : add(name, hash);
  }
  // An entry is a word (the name's length above its id) followed by the
  // name's bytes in whole words, zero beyond the name; it starts at word
  // `at` of entries_.
  std::string_view nameAt(std::size_t at) const {
    return {reinterpret_cast<const char*>(entries_.data() + at + 1),
            static_cast<std::size_t>(entries_[at] >> 32)};
  }
  // A slot is 0 when free, else the high half of the name's hash above the
  // start of its entry + 1.
  static std::size_t startOf(std::uint64_t slot) {
    return static_cast<std::uint32_t>(slot) - std::size_t{1};
  }
  nameId idAt(std::uint64_t slot) const { return static_cast<nameId>(entries_[startOf(slot)]); }
  static std::uint64_t tagOf(std::uint64_t hash) { return hash >> 32 << 32; }
  // The slot that holds `name`, or the free slot where it would go.
  template <slack S>
  std::size_t slotOf(std::string_view name, std::uint64_t hash, std::uint64_t head) const {
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t tag = tagOf(hash);
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const std::uint64_t entry = slots_[slot];
      if (entry == 0) {
        return slot;
      }
      if ((entry & ~std::uint64_t{0xFFFFFFFF}) == tag && holds<S>(startOf(entry), name, head)) {
        return slot;
      }
    }
  }
  // Whether the entry at `at` is `name`, whose head is `head`.
  template <slack S> bool holds(std::size_t at, std::string_view name, std::uint64_t head) const {
    const std::uint64_t* stored = entries_.data() + at;
    if ((stored[0] >> 32) != name.size() || (!name.empty() && stored[1] != head)) {
      return false;
    }
    for (std::size_t i = 8; i < name.size(); i += 8) {
      if (stored[1 + i / 8] !=
          loadWord<S>(name.data() + i, std::min<std::size_t>(8, name.size() - i))) {
        return false;
      }
    }
    return true;
  }
  nameId add(std::string_view name, std::uint64_t hash);
  // Places the entry at `at` in slots_, which lacks it.
  void place(std::uint64_t hash, std::size_t at);
  void grow();

  flatArray<std::uint64_t> entries_;  // the entries in id order
  std::vector<std::uint32_t> starts_; // per id, where its entry starts
  std::vector<std::uint64_t> slots_;  // open addressing, a power of two, at most half full
  struct recent {
    std::uint64_t head = 0;
    std::size_t size = ~std::size_t{0}; // no name yet
    nameId id = 0;
  };
  std::array<recent, 256> recent_{};
};

// A growable array of run numbers kept in fixed blocks: appending never
// moves what is stored, so an array of millions of numbers is written once,
// where a contiguous one would be copied into fresh memory as it doubles. A
// block holds 16-bit numbers until one of its numbers needs more and is then
// widened: lists of a million entries mostly have far fewer distinct sets.
class runNumbers {
public:
  std::size_t size() const { return size_; }
  std::uint32_t operator[](std::size_t i) const {
    const block& b = blocks_[i >> blockBits];
    return b.isWide ? b.wide[i & blockMask] : b.narrow[i & blockMask];
  }
  void push_back(std::uint32_t value);

private:
  static constexpr std::size_t blockBits = 14;
  static constexpr std::size_t blockMask = (std::size_t{1} << blockBits) - 1;
  struct block {
    std::vector<std::uint16_t> narrow; // until a number needs more bits,
    std::vector<std::uint32_t> wide;   // then here; each reserved whole
    bool isWide = false;
  };
  std::vector<block> blocks_;
  std::size_t size_ = 0;
};

// A growable list of attribute sets, each a sorted run of distinct ids.
// Entries keep the order in which they were appended.
//
// Equal sets are stored once. Dependency lists repeat their left-hand sides
// many times over (a million lines may hold a few thousand distinct ones),
// so each entry is the number of its set's distinct run, runs being numbered
// in the order first appended: entries are equal exactly when their run
// numbers are, which also groups them at no further cost.
//
// A list made with `sharing::singleIds` stores only its runs of one id once
// (of ids below a bound that grows with the list, see isSingle; a run of a
// larger id is stored like a longer set)
// and every longer set as a run of its own: for right-hand sides, which
// nothing groups by, where looking each set up would cost a hash table as
// large as the list when the sets are mostly distinct (a schema of thousands
// of tables), and would save little when they repeat. Runs are then distinct
// only among runs of one id, and find() finds only those; such a list keeps
// no hash table at all.
class setList {
public:
  enum class sharing { allRuns, singleIds };
  explicit setList(sharing mode = sharing::allRuns) : mode_(mode) { ends_.push_back(0); }

  std::size_t size() const { return entries_.size(); }
  std::span<const nameId> operator[](std::size_t i) const { return run(entries_[i]); }

  // The distinct sets, and which of them entry i is.
  std::size_t runCount() const { return ends_.size() - 1; }
  std::span<const nameId> run(std::size_t r) const {
    return {ids_.data() + ends_[r], std::size_t{ends_[r + 1] - ends_[r]}};
  }
  std::uint32_t runOf(std::size_t i) const { return entries_[i]; }
  // Ask ahead for what run(r) reads, for a pass through runs in some order
  // of its own: first where the run lies, and a while later its ids.
  void prefetchRunEnds(std::size_t r) const { __builtin_prefetch(ends_.data() + r); }
  void prefetchRunIds(std::size_t r) const { __builtin_prefetch(ids_.data() + ends_[r]); }
  // The run equal to `ids` (sorted, distinct), or `missing`; under
  // sharing::singleIds, only a run of one id is found.
  std::uint32_t find(std::span<const nameId> ids) const;
  static constexpr std::uint32_t missing = ~std::uint32_t{0};

  // Appends the set of `ids`, which may be in any order and repeat ids; the
  // run is sorted and its repeats dropped here.
  void append(std::span<const nameId> ids);
  // Appends several sets at once, set k being ids[ends[k - 1], ends[k]) (from
  // 0 for k = 0), each as append() takes it. The sets are sorted in place.
  // Looking a set up costs a cache miss when there are many distinct sets;
  // a batch lets those misses overlap instead of following one another.
  void appendAll(std::span<nameId> ids, std::span<const std::uint32_t> ends);

  // The set at `i` as names.
  attrSet names(std::size_t i, const nameTable& table) const;

private:
  // A slot of the run table. Its key is the run itself when the run is short
  // and its ids small (see keyOf), so that most lookups compare one word in
  // the slot and touch no id: with a million lines over some thousands of
  // distinct runs, the ids of a run are rarely in cache. Otherwise the key is
  // the run's hash, and a match is confirmed against the stored ids. Either
  // way the slot's place follows from the key alone, so growing the table
  // touches no run.
  struct slot {
    std::uint64_t key = 0;
    std::uint32_t run = 0; // run + 1, or 0 for a free slot
  };
  // The key of a run of sorted ids.
  static std::uint64_t keyOf(std::span<const nameId> ids);
  // Whether `key` is the run itself rather than its hash.
  static bool isExact(std::uint64_t key) { return (key >> 63) != 0; }
  // Where the search for `key` starts: its top bits once well mixed.
  std::size_t homeOf(std::uint64_t key) const {
    const int shift = 64 - std::countr_zero(slots_.size());
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> shift);
  }
  // Whether run `r` is `ids`: read only once the keys agree, since a probe
  // past other runs should touch nothing but their slots.
  bool runEquals(std::size_t r, std::span<const nameId> ids) const {
    const auto stored = run(r);
    return std::equal(stored.begin(), stored.end(), ids.begin(), ids.end());
  }
  // The slot that holds the run equal to `ids` (whose key is `key`), or the
  // free slot for it.
  std::size_t slotOf(std::span<const nameId> ids, std::uint64_t key) const;
  // Sorts ids[0, n) and drops repeats; returns how many ids are left.
  static std::size_t normalize(nameId* ids, std::size_t n);
  // Asks for the singles_ entries of the sets of one id among those of
  // appendAll()'s `ids` that end at `ends`, the first starting at `start`.
  void prefetchSingles(std::span<const nameId> ids, std::span<const std::uint32_t> ends,
                       std::uint32_t start) const;
  // Appends an entry for the sorted, distinct run `ids`, storing it if new.
  void appendRun(std::span<const nameId> ids, std::uint64_t key);
  // Stores `ids` as a new run and returns its number.
  std::uint32_t storeRun(std::span<const nameId> ids);
  // Whether a run of one id is found through singles_.
  bool isSingle(std::span<const nameId> ids) const {
    return ids.size() == 1 && ids[0] < maxSingle + 16 * entries_.size();
  }
  // The run + 1 that singles_ holds for `ids`, or 0.
  std::uint32_t singleRun(std::span<const nameId> ids) const {
    return ids.size() == 1 && ids[0] < singles_.size() ? singles_[ids[0]] : 0;
  }
  // Appends an entry for run `run`.
  void addEntry(std::uint32_t run);
  void rehash();

  sharing mode_;
  flatArray<nameId> ids_; // the runs, one after another
  // Run r is ids_[ends_[r], ends_[r + 1]). Offsets and run numbers are 32
  // bits wide, which bounds a list to 2^32 - 1 ids and entries; append()
  // reports more as memory exhaustion.
  flatArray<std::uint32_t> ends_;
  runNumbers entries_; // per entry, its run
  // A power of two, at most half full while it fits the caches, where the
  // shorter probes win. From largeTable slots (2 MiB) on, a probe misses the
  // caches however short it is, and the table is kept at most three quarters
  // full, so smaller to miss in: a schema of thousands of tables, whose
  // left-hand sides are nearly all distinct, needs 4 MiB of it at 16,000
  // tables instead of 8.
  static constexpr std::size_t largeTable = std::size_t{1} << 17;
  std::vector<slot> slots_ = std::vector<slot>(16);
  // How many runs slots_ holds: every run, but none under
  // sharing::singleIds, whose runs of one id singles_ alone finds: a schema
  // of thousands of tables has hundreds of thousands of them, and a table of
  // them all would be another large one to miss in.
  std::size_t slotted_ = 0;
  // The runs of one id stored while isSingle held for them, by that id:
  // run + 1, or 0.
  static constexpr nameId maxSingle = nameId{1} << 16;
  std::vector<std::uint32_t> singles_;
};
