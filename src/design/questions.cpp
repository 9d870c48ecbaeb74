#include "questions.h"

#include "counters.h"
#include "failure.h"
#include "forms.h"
#include "id_sets.h"
#include "lines.h"
#include "local_names.h"
#include "single_closure.h"

#include <algorithm>
#include <bit>

closureQuestions::closureQuestions(setList left, setList right, std::size_t nameCount)
    : oracle_(std::move(left), std::move(right), nameCount), held_(nameCount, 0),
      needRound_(oracle_.index().groupCount(), 0), need_(oracle_.index().groupCount(), 0) {}

closureQuestions::closureQuestions(const designModel& model)
    : closureQuestions(model.groupLeft(), model.groupRight(), model.nameCount()) {}

std::vector<closureStep> closureQuestions::walk(std::span<const nameId> of,
                                                std::optional<std::span<const nameId>> goal) {
  const dependencyIndex& index = oracle_.index();
  nextRound(heldRound_, held_);
  nextRound(needMark_, needRound_);
  std::vector<nameId> queue;
  for (const nameId id : of) {
    if (!holds(id)) {
      held_[id] = heldRound_;
      queue.push_back(id);
    }
  }
  const auto reached = [&] {
    return goal && std::all_of(goal->begin(), goal->end(), [&](nameId id) { return holds(id); });
  };
  std::vector<closureStep> steps;
  const auto fire = [&](std::size_t g) {
    closureStep step{{}, index.groupRight(g), {}};
    for (const nameId id : step.right) {
      if (!holds(id)) {
        held_[id] = heldRound_;
        queue.push_back(id);
        step.added.push_back(id);
      }
    }
    if (!step.added.empty()) {
      const auto left = index.groupLeft(g);
      step.left.assign(left.begin(), left.end());
      steps.push_back(std::move(step));
    }
  };
  if (index.emptyGroup() >= 0) {
    fire(static_cast<std::size_t>(index.emptyGroup()));
  }
  // By index: the queue grows while it is walked.
  for (std::size_t q = 0; q < queue.size() && !reached(); ++q) { // NOLINT(modernize-loop-convert)
    for (const std::uint32_t g : index.groupsWith(queue[q])) {
      if (needRound_[g] != needMark_) {
        needRound_[g] = needMark_;
        need_[g] = index.groupSize(g);
      }
      if (--need_[g] == 0) {
        fire(g);
      }
    }
  }
  return steps;
}

closureAnswer closureQuestions::closure(std::span<const nameId> of) {
  closureAnswer answer;
  answer.of.assign(of.begin(), of.end());
  answer.steps = walk(of, std::nullopt);
  answer.names = answer.of;
  for (const auto& step : answer.steps) {
    answer.names.insert(answer.names.end(), step.added.begin(), step.added.end());
  }
  std::sort(answer.names.begin(), answer.names.end());
  answer.superkey = answer.names.size() == oracle_.nameCount();
  // A key when no name of it can go; a superkey's subsets are asked only
  // then, one closure each.
  answer.key = answer.superkey && std::none_of(of.begin(), of.end(), [&](nameId b) {
                 return oracle_.isSuperkey(without(of, b));
               });
  return answer;
}

implicationAnswer closureQuestions::implication(std::span<const nameId> left,
                                                std::span<const nameId> right) {
  implicationAnswer answer;
  answer.left.assign(left.begin(), left.end());
  answer.right.assign(right.begin(), right.end());
  answer.missing = missingOf(left, right);
  answer.implied = answer.missing.empty();
  if (!answer.implied) {
    return answer;
  }
  // The derivation: from the last step back, those that added a name still
  // needed, whose left sides are needed in turn.
  auto steps = walk(left, right);
  std::vector<std::uint8_t> needed(oracle_.nameCount(), 0);
  for (const nameId id : right) {
    needed[id] = 1;
  }
  std::vector<closureStep> kept;
  // Backwards, by position: each step is moved out as it is kept.
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) { // NOLINT(modernize-loop-convert)
    if (std::none_of(step->added.begin(), step->added.end(),
                     [&](nameId id) { return needed[id] != 0; })) {
      continue;
    }
    for (const nameId id : step->left) {
      needed[id] = 1;
    }
    kept.push_back(std::move(*step));
  }
  answer.steps.assign(std::make_move_iterator(kept.rbegin()), std::make_move_iterator(kept.rend()));
  // Without the steps left out, a step may add names that one of those
  // added before: each adds what the derivation does not yet hold.
  std::vector<std::uint8_t> held(oracle_.nameCount(), 0);
  for (const nameId id : left) {
    held[id] = 1;
  }
  for (auto& step : answer.steps) {
    step.added.clear();
    for (const nameId id : step.right) {
      if (held[id] == 0) {
        held[id] = 1;
        step.added.push_back(id);
      }
    }
  }
  return answer;
}

