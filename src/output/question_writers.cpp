/*
 * Writes the answers to the exercises' questions in two forms: text lines into an outputBuffer and
 * fields into a jsonWriter. Both halves take ids together with a lookup from id to name, and sort
 * each set through byName just before writing it, so the order of ids in an answer does not show.
 * The lookup comes from the model, except that an equivalence answer brings its own table of
 * names. The JSON functions that begin with a key need an object already open in the writer.
 */
#include "question_writers.h"

#include "explain_writers.h"

#include <algorithm>
#include <functional>

namespace {

using nameOf = std::function<std::string_view(nameId)>;

// Sorts a copy and leaves the answer's own ids as they were. The views compare byte by byte, so
// "B" comes before "a" and "A10" before "A2".
std::vector<nameId> byName(const nameOf& name, std::span<const nameId> ids) {
  std::vector<nameId> sorted(ids.begin(), ids.end());
  std::sort(sorted.begin(), sorted.end(), [&](nameId a, nameId b) { return name(a) < name(b); });
  return sorted;
}

// The lookup holds the model by reference and must not outlive it.
nameOf namesOf(const designModel& model) {
  return [&model](nameId id) { return model.name(id); };
}

// The separator goes before each name but the first, so an empty set gives {}.
void putSet(outputBuffer& out, const nameOf& name, std::span<const nameId> ids) {
  out.put('{');
  bool first = true;
  for (const nameId id : byName(name, ids)) {
    out.put(first ? "" : ", ");
    putName(out, name(id));
    first = false;
  }
  out.put('}');
}

// Names as the input format writes one side of a dependency.
void putSide(outputBuffer& out, const nameOf& name, std::span<const nameId> ids) {
  bool first = true;
  for (const nameId id : byName(name, ids)) {
    out.put(first ? "" : ",");
    out.put(name(id));
    first = false;
  }
}

// Left names B and A with the right name C come out as A,B->C, without braces or spaces.
void putDependency(outputBuffer& out, const nameOf& name, std::span<const nameId> left,
                   std::span<const nameId> right) {
  putSide(out, name, left);
  out.put("->");
  putSide(out, name, right);
}

// Only the names within a step are sorted; the steps themselves keep their stored order.
void putSteps(outputBuffer& out, const nameOf& name, const std::vector<closureStep>& steps) {
  for (const auto& step : steps) {
    out.put("  ");
    putDependency(out, name, step.left, step.right);
    out.put(" adds ");
    putSet(out, name, step.added);
    out.put('\n');
  }
}

void putClosure(outputBuffer& out, const nameOf& name, const closureAnswer& answer) {
  out.put("closure of ");
  putSet(out, name, answer.of);
  out.put(": ");
  putSet(out, name, answer.names);
  // key is tested before superkey, so an answer with both flags set is called a key, and the
  // middle wording is left for a superkey that is not one.
  out.put(answer.key        ? "; a key of U\n"
          : answer.superkey ? "; a superkey of U, not a key\n"
                            : "; not a superkey of U\n");
  putSteps(out, name, answer.steps);
}

void putImplication(outputBuffer& out, const nameOf& name, const implicationAnswer& answer) {
  out.put("implies ");
  putDependency(out, name, answer.left, answer.right);
  // A yes is backed by its steps and returns here; a no names what is missing and writes no steps.
  if (answer.implied) {
    out.put(": yes\n");
    putSteps(out, name, answer.steps);
    return;
  }
  out.put(": no, the closure of ");
  putSet(out, name, answer.left);
  out.put(" lacks ");
  putSet(out, name, answer.missing);
  out.put('\n');
}

void putEquivalence(outputBuffer& out, std::string_view fileName, std::string_view otherName,
                    const equivalenceAnswer& answer) {
  // The ids of this answer index its own names table, so they must be looked up there and not in
  // the model.
  const nameOf name = [&answer](nameId id) { return std::string_view(answer.names[id]); };
  out.put("equivalent to ");
  out.put(otherName);
  out.put(answer.equivalent ? ": yes\n" : ": no\n");
  // Writes nothing for an empty side, so an answer without counterexamples is the yes or no line
  // alone.
  const auto side = [&](const auto& told, std::string_view of, std::string_view by) {
    if (told) {
      out.put("  ");
      putDependency(out, name, told->first, told->second);
      out.put(" (of ");
      out.put(of);
      out.put(") does not follow from ");
      out.put(by);
      out.put('\n');
    }
  };
  // The file names swap with the direction: a dependency the other file does not imply belongs to
  // the input, and the reverse.
  side(answer.notImpliedByOther, fileName, otherName);
  side(answer.notImpliedByInput, otherName, fileName);
}

void putProjections(outputBuffer& out, const designModel& model,
                    const std::vector<projectionAnswer>& projections) {
  const nameOf name = namesOf(model);
  out.put("projections:\n");
  for (std::size_t c = 0; c < projections.size(); ++c) {
    out.put("  component on line " + std::to_string(c + 1) + " ");
    putSet(out, name, model.components()[c]);
    const auto& cover = projections[c].cover;
    // No cover means undecided and prints its reason; an empty cover is a result of its own and
    // prints none.
    if (!cover) {
      out.put(": undecided: " + projections[c].undecidedWhy + "\n");
      continue;
    }
    out.put(cover->empty() ? ": none" : ":");
    for (std::size_t i = 0; i < cover->size(); ++i) {
      out.put(i == 0 ? " " : "; ");
      const auto& d = (*cover)[i];
      // The right side is one id, passed as a span of length one over the cover's own element.
      putDependency(out, name, d.left, std::span(&d.right, 1));
    }
    out.put('\n');
  }
}

void putRequirementList(outputBuffer& out, const std::vector<requirement>& list) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    out.put(i == 0 ? "" : ", ");
    out.put(requirementName(list[i]));
  }
}

} // namespace

