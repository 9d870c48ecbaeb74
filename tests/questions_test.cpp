// The exercises' questions (closure with its steps, implication,
// equivalence, projections, violations, requirements) against the reference
// models on seeded random inputs, and on textbook cases.
#include "questions.h"

#include "design.h"
#include "design_reference.h"
#include "failure.h"
#include "random_inputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>

namespace {

// One input read as fddesign reads it, with its plain counterparts.
struct subject {
  explicit subject(const std::string& text) : input(text), model(input) {
    const relat& deps = input.dependencies();
    for (std::size_t k = 0; k < deps.dependencyCount(); ++k) {
      list.push_back({deps.leftSide(k), deps.rightSide(k)});
      auto& right = groups[deps.leftSide(k)];
      const auto r = deps.rightSide(k);
      right.insert(r.begin(), r.end());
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

  inputFile input;
  designModel model;
  referenceList list;
  std::map<attrSet, attrSet> groups; // F by left-hand side
  attrSet u;
};

bool within(const attrSet& a, const attrSet& b) {
  return std::includes(b.begin(), b.end(), a.begin(), a.end());
}

// The steps replayed from `start`: each fires a group of F whose left side
// is held, shows its whole right side, and adds exactly what was not held.
// Returns what they hold in the end.
attrSet replay(const subject& s, const std::vector<closureStep>& steps, attrSet held) {
  for (const auto& step : steps) {
    const attrSet left = s.names(step.left);
    const attrSet added = s.names(step.added);
    EXPECT_TRUE(within(left, held));
    EXPECT_EQ(s.names(step.right), s.groups.at(left));
    EXPECT_FALSE(added.empty());
    for (const auto& a : s.names(step.right)) {
      EXPECT_EQ(added.contains(a), !held.contains(a));
    }
    held.insert(added.begin(), added.end());
  }
  return held;
}

void compareClosures(const subject& s) {
  closureQuestions questions(s.model);
  for (const auto& x : subsetsOf(s.u)) {
    const auto ids = s.idsOf(x);
    const auto answer = questions.closure(ids);
    const attrSet expected = referenceClosure(s.list, x);
    ASSERT_EQ(s.names(answer.names), expected) << testing::PrintToString(x);
    EXPECT_EQ(replay(s, answer.steps, x), expected);
    EXPECT_EQ(answer.superkey, expected == s.u);
    const bool key = expected == s.u && std::none_of(x.begin(), x.end(), [&](const auto& b) {
                       attrSet less = x;
                       less.erase(b);
                       return referenceClosure(s.list, less) == s.u;
                     });
    EXPECT_EQ(answer.key, key) << testing::PrintToString(x);
  }
}

void compareImplications(const subject& s, std::mt19937_64& random) {
  closureQuestions questions(s.model);
  const auto subsets = subsetsOf(s.u);
  std::uniform_int_distribution<std::size_t> any(0, subsets.size() - 1);
  for (int i = 0; i < 20; ++i) {
    const attrSet& x = subsets[any(random)];
    const attrSet& y = subsets[any(random)];
    const auto answer = questions.implication(s.idsOf(x), s.idsOf(y));
    const attrSet closed = referenceClosure(s.list, x);
    ASSERT_EQ(answer.implied, referenceImplies(s.list, x, y));
    attrSet missing;
    std::set_difference(y.begin(), y.end(), closed.begin(), closed.end(),
                        std::inserter(missing, missing.end()));
    EXPECT_EQ(s.names(answer.missing), missing);
    if (answer.implied) {
      EXPECT_TRUE(within(y, replay(s, answer.steps, x)));
    } else {
      EXPECT_TRUE(answer.steps.empty());
    }
  }
}

// A minimal cover of the projection: its closures within c are those of F,
// every left side is minimal and no dependency is implied by the others.
void compareProjections(const subject& s, const std::vector<projectionAnswer>& projections) {
  ASSERT_EQ(projections.size(), s.model.components().size());
  for (std::size_t c = 0; c < projections.size(); ++c) {
    const attrSet names = s.names(s.model.components()[c]);
    ASSERT_TRUE(projections[c].cover) << projections[c].undecidedWhy;
    referenceList cover;
    for (const auto& d : *projections[c].cover) {
      cover.push_back({s.names(d.left), {std::string(s.model.name(d.right))}});
      EXPECT_TRUE(within(cover.back().left, names) && names.contains(*cover.back().right.begin()));
    }
    const auto whole = referenceProjection(s.list, names);
    for (const auto& x : subsetsOf(names)) {
      ASSERT_EQ(referenceClosure(cover, x), referenceClosure(whole, x));
    }
    for (std::size_t i = 0; i < cover.size(); ++i) {
      auto others = cover;
      others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
      EXPECT_FALSE(referenceImplies(others, cover[i].left, cover[i].right));
      for (const auto& b : cover[i].left) {
        attrSet less = cover[i].left;
        less.erase(b);
        EXPECT_FALSE(referenceImplies(whole, less, cover[i].right));
      }
    }
  }
}

std::string randomInput(std::uint64_t seed) {
  inputMaker maker(seed);
  auto in = maker.make();
  while (!usable(in)) {
    in = maker.make();
  }
  const auto more = maker.make().dependencies;
  in.dependencies.insert(in.dependencies.end(), more.begin(), more.end());
  return bytesOf(in.components, in.dependencies);
}

TEST(Questions, AgreeWithTheReferenceModelsOnRandomInputs) {
  std::mt19937_64 random(7);
  for (std::uint64_t seed = 1; seed <= 400; ++seed) {
    const std::string bytes = randomInput(seed);
    SCOPED_TRACE(testing::PrintToString(bytes));
    const subject s(bytes);
    compareClosures(s);
    compareImplications(s, random);
    const auto cover = minimalCover(s.model);
    compareProjections(s, projectionsOf(s.model, cover));
    compareProjections(s,
                       projectionsOf(s.model, cover, projectionBudget, projectionMethod::subsets));
    if (HasFailure()) {
      return;
    }
  }
}

// Along chains of many small components, most names lie outside each one:
// the projection then comes from eliminating them.
TEST(Questions, ProjectionsAlongChainsAgreeWithTheReferenceModel) {
  std::mt19937_64 random(11);
  for (int i = 0; i < 300; ++i) {
    const auto in = manyComponentsMaker(random).make();
    const std::string bytes = bytesOf(in.components, in.dependencies);
    SCOPED_TRACE(testing::PrintToString(bytes));
    const subject s(bytes);
    compareProjections(s, projectionsOf(s.model, minimalCover(s.model)));
    if (HasFailure()) {
      return;
    }
  }
}

// Each violation listed violates the component's next higher form by the
// definitions; the first is the one the analysis shows, the others are
// dependencies of the cover.
void compareViolations(const subject& s, const designAnalysis& analysis) {
  const auto violations = violationsOf(s.model, analysis);
  for (std::size_t c = 0; c < violations.size(); ++c) {
    const auto& form = analysis.components[c];
    const attrSet names = s.names(s.model.components()[c]);
    const auto keys = referenceKeys(s.list, names);
    EXPECT_EQ(violations[c].empty(),
              form.form == normalForm::bcnf || form.form == normalForm::undecided);
    for (std::size_t i = 0; i < violations[c].size(); ++i) {
      const auto& d = violations[c][i];
      const attrSet x = s.names(d.left);
      const std::string a(s.model.name(d.right));
      if (i == 0) {
        EXPECT_EQ(d, form.violation);
      } else {
        EXPECT_NE(std::find(analysis.cover.begin(), analysis.cover.end(), d), analysis.cover.end());
      }
      const bool violates = form.form == normalForm::third ? violatesBcnf(s.list, names, x, a)
                            : form.form == normalForm::second
                                ? violatesThird(s.list, names, keys, x, a)
                                : violatesSecond(keys, x, a, s.list, names);
      EXPECT_TRUE(violates) << c << ": " << testing::PrintToString(x) << "->" << a;
    }
  }
}

TEST(Questions, ViolationsAgreeWithTheDefinitions) {
  int listed = 0;
  for (std::uint64_t seed = 1; seed <= 1000; ++seed) {
    const std::string bytes = randomInput(seed);
    SCOPED_TRACE(testing::PrintToString(bytes));
    const subject s(bytes);
    const auto analysis = analyse(s.input, s.model, 100);
    compareViolations(s, analysis);
    for (const auto& v : violationsOf(s.model, analysis)) {
      listed += v.size() > 1 ? 1 : 0;
    }
    if (HasFailure()) {
      return;
    }
  }
  EXPECT_GT(listed, 20); // components with more than one violation are common
}

// The demands of a grading run, each met or failed as the analysis finds.
TEST(Questions, RequirementsFollowTheAnalysis) {
  const std::vector<requirement> all = {requirement::lossless, requirement::preserved,
                                        requirement::textbookPreserved, requirement::third,
                                        requirement::bcnf};
  const struct {
    const char* input;
    std::vector<requirement> failed;
  } cases[] = {
      {"A,B\nB,C\n\nA->B\nB->C\n", {}},
      {"city,street,zip\n\ncity,street->zip\nzip->city\n", {requirement::bcnf}},
      {"A,B\nA,C\n\nA->B\nB->C\n", {requirement::preserved, requirement::textbookPreserved}},
      {"A,B\nC,D\n\nA->B\n", {requirement::lossless}},
      {"A,B,C\n\nA,B->C\nA->C\n", {requirement::third, requirement::bcnf}},
      {"A,B,C\n\nA->B\nB->C\n", {requirement::third, requirement::bcnf}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const subject s(c.input);
    const auto analysis = analyse(s.input, s.model, 100);
    EXPECT_EQ(failedRequirements(analysis, all), c.failed);
    EXPECT_TRUE(failedRequirements(analysis, {}).empty());
  }
  for (const requirement r : all) {
    EXPECT_EQ(requirementNamed(requirementName(r)), r);
  }
  EXPECT_EQ(requirementNamed("4nf"), std::nullopt);
}

TEST(Questions, AProjectionPastItsBudgetIsUndecided) {
  const subject s("A,B\n\nA->C\nC->D\nD->B\n");
  const auto cover = minimalCover(s.model);
  const auto whole = projectionsOf(s.model, cover);
  ASSERT_TRUE(whole[0].cover);
  EXPECT_EQ(whole[0].cover->size(), 1U); // A->B
  for (const auto method : {projectionMethod::best, projectionMethod::subsets}) {
    const auto cut = projectionsOf(s.model, cover, 2, method);
    EXPECT_FALSE(cut[0].cover);
    EXPECT_EQ(cut[0].undecidedWhy, "it would take more than 2 steps");
  }
}

// The minimal cover of `a`'s dependencies as a dependency block. A lone
// empty name is written as ",", as the input takes it.
std::string coverBlock(const subject& a) {
  const auto text = [&](std::span<const nameId> ids) {
    std::string line;
    for (const nameId id : ids) {
      if (!line.empty()) {
        line += ',';
      }
      line += a.model.name(id);
    }
    return ids.size() == 1 && line.empty() ? std::string(",") : line;
  };
  std::string block = "\n";
  for (const auto& d : minimalCover(a.model)) {
    block.append(text(d.left)).append("->").append(text(std::span(&d.right, 1))).append("\n");
  }
  return block;
}

// What an equivalence answer says `own` has that `other` does not imply:
// nothing only when `other` implies all of `own`; else a left side of
// `own`'s with names of its right side that `other`'s closure lacks.
void checkNotImplied(const equivalenceAnswer& answer,
                     const std::optional<std::pair<std::vector<nameId>, std::vector<nameId>>>& told,
                     const subject& own, const subject& other) {
  if (!told) {
    EXPECT_TRUE(std::all_of(own.list.begin(), own.list.end(), [&](const auto& d) {
      return referenceImplies(other.list, d.left, d.right);
    }));
    return;
  }
  const auto namesOf = [&](const std::vector<nameId>& ids) {
    attrSet s;
    for (const nameId id : ids) {
      s.insert(answer.names[id]);
    }
    return s;
  };
  const attrSet left = namesOf(told->first);
  const attrSet right = namesOf(told->second);
  EXPECT_TRUE(own.groups.contains(left) && within(right, own.groups.at(left)));
  const attrSet closed = referenceClosure(other.list, left);
  for (const auto& name : right) {
    EXPECT_FALSE(closed.contains(name)) << name;
  }
}

// Two lists are equivalent exactly when each implies the other's
// dependencies; each one said not implied is a dependency of its side that
// the other side's closure lacks.
TEST(Questions, EquivalenceAgreesWithMutualImplication) {
  int equivalent = 0;
  for (std::uint64_t seed = 1; seed <= 800; ++seed) {
    const std::string first = randomInput(seed);
    const subject a(first);
    // Every other pair is an input and its own minimal cover, in other words.
    const std::string second = seed % 2 == 0 ? coverBlock(a) : randomInput(seed + 5000);
    std::string both = first;
    both.append("--- \n").append(second);
    SCOPED_TRACE(testing::PrintToString(both));
    const subject b(second);
    const auto answer = equivalenceOf(a.model, b.model);
    ASSERT_EQ(answer.equivalent, referenceEquivalent(a.list, b.list));
    equivalent += answer.equivalent ? 1 : 0;
    checkNotImplied(answer, answer.notImpliedByOther, a, b);
    checkNotImplied(answer, answer.notImpliedByInput, b, a);
    if (HasFailure()) {
      return;
    }
  }
  EXPECT_GT(equivalent, 300); // both answers are well represented
}

TEST(Questions, NamesAndDependenciesAreCutAsTheInputCutsThem) {
  const subject s("A,B,E F\n\nA->B\n");
  EXPECT_EQ(s.names(namesOf(s.model, "B,A,B")), (attrSet{"A", "B"}));
  EXPECT_EQ(s.names(namesOf(s.model, "E F,")), attrSet{"E F"});
  const auto [left, right] = dependencyOf(s.model, "A,E F->B");
  EXPECT_EQ(s.names(left), (attrSet{"A", "E F"}));
  EXPECT_EQ(s.names(right), attrSet{"B"});
  const struct {
    const char* text;
    const char* reason;
  } wrong[] = {
      {"A,C", "no attribute is named 'C'"},
      {"A,,B", "no attribute is named ''"},
      {"A", "'A' is not a dependency (expected names, \"->\", names)"},
      {"A-", "'A-' is not a dependency (expected names, \"->\", names)"},
  };
  for (const auto& w : wrong) {
    const auto why = [&]() -> std::string {
      try {
        dependencyOf(s.model, w.text);
      } catch (const failure& f) {
        return f.what();
      }
      return "";
    }();
    EXPECT_EQ(why, w.reason) << w.text;
  }
}

} // namespace