std::vector<nameId> closureQuestions::missingOf(std::span<const nameId> x,
                                                std::span<const nameId> wanted) {
  std::vector<nameId> sorted(wanted.begin(), wanted.end());
  std::sort(sorted.begin(), sorted.end());
  return minus(sorted, oracle_.reachedOf(x, wanted));
}

closureAnswer closureOf(const designModel& model, std::span<const nameId> names) {
  closureQuestions questions(model);
  return questions.closure(names);
}

namespace {

std::vector<nameId> idsOf(const designModel& model, std::string_view text, char end,
                          std::size_t& stop) {
  std::vector<nameId> ids;
  stop = splitNames<slack::none>(text, end, [&](std::string_view name) {
    const auto id = model.idOf(name);
    if (!id) {
      throw failure::ofInput("no attribute is named '" + std::string(name) + "'");
    }
    ids.push_back(*id);
  });
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

} // namespace

std::vector<nameId> namesOf(const designModel& model, std::string_view text) {
  std::size_t stop = 0;
  return idsOf(model, text, '\0', stop);
}

std::pair<std::vector<nameId>, std::vector<nameId>> dependencyOf(const designModel& model,
                                                                 std::string_view text) {
  // The reader's cut: the left side ends at the first "-", the right side
  // starts two bytes on.
  std::size_t dash = 0;
  auto left = idsOf(model, text, '-', dash);
  if (dash + 1 >= text.size()) {
    throw failure::ofInput("'" + std::string(text) +
                           "' is not a dependency (expected names, \"->\", names)");
  }
  return {std::move(left), namesOf(model, text.substr(dash + 2))};
}

namespace {

// The first group of one list whose right side the other list's closure of
// its left side does not hold whole: its left side and what is lacking.
std::optional<std::pair<std::vector<nameId>, std::vector<nameId>>>
firstNotImplied(const setList& left, const setList& right, closureQuestions& other) {
  for (std::size_t g = 0; g < left.size(); ++g) {
    auto missing = other.missingOf(left[g], right[g]);
    if (!missing.empty()) {
      const auto x = left[g];
      return std::pair{std::vector<nameId>(x.begin(), x.end()), std::move(missing)};
    }
  }
  return std::nullopt;
}

// A list's right sides as distinct ids: the model keeps repeats as written.
setList distinctRights(const setList& right) {
  setList distinct;
  std::vector<nameId> ids;
  for (std::size_t g = 0; g < right.size(); ++g) {
    const auto r = right[g];
    ids.assign(r.begin(), r.end());
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    distinct.append(ids);
  }
  return distinct;
}

} // namespace

equivalenceAnswer equivalenceOf(const designModel& input, const designModel& other) {
  equivalenceAnswer answer;
  for (nameId id = 0; id < input.nameCount(); ++id) {
    answer.names.emplace_back(input.name(id));
  }
  std::vector<nameId> toCombined(other.nameCount());
  for (nameId id = 0; id < other.nameCount(); ++id) {
    const auto same = input.idOf(other.name(id));
    if (same) {
      toCombined[id] = *same;
    } else {
      toCombined[id] = static_cast<nameId>(answer.names.size());
      answer.names.emplace_back(other.name(id));
    }
  }
  setList otherLeft;
  setList otherRight;
  std::vector<nameId> ids;
  for (std::size_t g = 0; g < other.groupLeft().size(); ++g) {
    for (const setList* from : {&other.groupLeft(), &other.groupRight()}) {
      ids.clear();
      for (const nameId id : (*from)[g]) {
        ids.push_back(toCombined[id]);
      }
      std::sort(ids.begin(), ids.end());
      ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
      (from == &other.groupLeft() ? otherLeft : otherRight).append(ids);
    }
  }
  const setList inputRight = distinctRights(input.groupRight());
  closureQuestions underInput(input.groupLeft(), inputRight, answer.names.size());
  closureQuestions underOther(otherLeft, otherRight, answer.names.size());
  answer.notImpliedByOther = firstNotImplied(input.groupLeft(), inputRight, underOther);
  answer.notImpliedByInput = firstNotImplied(otherLeft, otherRight, underInput);
  answer.equivalent = !answer.notImpliedByOther && !answer.notImpliedByInput;
  return answer;
}

// --- Projections ---

namespace {

struct maskDependency {
  std::uint64_t left;
  unsigned right;
};

// The next mask of the same size as `mask` in increasing order, or 0 past
// the last one below 2^m.
std::uint64_t nextOfSameSize(std::uint64_t mask, std::size_t m) {
  const std::uint64_t lowest = mask & (~mask + 1);
  const std::uint64_t ripple = mask + lowest;
  const std::uint64_t next = (((ripple ^ mask) >> 2) / lowest) | ripple;
  return next >> m != 0 ? 0 : next;
}

// closure(x) under `list` by the usual passes, on masks.
std::uint64_t closedUnder(std::span<const maskDependency> list, std::uint64_t x, std::size_t skip,
                          std::size_t& steps) {
  for (bool grown = true; grown;) {
    grown = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
      ++steps;
      const auto& d = list[i];
      if (i != skip && (d.left & ~x) == 0 && (x >> d.right & 1U) == 0) {
        x |= std::uint64_t{1} << d.right;
        grown = true;
      }
    }
  }
  return x;
}

// Every X -> a of the projection with X minimal (no part of X yields a),
// found by trying the subsets in order of size: all smaller subsets are seen
// first, so a left side recorded for a within X shows X is not minimal.
// Supersets of a key are skipped: the key yields all their names. Nothing
// once `spent` passes `budget`.
std::optional<std::vector<maskDependency>> minimalLefts(closureOracle& oracle, std::size_t c,
                                                        const localNames& local, std::size_t budget,
                                                        std::size_t& own) {
  const std::size_t m = local.names.size();
  const std::uint64_t full = (std::uint64_t{1} << m) - 1;
  const std::size_t start = oracle.steps();
  std::vector<std::uint64_t> keys;
  std::vector<std::vector<std::uint64_t>> leftsOf(m);
  std::vector<maskDependency> found;
  for (std::size_t size = 0; size <= m; ++size) {
    std::uint64_t x = (std::uint64_t{1} << size) - 1;
    for (bool more = true; more; more = size > 0 && (x = nextOfSameSize(x, m)) != 0) {
      own += 1 + keys.size();
      if (oracle.steps() - start + own > budget) {
        return std::nullopt;
      }
      if (std::any_of(keys.begin(), keys.end(), [&](std::uint64_t k) { return (x & k) == k; })) {
        continue;
      }
      const std::uint64_t closed = local.mask(oracle.closureWithin(c, local.ids(x))) | x;
      if (closed == full) {
        keys.push_back(x);
      }
      for (std::uint64_t extra = closed & ~x; extra != 0; extra &= extra - 1) {
        const auto a = static_cast<unsigned>(std::countr_zero(extra));
        auto& lefts = leftsOf[a];
        own += lefts.size();
        if (std::none_of(lefts.begin(), lefts.end(),
                         [&](std::uint64_t y) { return (x & y) == y; })) {
          lefts.push_back(x);
          found.push_back({x, a});
        }
      }
    }
  }
  return found;
}

// Left sides as id runs, during the elimination.
struct wideDependency {
  std::vector<nameId> left;
  nameId right;
};

// The dependencies of `g` with `b` eliminated: those without b, and for each
// X -> b and Y -> a with b in Y, X + (Y - b) -> a, unless trivial or implied
// by one with a smaller left side and the same right side (which is kept
// instead). Counts its work into `own`.
std::vector<wideDependency> eliminate(const std::vector<wideDependency>& g, nameId b,
                                      std::size_t& own) {
  std::vector<wideDependency> next;
  std::vector<const wideDependency*> into;
  std::vector<const wideDependency*> outOf;
  for (const auto& d : g) {
    if (d.right == b) {
      into.push_back(&d);
    } else if (std::binary_search(d.left.begin(), d.left.end(), b)) {
      outOf.push_back(&d);
    } else {
      next.push_back(d);
    }
  }
  own += g.size();
  const auto add = [&](std::vector<nameId> left, nameId right) {
    own += next.size();
    const auto within = [](const std::vector<nameId>& small, const std::vector<nameId>& large) {
      return std::includes(large.begin(), large.end(), small.begin(), small.end());
    };
    for (const auto& d : next) {
      if (d.right == right && within(d.left, left)) {
        return;
      }
    }
    std::erase_if(
        next, [&](const wideDependency& d) { return d.right == right && within(left, d.left); });
    next.push_back({std::move(left), right});
  };
  for (const wideDependency* q : outOf) {
    const auto rest = without(q->left, b);
    for (const wideDependency* p : into) {
      auto left = united(p->left, rest);
      own += left.size();
      if (!std::binary_search(left.begin(), left.end(), q->right)) {
        add(std::move(left), q->right);
      }
    }
  }
  return next;
}

// The position in `outside` of the name whose elimination makes the fewest
// pairs: at most its dependencies in times its dependencies out.
std::size_t cheapestToEliminate(const std::vector<wideDependency>& g,
                                const std::vector<nameId>& outside, std::size_t& own) {
  std::size_t best = 0;
  std::size_t fewest = ~std::size_t{0};
  for (std::size_t i = 0; i < outside.size(); ++i) {
    std::size_t in = 0;
    std::size_t out = 0;
    for (const auto& d : g) {
      in += d.right == outside[i] ? 1 : 0;
      out += std::binary_search(d.left.begin(), d.left.end(), outside[i]) ? 1 : 0;
    }
    own += g.size();
    if (in * out < fewest) {
      fewest = in * out;
      best = i;
    }
  }
  return best;
}

// A cover of the projection onto the component `names` by eliminating the
// other names from the dependencies of the cover that lead into it (`cone`),
// the name with the fewest pairs to join first; nothing past `budget`.
std::optional<std::vector<maskDependency>> byElimination(std::span<const singleDependency> cover,
                                                         const std::vector<std::uint8_t>& cone,
                                                         const localNames& local,
                                                         std::size_t budget, std::size_t& own) {
  std::vector<wideDependency> g;
  for (std::size_t j = 0; j < cover.size(); ++j) {
    if (cone[j] != 0) {
      g.push_back({cover[j].left, cover[j].right});
    }
  }
  const auto inside = [&](nameId id) {
    return std::binary_search(local.names.begin(), local.names.end(), id);
  };
  std::vector<nameId> outside;
  for (const auto& d : g) {
    for (const nameId id : d.left) {
      outside.push_back(id);
    }
    outside.push_back(d.right);
  }
  std::erase_if(outside, inside);
  std::sort(outside.begin(), outside.end());
  outside.erase(std::unique(outside.begin(), outside.end()), outside.end());
  while (!outside.empty()) {
    const std::size_t best = cheapestToEliminate(g, outside, own);
    g = eliminate(g, outside[best], own);
    outside.erase(outside.begin() + static_cast<std::ptrdiff_t>(best));
    if (own > budget) {
      return std::nullopt;
    }
  }
  std::vector<maskDependency> found;
  found.reserve(g.size());
  for (const auto& d : g) {
    const std::uint64_t right = local.mask(std::span(&d.right, 1));
    found.push_back({local.mask(d.left), static_cast<unsigned>(std::countr_zero(right))});
  }
  return found;
}

// `found`, a cover of the projection, made minimal: each left side reduced
// by the closures within the component, repeats dropped, then each
// dependency implied by the others kept dropped. Nothing past `budget`.
std::optional<std::vector<maskDependency>> minimalOf(closureOracle& oracle, std::size_t c,
                                                     const localNames& local,
                                                     std::vector<maskDependency> found,
                                                     std::size_t budget, std::size_t start,
                                                     std::size_t& own) {
  const auto over = [&] { return oracle.steps() - start + own > budget; };
  for (auto& d : found) {
    for (std::uint64_t rest = d.left; rest != 0 && !over(); rest &= rest - 1) {
      const std::uint64_t smaller = d.left & ~(rest & (~rest + 1));
      if ((local.mask(oracle.closureWithin(c, local.ids(smaller))) >> d.right & 1U) != 0) {
        d.left = smaller;
      }
    }
  }
  std::sort(found.begin(), found.end(), [](const maskDependency& a, const maskDependency& b) {
    return a.right != b.right ? a.right < b.right : a.left < b.left;
  });
  found.erase(std::unique(found.begin(), found.end(),
                          [](const maskDependency& a, const maskDependency& b) {
                            return a.right == b.right && a.left == b.left;
                          }),
              found.end());
  std::vector<std::uint8_t> dropped(found.size(), 0);
  std::vector<maskDependency> kept;
  for (std::size_t i = 0; i < found.size() && !over(); ++i) {
    kept.clear();
    for (std::size_t j = 0; j < found.size(); ++j) {
      if (j != i && dropped[j] == 0) {
        kept.push_back(found[j]);
      }
    }
    const auto& d = found[i];
    if ((closedUnder(kept, d.left, kept.size(), own) >> d.right & 1U) != 0) {
      dropped[i] = 1;
    }
  }
  if (over()) {
    return std::nullopt;
  }
  std::vector<maskDependency> minimal;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (dropped[i] == 0) {
      minimal.push_back(found[i]);
    }
  }
  return minimal;
}