void writeQuestionsText(outputBuffer& out, std::string_view fileName, const designModel& model,
                        const designQuestions& answers) {
  const nameOf name = namesOf(model);
  // An absent answer leaves no trace, and those present come in this fixed order, whatever the
  // order of the options.
  if (answers.closure) {
    putClosure(out, name, *answers.closure);
  }
  if (answers.implies) {
    putImplication(out, name, *answers.implies);
  }
  if (answers.equivalent) {
    putEquivalence(out, fileName, answers.otherName, *answers.equivalent);
  }
  if (answers.projections) {
    putProjections(out, model, *answers.projections);
  }
}

void writeRequirementsLine(outputBuffer& out, std::string_view fileName,
                           const designQuestions& answers) {
  out.put(fileName);
  std::vector<requirement> met;
  // What is met is what was asked minus what failed, in the order asked: with lossless and 3nf
  // asked and 3nf failed, lossless remains. An absent list counts as empty.
  for (const requirement r : answers.asked.value_or(std::vector<requirement>{})) {
    if (std::find(answers.failed.begin(), answers.failed.end(), r) == answers.failed.end()) {
      met.push_back(r);
    }
  }
  if (answers.failed.empty()) {
    out.put(": meets ");
    putRequirementList(out, met);
  } else {
    out.put(": fails ");
    putRequirementList(out, answers.failed);
    // Left out when nothing was met, so that the line does not end in an empty list after its
    // failures.
    if (!met.empty()) {
      out.put("; meets ");
      putRequirementList(out, met);
    }
  }
  out.put('\n');
}

void writeGradingTotal(outputBuffer& out, const gradingTally& seen) {
  out.put("total: ");
  out.putNumber(seen.files);
  // Only exactly one file takes the singular; zero takes the plural.
  out.put(seen.files == 1 ? " file; requirements met by " : " files; requirements met by ");
  out.putNumber(seen.met);
  out.put(", failed by ");
  out.putNumber(seen.failed);
  out.put("; ");
  out.putNumber(seen.unchecked);
  out.put(" not analysed\n");
}

// --- JSON ---

