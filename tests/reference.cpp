#include "reference.h"

namespace {

bool contains(const relat &r, const attrSet &s, const attrSet &t) {
  return r.AttoneRel(s, t) == static_cast<int>(s.size());
}

// The passes of one component step. Each pass visits every dependency in list
// order and sees what the ones before it added. The procedure runs F x F
// passes; a pass that adds nothing leaves the set as every later pass would,
// so stopping there gives the same set.
void runPasses(const relat &r, attrSet &working) {
  const auto &left = r.deps[0];
  const auto &right = r.deps[1];
  const long long passes =
      static_cast<long long>(left.size()) * static_cast<long long>(left.size());
  for (long long pass = 0; pass < passes; ++pass) {
    bool grew = false;
    for (std::size_t m = 0; m < left.size(); ++m) {
      if (contains(r, left[m], working)) {
        for (const auto &name : right[m]) {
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
void runStage(const relat &r, const attrs &schema, const attrSet &lhs, int stage, attrSet &reached,
              const referenceTrace &trace) {
  const attrSet slice = r.metszetMake(lhs, schema.current(stage));
  reached.insert(slice.begin(), slice.end());
  for (int step = 0; step < schema.numberOfAttrs(); ++step) {
    const attrSet component = schema.current(step);
    attrSet working = r.metszetMake(reached, component);
    if (step == 0) {
      const attrSet image = r.metszetonRel(slice, r.deps);
      working.insert(image.begin(), image.end());
    }
    runPasses(r, working);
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

attrSet referenceReached(const relat &dependencies, const attrs &schema, std::size_t d,
                         const referenceTrace &trace) {
  attrSet reached;
  for (int stage = 0; stage < schema.numberOfAttrs(); ++stage) {
    runStage(dependencies, schema, dependencies.deps[0].at(d), stage, reached, trace);
  }
  return reached;
}

bool referenceVerdict(const relat &dependencies, const attrs &schema) {
  const auto &right = dependencies.deps[1];
  for (std::size_t d = 0; d < dependencies.deps[0].size(); ++d) {
    attrSet reached;
    bool preserved = false;
    for (int stage = 0; stage < schema.numberOfAttrs() && !preserved; ++stage) {
      runStage(dependencies, schema, dependencies.deps[0][d], stage, reached, {});
      preserved = dependencies.answer(right[d], reached, static_cast<int>(d)) ==
                  static_cast<int>(right[d].size());
    }
    if (!preserved && !reached.empty()) {
      return false;
    }
  }
  return true;
}
