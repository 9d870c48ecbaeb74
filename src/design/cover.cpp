#include "cover.h"

#include "id_sets.h"
#include "outside_proof.h"
#include "single_closure.h"

#include <algorithm>

namespace {

// How many names a closure of the left reduction takes from its queue
// before a proof that it misses the names sought is tried, how many tries
// that proof gets (each after the last showed a name derived after all) and
// how many names it may hold: most closures that find what they seek do so
// within a few names of their start, and most proofs around a name of one
// table are the size of a few tables.
constexpr std::size_t nearNames = 512;
constexpr std::size_t proofRounds = 8;
constexpr std::size_t proofLimit = 4096;

// The scratch of the proofs of the left reduction.
struct missingProofs {
  explicit missingProofs(std::size_t nameCount) : proof(nameCount), given(nameCount, 0) {}
  outsideProof proof;
  std::vector<std::uint32_t> given;
  std::uint32_t round = 0;
};

// Whether a closure under F (the oracle's groups) that holds `held` holds
// none of `targets`, by a proof backwards (outside_proof.h); false says
// nothing. From a foreign key, a closure may run through much of a schema of
// linked tables, while what leads back to a name of the key's table is a
// few tables.
bool provedMissing(const dependencyIndex& ranked, missingProofs& scratch,
                   std::span<const nameId> held, std::span<const nameId> targets,
                   std::size_t& steps) {
  outsideProof& proof = scratch.proof;
  std::vector<std::uint32_t>& given = scratch.given;
  std::uint32_t& round = scratch.round;
  nextRound(round, given);
  for (const nameId id : held) {
    given[id] = round;
  }
  steps += held.size();
  for (std::size_t tries = 0; tries < proofRounds; ++tries) {
    const auto found = proof.seek([&](nameId id) { return given[id] == round; }, targets.size(),
                                  [&](std::size_t k) { return targets.subspan(k, 1); },
                                  [&](nameId id) { return ranked.producersOf(id); },
                                  [&](std::uint32_t g) { return ranked.groupLeft(g); },
                                  [](std::uint32_t) { return true; }, proofLimit, steps);
    if (found == outsideProof::outcome::proved) {
      return true;
    }
    if (found == outsideProof::outcome::tooLong || !proof.derived()) {
      return false;
    }
    given[*proof.derived()] = round;
  }
  return false;
}

// Of `targets`, the ones closure(x) under F holds, sorted: the closure, cut
// short once it runs far from x, where a proof that nothing it holds leads
// back to them may settle it; else the whole closure. `compared` grows by
// the proof's steps.
std::vector<nameId> reachedOf(closureOracle& oracle, missingProofs& proofs,
                              std::span<const nameId> x, std::span<const nameId> targets,
                              std::size_t& compared) {
  constexpr auto toward = closureOracle::route::towardWanted;
  if (auto near = oracle.reachedWithin(x, targets, toward, nearNames)) {
    return std::move(*near);
  }
  if (provedMissing(oracle.rankedIndex(), proofs, oracle.held(), targets, compared)) {
    return {};
  }
  return oracle.reachedOf(x, targets, toward);
}

// The left-reduced dependencies of one group X -> A: for each name b of X in
// turn, the right-hand names that closure(X - b) still holds move to a left
// side without b. One pass suffices: a name kept stays needed once others
// are dropped, since dropping names only shrinks closures. The right-hand
// names are tried together, each left side with its own share. Once the
// oracle's steps pass `stepLimit`, no more names are tried: every part is
// still implied by X -> A, and together they still imply it.
void leftReduce(closureOracle& oracle, missingProofs& proofs, std::span<const nameId> x,
                std::span<const nameId> targets, std::size_t stepLimit, std::size_t& compared,
                std::vector<singleDependency>& out) {
  struct part {
    std::vector<nameId> left, right;
  };
  std::vector<part> parts{{std::vector<nameId>(x.begin(), x.end()),
                           std::vector<nameId>(targets.begin(), targets.end())}};
  for (const nameId b : x) {
    if (oracle.steps() + compared > stepLimit) {
      break;
    }
    const std::size_t before = parts.size();
    compared += before;
    for (std::size_t p = 0; p < before; ++p) {
      if (parts[p].right.empty() ||
          !std::binary_search(parts[p].left.begin(), parts[p].left.end(), b)) {
        continue;
      }
      auto smaller = without(parts[p].left, b);
      const auto moved = reachedOf(oracle, proofs, smaller, parts[p].right, compared);
      if (moved.empty()) {
        continue;
      }
      parts[p].right = minus(parts[p].right, moved);
      compared += parts.size() + parts[p].right.size() + moved.size();
      const auto same = std::find_if(parts.begin(), parts.end(),
                                     [&](const part& other) { return other.left == smaller; });
      if (same != parts.end()) {
        same->right = united(same->right, moved);
      } else {
        parts.push_back({std::move(smaller), moved});
      }
    }
  }
  for (const auto& p : parts) {
    for (const nameId a : p.right) {
      out.push_back({p.left, a});
    }
  }
}

// The dependencies of one right-hand name a whose left side is one name, by
// that name: a closure that is about to hold such a name holds a left side of
// a, and can stop there, before it follows the name (and, on a schema of
// linked tables, all that the name reaches).
class singleLefts {
public:
  explicit singleLefts(std::size_t nameCount) : round_(nameCount, 0), dependency_(nameCount, 0) {}
  void mark(const std::vector<singleDependency>& cover, std::span<const std::uint32_t> mine) {
    ++now_;
    for (const std::uint32_t j : mine) {
      if (cover[j].left.size() == 1) {
        round_[cover[j].left.front()] = now_;
        dependency_[cover[j].left.front()] = j;
      }
    }
  }
  // Whether `id` is the left side of a live dependency of a other than i.
  bool leadsOn(nameId id, std::uint32_t i, const std::vector<std::uint8_t>& alive) const {
    return round_[id] == now_ && dependency_[id] != i && alive[dependency_[id]] != 0;
  }

private:
  std::uint32_t now_ = 0;
  std::vector<std::uint32_t> round_, dependency_;
};

// How many steps a closure of the dropping takes before a proof that it
// misses the other left sides is sought, how many tries that proof gets (each
// after the last showed a name derived after all) and how many names it may
// hold: most implied dependencies are found within a few steps of their left
// side, and most proofs around a name of one table are the size of a few
// tables.
constexpr std::size_t nearSteps = 1024;

// What the dropping of the dependencies of one right-hand name a reads: the
// closure and the proof it reuses, the cover, which dependencies are live,
// `mine` (those that yield a) and the bounds of the closure.
struct dropping {
  singleClosure& closure;
  outsideProof& proof;
  const std::vector<singleDependency>& cover;
  const std::vector<std::uint8_t>& alive;
  std::span<const std::uint32_t> mine;
  const rankCeiling& toward;
  const singleLefts& lefts;
  std::vector<std::uint32_t>& others; // scratch