projectionAnswer projectionOf(closureOracle& oracle, std::span<const singleDependency> cover,
                              const std::vector<std::uint8_t>& cone, std::size_t c,
                              std::span<const nameId> names, std::size_t budget,
                              projectionMethod method) {
  projectionAnswer answer;
  const std::size_t m = names.size();
  if (m > widestComponent) {
    answer.undecidedWhy = "it has more than " + std::to_string(widestComponent) + " names";
    return answer;
  }
  const localNames local{names};
  std::optional<std::vector<maskDependency>> found;
  std::size_t own = 0;
  std::size_t start = oracle.steps();
  if (method == projectionMethod::best) {
    found = byElimination(cover, cone, local, budget, own);
    if (found) {
      found = minimalOf(oracle, c, local, std::move(*found), budget, start, own);
    }
  }
  if (!found && m <= widestProjection) {
    own = 0;
    start = oracle.steps();
    found = minimalLefts(oracle, c, local, budget, own);
    if (found) {
      found = minimalOf(oracle, c, local, std::move(*found), budget, start, own);
    }
  }
  if (!found) {
    answer.undecidedWhy = "it would take more than " + std::to_string(budget) + " steps";
    return answer;
  }
  std::vector<singleDependency> result;
  result.reserve(found->size());
  for (const auto& d : *found) {
    result.push_back({local.ids(d.left), names[d.right]});
  }
  std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
    return a.right != b.right ? a.right < b.right : a.left < b.left;
  });
  answer.cover = std::move(result);
  return answer;
}

} // namespace

