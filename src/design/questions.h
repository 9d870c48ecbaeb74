// The questions that exercises ask of a schema beside its analysis: the
// closure of a set of names with the steps that make it, whether F implies a
// dependency, whether two dependency lists are equivalent, and, per
// component, a minimal cover of F's projection onto it and the dependencies
// of the cover that violate its next higher form.
//
// Closures run on the project's index and closure engine (oracle.h), over F
// as the model groups it: one group per distinct left-hand side, its right
// side the union of its lines'. A step of a closure is one group firing.
#pragma once

#include "design.h"
#include "design_model.h"
#include "oracle.h"
#include "sets.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One group of F firing in a closure: its left side and its whole right
// side, and the names it added (those of the right side not yet held).
// All sorted by id.
struct closureStep {
  std::vector<nameId> left, right, added;
};

// The closure of `of` under F: its names (sorted by id), the steps that
// added them, in the order they fired, whether it holds all of U, and
// whether `of` is a key of U (a superkey with no name to spare).
struct closureAnswer {
  std::vector<nameId> of;
  std::vector<nameId> names;
  std::vector<closureStep> steps;
  bool superkey = false;
  bool key = false;
};

// Whether F implies left -> right: `missing` are the names of `right` that
// closure(left) lacks (none when implied); `steps` the closure steps that
// derive `right`, in order, the others left out, when it is implied.
struct implicationAnswer {
  std::vector<nameId> left, right;
  bool implied = false;
  std::vector<nameId> missing;
  std::vector<closureStep> steps;
};

// Closures under one dependency list, with their steps. The list is indexed
// once; each question then costs the part of the list its closure reaches.
class closureQuestions {
public:
  // REQUIRES: left and right of equal length, ids below nameCount.
  closureQuestions(setList left, setList right, std::size_t nameCount);
  explicit closureQuestions(const designModel& model);

  // REQUIRES: `of` sorted, distinct, ids below nameCount.
  closureAnswer closure(std::span<const nameId> of);
  // REQUIRES: both sides sorted, distinct, ids below nameCount.
  implicationAnswer implication(std::span<const nameId> left, std::span<const nameId> right);
  // The names of `wanted` (distinct) that closure(x) lacks, sorted by id.
  std::vector<nameId> missingOf(std::span<const nameId> x, std::span<const nameId> wanted);

private:
  // The closure of `of`, step by step; stops once it holds every name of
  // `goal`, when one is given.
  std::vector<closureStep> walk(std::span<const nameId> of,
                                std::optional<std::span<const nameId>> goal);
  bool holds(nameId id) const { return held_[id] == heldRound_; }

  closureOracle oracle_;
  std::vector<std::uint32_t> held_;
  std::uint32_t heldRound_ = 0;
  std::vector<std::uint32_t> needRound_, need_;
  std::uint32_t needMark_ = 0;
};

// The closure of `names` under F, on the model's groups (for one question:
// it indexes F first).
closureAnswer closureOf(const designModel& model, std::span<const nameId> names);

// The ids of the comma-separated `text`, cut as a line of the input is cut,
// sorted and distinct; a name that is not in U is an error, thrown as an
// input `failure` that names it.
std::vector<nameId> namesOf(const designModel& model, std::string_view text);

// "X->Y" cut as a dependency line of the input is cut, each side as
// namesOf() takes it; an error as namesOf() says it, or when the text is no
// dependency.
std::pair<std::vector<nameId>, std::vector<nameId>> dependencyOf(const designModel& model,
                                                                 std::string_view text);

// Whether the dependencies of two inputs are equivalent. Each side is given
// by a dependency of its list that the other list does not imply, when there
// is one: its left side and the names of its right side that the other
// lacks. Names are those of the combined table: the first input's, then
// the names only the second uses, in their order.
struct equivalenceAnswer {
  std::vector<std::string> names; // the combined table
  bool equivalent = true;
  std::optional<std::pair<std::vector<nameId>, std::vector<nameId>>> notImpliedByOther;
  std::optional<std::pair<std::vector<nameId>, std::vector<nameId>>> notImpliedByInput;
};
equivalenceAnswer equivalenceOf(const designModel& input, const designModel& other);

// A minimal cover of F's projection onto one component; nothing (undecided)
// when it would take more than its budget, with the reason.
struct projectionAnswer {
  std::optional<std::vector<singleDependency>> cover;
  std::string undecidedWhy;
};
// How many steps one component's projection may take, each way of finding
// it (closure steps, and dependencies made and compared).
constexpr std::size_t projectionBudget = std::size_t{1} << 24;
// Components of more names than this are not tried subset by subset: their
// subsets are too many.
constexpr std::size_t widestProjection = 20;
// How the projection is found: `best` eliminates the names outside the
// component from the cover one by one (each dependency into a name joined
// with each one out of it), and only when that exceeds its budget tries the
// component's subsets in order of size; `subsets` only tries the subsets.
// Either way, the cover found is then made minimal.
enum class projectionMethod : std::uint8_t { best, subsets };
std::vector<projectionAnswer> projectionsOf(const designModel& model,
                                            std::span<const singleDependency> cover,
                                            std::size_t budget = projectionBudget,
                                            projectionMethod method = projectionMethod::best);

// Per component below BCNF, the dependencies that violate its next higher
// form: the shown violation first, then those of the cover (X -> a with X
// and a in the component) that violate it too, at most `limit` in all.
// Empty for a component in BCNF or undecided.
constexpr std::size_t violationLimit = 100;
std::vector<std::vector<singleDependency>> violationsOf(const designModel& model,
                                                        const designAnalysis& analysis,
                                                        std::size_t limit = violationLimit);

// The demands of a grading run, and which of them an analysis fails.
enum class requirement : std::uint8_t { lossless, preserved, textbookPreserved, third, bcnf };
// Their names as --require takes them, in this order.
const char* requirementName(requirement r);
std::optional<requirement> requirementNamed(std::string_view name);
std::vector<requirement> failedRequirements(const designAnalysis& analysis,
                                            std::span<const requirement> asked);