namespace {

// Sorted as in the text; an empty set becomes an empty array.
void putJsonNames(jsonWriter& json, const nameOf& name, std::span<const nameId> ids) {
  json.beginArray();
  for (const nameId id : byName(name, ids)) {
    json.string(name(id));
  }
  json.endArray();
}

void putJsonDependency(jsonWriter& json, const nameOf& name, std::span<const nameId> left,
                       std::span<const nameId> right) {
  json.beginObject();
  json.key("left");
  putJsonNames(json, name, left);
  json.key("right");
  putJsonNames(json, name, right);
  json.endObject();
}

// The two sides and the additions are three separate arrays, where the text joins the sides into
// one dependency.
void putJsonSteps(jsonWriter& json, const nameOf& name, const std::vector<closureStep>& steps) {
  json.beginArray();
  for (const auto& step : steps) {
    json.beginObject();
    json.key("left");
    putJsonNames(json, name, step.left);
    json.key("right");
    putJsonNames(json, name, step.right);
    json.key("added");
    putJsonNames(json, name, step.added);
    json.endObject();
  }
  json.endArray();
}

void putJsonClosure(jsonWriter& json, const nameOf& name, const closureAnswer& answer) {
  json.beginObject();
  json.key("of");
  putJsonNames(json, name, answer.of);
  json.key("names");
  putJsonNames(json, name, answer.names);
  json.key("steps");
  putJsonSteps(json, name, answer.steps);
  // Two independent flags, where the text picks a single phrase from them.
  json.key("superkey");
  json.boolean(answer.superkey);
  json.key("key");
  json.boolean(answer.key);
  json.endObject();
}

void putJsonImplication(jsonWriter& json, const nameOf& name, const implicationAnswer& answer) {
  json.beginObject();
  json.key("left");
  putJsonNames(json, name, answer.left);
  json.key("right");
  putJsonNames(json, name, answer.right);
  json.key("implied");
  json.boolean(answer.implied);
  // Written whichever value implied has. The steps of a yes appear only in the text form.
  json.key("missing");
  putJsonNames(json, name, answer.missing);
  json.endObject();
}

void putJsonEquivalence(jsonWriter& json, std::string_view otherName,
                        const equivalenceAnswer& answer) {
  const nameOf name = [&answer](nameId id) { return std::string_view(answer.names[id]); };
  json.beginObject();
  json.key("other");
  json.string(otherName);
  json.key("equivalent");
  json.boolean(answer.equivalent);
  // A side with nothing to show becomes null, so both keys are present in every equivalence
  // object.
  const auto side = [&](const auto& told) {
    if (told) {
      putJsonDependency(json, name, told->first, told->second);
    } else {
      json.null();
    }
  };
  json.key("notImpliedByOther");
  side(answer.notImpliedByOther);
  json.key("notImpliedByInput");
  side(answer.notImpliedByInput);
  json.endObject();
}

void putJsonRequirementList(jsonWriter& json, const std::vector<requirement>& list) {
  json.beginArray();
  for (const requirement r : list) {
    json.string(requirementName(r));
  }
  json.endArray();
}

} // namespace

void putJsonComponentQuestions(jsonWriter& json, const designModel& model, std::size_t c,
                               const std::vector<singleDependency>& violations,
                               const designQuestions* answers) {
  const nameOf name = namesOf(model);
  json.key("violations");
  json.beginArray();
  for (const auto& d : violations) {
    putJsonDependency(json, name, d.left, std::span(&d.right, 1));
  }
  json.endArray();
  // answers may be null, and then only the violations are written. When projections were asked, c
  // must be a valid index into them.
  if (answers != nullptr && answers->projections) {
    const auto& cover = (*answers->projections)[c].cover;
    json.key("projection");
    // Undecided becomes null and an empty cover an empty array, so the two stay distinct. No array
    // is open yet, so returning here leaves the writer balanced.
    if (!cover) {
      json.null();
      return;
    }
    json.beginArray();
    for (const auto& d : *cover) {
      putJsonDependency(json, name, d.left, std::span(&d.right, 1));
    }
    json.endArray();
  }
}

// Only supplies the lookup: a nameOf as second argument selects the overload above.
void putJsonClosure(jsonWriter& json, const designModel& model, const closureAnswer& answer) {
  putJsonClosure(json, namesOf(model), answer);
}

void putJsonQuestions(jsonWriter& json, const designModel& model, const designQuestions& answers) {
  const nameOf name = namesOf(model);
  if (answers.closure) {
    json.key("closure");
    putJsonClosure(json, name, *answers.closure);
  }
  if (answers.implies) {
    json.key("implies");
    putJsonImplication(json, name, *answers.implies);
  }
  if (answers.equivalent) {
    json.key("equivalent");
    putJsonEquivalence(json, answers.otherName, *answers.equivalent);
  }
  // asked decides for failed as well, which has no absent state of its own. Projections are not
  // written here but among each component's fields, by putJsonComponentQuestions.
  if (answers.asked) {
    json.key("requirements");
    json.beginObject();
    json.key("asked");
    putJsonRequirementList(json, *answers.asked);
    json.key("failed");
    putJsonRequirementList(json, answers.failed);
    json.endObject();
  }
}
