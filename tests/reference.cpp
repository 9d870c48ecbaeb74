#include "reference.h"

#include <vector>

namespace {

// The dependency list as plain sets, fetched once per check.
struct plainList {
  explicit plainList(const relat& r) {
    for (std::size_t k = 0; k < r.dependencyCount(); ++k) {
      left.push_back(r.leftSide(k));
      right.push_back(r.rightSide(k));
    }
  }
  std::vector<attrSet> left, right;
};

bool contains(const relat& r, const attrSet& s, const attrSet& t) {
  return r.AttoneRel(s, t) == static_cast<int>(s.size());
}

// The passes of one component step. Each pass visits every dependency in list
// order and sees what the ones before it added. The procedure runs F x F
// passes; a pass that adds nothing leaves the set as every later pass would,
// so stopping there gives the same set.
void runPasses(const relat& r, const plainList& list, attrSet& working) {
  const auto count = static_cast<long long>(list.left.size());
  for (long long pass = 0; pass < count * count; ++pass) {
    bool grew = false;
    for (std::size_t m = 0; m < list.left.size(); ++m) {
      if (contains(r, list.left[m], working)) {
        for (const auto& name : list.right[m]) {
          grew |= working.insert(name).second;
        }
      }
    }
    if (!grew) {
      break;
    }
  }
}

// One stage: the slice joins the reached set, then every component step runs.
void runStage(const relat& r, const plainList& list, const attrs& schema, const attrSet& lhs,
              int stage, attrSet& reached, const referenceTrace& trace) {
  const attrSet slice = r.metszetMake(lhs, schema.current(stage));
  reached.insert(slice.begin(), slice.end());
  for (int step = 0; step < schema.numberOfAttrs(); ++step) {
    const attrSet component = schema.current(step);
    attrSet working = r.metszetMake(reached, component);
    if (step == 0) {
      const attrSet image = r.metszetonRel(slice, r.deps);
      working.insert(image.begin(), image.end());
    }
    runPasses(r, list, working);
    working = r.metszetMake(working, component);
    reached.insert(working.begin(), working.end());
    if (trace) {
      trace(stage, step, reached);
    }
  }
  if (trace) {
    trace(stage, -1, reached);
  }
}

} // namespace

attrSet referenceReached(const relat& dependencies, const attrs& schema, std::size_t d,
                         const referenceTrace& trace) {
  const plainList list(dependencies);
  attrSet reached;
  for (int stage = 0; stage < schema.numberOfAttrs(); ++stage) {
    runStage(dependencies, list, schema, list.left.at(d), stage, reached, trace);
  }
  return reached;
}

bool referenceVerdict(const relat& dependencies, const attrs& schema) {
  const plainList list(dependencies);
  for (std::size_t d = 0; d < list.left.size(); ++d) {
    attrSet reached;
    bool preserved = false;
    for (int stage = 0; stage < schema.numberOfAttrs() && !preserved; ++stage) {
      runStage(dependencies, list, schema, list.left[d], stage, reached, {});
      preserved = dependencies.answer(list.right[d], reached, static_cast<int>(d)) ==
                  static_cast<int>(list.right[d].size());
    }
    if (!preserved && !reached.empty()) {
      return false;
    }
  }
  return true;
}

attrSet referenceTextbookReached(const relat& dependencies, const attrs& schema, std::size_t d) {
  const plainList list(dependencies);
  attrSet z = list.left.at(d);
  for (bool grew = true; grew;) {
    grew = false;
    for (int i = 0; i < schema.numberOfAttrs(); ++i) {
      const attrSet component = schema.current(i);
      attrSet closure = dependencies.metszetMake(z, component);
      for (bool more = true; more;) {
        more = false;
        for (std::size_t m = 0; m < list.left.size(); ++m) {
          if (contains(dependencies, list.left[m], closure)) {
            for (const auto& name : list.right[m]) {
              more |= closure.insert(name).second;
            }
          }
        }
      }
      for (const auto& name : dependencies.metszetMake(closure, component)) {
        grew |= z.insert(name).second;
      }
    }
  }
  return z;
}
