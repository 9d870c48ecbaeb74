#include "relat.h"

#include "failure.h"
#include "lines.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Reads the dependency block in batches of lines, so that the lookups of
// their sets overlap (setList::appendAll). While the name table is small a
// name is interned as soon as it is cut out; once it outgrows the caches,
// the names of a whole batch are cut out first and looked up together
// (nameTable::internAll), kept in a copy of their lines, each line followed
// by eight zero bytes, since a line's view ends with the next line.
class blockReader {
public:
  blockReader(std::istream& in, long firstLine, nameTable& names, setList (&deps)[2])
      : lines_(in), number_(firstLine), names_(names), deps_(deps) {}

  void readAll() {
    while (names_.large() ? readBatch<true>() : readBatch<false>()) {
    }
  }

private:
  static constexpr std::size_t batch = 64;

  // Reads up to a batch of lines and stores them; false once the block ended.
  template <bool together> bool readBatch() {
    std::string_view text;
    bool more = true;
    while (ends_[0].size() < batch) {
      if (!lines_.next(text) || text.empty()) {
        more = false;
        break;
      }
      readLine<together>(text);
      ++number_;
    }
    store<together>();
    return more;
  }

  template <bool together> void readLine(std::string_view text) {
    // The left-hand list ends only at the first "-": a NUL in it is a name
    // byte. The right-hand list begins two bytes after that "-" and ends at
    // a NUL, if any.
    int side = 0;
    const auto take = [&](std::string_view name) {
      if constexpr (together) {
        ++count_[side];
        cut_.push_back(
            {copied_.size() + static_cast<std::size_t>(name.data() - text.data()), name.size()});
      } else {
        ids_[side].push_back(names_.intern<slack::padded>(name));
      }
    };
    const std::size_t dash = splitNames<slack::padded>(text, '-', take);
    if (dash + 1 >= text.size()) { // no "-", or "-" as the last byte
      throw failure::ofInput("not a dependency line (expected names, \"->\", names)", number_);
    }
    side = 1;
    splitNames<slack::padded>(text.substr(dash + 2), '\0', take);
    if constexpr (together) {
      copied_.append(text);
      copied_.append(8, '\0');
      ends_[0].push_back(count_[0]);
      ends_[1].push_back(count_[1]);
    } else {
      ends_[0].push_back(static_cast<std::uint32_t>(ids_[0].size()));
      ends_[1].push_back(static_cast<std::uint32_t>(ids_[1].size()));
    }
  }

  template <bool together> void store() {
    if constexpr (together) {
      views_.clear();
      for (const cutName& name : cut_) {
        views_.emplace_back(copied_.data() + name.start, name.size);
      }
      found_.resize(views_.size());
      names_.internAll<slack::padded>(views_, found_.data());
      // found_ holds each line's left-hand ids, then its right-hand ones.
      auto next = found_.begin();
      for (std::size_t k = 0; k < ends_[0].size(); ++k) {
        for (int side = 0; side < 2; ++side) {
          const auto n = ends_[side][k] - (k == 0 ? 0 : ends_[side][k - 1]);
          ids_[side].insert(ids_[side].end(), next, next + n);
          next += n;
        }
      }
      copied_.clear();
      cut_.clear();
      count_[0] = count_[1] = 0;
    }
    for (int side = 0; side < 2; ++side) {
      deps_[side].appendAll(ids_[side], ends_[side]);
      ids_[side].clear();
      ends_[side].clear();
    }
  }

  lineBlocks lines_;
  long number_;
  nameTable& names_;
  setList (&deps_)[2];
  std::vector<nameId> ids_[2];
  std::vector<std::uint32_t> ends_[2];
  // Only while the names of a batch are looked up together:
  std::uint32_t count_[2] = {0, 0}; // the batch's names so far, per side
  std::string copied_;
  struct cutName {
    std::size_t start; // in copied_
    std::size_t size;
  };
  std::vector<cutName> cut_; // per line, its left-hand names, then its right-hand ones
  std::vector<std::string_view> views_;
  std::vector<nameId> found_;
};

} // namespace

relat::relat(std::istream& in, long firstLine, nameTable known)
    : names(std::move(known)), knownNames_(names.size()) {
  // Nothing reads the stream after this block, so it is read in large blocks.
  blockReader(in, firstLine, names, deps).readAll();
}

// The primitives take their sets by value on purpose: each works on copies of
// its own, and callers may hand over sets they go on changing.
// NOLINTBEGIN(performance-unnecessary-value-param)
attrSet relat::metszetMake(attrSet s, attrSet t) const {
  attrSet common;
  for (const auto& name : s) {
    if (t.contains(name)) {
      common.insert(name);
    }
  }
  return common;
}

int relat::AttoneRel(attrSet s, attrSet t) const {
  // Both sets are sorted, so one merge-like walk counts the common members.
  int count = 0;
  auto a = s.begin();
  auto b = t.begin();
  while (a != s.end() && b != t.end()) {
    if (*a < *b) {
      ++a;
    } else if (*b < *a) {
      ++b;
    } else {
      ++count;
      ++a;
      ++b;
    }
  }
  return count;
}

int relat::answer(attrSet s, attrSet t, int /*position*/) const {
  return AttoneRel(std::move(s), std::move(t));
}

bool relat::isthisnew(int a, int b) const {
  if (a <= 0) {
    return a == 0;
  }
  // Counting a down by b would never reach 0 with b <= 0.
  return b > 0 && a % b == 0;
}

attrSet relat::metszetonRel(attrSet x, const setList* lists) const {
  const setList& left = lists[0];
  const setList& right = lists[1];
  // Names that the table lacks lie in no left-hand side, so x is compared
  // with each left-hand side through the ids of the names it holds.
  std::vector<nameId> held;
  for (const auto& name : x) {
    if (const nameId id = names.find(name); id != nameTable::missing) {
      held.push_back(id);
    }
  }
  std::sort(held.begin(), held.end());
  attrSet image;
  for (std::size_t m = 0; m < left.size(); ++m) {
    const auto lhs = left[m];
    if (std::includes(held.begin(), held.end(), lhs.begin(), lhs.end())) {
      for (const nameId id : right[m]) {
        image.emplace(names.name(id));
      }
    }
  }
  return image;
}

void relat::halmazkiir(attrSet s) const {
  std::fputs("----- HALMAZT kiir ------\n", stderr);
  for (const auto& name : s) {
    std::fwrite(name.data(), 1, name.size(), stderr);
    std::fputc(',', stderr);
  }
  std::fputc('\n', stderr);
}
// NOLINTEND(performance-unnecessary-value-param)

std::vector<std::vector<nameId>> relat::componentIds(const attrs& schema) const {
  // The ids are shared, so only the names that no dependency mentions need
  // finding: a mark per name, set from the distinct sets of both sides.
  if (schema.names.size() != knownNames_) {
    throw std::logic_error("relat::componentIds: the dependencies were not read after this schema");
  }
  std::vector<std::uint8_t> mentioned(names.size(), 0);
  for (const setList& side : deps) {
    for (std::size_t r = 0; r < side.runCount(); ++r) {
      for (const nameId id : side.run(r)) {
        mentioned[id] = 1;
      }
    }
  }
  std::vector<std::vector<nameId>> components(schema.attrLists.size());
  for (std::size_t i = 0; i < components.size(); ++i) {
    auto& ids = components[i];
    for (const nameId id : schema.attrLists[i]) {
      if (mentioned[id] != 0) {
        ids.push_back(id);
      }
    }
  }
  return components;
}
