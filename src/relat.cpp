#include "relat.h"

#include "failure.h"
#include "lines.h"
#include "staged.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

relat::relat(std::istream& in, long firstLine, nameTable known)
    : names(std::move(known)), knownNames_(names.size()) {
  // Nothing reads the stream after this block, so it is read in large blocks.
  lineBlocks lines(in);
  std::string_view text;
  // Lines are stored in batches, so that the lookups of their sets overlap.
  constexpr std::size_t batch = 64;
  std::vector<nameId> ids[2];
  std::vector<std::uint32_t> ends[2];
  std::uint32_t count[2] = {0, 0}; // the batch's names so far, per side
  // Once the name table outgrows the caches, the names of a whole batch are
  // looked up together too (nameTable::internAll): they are cut out first
  // and kept in a copy of their lines, each line followed by eight zero
  // bytes, since a line's view ends with the next line.
  bool together = names.large();
  std::string copied;
  struct cutName {
    std::size_t start; // in copied
    std::size_t size;
  };
  std::vector<cutName> cut; // per line, its left-hand names, then its right-hand ones
  std::vector<std::string_view> views;
  std::vector<nameId> found;
  const auto store = [&] {
    if (together) {
      views.clear();
      for (const cutName& name : cut) {
        views.emplace_back(copied.data() + name.start, name.size);
      }
      found.resize(views.size());
      names.internAll<slack::padded>(views, found.data());
      // found holds each line's left-hand ids, then its right-hand ones.
      auto next = found.begin();
      for (std::size_t k = 0; k < ends[0].size(); ++k) {
        for (int side = 0; side < 2; ++side) {
          const auto n = ends[side][k] - (k == 0 ? 0 : ends[side][k - 1]);
          ids[side].insert(ids[side].end(), next, next + n);
          next += n;
        }
      }
      copied.clear();
      cut.clear();
    }
    for (int side = 0; side < 2; ++side) {
      deps[side].appendAll(ids[side], ends[side]);
      ids[side].clear();
      ends[side].clear();
      count[side] = 0;
    }
    together = names.large();
  };
  int side = 0;
  std::string_view line;
  const auto take = [&](std::string_view name) {
    ++count[side];
    if (together) {
      cut.push_back(
          {copied.size() + static_cast<std::size_t>(name.data() - line.data()), name.size()});
    } else {
      ids[side].push_back(names.intern<slack::padded>(name));
    }
  };
  for (long number = firstLine; lines.next(text) && !text.empty(); ++number) {
    // The left-hand list ends only at the first "-": a NUL in it is a name
    // byte. The right-hand list begins two bytes after that "-" and ends at
    // a NUL, if any.
    line = text;
    side = 0;
    const std::size_t dash = splitNames<slack::padded>(text, '-', take);
    if (dash + 1 >= text.size()) { // no "-", or "-" as the last byte
      throw failure::ofInput("not a dependency line (expected names, \"->\", names)", number);
    }
    ends[0].push_back(count[0]);
    side = 1;
    splitNames<slack::padded>(text.substr(dash + 2), '\0', take);
    ends[1].push_back(count[1]);
    if (together) {
      copied.append(text);
      copied.append(8, '\0');
    }
    if (ends[0].size() == batch) {
      store();
    }
  }
  store();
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

bool relat::isthat(const attrs& schema) const {
  return stagedCheck(deps[0], deps[1], names.size(), componentIds(schema)).preservesAll();
}
