#include "relat.h"

#include "failure.h"

#include <cstdio>
#include <string>

relat::relat(std::istream &in, long firstLine) {
  std::string line;
  for (long number = firstLine;; ++number) {
    const auto start = peekLine(in);
    if (start == lineStart::end || start == lineStart::empty) {
      return; // the LF of the empty line that ends the block stays unread
    }
    readLine(in, line);
    if (start == lineStart::cr && line.empty()) {
      return; // an empty line written as CR LF
    }
    const auto dash = line.find('-');
    if (dash == std::string::npos || dash + 1 == line.size()) {
      throw failure::ofInput("not a dependency line (expected names, \"->\", names)", number);
    }
    // The left-hand list ends only at the first "-": a NUL in it is a name
    // byte. The right-hand list begins two bytes after that "-".
    const std::string_view text(line);
    splitNames(text.substr(0, dash), deps[0].emplace_back(), false);
    splitNames(text.substr(dash + 2), deps[1].emplace_back(), true);
  }
}

attrSet relat::metszetMake(attrSet s, attrSet t) const {
  attrSet common;
  for (const auto &name : s) {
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

attrSet relat::metszetonRel(attrSet x, const setList *lists) const {
  const setList &left = lists[0];
  const setList &right = lists[1];
  attrSet image;
  for (std::size_t m = 0; m < left.size(); ++m) {
    if (AttoneRel(left[m], x) == static_cast<int>(left[m].size())) {
      image.insert(right[m].begin(), right[m].end());
    }
  }
  return image;
}

void relat::halmazkiir(attrSet s) const {
  std::fputs("----- HALMAZT kiir ------\n", stderr);
  for (const auto &name : s) {
    std::fwrite(name.data(), 1, name.size(), stderr);
    std::fputc(',', stderr);
  }
  std::fputc('\n', stderr);
}

// The staged check. For each dependency X -> Y a reached set grows out of X,
// one component per stage:
//   stage j:  the slice X ∩ component j joins the reached set; then for each
//             component c in order, a working set starts as reached ∩ c (in
//             step 0 also the one-pass image of the slice), grows by applying
//             the whole dependency list until nothing more applies, is cut back
//             to c and joins the reached set.
// After each stage, Y within the reached set means the dependency is
// preserved. When no stage gets there, a reached set still empty counts as
// preserved too; any other ends the check with false.
//
// Because the image is added only in step 0 and cut back to component 0, the
// order of the component lines can change the verdict; the order of the
// dependency lines cannot.
bool relat::isthat(const attrs &schema) const {
  const int components = schema.numberOfAttrs();
  const auto count = deps[0].size();
  const auto contains = [this](const attrSet &s, const attrSet &t) {
    return AttoneRel(s, t) == static_cast<int>(s.size());
  };
  // The passes of a step: each visits every dependency in list order and sees
  // what the ones before it added. A pass that adds nothing leaves the working
  // set as every later pass would, so the passes stop there.
  const auto derive = [&](attrSet &working) {
    for (bool grew = true; grew;) {
      grew = false;
      for (std::size_t m = 0; m < count; ++m) {
        if (contains(deps[0][m], working)) {
          for (const auto &name : deps[1][m]) {
            grew |= working.insert(name).second;
          }
        }
      }
    }
  };

  for (std::size_t d = 0; d < count; ++d) {
    const attrSet &lhs = deps[0][d];
    const attrSet &rhs = deps[1][d];
    attrSet reached;
    bool preserved = false;
    for (int stage = 0; stage < components && !preserved; ++stage) {
      const attrSet slice = metszetMake(lhs, schema.current(stage));
      reached.insert(slice.begin(), slice.end());
      for (int step = 0; step < components; ++step) {
        const attrSet component = schema.current(step);
        attrSet working = metszetMake(reached, component);
        if (step == 0) {
          working.merge(metszetonRel(slice, deps));
        }
        derive(working);
        reached.merge(metszetMake(working, component));
      }
      preserved = answer(rhs, reached, static_cast<int>(d)) == static_cast<int>(rhs.size());
    }
    if (!preserved && !reached.empty()) {
      return false;
    }
  }
  return true;
}