  bool other(std::uint32_t j, std::uint32_t i) const { return j != i && alive[j] != 0; }
  // Seeks a proof that the closure under the live dependencies that do not
  // yield a misses a name of every other left side of a; what the closure
  // holds so far is given.
  outsideProof::outcome seekMissing(std::uint32_t i) {
    const nameId a = cover[i].right;
    others.clear();
    for (const std::uint32_t j : mine) {
      if (other(j, i)) {
        others.push_back(j);
      }
    }
    return proof.seek([&](nameId id) { return closure.has(id); }, others.size(),
                      [&](std::size_t k) { return std::span<const nameId>(cover[others[k]].left); },
                      [&](nameId id) { return closure.producersOf(id); },
                      [&](std::uint32_t j) { return std::span<const nameId>(cover[j].left); },
                      [&](std::uint32_t j) { return alive[j] != 0 && cover[j].right != a; },
                      proofLimit, closure.steps);
  }
};

// Whether cover[i] (X -> a), one of `mine`, the live dependencies that yield
// a, is implied by the other live ones: whether closure(X), under the live
// dependencies that do not yield a, completes the left side of another of
// them. The closure runs forward from X and follows only names that may lead
// to one of those left sides, so it costs what lies between X and them, not
// what X reaches beyond; it stops as soon as one is complete. When it does
// not stop near X, a proof backwards that it misses them all may settle the
// question first: from a key, a closure may run through much of a schema of
// linked tables to find that nothing there leads back.
bool impliedByOthers(dropping& d, std::uint32_t i) {
  singleClosure& closure = d.closure;
  const auto& cover = d.cover;
  const nameId a = cover[i].right;
  closure.steps += d.mine.size() + closure.emptyLeft().size() + cover[i].left.size();
  bool implied = std::any_of(d.mine.begin(), d.mine.end(), [&](std::uint32_t j) {
    return d.other(j, i) && cover[j].left.empty();
  });
  const auto enter = [&](nameId id) {
    implied = implied || d.lefts.leadsOn(id, i, d.alive);
    closure.add(id);
  };
  closure.start();
  for (const nameId id : cover[i].left) {
    enter(id);
  }
  for (const std::uint32_t j : closure.emptyLeft()) {
    if (d.alive[j] != 0 && cover[j].right != a && d.toward.mayLead(cover[j].right)) {
      enter(cover[j].right);
    }
  }
  const auto complete = [&](std::uint32_t j) {
    if (cover[j].right == a) {
      implied = implied || d.other(j, i);
      return false;
    }
    if (d.alive[j] == 0 || !d.toward.mayLead(cover[j].right)) {
      return false;
    }
    implied = implied || d.lefts.leadsOn(cover[j].right, i, d.alive);
    return true;
  };
  closure.run(complete, implied, closure.steps + nearSteps);
  // A proof that fails on a name derived after all gains that name, which
  // the closure takes and follows a little further before the next try.
  for (std::size_t round = 0; round < proofRounds && !implied && !closure.finished(); ++round) {
    const auto found = d.seekMissing(i);
    if (found == outsideProof::outcome::proved) {
      return false;
    }
    if (found == outsideProof::outcome::tooLong || !d.proof.derived()) {
      break;
    }
    enter(*d.proof.derived());
    closure.run(complete, implied, closure.steps + nearSteps);
  }
  closure.run(complete, implied);
  return implied;
}

// Drops the dependencies implied by the others, one right-hand name a at a
// time. X -> a is implied by the rest exactly when some other Y -> a has Y
// within closure(X) under the dependencies that do not yield a (until a is
// first derived, none of those is used; after, nothing more is needed). So
// the closure for a follows only those dependencies, and only toward the
// left sides of a's dependencies, and it stops as soon as such a left side
// is complete. Past `budget` steps it stops dropping (what is left is still
// equivalent) and returns false.
// `ranked` is an index of F, ranked: every edge of the cover's graph is one
// of F's, so its ranks bound the cover's closures too (see rankCeiling); on
// a chain of tables, what lies downstream of a's left sides is never entered.
bool dropRedundant(std::size_t nameCount, std::vector<singleDependency>& cover, std::size_t budget,
                   const dependencyIndex& ranked, const progressObserver& progress) {
  singleClosure closure(cover, nameCount);
  std::vector<std::uint8_t> alive(cover.size(), 1);
  std::vector<nameId> lefts;
  singleLefts single(nameCount);
  outsideProof proof(nameCount);
  std::vector<std::uint32_t> others;
  bool whole = true;
  for (nameId a = 0; a < nameCount && whole; ++a) {
    if (progress && a % 1024 == 0) {
      progress("dropping implied dependencies", a, nameCount);
    }
    const auto mine = closure.producersOf(a);
    if (mine.size() < 2) {
      continue; // the only way to a cannot be implied by the others
    }
    lefts.clear();
    for (const std::uint32_t i : mine) {
      lefts.insert(lefts.end(), cover[i].left.begin(), cover[i].left.end());
    }
    closure.steps += lefts.size();
    const rankCeiling toward(ranked, lefts);
    single.mark(cover, mine);
    dropping asked{closure, proof, cover, alive, mine, toward, single, others};
    for (const std::uint32_t i : mine) {
      // A dependency left undecided is kept.
      if (closure.steps > budget) {
        whole = false;
        break;
      }
      if (impliedByOthers(asked, i)) {
        alive[i] = 0;
      }
    }
  }
  std::vector<singleDependency> kept;
  for (std::size_t i = 0; i < cover.size(); ++i) {
    if (alive[i] != 0) {
      kept.push_back(std::move(cover[i]));
    }
  }
  cover = std::move(kept);
  return whole && closure.steps <= budget;
}

bool coverOrder(const singleDependency& a, const singleDependency& b) {
  return a.right != b.right ? a.right < b.right : a.left < b.left;
}

} // namespace

