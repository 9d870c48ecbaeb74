/*
 * Parses the bytes a proposal wrote, analyses them afresh and compares the result with the
 * proposal's own claims. Checks run from structure to join, forms and preservation, and the first
 * that fails returns its message, so an empty string means agreement. The shape checks come first
 * because the later ones index the proposal and the analysis by the same component number.
 */
#include "proposal_claims.h"

#include <string>

namespace {

std::string line(std::size_t c) { return "the component on line " + std::to_string(c + 1); }

// Undecided under the proposal's budget claims nothing either way.
std::string joinDisagreement(const proposal& made, const designAnalysis& analysis) {
  const bool undecided = analysis.join.why == losslessJoin::reason::undecided;
  if (made.join.lossless && made.joinUndecided()) {
    return "the proposal says both lossless and undecided";
  }
  // Equal flags are not enough: a claimed "not lossless" also fails when the analysis is
  // undecided, since nothing then confirms it.
  if (!made.joinUndecided() &&
      (made.join.lossless != analysis.join.lossless || (!made.join.lossless && undecided))) {
    return "the proposal's lossless claim is not what the analysis finds";
  }
  return "";
}

std::string formDisagreement(bool third, const proposal& made, const designAnalysis& analysis) {
  const normalForm wanted = third ? normalForm::third : normalForm::bcnf;
  for (std::size_t c = 0; c < made.forms.size(); ++c) {
    const normalForm found = analysis.components[c].form;
    // An undecided form on either side contradicts nothing, so just two decided forms are
    // compared.
    if (made.forms[c] != normalForm::undecided && found != normalForm::undecided &&
        made.forms[c] != found) {
      return line(c) + " is not in the form the proposal says";
    }
    // Weaker forms compare greater, so a BCNF component passes where 3NF is wanted. A nonzero
    // cutAt lifts this demand.
    if (made.cutAt == 0 && found != normalForm::undecided && found > wanted) {
      return line(c) + " is below the form the proposal is made for";
    }
  }
  return "";
}

// A 3NF synthesis keeps every dependency and holds a key of U.
std::string synthesisDisagreement(const designModel& model, const proposal& made,
                                  const designAnalysis& analysis) {
  if (!made.textbookPreserved) {
    return "the 3NF synthesis loses a dependency in the textbook sense";
  }
  closureOracle oracle = oracleOf(model.nameCount(), analysis.cover);
  bool holdsKey = false;
  // One component whose closure under the analysis's cover is all of U suffices; once found, the
  // remaining closures are skipped.
  for (const auto& component : model.components()) {
    holdsKey = holdsKey || oracle.isSuperkey(component);
  }
  return holdsKey ? "" : "no component of the 3NF synthesis holds a key of U";
}

} // namespace

std::string proposalDisagreement(proposalKind kind, const inputFile& input, const proposal& made) {
  const inputFile written(made.bytes);
  const designModel model(written);
  const designModel original(input);
  if (!model.outside().empty() || model.nameCount() != original.nameCount()) {
    return "the proposal does not hold every name of U in a component";
  }
  if (model.components().size() != made.components.size() ||
      made.forms.size() != made.components.size()) {
    return "the proposal has another number of components than it says";
  }
  const auto analysis = analyse(written, model, 1);
  const bool undecided = analysis.join.why == losslessJoin::reason::undecided;
  const bool third = kind == proposalKind::third;
  if (auto wrong = joinDisagreement(made, analysis); !wrong.empty()) {
    return wrong;
  }
  if (auto wrong = formDisagreement(third, made, analysis); !wrong.empty()) {
    return wrong;
  }
  if (made.stagedPreserved != analysis.stagedPreserved ||
      made.textbookPreserved != analysis.textbookPreserved ||
      made.textbookPreserved != made.textbookLost.empty()) {
    return "the proposal's preservation verdicts are not the analysis's";
  }
  // Returns before the lossless and key demands, which a proposal with no components is not held
  // to.
  if (made.components.empty()) {
    return made.join.lossless ? "a proposal without components says it is lossless" : "";
  }
  if (made.cutAt == 0 && !undecided && !analysis.join.lossless) {
    return "the proposal is not lossless";
  }
  return third ? synthesisDisagreement(model, made, analysis) : "";
}
