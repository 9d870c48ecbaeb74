#include "chase.h"

#include "id_sets.h"
#include "single_closure.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <deque>
#include <span>
#include <utility>

namespace {

// A table from 64-bit keys to 32-bit values, for the chase's cells and
// counts: open addressing with linear probing, keys and values in two arrays
// (12 bytes a slot), at most three quarters full, so that a lookup is usually
// one or two reads where a node-based map takes two or three, in less
// memory. Pointers to values hold until the next insertion.
class wideKeyTable {
public:
  std::uint32_t* find(std::uint64_t key) {
    if (keys_.empty()) {
      return nullptr;
    }
    for (std::size_t at = home(key);; at = (at + 1) & mask_) {
      if (keys_[at] == key) {
        return &values_[at];
      }
      if (keys_[at] == empty) {
        return nullptr;
      }
    }
  }
  // The value of `key`, set to `value` first when the key is new.
  std::uint32_t* tryEmplace(std::uint64_t key, std::uint32_t value) {
    if (4 * (used_ + 1) > 3 * keys_.size()) {
      grow();
    }
    std::size_t at = home(key);
    for (; keys_[at] != empty; at = (at + 1) & mask_) {
      if (keys_[at] == key) {
        return &values_[at];
      }
    }
    keys_[at] = key;
    values_[at] = value;
    ++used_;
    return &values_[at];
  }

private:
  // No key of a row and a column or dependency is all ones.
  static constexpr std::uint64_t empty = ~std::uint64_t{0};
  std::size_t home(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> shift_) & mask_;
  }
  void grow() {
    std::vector<std::uint64_t> oldKeys = std::move(keys_);
    std::vector<std::uint32_t> oldValues = std::move(values_);
    const std::size_t size = oldKeys.empty() ? 1024 : 2 * oldKeys.size();
    keys_.assign(size, empty);
    values_.assign(size, 0);
    mask_ = size - 1;
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(size));
    for (std::size_t i = 0; i < oldKeys.size(); ++i) {
      if (oldKeys[i] != empty) {
        std::size_t at = home(oldKeys[i]);
        while (keys_[at] != empty) {
          at = (at + 1) & mask_;
        }
        keys_[at] = oldKeys[i];
        values_[at] = oldValues[i];
      }
    }
  }

  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> values_;
  std::size_t used_ = 0, mask_ = 0;
  unsigned shift_ = 64;
};

// A table from short runs of 32-bit values (a dependency and the classes of
// its left side in one row) to a 32-bit value: open addressing over the
// runs' hashes, the runs themselves one after another in one array, so that
// a new entry costs no allocation of its own. Pointers to values hold until
// the next insertion.
class runTable {
public:
  // The value of `run`, set to `value` first when the run is new; and
  // whether it was.
  std::pair<std::uint32_t*, bool> tryEmplace(std::span<const std::uint32_t> run,
                                             std::uint32_t value) {
    if (4 * (used_ + 1) > 3 * slots_.size()) {
      grow();
    }
    const std::uint64_t h = runHash(run);
    std::size_t at = h & mask_;
    for (; slots_[at].length != 0; at = (at + 1) & mask_) {
      const slot& s = slots_[at];
      if (s.hash == h && s.length == run.size() &&
          std::equal(run.begin(), run.end(),
                     runs_.begin() + static_cast<std::ptrdiff_t>(s.start))) {
        return {&slots_[at].value, false};
      }
    }
    slot& s = slots_[at];
    s.hash = h;
    s.start = runs_.size();
    s.length = static_cast<std::uint32_t>(run.size());
    s.value = value;
    runs_.insert(runs_.end(), run.begin(), run.end());
    ++used_;
    return {&s.value, true};
  }

private:
  struct slot {
    std::uint64_t hash = 0;
    std::size_t start = 0;
    std::uint32_t length = 0; // 0 for an empty slot: no run is empty
    std::uint32_t value = 0;
  };
  void grow() {
    std::vector<slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : 2 * old.size(), slot{});
    mask_ = slots_.size() - 1;
    for (const slot& s : old) {
      if (s.length != 0) {
        std::size_t at = s.hash & mask_;
        while (slots_[at].length != 0) {
          at = (at + 1) & mask_;
        }
        slots_[at] = s;
      }
    }
  }

  std::vector<slot> slots_;
  std::vector<std::uint32_t> runs_;
  std::size_t used_ = 0, mask_ = 0;
};

