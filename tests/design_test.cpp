// fddesign's analysis: the cover, the keys, the chase and the normal forms,
// against the reference models on thousands of seeded random inputs, and on
// textbook exercises whose answers are known.
#include "design.h"
#include "design_reference.h"
#include "design_writers.h"
#include "explain.h"
#include "failure.h"
#include "proposal_claims.h"
#include "propose.h"
#include "random_inputs.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace {

// One input read as fddesign reads it, with its plain counterparts.
struct subject {
  explicit subject(const std::string& text) : bytes(text), input(text), model(input) {
    const relat& deps = input.dependencies();
    for (std::size_t k = 0; k < deps.dependencyCount(); ++k) {
      list.push_back({deps.leftSide(k), deps.rightSide(k)});
    }
    for (int i = 0; i < input.schema().numberOfAttrs(); ++i) {
      components.push_back(input.schema().current(i));
    }
    for (nameId id = 0; id < model.nameCount(); ++id) {
      u.emplace(model.name(id));
    }
  }
  attrSet names(std::span<const nameId> ids) const {
    attrSet s;
    for (const nameId id : ids) {
      s.emplace(model.name(id));
    }
    return s;
  }
  std::vector<nameId> idsOf(const attrSet& names) const {
    std::vector<nameId> ids;
    for (nameId id = 0; id < model.nameCount(); ++id) {
      if (names.contains(std::string(model.name(id)))) {
        ids.push_back(id);
      }
    }
    return ids;
  }
  std::set<attrSet> keySet(const std::vector<std::vector<nameId>>& keys) const {
    std::set<attrSet> s;
    for (const auto& k : keys) {
      s.insert(names(k));
    }
    return s;
  }
  referenceList listOf(const std::vector<singleDependency>& cover) const {
    referenceList l;
    for (const auto& d : cover) {
      l.push_back({names(d.left), {std::string(model.name(d.right))}});
    }
    return l;
  }

  std::string bytes;
  inputFile input;
  designModel model;
  referenceList list;
  std::vector<attrSet> components;
  attrSet u;
};

// The cover is equivalent to F, and minimal by each of the three conditions.
void expectMinimalCover(const subject& s, const std::vector<singleDependency>& cover) {
  const auto g = s.listOf(cover);
  for (const auto& x : subsetsOf(s.u)) {
    ASSERT_EQ(referenceClosure(g, x), referenceClosure(s.list, x)) << "not equivalent to F";
  }
  for (std::size_t i = 0; i < g.size(); ++i) {
    const auto& [left, right] = g[i];
    const std::string& a = *right.begin();
    EXPECT_FALSE(left.contains(a)) << "trivial";
    for (const auto& b : left) {
      attrSet smaller = left;
      smaller.erase(b);
      EXPECT_FALSE(referenceClosure(g, smaller).contains(a)) << b << " is extraneous for " << a;
    }
    referenceList others = g;
    others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
    EXPECT_FALSE(referenceClosure(others, left).contains(a)) << "redundant, right " << a;
  }
}

void expectViolation(const subject& s, const componentForm& f, const attrSet& c) {
  const auto keys = referenceKeys(s.list, c);
  if (f.form == normalForm::bcnf) {
    EXPECT_FALSE(f.violation.has_value());
    return;
  }
  ASSERT_TRUE(f.violation.has_value());
  const attrSet x = s.names(f.violation->left);
  const std::string a(s.model.name(f.violation->right));
  switch (f.form) {
  case normalForm::third:
    EXPECT_TRUE(violatesBcnf(s.list, c, x, a));
    break;
  case normalForm::second:
    EXPECT_TRUE(violatesThird(s.list, c, keys, x, a));
    break;
  default:
    EXPECT_TRUE(violatesSecond(keys, x, a, s.list, c));
  }
}

void compareWithReference(const subject& s) {
  const auto cover = minimalCover(s.model);
  expectMinimalCover(s, cover);

  const auto keys = candidateKeys(s.model.nameCount(), cover, 1000);
  EXPECT_TRUE(keys.complete);
  EXPECT_EQ(s.keySet(keys.keys), referenceKeys(s.list, s.u));

  attrSet held;
  for (const auto& c : s.components) {
    held.insert(c.begin(), c.end());
  }
  const auto join = chase(s.model, cover);
  const auto plain = referenceLossless(s.list, s.u, s.components);
  attrSet outside;
  std::set_difference(s.u.begin(), s.u.end(), held.begin(), held.end(),
                      std::inserter(outside, outside.end()));
  EXPECT_EQ(s.names(s.model.outside()), outside);
  if (!s.model.outside().empty()) {
    EXPECT_FALSE(join.lossless);
    EXPECT_EQ(join.why, losslessJoin::reason::outsideU);
  } else if (s.components.empty()) {
    EXPECT_EQ(join.why, losslessJoin::reason::noComponent);
  } else {
    EXPECT_EQ(join.lossless, plain.lossless);
    if (!plain.lossless) {
      EXPECT_EQ(join.bestRow, plain.bestRow);
      EXPECT_EQ(s.names(join.lacking), plain.lacking);
    }
  }
  // Where the components preserve the list, the closures of the components
  // give the chase's answer, and so does a component that holds a key of U
  // (lossless), and the chase itself when the closures run out of steps.
  if (explanation(s.input).textbookPreservesAll()) {
    const struct {
      std::span<const std::vector<nameId>> keys;
      std::size_t closureSteps;
    } ways[] = {{{}, closureStepsBudget}, {{}, 0}, {keys.keys, 0}};
    for (const auto& way : ways) {
      const auto read = preservedJoin(s.model, cover, way.keys, way.closureSteps);
      EXPECT_EQ(read.lossless, join.lossless);
      EXPECT_EQ(read.why, join.why);
      EXPECT_EQ(read.bestRow, join.bestRow);
      EXPECT_EQ(read.lacking, join.lacking);
    }
  }

  closureOracle oracle(s.model.groupLeft(), s.model.groupRight(), s.model.nameCount(),
                       s.model.components());
  for (const auto& x : subsetsOf(s.u)) {
    const auto ids = s.idsOf(x);
    ASSERT_EQ(s.names(oracle.closure(ids)), referenceClosure(s.list, x));
  }
  for (std::size_t c = 0; c < s.components.size(); ++c) {
    SCOPED_TRACE("component " + std::to_string(c + 1));
    const auto f = formOf(oracle, c, s.model.components()[c]);
    const attrSet& names = s.components[c];
    ASSERT_NE(f.form, normalForm::undecided);
    EXPECT_EQ(s.keySet(f.keys), referenceKeys(s.list, names));
    EXPECT_EQ(static_cast<int>(f.form), referenceForm(s.list, names));
    expectViolation(s, f, names);
  }
}