reducedCover reduceCover(const designModel& model, std::size_t budget,
                         const progressObserver& progress, std::size_t splitLimit) {
  const setList& lefts = model.groupLeft();
  const setList& rights = model.groupRight();
  // Counted before anything is split: the left reduction only shortens sides.
  std::size_t ids = 0;
  for (std::size_t g = 0; g < lefts.size(); ++g) {
    ids += minus(rights[g], lefts[g]).size() * (lefts[g].size() + 1);
  }
  if (ids > splitLimit) {
    reducedCover refused;
    refused.splitIds = ids;
    refused.splitLimit = splitLimit;
    return refused;
  }
  closureOracle oracle(lefts, rights, model.nameCount());
  reducedCover result;
  auto& cover = result.dependencies;
  std::size_t compared = 0;
  missingProofs proofs(model.nameCount());
  for (std::size_t g = 0; g < lefts.size(); ++g) {
    if (progress && g % 1024 == 0) {
      progress("reducing left-hand sides", g, lefts.size());
    }
    const auto targets = minus(rights[g], lefts[g]);
    if (!targets.empty()) {
      leftReduce(oracle, proofs, lefts[g], targets, budget, compared, cover);
    }
  }
  const std::size_t spent = oracle.steps() + compared;
  std::sort(cover.begin(), cover.end(), coverOrder);
  cover.erase(std::unique(cover.begin(), cover.end()), cover.end());
  if (spent > budget || !dropRedundant(model.nameCount(), cover, budget - std::min(spent, budget),
                                       oracle.rankedIndex(), progress)) {
    result.budget = budget;
  }
  return result;
}

std::vector<singleDependency> minimalCover(const designModel& model,
                                           const progressObserver& progress) {
  return reduceCover(model, coverBudget, progress).dependencies;
}

std::string splitReasonOf(std::size_t ids, std::size_t limit) {
  return "split into single dependencies, it would hold " + std::to_string(ids) +
         " names, more than " + std::to_string(limit);
}