// The chase of the tableau, kept sparse: a row holds only the cells whose
// symbol it shares with some other row or that are distinguished; every
// other cell holds a symbol of its own, which equals no other cell, so a row
// with one of those on a left-hand side agrees with no row there. Equal
// symbols of a column are one class of a union-find whose cells are listed
// per class, the distinguished symbol of column a being class a. For each
// dependency X -> a, a table maps the classes of X that some row has to the
// class of a that those rows share. So the work grows with the cells that
// come to be shared, not with components times names, and the rows are
// followed depth first, so that a row that becomes complete does so early.
class sparseChase {
public:
  sparseChase(const designModel& model, std::span<const singleDependency> cover)
      : model_(model), cover_(cover), rows_(model.components().size()), columns_(model.nameCount()),
        count_(rows_, 0), byLeft_(cover, columns_, leftOf) {
    for (std::size_t a = 0; a < columns_; ++a) {
      newClass(true);
    }
  }

  // Chases until some row is complete, nothing changes, or more than
  // `budget` steps were taken. Returns the complete row, if any.
  enum class outcome : std::uint8_t { complete, fixpoint, overBudget };
  outcome run(std::size_t budget) {
    for (std::size_t r = 0; r < rows_; ++r) {
      for (const nameId a : model_.components()[r]) {
        joinClass(newCell(r, a), a);
      }
    }
    std::vector<std::uint32_t> emptyLeft;
    for (std::size_t j = 0; j < cover_.size(); ++j) {
      if (cover_[j].left.empty()) {
        emptyLeft.push_back(static_cast<std::uint32_t>(j));
      }
    }
    for (std::size_t r = 0; r < rows_; ++r) {
      if (count_[r] == columns_) {
        return outcome::complete;
      }
      if (work_ > budget) {
        return outcome::overBudget;
      }
      for (const nameId a : model_.components()[r]) {
        shared(r, a, true);
      }
      work_ += emptyLeft.size();
      for (const std::uint32_t j : emptyLeft) {
        events_.push_back({static_cast<std::uint32_t>(r), j});
      }
    }
    while (!events_.empty()) {
      if (++work_ > budget) {
        return outcome::overBudget;
      }
      const auto [r, j] = events_.front();
      events_.pop_front();
      if (std::uint32_t* const found = missing_.find((static_cast<std::uint64_t>(r) << 32) | j);
          found != nullptr) {
        *found = 0;
      }
      if (apply(r, j)) {
        return outcome::complete;
      }
    }
    return outcome::fixpoint;
  }

  std::size_t distinguished(std::size_t r) const { return count_[r]; }
  // The columns where row r is not distinguished, ascending.
  std::vector<nameId> lacking(std::size_t r) {
    std::vector<nameId> out;
    for (std::size_t a = 0; a < columns_; ++a) {
      const std::uint32_t c = classOf(r, static_cast<nameId>(a));
      if (c == none || marked_[c] == 0) {
        out.push_back(static_cast<nameId>(a));
      }
    }
    return out;
  }

private:
  static constexpr std::uint32_t none = ~std::uint32_t{0};
  struct cell {
    std::uint32_t row, column, next;
  };
  struct event {
    std::uint32_t row, dependency;
  };