std::vector<projectionAnswer> projectionsOf(const designModel& model,
                                            std::span<const singleDependency> cover,
                                            std::size_t budget, projectionMethod method) {
  closureOracle oracle = oracleOf(model.nameCount(), cover, model.components());
  singleClosure cones(cover, model.nameCount());
  std::vector<std::uint8_t> cone(cover.size(), 0);
  std::vector<projectionAnswer> answers;
  answers.reserve(model.components().size());
  for (std::size_t c = 0; c < model.components().size(); ++c) {
    const auto& names = model.components()[c];
    if (method == projectionMethod::best && names.size() <= widestComponent) {
      cones.markCone(names, ~std::size_t{0});
      for (std::size_t j = 0; j < cover.size(); ++j) {
        cone[j] = cones.inCone(j) ? 1 : 0;
      }
    }
    answers.push_back(projectionOf(oracle, cover, cone, c, names, budget, method));
  }
  return answers;
}

// --- Violations ---

namespace {

// Whether X -> a violates the form above `form` in a component with `keys`
// and prime names `prime` (marked per id), X no superkey of it.
bool violatesNext(normalForm form, const singleDependency& d,
                  const std::vector<std::vector<nameId>>& keys,
                  const std::vector<std::uint8_t>& prime) {
  switch (form) {
  case normalForm::third:
    return true;
  case normalForm::second:
    return prime[d.right] == 0;
  case normalForm::first:
    return prime[d.right] == 0 && std::any_of(keys.begin(), keys.end(), [&](const auto& k) {
             return d.left.size() < k.size() &&
                    std::includes(k.begin(), k.end(), d.left.begin(), d.left.end());
           });
  default:
    return false;
  }
}

// What the search for a component's further violations reads and marks.
struct violationSearch {
  const designModel& model;
  const designAnalysis& analysis;
  const dependenciesByName& producers;
  std::vector<std::uint32_t>& inside; // names marked with their component's number + 1
  std::vector<std::uint8_t>& prime;   // the component's prime names, marked while it is searched
};

// Adds to `found` (which holds the violation shown) the other dependencies
// of the cover within component `c` that break its next form, up to `limit`.
void moreViolations(std::size_t c, const violationSearch& s, std::size_t limit,
                    std::vector<singleDependency>& found) {
  const auto& names = s.model.components()[c];
  const auto& form = s.analysis.components[c];
  const auto mark = static_cast<std::uint32_t>(c + 1);
  for (const nameId id : names) {
    s.inside[id] = mark;
  }
  for (const auto& k : form.keys) {
    for (const nameId id : k) {
      s.prime[id] = 1;
    }
  }
  const auto within = [&](nameId id) { return s.inside[id] == mark; };
  for (const nameId a : names) {
    for (const std::uint32_t j : s.producers.of(a)) {
      if (found.size() >= limit) {
        break;
      }
      const auto& d = s.analysis.cover[j];
      if (d == found.front() || !std::all_of(d.left.begin(), d.left.end(), within)) {
        continue;
      }
      if (violatesNext(form.form, d, form.keys, s.prime) && !form.holdsKey(d.left)) {
        found.push_back(d);
      }
    }
  }
  for (const auto& k : form.keys) {
    for (const nameId id : k) {
      s.prime[id] = 0;
    }
  }
}

} // namespace