TEST(Design, AgreesWithTheReferenceModelsOnRandomInputs) {
  for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
    inputMaker maker(seed);
    auto in = maker.make();
    if (!usable(in)) {
      continue;
    }
    // Every other input gets more dependencies, so that keys and forms vary.
    if (seed % 2 == 0) {
      const auto more = maker.make().dependencies;
      in.dependencies.insert(in.dependencies.end(), more.begin(), more.end());
    }
    SCOPED_TRACE(testing::PrintToString(bytesOf(in.components, in.dependencies)));
    compareWithReference(subject(bytesOf(in.components, in.dependencies)));
    if (HasFailure()) {
      return;
    }
  }
}

// The violation that analyse() shows for a component below BCNF breaks the
// form above the component's, is left-reduced, and is a dependency of the
// cover whenever one of those within the component breaks that form.
void expectShownViolations(const subject& s) {
  const auto analysis = analyse(s.input, s.model, 1000);
  for (std::size_t c = 0; c < s.components.size(); ++c) {
    const auto& form = analysis.components[c];
    if (!form.violation) {
      continue;
    }
    SCOPED_TRACE("component " + std::to_string(c + 1));
    const attrSet& names = s.components[c];
    expectViolation(s, form, names);
    const attrSet x = s.names(form.violation->left);
    const std::string a(s.model.name(form.violation->right));
    for (const auto& b : x) {
      attrSet smaller = x;
      smaller.erase(b);
      EXPECT_FALSE(referenceClosure(s.list, smaller).contains(a)) << b << " is not needed";
    }
    const auto keys = referenceKeys(s.list, names);
    const auto breaks = [&](const singleDependency& d) {
      const attrSet left = s.names(d.left);
      const std::string right(s.model.name(d.right));
      if (!names.contains(right) ||
          !std::includes(names.begin(), names.end(), left.begin(), left.end())) {
        return false;
      }
      return form.form == normalForm::third    ? violatesBcnf(s.list, names, left, right)
             : form.form == normalForm::second ? violatesThird(s.list, names, keys, left, right)
                                               : violatesSecond(keys, left, right, s.list, names);
    };
    if (std::any_of(analysis.cover.begin(), analysis.cover.end(), breaks)) {
      EXPECT_NE(std::find(analysis.cover.begin(), analysis.cover.end(), *form.violation),
                analysis.cover.end());
    }
  }
}

TEST(Design, ShowsTheViolationAStudentWouldPointAt) {
  for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
    inputMaker maker(seed);
    auto in = maker.make();
    if (!usable(in)) {
      continue;
    }
    const auto more = maker.make().dependencies;
    in.dependencies.insert(in.dependencies.end(), more.begin(), more.end());
    SCOPED_TRACE(testing::PrintToString(bytesOf(in.components, in.dependencies)));
    expectShownViolations(subject(bytesOf(in.components, in.dependencies)));
    if (HasFailure()) {
      return;
    }
  }
  // f alone decides g: the cover's f->g, not a part of a key with f in it;
  // and where no dependency of the cover lies within, the left side found is
  // cut to what the right-hand name needs.
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"c,f,g,h\n\nf->g\n", "f->g"},
      {"c,f,g\n\nc,f->g\nf->g\n", "f->g"},
      {"a,c,x,y\n\na->b\nb->c\n", "a->c"},
      {"zip,city,street\n\ncity,street->zip\nzip->city\n", "zip->city"},
  };
  for (const auto& c : cases) {
    const subject s(c.bytes);
    const auto analysis = analyse(s.input, s.model, 100);
    ASSERT_TRUE(analysis.components[0].violation.has_value()) << c.bytes;
    std::string text;
    outputBuffer out([&](std::string_view bytes) { text += bytes; });
    writeDesignText(out, "in", s.input, s.model, analysis);
    out.flush();
    EXPECT_NE(text.find(": " + c.shown + "\n"), std::string::npos) << text;
  }
}

// --- textbook exercises ---