  std::uint32_t newClass(bool isDistinguished) {
    const auto c = static_cast<std::uint32_t>(parent_.size());
    parent_.push_back(c);
    size_.push_back(0);
    head_.push_back(none);
    tail_.push_back(none);
    marked_.push_back(isDistinguished ? 1 : 0);
    return c;
  }
  std::uint32_t find(std::uint32_t c) {
    while (parent_[c] != c) {
      parent_[c] = parent_[parent_[c]];
      c = parent_[c];
    }
    return c;
  }
  std::uint32_t newCell(std::size_t r, nameId a) {
    ++work_;
    const auto at = static_cast<std::uint32_t>(cells_.size());
    cells_.push_back({static_cast<std::uint32_t>(r), a, none});
    cellOf_.tryEmplace(key(r, a), at);
    return at;
  }
  static std::uint64_t key(std::size_t r, nameId a) {
    return (static_cast<std::uint64_t>(r) << 32) | a;
  }
  // The class of row r's cell in column a, or none for a symbol of its own.
  std::uint32_t classOf(std::size_t r, nameId a) {
    const std::uint32_t* const at = cellOf_.find(key(r, a));
    return at == nullptr ? none : find(classOfCell_.at(*at));
  }
  void joinClass(std::uint32_t c, std::uint32_t into) {
    if (classOfCell_.size() <= c) {
      classOfCell_.resize(c + 1, none);
    }
    classOfCell_[c] = into;
    cells_[c].next = none;
    if (tail_[into] == none) {
      head_[into] = c;
    } else {
      cells_[tail_[into]].next = c;
    }
    tail_[into] = c;
    ++size_[into];
    if (marked_[into] != 0) {
      ++count_[cells_[c].row];
    }
  }
  // Row r's cell in column a now has a class: `fresh` when the cell is new,
  // else its class changed. The dependencies whose left side row r now holds
  // wholly are to be applied to it (again, when a class of it changed). A
  // count per row and dependency of the left names still missing keeps this
  // linear in the left sides, not quadratic.
  void shared(std::size_t r, nameId a, bool fresh) {
    for (const std::uint32_t j : byLeft_.of(a)) {
      ++work_;
      const std::uint64_t at = (static_cast<std::uint64_t>(r) << 32) | j;
      std::uint32_t* count = nullptr;
      if (fresh) {
        count = missing_.tryEmplace(at, static_cast<std::uint32_t>(cover_[j].left.size()));
        --*count;
      } else {
        count = missing_.find(at);
      }
      // Queued once until applied: the application reads the classes as they
      // are then, whatever changed in between.
      if (count != nullptr && *count == 0) {
        *count = queued;
        events_.push_back({static_cast<std::uint32_t>(r), j});
      }
    }
  }
  // Applies X -> a to row r: true when that makes a row complete.
  bool apply(std::size_t r, std::uint32_t j) {
    const auto& d = cover_[j];
    work_ += d.left.size();
    probe_.assign(1, j);
    for (const nameId b : d.left) {
      const std::uint32_t c = classOf(r, b);
      if (c == none) {
        return false;
      }
      probe_.push_back(c);
    }
    const std::uint32_t mine = classOf(r, d.right);
    const auto [at, fresh] = table_.tryEmplace(probe_, mine);
    if (fresh) {
      if (mine == none) {
        const std::uint32_t c = newClass(false);
        *at = c;
        joinClass(newCell(r, d.right), c);
        shared(r, d.right, true);
      }
      return false;
    }
    const std::uint32_t theirs = find(*at);
    if (mine == none) {
      joinClass(newCell(r, d.right), theirs);
      shared(r, d.right, true);
      return count_[r] == columns_;
    }
    return mine != theirs && unite(mine, theirs);
  }
  // Unites two classes of one column; true when that makes a row complete.
  bool unite(std::uint32_t a, std::uint32_t b) {
    if (size_[a] < size_[b]) {
      std::swap(a, b);
    }
    bool complete = false;
    // The rows of a class that becomes distinguished gain a column each.
    if (marked_[a] != marked_[b]) {
      const std::uint32_t plain = marked_[a] != 0 ? b : a;
      for (std::uint32_t c = head_[plain]; c != none; c = cells_[c].next) {
        ++work_;
        complete = ++count_[cells_[c].row] == columns_ || complete;
      }
      marked_[a] = 1;
    }
    parent_[b] = a;
    size_[a] += size_[b];
    // The rows of the smaller class now show another class on that column.
    for (std::uint32_t c = head_[b]; c != none; c = cells_[c].next) {
      ++work_;
      classOfCell_[c] = a;
      shared(cells_[c].row, cells_[c].column, false);
    }
    cells_[tail_[a]].next = head_[b];
    tail_[a] = tail_[b];
    return complete;
  }