std::vector<std::vector<singleDependency>>
violationsOf(const designModel& model, const designAnalysis& analysis, std::size_t limit) {
  const auto& components = model.components();
  std::vector<std::vector<singleDependency>> answers(components.size());
  const auto below = [&](std::size_t c) {
    const normalForm form = analysis.components[c].form;
    return form != normalForm::bcnf && form != normalForm::undecided;
  };
  bool any = false;
  for (std::size_t c = 0; c < components.size() && c < analysis.components.size(); ++c) {
    if (below(c) && analysis.components[c].violation) {
      answers[c].push_back(*analysis.components[c].violation);
      any = true;
    }
  }
  if (!any || limit <= 1) {
    return answers;
  }
  // The cover's dependencies within each such component, by right-hand name.
  const dependenciesByName producers(analysis.cover, model.nameCount(), rightOf);
  std::vector<std::uint32_t> inside(model.nameCount(), 0);
  std::vector<std::uint8_t> prime(model.nameCount(), 0);
  for (std::size_t c = 0; c < components.size(); ++c) {
    if (!answers[c].empty()) {
      moreViolations(c, {model, analysis, producers, inside, prime}, limit, answers[c]);
    }
  }
  return answers;
}

// --- Requirements ---

namespace {

constexpr const char* requirementNames[] = {"lossless", "preserved", "textbook-preserved", "3nf",
                                            "bcnf"};

bool meets(const designAnalysis& analysis, requirement r) {
  const auto allAtMost = [&](normalForm most) {
    return std::all_of(analysis.components.begin(), analysis.components.end(),
                       [&](const componentForm& f) { return f.form <= most; });
  };
  switch (r) {
  case requirement::lossless:
    return analysis.join.lossless;
  case requirement::preserved:
    return analysis.stagedPreserved;
  case requirement::textbookPreserved:
    return analysis.textbookPreserved;
  case requirement::third:
    return allAtMost(normalForm::third);
  case requirement::bcnf:
    return allAtMost(normalForm::bcnf);
  }
  return false;
}

} // namespace

const char* requirementName(requirement r) { return requirementNames[static_cast<std::size_t>(r)]; }

std::optional<requirement> requirementNamed(std::string_view name) {
  for (std::size_t i = 0; i < std::size(requirementNames); ++i) {
    if (name == requirementNames[i]) {
      return static_cast<requirement>(i);
    }
  }
  return std::nullopt;
}

std::vector<requirement> failedRequirements(const designAnalysis& analysis,
                                            std::span<const requirement> asked) {
  std::vector<requirement> failed;
  for (const requirement r : asked) {
    if (!meets(analysis, r)) {
      failed.push_back(r);
    }
  }
  return failed;
}