TEST(Design, MinimalCoverOfTextbookLists) {
  const struct {
    const char* what;
    std::string bytes;
    std::size_t size;
  } cases[] = {
      // Dropping redundant lines before reducing left sides leaves B->A, which
      // B->D and D->A imply once A,B->D is reduced to B->D.
      {"reduce left sides first", "A,B,D\n\nB->A\nD->A\nA,B->D\n", 2},
      {"a line implied by a chain", "A,B,C\n\nA->B\nB->C\nA->C\n", 2},
      {"right-hand sides split", "A,B,C\n\nA->B,C\nB->C\n", 2},
      {"trivial lines drop out", "A,B\n\nA,B->A\nA->A\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const subject s(c.bytes);
    const auto cover = minimalCover(s.model);
    EXPECT_EQ(cover.size(), c.size);
    expectMinimalCover(s, cover);
  }
}

TEST(Design, KeysOfTextbookSchemas) {
  const struct {
    std::string_view bytes;
    std::set<attrSet> keys;
  } cases[] = {
      {"A,B,C,D\n\nA,B->C\nC->D\nD->A\n", {{"A", "B"}, {"B", "C"}, {"B", "D"}}},
      // From {B,C,E} by A,D->B, {A,C,D,E} holds {A,B,C}'s names outside
      // {B,C,E} but not B, so it is no known key: it leads to {A,C,D}.
      {"A,B,C,D,E\n\nB,C,D->A\nB,E->D\nA,B,D->E\nA,D,E->B\nA->E\n",
       {{"A", "B", "C"}, {"A", "C", "D"}, {"B", "C", "D"}, {"B", "C", "E"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const subject s(std::string(c.bytes));
    const auto keys = candidateKeys(s.model.nameCount(), minimalCover(s.model), 100);
    EXPECT_TRUE(keys.complete);
    EXPECT_EQ(s.keySet(keys.keys), c.keys);
    EXPECT_EQ(referenceKeys(s.list, s.u), c.keys);
  }
  const subject s("A,B,C,D\n\nA,B->C\nC->D\nD->A\n");
  const auto cover = minimalCover(s.model);
  // Stopped short: one key, marked incomplete.
  const auto one = candidateKeys(s.model.nameCount(), cover, 1);
  EXPECT_FALSE(one.complete);
  ASSERT_EQ(one.keys.size(), 1U);
  EXPECT_TRUE(referenceKeys(s.list, s.u).contains(s.names(one.keys[0])));
}

TEST(Design, ThirdNormalFormBecauseTheRightHandNameIsPrime) {
  // zip -> city breaks BCNF, but city is in the key {city, street}.
  const subject s("city,street,zip\n\ncity,street->zip\nzip->city\n");
  closureOracle oracle(s.model.groupLeft(), s.model.groupRight(), s.model.nameCount(),
                       s.model.components());
  const auto f = formOf(oracle, 0, s.model.components()[0]);
  EXPECT_EQ(f.form, normalForm::third);
  ASSERT_TRUE(f.violation.has_value());
  EXPECT_EQ(s.names(f.violation->left), attrSet{"zip"});
  EXPECT_EQ(s.model.name(f.violation->right), "city");
  EXPECT_EQ(s.keySet(f.keys), (std::set<attrSet>{{"city", "street"}, {"street", "zip"}}));
}

TEST(Design, LosslessJoinOfThreeComponentsThatNoPairJoins) {
  // {A,B} and {C,D} share nothing, so a test of pairs calls it lossy; the
  // chase carries the first row through all three.
  const subject lossless("A,B\nB,C\nC,D\n\nA->B\nB->C\nC->D\n");
  EXPECT_TRUE(chase(lossless.model, minimalCover(lossless.model)).lossless);
  // Without C->D the best row is the first, still lacking D.
  const subject lossy("A,B\nB,C\nC,D\n\nA->B\nB->C\n");
  const auto join = chase(lossy.model, minimalCover(lossy.model));
  EXPECT_FALSE(join.lossless);
  EXPECT_EQ(join.why, losslessJoin::reason::bestRow);
  EXPECT_EQ(join.bestRow, 0U);
  EXPECT_EQ(lossy.names(join.lacking), attrSet{"D"});
}

TEST(Design, AComponentBeyondTheBudgetIsUndecided) {
  std::vector<std::string> names;
  std::vector<nameId> all;
  for (nameId id = 0; id < 65; ++id) {
    names.push_back("n" + std::to_string(id));
    all.push_back(id);
  }
  const std::vector<nameId> narrow(all.begin(), all.begin() + 24);
  const designModel model(names, {all, narrow}, {});
  closureOracle oracle(model.groupLeft(), model.groupRight(), model.nameCount(),
                       model.components());
  const auto wide = formOf(oracle, 0, model.components()[0]);
  EXPECT_EQ(wide.form, normalForm::undecided);
  EXPECT_EQ(wide.undecidedWhy, "it has more than 64 names");
  // With no dependency the one key is all 24 names, and each of the 24
  // subsets without one name must be closed name by name: some 600 closures
  // of a few dozen steps each.
  const auto many = formOf(oracle, 1, model.components()[1], 100);
  EXPECT_EQ(many.form, normalForm::undecided);
  EXPECT_TRUE(many.keys.empty());
  EXPECT_EQ(many.undecidedWhy, "its keys and form would take more than 100 closure steps");
  EXPECT_EQ(formOf(oracle, 1, model.components()[1], 1000000).form, normalForm::bcnf);
}

TEST(Design, SmallBudgetsGiveExactAnswersOrSayUndecided) {
  // Four pairs of names that determine each other: 16 keys.
  const subject pairs("A,B,C,D,E,F,G,H\n\nA->B\nB->A\nC->D\nD->C\nE->F\nF->E\nG->H\nH->G\n");
  closureOracle oracle(pairs.model.groupLeft(), pairs.model.groupRight(), pairs.model.nameCount(),
                       pairs.model.components());
  const auto reference = referenceKeys(pairs.list, pairs.components[0]);
  ASSERT_EQ(reference.size(), 16U);
  for (const std::size_t budget : {std::size_t{8}, std::size_t{100000}, std::size_t{1000000}}) {
    SCOPED_TRACE(budget);
    const auto f = formOf(oracle, 0, pairs.model.components()[0], budget);
    if (budget < 256) { // nor could all 256 subsets be tried
      EXPECT_EQ(f.form, normalForm::undecided);
      continue;
    }
    EXPECT_EQ(static_cast<int>(f.form), referenceForm(pairs.list, pairs.components[0]));
    EXPECT_EQ(pairs.keySet(f.keys), reference);
  }
  // The keys of U stop where their budget ends, with true keys only.
  const auto cover = minimalCover(pairs.model);
  const auto none = candidateKeys(pairs.model.nameCount(), cover, 100, 1);
  EXPECT_FALSE(none.complete);
  EXPECT_EQ(none.budget, 1U);
  EXPECT_TRUE(none.keys.empty());
  const auto some = candidateKeys(pairs.model.nameCount(), cover, 100, 60);
  EXPECT_FALSE(some.complete);
  EXPECT_EQ(some.budget, 60U);
  EXPECT_FALSE(some.keys.empty());
  EXPECT_LT(some.keys.size(), 16U);
  for (const auto& k : some.keys) {
    EXPECT_TRUE(reference.contains(pairs.names(k)));
  }
  const auto all = candidateKeys(pairs.model.nameCount(), cover, 100);
  EXPECT_TRUE(all.complete);
  EXPECT_EQ(all.budget, 0U);
  EXPECT_EQ(pairs.keySet(all.keys), reference);
  // The chase of three components that join losslessly takes a few steps.
  const subject chain("A,B\nB,C\nC,D\n\nA->B\nB->C\nC->D\n");
  const auto chainCover = minimalCover(chain.model);
  const auto cut = chase(chain.model, chainCover, 1);
  EXPECT_FALSE(cut.lossless);
  EXPECT_EQ(cut.why, losslessJoin::reason::undecided);
  EXPECT_EQ(losslessReasonOf(chain.model, cut), "the chase would take more than 1 steps");
  EXPECT_TRUE(chase(chain.model, chainCover, 100).lossless);
}

} // namespace

namespace {

// A proposal judged by the reference models: it reads back as an input with
// the same dependencies; it joins losslessly; no component lies within
// another; each is in the form asked for; the 3NF synthesis preserves every
// dependency in the textbook sense; and the staged verdict it states is the
// reference model's.
void expectSoundProposal(const subject& s, proposalKind kind) {
  const auto reduced = reduceCover(s.model);
  const auto keys = candidateKeys(s.model.nameCount(), reduced.dependencies, 1000);
  const auto made = propose(kind, s.input, s.model, reduced, keys, "out");
  const subject written(made.bytes);
  ASSERT_EQ(written.list.size(), s.list.size());
  std::vector<attrSet> components = written.components;
  if (!s.u.empty()) {
    EXPECT_TRUE(referenceLossless(s.list, s.u, components).lossless);
  }
  for (std::size_t i = 0; i < components.size(); ++i) {
    for (std::size_t j = 0; j < components.size(); ++j) {
      EXPECT_FALSE(i != j && std::includes(components[j].begin(), components[j].end(),
                                           components[i].begin(), components[i].end()));
    }
    const int form = referenceForm(s.list, components[i]);
    EXPECT_LE(form, kind == proposalKind::third ? 1 : 0);
  }
  const relat& deps = written.input.dependencies();
  const attrs& schema = written.input.schema();
  bool textbook = true;
  for (std::size_t d = 0; d < deps.dependencyCount(); ++d) {
    const auto reached = referenceTextbookReached(deps, schema, d);
    const auto right = deps.rightSide(d);
    textbook =
        textbook && std::includes(reached.begin(), reached.end(), right.begin(), right.end());
  }
  if (kind == proposalKind::third) {
    EXPECT_TRUE(textbook);
  }
  EXPECT_EQ(made.textbookLost.empty(), textbook);
  EXPECT_EQ(made.stagedPreserved, referenceVerdict(deps, schema));
}

TEST(Proposals, AreSoundByTheReferenceModelsOnRandomInputs) {
  for (std::uint64_t seed = 1; seed <= 1500; ++seed) {
    inputMaker maker(seed);
    auto in = maker.make();
    if (!usable(in)) {
      continue;
    }
    const std::string bytes = bytesOf(in.components, in.dependencies);
    SCOPED_TRACE(testing::PrintToString(bytes));
    const subject s(bytes);
    try {
      expectSoundProposal(s, proposalKind::third);
      expectSoundProposal(s, proposalKind::bcnf);
    } catch (const failure& why) {
      // Only a name that no component line can hold stops a proposal.
      EXPECT_STREQ(why.what(),
                   "a proposed component holds a name that a component line cannot hold");
    }
    if (HasFailure()) {
      return;
    }
  }
}

// The decomposition as first written: the first pair a, b of y in id order
// with a in closure(y - a - b), tried pair by pair from the start each time.
std::vector<std::vector<nameId>> pairByPairBcnf(const designModel& model,
                                                std::span<const singleDependency> cover) {
  closureOracle oracle = oracleOf(model.nameCount(), cover);
  std::vector<nameId> all(model.nameCount());
  for (std::size_t id = 0; id < all.size(); ++id) {
    all[id] = static_cast<nameId>(id);
  }
  const auto pair = [&](const std::vector<nameId>& y) -> std::optional<std::pair<nameId, nameId>> {
    for (const nameId a : y) {
      for (const nameId b : y) {
        std::vector<nameId> rest;
        std::copy_if(y.begin(), y.end(), std::back_inserter(rest),
                     [&](nameId id) { return id != a && id != b; });
        if (a != b && !oracle.reachedOf(rest, std::span<const nameId>(&a, 1)).empty()) {
          return std::pair{a, b};
        }
      }
    }
    return std::nullopt;
  };
  std::vector<std::vector<nameId>> work{all};
  std::vector<std::vector<nameId>> done;
  while (!work.empty()) {
    auto r = std::move(work.back());
    work.pop_back();
    auto y = r;
    std::optional<nameId> split;
    while (const auto found = pair(y)) {
      split = found->first;
      y.erase(std::find(y.begin(), y.end(), found->second));
    }
    if (!split) {
      done.push_back(std::move(r));
      continue;
    }
    done.push_back(y);
    r.erase(std::find(r.begin(), r.end(), *split));
    work.push_back(std::move(r));
  }
  std::reverse(done.begin(), done.end());
  std::vector<std::vector<nameId>> kept;
  for (std::size_t i = 0; i < done.size(); ++i) {
    bool within = done[i].empty();
    for (std::size_t j = 0; j < done.size() && !within; ++j) {
      within = j != i &&
               std::includes(done[j].begin(), done[j].end(), done[i].begin(), done[i].end()) &&
               (done[j].size() > done[i].size() || j < i);
    }
    if (!within) {
      kept.push_back(done[i]);
    }
  }
  return kept;
}

// Proposes with `budgets` and checks every claim against the analysis of
// what was written; counts the proposals cut by a budget or with an
// undecided join.
void checkClaims(proposalKind kind, const subject& s, const reducedCover& cover,
                 const keyList& keys, const proposalBudgets& budgets, std::size_t& cut,
                 std::size_t& undecided) {
  try {
    const auto made = propose(kind, s.input, s.model, cover, keys, "out", budgets);
    EXPECT_EQ(proposalDisagreement(kind, s.input, made), "");
    cut += made.cutAt > 0 ? 1 : 0;
    undecided += made.joinUndecided() ? 1 : 0;
  } catch (const failure& why) {
    EXPECT_STREQ(why.what(), "a proposed component holds a name that a component line cannot hold");
  }
}

// Every claim of both proposals agrees with the analysis of what they wrote,
// with the programs' budgets and with budgets small enough to bite: the
// keys of U cut before the first, the BCNF splits, the chase and the forms.
TEST(Proposals, ClaimOnlyWhatTheAnalysisOfTheirOutputFinds) {
  const proposalBudgets tiny{30, 3, 4, 1};
  std::mt19937_64 random(7);
  std::size_t cut = 0;
  std::size_t undecided = 0;
  for (std::uint64_t seed = 1; seed <= 1500; ++seed) {
    inputMaker maker(seed);
    auto in = seed % 3 == 0 ? makeManyComponents(random) : maker.make();
    if (!usable(in)) {
      continue;
    }
    const std::string bytes = bytesOf(in.components, in.dependencies);
    SCOPED_TRACE(testing::PrintToString(bytes));
    const subject s(bytes);
    const auto reduced = reduceCover(s.model);
    const auto& cover = reduced.dependencies;
    const auto keys =
        candidateKeys(s.model.nameCount(), cover, 1000, seed % 2 == 0 ? 1 : keyBudget);
    for (const auto kind : {proposalKind::third, proposalKind::bcnf}) {
      for (const auto& budgets : {proposalBudgets{}, tiny}) {
        checkClaims(kind, s, reduced, keys, budgets, cut, undecided);
      }
    }
    // The key found name by name is a key, and the BCNF decomposition is the
    // one the pair-by-pair search finds.
    if (!s.u.empty() && s.u.size() <= 8) {
      EXPECT_TRUE(referenceKeys(s.list, s.u).contains(s.names(oneKey(s.model.nameCount(), cover))));
    }
    EXPECT_EQ(decomposeBcnf(s.model, cover).components, pairByPairBcnf(s.model, cover));
    if (HasFailure()) {
      return;
    }
  }
  // The small budgets did bite.
  EXPECT_GT(cut, 100U);
  EXPECT_GT(undecided, 100U);
}

// A key of U held through one wide component: the search for the keys runs
// out before the first, yet the synthesis holds a key, and every name.
TEST(Proposals, TheSynthesisHoldsAKeyOfUWhenTheKeyListIsCut) {
  std::string wide;
  for (int i = 0; i < 30; ++i) {
    wide += (i > 0 ? "," : "") + ("c" + std::to_string(i));
  }
  for (const bool withW : {true, false}) {
    std::string bytes = wide;
    bytes += ",h,z\n\nh->";
    bytes += wide;
    bytes += "\n";
    bytes += wide;
    bytes += "->h\n";
    bytes += withW ? "y->w\n" : "";
    const subject s(bytes);
    const auto cover = reduceCover(s.model);
    const auto keys = candidateKeys(s.model.nameCount(), cover.dependencies, 100, 1);
    ASSERT_TRUE(keys.keys.empty());
    const auto made = propose(proposalKind::third, s.input, s.model, cover, keys, "out");
    EXPECT_EQ(proposalDisagreement(proposalKind::third, s.input, made), "");
    EXPECT_TRUE(made.join.lossless);
    const attrSet key = withW ? attrSet{"h", "y", "z"} : attrSet{"h", "z"};
    EXPECT_EQ(s.names(made.components.back()), key);
  }
}

// A chain of 60 names in one component: its BCNF split runs out of budget,
// and the components left whole are said not to be in BCNF; the whole split
// fits a larger one.
TEST(Proposals, TheBcnfSplitStopsAtItsBudgetLosslessly) {
  std::string names = "a0";
  std::string chain;
  for (int i = 1; i < 60; ++i) {
    names += ",a" + std::to_string(i);
    chain += "a" + std::to_string(i - 1) + "->a" + std::to_string(i) + "\n";
  }
  const subject s(names + "\n\n" + chain);
  const auto cover = reduceCover(s.model);
  const auto keys = candidateKeys(s.model.nameCount(), cover.dependencies, 100);
  const auto cutShort =
      propose(proposalKind::bcnf, s.input, s.model, cover, keys, "out", {2000, chaseBudget, 1000});
  EXPECT_EQ(cutShort.cutAt, 2000U);
  EXPECT_EQ(proposalDisagreement(proposalKind::bcnf, s.input, cutShort), "");
  EXPECT_TRUE(cutShort.join.lossless);
  EXPECT_TRUE(std::any_of(cutShort.forms.begin(), cutShort.forms.end(),
                          [](normalForm f) { return f != normalForm::bcnf; }));
  const auto whole = propose(proposalKind::bcnf, s.input, s.model, cover, keys, "out");
  EXPECT_EQ(whole.cutAt, 0U);
  EXPECT_EQ(whole.components.size(), 59U);
  EXPECT_TRUE(std::all_of(whole.forms.begin(), whole.forms.end(),
                          [](normalForm f) { return f == normalForm::bcnf; }));
}

// No names: no component, and so, as the analysis says, no lossless join.
TEST(Proposals, OfAnEmptyInputClaimNoLosslessJoin) {
  const subject s("");
  const auto cover = reduceCover(s.model);
  const auto keys = candidateKeys(0, cover.dependencies, 100);
  for (const auto kind : {proposalKind::third, proposalKind::bcnf}) {
    const auto made = propose(kind, s.input, s.model, cover, keys, "out");
    EXPECT_TRUE(made.components.empty());
    EXPECT_FALSE(made.join.lossless);
    EXPECT_EQ(made.join.why, losslessJoin::reason::noComponent);
    EXPECT_EQ(proposalDisagreement(kind, s.input, made), "");
  }
}

} // namespace

namespace {

// names n0, n1, ... and the ids of the first `count`.
std::vector<std::string> numbered(std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    names.push_back("n" + std::to_string(i));
  }
  return names;
}

TEST(Budgets, AFormCountsTheStepsOfItsClosuresNotTheirNumber) {
  // {a, b, c, d}: c and d determine each other, and so do a and b, but a
  // reaches b only along a chain of 100 names outside the component, which
  // every closure that holds a walks: a few dozen closures, thousands of
  // steps.
  std::string bytes = "a,b,c,d\n\nc->d\nd->c\nb->a\na->x0\n";
  for (int i = 0; i < 99; ++i) {
    bytes += "x" + std::to_string(i) + "->x" + std::to_string(i + 1) + "\n";
  }
  bytes += "x99->b\n";
  const subject s(bytes);
  closureOracle oracle(s.model.groupLeft(), s.model.groupRight(), s.model.nameCount(),
                       s.model.components());
  const auto cut = formOf(oracle, 0, s.model.components()[0], 400);
  EXPECT_EQ(cut.form, normalForm::undecided);
  EXPECT_EQ(cut.undecidedWhy, "its keys and form would take more than 400 closure steps");
  EXPECT_GT(cut.steps, 400U);
  // Each search (by keys, then by subsets) stops a closure or so past its end.
  EXPECT_LT(cut.steps, 4 * 400U);
  const auto exact = formOf(oracle, 0, s.model.components()[0]);
  ASSERT_NE(exact.form, normalForm::undecided);
  EXPECT_EQ(s.keySet(exact.keys), referenceKeys(s.list, s.components[0]));
  EXPECT_EQ(static_cast<int>(exact.form), referenceForm(s.list, s.components[0]));
  EXPECT_GT(exact.steps, 400U);
}

TEST(Budgets, TheFormsOfAllComponentsShareOneBudget) {
  // Eight components of 12 names with no dependency: each costs the same,
  // so once the shared budget is spent the rest are undecided, in order.
  const auto names = numbered(std::size_t{12} * 8);
  std::vector<std::vector<nameId>> components(8);
  for (nameId id = 0; id < names.size(); ++id) {
    components[id / 12].push_back(id);
  }
  const designModel model(names, components, {});
  closureOracle oracle(model.groupLeft(), model.groupRight(), model.nameCount(),
                       model.components());
  const auto whole = formsOf(oracle, model.components());
  ASSERT_EQ(whole.size(), 8U);
  const std::size_t one = whole[0].steps;
  for (const auto& f : whole) {
    EXPECT_EQ(f.form, normalForm::bcnf);
    EXPECT_EQ(f.steps, one);
  }
  const auto shared = formsOf(oracle, model.components(), formBudget, 3 * one);
  for (std::size_t c = 0; c < 8; ++c) {
    SCOPED_TRACE(c);
    if (c < 3) {
      EXPECT_EQ(shared[c].form, normalForm::bcnf);
    } else {
      EXPECT_EQ(shared[c].form, normalForm::undecided);
      EXPECT_EQ(shared[c].undecidedWhy, "the forms of all components would take more than " +
                                            std::to_string(3 * one) + " closure steps");
    }
  }
}

TEST(Budgets, ACutCoverIsStillEquivalentAndSaysSo) {
  // Reducing the left sides and dropping implied lines each take steps: at
  // every budget the cover is equivalent to F, and minimal where not cut.
  const subject s("A,B,C,D,E,F\n\nA,B,C,D->E\nA->B\nB->C\nA->C\nE->F\nA,E->F\nC,D->A\n");
  bool someCut = false;
  for (std::size_t budget = 1; budget <= 400; budget += 3) {
    SCOPED_TRACE(budget);
    const auto cover = reduceCover(s.model, budget);
    const auto g = s.listOf(cover.dependencies);
    for (const auto& x : subsetsOf(s.u)) {
      ASSERT_EQ(referenceClosure(g, x), referenceClosure(s.list, x)) << "not equivalent to F";
    }
    for (const auto& d : cover.dependencies) {
      EXPECT_FALSE(std::binary_search(d.left.begin(), d.left.end(), d.right)) << "trivial";
    }
    if (cover.budget == 0) {
      expectMinimalCover(s, cover.dependencies);
    } else {
      EXPECT_EQ(cover.budget, budget);
      someCut = true;
    }
  }
  EXPECT_TRUE(someCut);
  EXPECT_EQ(reduceCover(s.model).budget, 0U);
  EXPECT_EQ(reduceCover(s.model).dependencies, minimalCover(s.model));
}

TEST(Budgets, ACoverTooWideToSplitIsUndecidedAndSoIsAllThatNeedsIt) {
  // Split, A,B -> A,C,D holds A,B -> C and A,B -> D (6 ids) and X -> Y two:
  // 8 in all. The names of a left side on the right are not counted.
  const subject s("A,B,C\nC,D,X,Y\n\nA,B->A,C,D\nX->Y\n");
  const auto whole = analyse(s.input, s.model, 100, {}, 8);
  EXPECT_EQ(whole.splitIds, 0U);
  EXPECT_EQ(whole.cover, minimalCover(s.model));
  EXPECT_TRUE(whole.keys.complete);
  EXPECT_NE(whole.components[0].form, normalForm::undecided);

  const auto cut = analyse(s.input, s.model, 100, {}, 7);
  EXPECT_EQ(cut.splitIds, 8U);
  EXPECT_EQ(cut.splitLimit, 7U);
  EXPECT_TRUE(cut.cover.empty());
  EXPECT_TRUE(cut.keys.keys.empty());
  EXPECT_FALSE(cut.keys.complete);
  EXPECT_TRUE(cut.join.undecided());
  EXPECT_FALSE(cut.join.lossless);
  ASSERT_EQ(cut.components.size(), 2U);
  for (const auto& form : cut.components) {
    EXPECT_EQ(form.form, normalForm::undecided);
    EXPECT_EQ(form.undecidedWhy, "the cover is undecided");
  }
  EXPECT_EQ(cut.stagedPreserved, whole.stagedPreserved);
  EXPECT_EQ(cut.textbookPreserved, whole.textbookPreserved);

  std::string text;
  outputBuffer out([&](std::string_view bytes) { text += bytes; });
  writeDesignText(out, "in.txt", s.input, s.model, cut);
  designJson json(out);
  json.add("in.txt", s.model, cut);
  json.finish();
  out.flush();
  const std::string why = "split into single dependencies, it would hold 8 names, more than 7";
  EXPECT_NE(text.find("\ncover: undecided: " + why +
                      "\ncandidate keys of U (0, stopped short: the cover is undecided):\n"
                      "lossless join: undecided: the cover is undecided\n"
                      "component on line 1 {A, B, C}: undecided: the cover is undecided\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("cover": null, "coverReason": ")" + why +
                      R"(", "keys": [], )"
                      R"("keysComplete": false, "lossless": null, )"
                      R"("losslessReason": "the cover is undecided", )"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("keys": null, "normalForm": "undecided", )"), std::string::npos);

  // Names outside every component need no cover to tell.
  const subject outside("A,B\n\nA,B->C\n");
  const auto lacking = analyse(outside.input, outside.model, 100, {}, 1);
  EXPECT_EQ(lacking.splitIds, 3U);
  EXPECT_EQ(lacking.join.why, losslessJoin::reason::outsideU);
}

TEST(Budgets, TheKeySearchCountsTheKeysItComparesWith) {
  // Six pairs that determine each other: 64 keys, each new candidate
  // compared with those found before.
  std::string bytes = "A,B,C,D,E,F,G,H,I,J,K,L\n\n";
  for (char c = 'A'; c < 'M'; c += 2) {
    const std::string a(1, c);
    const std::string b(1, static_cast<char>(c + 1));
    bytes.append(a).append("->").append(b).append("\n");
    bytes.append(b).append("->").append(a).append("\n");
  }
  const subject s(bytes);
  const auto cover = minimalCover(s.model);
  const auto all = candidateKeys(s.model.nameCount(), cover, 100000);
  ASSERT_TRUE(all.complete);
  EXPECT_EQ(all.keys.size(), 64U);
  EXPECT_EQ(s.keySet(all.keys), referenceKeys(s.list, s.u));
  // The comparisons alone grow with the square of the keys: a budget of a
  // few steps per key and dependency stops the search short.
  const auto cut = candidateKeys(s.model.nameCount(), cover, 100000, std::size_t{64} * 12 * 8);
  EXPECT_FALSE(cut.complete);
  EXPECT_EQ(cut.budget, 64U * 12 * 8);
  EXPECT_LT(cut.keys.size(), 64U);
  EXPECT_FALSE(cut.keys.empty());
  for (const auto& k : cut.keys) {
    EXPECT_TRUE(all.keys.end() != std::find(all.keys.begin(), all.keys.end(), k));
  }
}

TEST(Budgets, TheChaseOfALongChainStopsAtItsBudget) {
  // Components {a_i, a_i+1} along a_i -> a_i+1: the chased rows fill with
  // the square of the chain; the budget bounds the cells made.
  std::string bytes;
  std::string deps;
  for (int i = 0; i < 80; ++i) {
    const auto a = "a" + std::to_string(i);
    const auto b = "a" + std::to_string(i + 1);
    bytes += a;
    bytes += "," + b + "\n";
    deps += a;
    deps += "->" + b + "\n";
  }
  const subject s(bytes + "\n" + deps);
  const auto cover = minimalCover(s.model);
  EXPECT_TRUE(chase(s.model, cover).lossless);
  const auto cut = chase(s.model, cover, 2000);
  EXPECT_EQ(cut.why, losslessJoin::reason::undecided);
  EXPECT_EQ(cut.budget, 2000U);
  // The components preserve the chain: the closure of the first component
  // holds the whole chain, found in steps along it, not its square.
  EXPECT_TRUE(preservedJoin(s.model, cover, {}, 200, 2000).lossless);
  const auto closuresCut = preservedJoin(s.model, cover, {}, 50, 2000);
  EXPECT_EQ(closuresCut.why, losslessJoin::reason::undecided);
  EXPECT_EQ(closuresCut.budget, 2000U);
}

// Components {a_i, b_i, c_i, d_i, a_i+1} along a_i -> a_i+1, with
// a_i <-> b_i, b_i -> a_i+1 (one of the two ways to a_i+1 is implied) and
// a_i,c_i -> d_i (whose a_i alone reaches the rest of the chain, but not
// d_i).
std::string smallChain(int n) {
  std::string components;
  std::string deps;
  for (int i = 0; i < n; ++i) {
    const auto name = [&](char letter) { return letter + std::to_string(i); };
    const std::string next = "a" + std::to_string(i + 1);
    for (const char letter : {'a', 'b', 'c', 'd'}) {
      components.append(name(letter)).append(",");
    }
    components.append(next).append("\n");
    const std::string lines[][2] = {{name('a'), name('b')},
                                    {name('b'), name('a')},
                                    {name('a'), next},
                                    {name('b'), next},
                                    {name('a') + "," + name('c'), name('d')}};
    for (const auto& line : lines) {
      deps.append(line[0]).append("->").append(line[1]).append("\n");
    }
  }
  components += '\n';
  return components + deps;
}

TEST(Budgets, TheCoverOfAChainOfSmallTablesTakesStepsPerTable) {
  // Minimal on a short chain, by the reference.
  const subject few(smallChain(3));
  expectMinimalCover(few, minimalCover(few.model));
  // On a long one, the searches that find nothing (d_i from a_i, a cone back
  // from a_i+1) must stop at the table, not run along the chain: a budget of
  // a few hundred steps per table is enough.
  constexpr int n = 3000;
  const subject many(smallChain(n));
  const auto cover = reduceCover(many.model, std::size_t{400} * n);
  EXPECT_EQ(cover.budget, 0U);
  EXPECT_EQ(cover.dependencies.size(), std::size_t{4} * n);
}

TEST(Budgets, TheWritersSayWhatWasCut) {
  const subject s("A,B\n\nA->B\n");
  designAnalysis analysis;
  analysis.cover = minimalCover(s.model);
  analysis.coverBudget = 7;
  analysis.keys = candidateKeys(s.model.nameCount(), analysis.cover, 100);
  analysis.join = chase(s.model, analysis.cover);
  analysis.components.resize(1);
  analysis.components[0].undecidedWhy = "its keys and form would take more than 9 closure steps";
  std::string text;
  outputBuffer out([&](std::string_view bytes) { text += bytes; });
  writeDesignText(out, "in.txt", s.input, s.model, analysis);
  designJson json(out);
  json.add("in.txt", s.model, analysis);
  json.finish();
  out.flush();
  EXPECT_NE(text.find("\ncover (1 dependency; equivalent, but maybe not minimal: its reduction "
                      "would take more than 7 steps):\n  A->B\n"),
            std::string::npos);
  EXPECT_NE(text.find("component on line 1 {A, B}: undecided: its keys and form would take more "
                      "than 9 closure steps\n"),
            std::string::npos);
  EXPECT_NE(text.find(R"("cover": [{"left": ["A"], "right": ["B"]}], "coverMinimal": false, )"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("normalForm": "undecided", "undecidedReason": "its keys and form would )"
                      R"(take more than 9 closure steps", "violation": null)"),
            std::string::npos)
      << text;
  analysis.coverBudget = 0;
  text.clear();
  writeDesignText(out, "in.txt", s.input, s.model, analysis);
  designJson again(out);
  again.add("in.txt", s.model, analysis);
  again.finish();
  out.flush();
  EXPECT_NE(text.find("\nminimal cover (1 dependency):\n"), std::string::npos);
  EXPECT_EQ(text.find("coverMinimal"), std::string::npos);
}

} // namespace

namespace {

// The first line of an input whose names are `first` and k0 .. k<count-1>,
// and the lines of the chain k0 -> k1 -> ... -> k<count-1>.
struct keyChain {
  // The input: its names, then `before`, the chain and `after` as lines.
  std::string input(const char* before, const char* after) const {
    std::string bytes = names;
    bytes += "\n\n";
    bytes += before;
    bytes += lines;
    bytes += after;
    return bytes;
  }
  std::string names, lines;
};
keyChain chainOfKeys(const std::string& first, int count) {
  keyChain made{first, ""};
  for (int i = 0; i < count; ++i) {
    made.names += ",k";
    made.names += std::to_string(i);
    if (i > 0) {
      made.lines += "k";
      made.lines += std::to_string(i - 1);
      made.lines += "->k";
      made.lines += std::to_string(i);
      made.lines += "\n";
    }
  }
  return made;
}

// A chain of 600 keys k0 -> k1 -> ... -> k599, and c with two ways to it:
// k0 -> c and d,e -> c. The closure of k0 runs far past where the cover's
// dropping first looks for a proof that it misses d or e, so whether k0 -> c
// is kept rests on that proof: kept exactly when the chain (or a name beside
// it) does not derive both d and e.
TEST(Design, CoverKeepsADependencyExactlyWhenNothingElseLeadsBack) {
  const struct {
    const char* what;
    const char* lines;
    bool kept;
  } cases[] = {
      {"e from nothing the chain holds", "k599->d\nz->e\n", true},
      {"both from the chain's end", "k599->d\nk599->e\n", false},
      {"e from a composite of the chain", "k599->d\nk3,k450->e\n", false},
      {"e from a composite one side of which is not derived", "k599->d\nk3,z->e\n", true},
      {"d and e from a name beside the chain", "y->d\ny->e\nk420->y\n", false},
      {"d and e only from c", "c->d\nc->e\n", true},
  };
  const keyChain chain = chainOfKeys("c,d,e,y,z", 600);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const subject s(chain.input("k0->c\nd,e->c\n", c.lines));
    const auto cover = minimalCover(s.model);
    const auto g = s.listOf(cover);
    const bool kept = std::any_of(g.begin(), g.end(), [](const auto& d) {
      return d.left == attrSet{"k0"} && d.right == attrSet{"c"};
    });
    EXPECT_EQ(kept, c.kept);
    // The cover still derives from k0 what F does.
    EXPECT_EQ(referenceClosure(g, {"k0"}), referenceClosure(s.list, {"k0"}));
  }
}

} // namespace

namespace {

// A chain of 900 keys k0 -> ... -> k899 and d,k0 -> d's one way in: the
// closure of k0 runs past where the left reduction first looks for a proof
// that it misses d, so whether c is extraneous rests on that proof: it is
// exactly when the chain derives c, and then k0 -> d is the only way to d.
TEST(Design, LeftSidesLoseANameExactlyWhenTheRestDerivesIt) {
  const struct {
    const char* what;
    const char* lines;
    attrSet left;
  } cases[] = {
      {"c from the chain's end", "k899->c\n", {"k0"}},
      {"c from a composite one side of which is not derived", "k899,z->c\n", {"c", "k0"}},
      {"c from a name of the chain and one beside it", "k899->y\nk10->z\ny,z->c\n", {"k0"}},
      {"c from a name beside the chain alone", "k899->y\ny,z->c\n", {"c", "k0"}},
  };
  const keyChain chain = chainOfKeys("c,d,y,z", 900);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const subject s(chain.input("c,k0->d\n", c.lines));
    const auto g = s.listOf(minimalCover(s.model));
    std::vector<attrSet> lefts;
    for (const auto& d : g) {
      if (d.right == attrSet{"d"}) {
        lefts.push_back(d.left);
      }
    }
    EXPECT_EQ(lefts, std::vector<attrSet>{c.left});
    EXPECT_EQ(referenceClosure(g, {"c", "k0"}), referenceClosure(s.list, {"c", "k0"}));
  }
}

} // namespace