  const designModel& model_;
  std::span<const singleDependency> cover_;
  std::size_t rows_, columns_;
  std::vector<std::size_t> count_; // distinguished columns per row
  dependenciesByName byLeft_;
  std::vector<std::uint32_t> parent_, size_, head_, tail_;
  std::vector<std::uint8_t> marked_; // the class holds the distinguished symbol
  std::vector<cell> cells_;
  std::vector<std::uint32_t> classOfCell_;
  wideKeyTable cellOf_;
  // Per row and dependency (row << 32 | index): its left names the row lacks,
  // or `queued` while it waits in events_ to be applied.
  static constexpr std::uint32_t queued = ~std::uint32_t{0};
  wideKeyTable missing_;
  runTable table_;
  std::vector<std::uint32_t> probe_;
  // First in, first out: a dependency queued again when a class of its row
  // changed waits behind the others, so that many changes meet one application.
  std::deque<event> events_;
  std::size_t work_ = 0; // steps, cells made, names looked at
};

} // namespace

losslessJoin chase(const designModel& model, std::span<const singleDependency> cover,
                   std::size_t budget) {
  losslessJoin result;
  if (!model.outside().empty()) {
    result.why = losslessJoin::reason::outsideU;
    result.lacking = model.outside();
    return result;
  }
  if (model.components().empty()) {
    result.why = losslessJoin::reason::noComponent;
    return result;
  }
  sparseChase tableau(model, cover);
  switch (tableau.run(budget)) {
  case sparseChase::outcome::complete:
    result.lossless = true;
    return result;
  case sparseChase::outcome::overBudget:
    result.why = losslessJoin::reason::undecided;
    result.budget = budget;
    return result;
  case sparseChase::outcome::fixpoint:
    break;
  }
  result.why = losslessJoin::reason::bestRow;
  std::size_t best = 0;
  for (std::size_t r = 0; r < model.components().size(); ++r) {
    if (tableau.distinguished(r) > tableau.distinguished(best)) {
      best = r;
    }
  }
  result.bestRow = best;
  result.lacking = tableau.lacking(best);
  return result;
}

namespace {

// Whether some component holds all of some key: each key is sought only in
// the components that hold its first name.
bool someComponentHoldsAKey(const designModel& model, std::span<const std::vector<nameId>> keys) {
  if (keys.empty()) {
    return false;
  }
  const auto& components = model.components();
  const dependenciesByName holders(components, model.nameCount(),
                                   [](const std::vector<nameId>& c) { return std::span(c); });
  return std::any_of(keys.begin(), keys.end(), [&](const std::vector<nameId>& key) {
    if (key.empty()) {
      return true;
    }
    const auto first = holders.of(key.front());
    return std::any_of(first.begin(), first.end(), [&](std::uint32_t r) {
      return std::includes(components[r].begin(), components[r].end(), key.begin(), key.end());
    });
  });
}

} // namespace

losslessJoin preservedJoin(const designModel& model, std::span<const singleDependency> cover,
                           std::span<const std::vector<nameId>> keys, std::size_t closureSteps,
                           std::size_t budget) {
  if (!model.outside().empty() || model.components().empty()) {
    return chase(model, cover, budget); // says why, before any dependency is used
  }
  if (someComponentHoldsAKey(model, keys)) {
    losslessJoin whole;
    whole.lossless = true;
    return whole;
  }
  singleClosure closure(cover, model.nameCount());
  const auto& components = model.components();
  const auto close = [&](std::size_t r, std::size_t pauseAt) {
    const bool never = false;
    closure.start();
    for (const nameId id : components[r]) {
      closure.add(id);
    }
    for (const std::uint32_t j : closure.emptyLeft()) {
      closure.add(closure.rightNameOf(j));
    }
    closure.run([](std::uint32_t) { return true; }, never, pauseAt);
  };
  // The chase names the first of the rows with the most distinguished names.
  std::size_t best = 0;
  std::size_t most = 0;
  for (std::size_t r = 0; r < components.size(); ++r) {
    close(r, closureSteps);
    if (!closure.finished()) {
      return chase(model, cover, budget);
    }
    if (closure.size() == model.nameCount()) {
      losslessJoin whole;
      whole.lossless = true;
      return whole;
    }
    if (closure.size() > most) {
      best = r;
      most = closure.size();
    }
  }
  losslessJoin result;
  result.why = losslessJoin::reason::bestRow;
  result.bestRow = best;
  close(best, unlimited); // in full again: it finished within the budget before
  for (nameId id = 0; id < model.nameCount(); ++id) {
    if (!closure.has(id)) {
      result.lacking.push_back(id);
    }
  }
  return result;
}
