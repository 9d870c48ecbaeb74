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
  const auto store = [&] {
    for (int side = 0; side < 2; ++side) {
      deps[side].appendAll(ids[side], ends[side]);
      ids[side].clear();
      ends[side].clear();
    }
  };
  int side = 0;
  const auto intern = [&](std::string_view name) {
    ids[side].push_back(names.intern<slack::padded>(name));
  };
  // In a table too large for the caches, a line's names are cut out first
  // and looked up together (nameTable::internAll).
  std::vector<std::string_view> cut;
  std::vector<nameId> cutIds;
  const auto collect = [&](std::string_view name) { cut.push_back(name); };
  for (long number = firstLine; lines.next(text) && !text.empty(); ++number) {
    // The left-hand list ends only at the first "-": a NUL in it is a name
    // byte. The right-hand list begins two bytes after that "-" and ends at
    // a NUL, if any.
    const bool together = names.large();
    side = 0;
    const std::size_t dash = together ? splitNames<slack::padded>(text, '-', collect)
                                      : splitNames<slack::padded>(text, '-', intern);
    if (dash + 1 >= text.size()) { // no "-", or "-" as the last byte
      throw failure::ofInput("not a dependency line (expected names, \"->\", names)", number);
    }
    if (together) {
      const std::size_t leftCount = cut.size();
      splitNames<slack::padded>(text.substr(dash + 2), '\0', collect);
      cutIds.resize(cut.size());
      names.internAll<slack::padded>(cut, cutIds.data());
      ids[0].insert(ids[0].end(), cutIds.begin(), cutIds.begin() + leftCount);
      ids[1].insert(ids[1].end(), cutIds.begin() + leftCount, cutIds.end());
      cut.clear();
      ends[0].push_back(static_cast<std::uint32_t>(ids[0].size()));
    } else {
      ends[0].push_back(static_cast<std::uint32_t>(ids[0].size()));
      side = 1;
      splitNames<slack::padded>(text.substr(dash + 2), '\0', intern);
    }
    ends[1].push_back(static_cast<std::uint32_t>(ids[1].size()));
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
