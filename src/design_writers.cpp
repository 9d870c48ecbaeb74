/*
 * Turns one analysed design into output, either as lines of text or as an object in a JSON list.
 * Both writers take names from the model by id and pair analysis.components[c] with
 * model.components()[c], so the two lists must run in step. Sets and keys pass through shared
 * sorting helpers, which makes their order follow names rather than ids. The JSON writer keeps its
 * place between calls: the constructor opens the list, add and addFailure append one entry per
 * file, and finish closes it.
 */
#include "design_writers.h"

#include <algorithm>
#include <string>

namespace {

// An undecided form leaves the switch and takes the final return, which also gives a value outside
// the enumerators a name.
const char* formName(normalForm form) {
  switch (form) {
  case normalForm::bcnf:
    return "BCNF";
  case normalForm::third:
    return "3NF";
  case normalForm::second:
    return "2NF";
  case normalForm::first:
    return "1NF";
  case normalForm::undecided:
    break;
  }
  return "undecided";
}

// The form above `form`, which its violation breaks.
const char* nextForm(normalForm form) {
  // Only first, second and third have a meaningful answer: other values fall through to "2NF" as
  // well. The text writer asks only when a violation is present, after undecided components have
  // been skipped.
  return form == normalForm::third ? "BCNF" : form == normalForm::second ? "3NF" : "2NF";
}

// Sorts a copy, so the caller's ids keep their own order.
std::vector<nameId> byName(const designModel& model, std::span<const nameId> ids) {
  std::vector<nameId> sorted(ids.begin(), ids.end());
  model.sortByName(sorted);
  return sorted;
}

// Keys shown in order: fewer names first, then by their names.
std::vector<std::vector<nameId>> sortedKeys(const designModel& model,
                                            const std::vector<std::vector<nameId>>& keys) {
  // Each key is put in name order first, because the comparison below goes position by position.
  // Keys {c,a}, {d} and {b,a} come out as {d}, {a,b}, {a,c}.
  std::vector<std::vector<nameId>> sorted;
  for (const auto& k : keys) {
    sorted.push_back(byName(model, k));
  }
  std::sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) {
    if (a.size() != b.size()) {
      return a.size() < b.size();
    }
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [&](nameId x, nameId y) { return model.name(x) < model.name(y); });
  });
  return sorted;
}

// An empty set is written as {}.
void putSet(outputBuffer& out, const designModel& model, std::span<const nameId> ids) {
  out.put('{');
  bool first = true;
  for (const nameId id : byName(model, ids)) {
    out.put(first ? "" : ", ");
    putName(out, model.name(id));
    first = false;
  }
  out.put('}');
}

// Renders a set through putSet into a string, for messages that are built up before they are
// written.
std::string setText(const designModel& model, std::span<const nameId> ids) {
  std::string text;
  outputBuffer buffer([&](std::string_view bytes) { text += bytes; });
  putSet(buffer, model, ids);
  // The buffer may still hold bytes it has not handed to the lambda, so text is complete only
  // after this flush.
  buffer.flush();
  return text;
}

// X->a as the input format writes it.
void putDependency(outputBuffer& out, const designModel& model, const singleDependency& d) {
  bool first = true;
  // The left names come in name order with no space after the comma: left {b, a} and right c give
  // a,b->c. An empty left side gives ->c.
  for (const nameId id : byName(model, d.left)) {
    out.put(first ? "" : ",");
    out.put(model.name(id));
    first = false;
  }
  out.put("->");
  out.put(model.name(d.right));
}

// Only 1 takes the singular, so none reads as "0 components".
std::string plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

// Gives the reason as a bare phrase, which the text writer puts after "no: " and the JSON writer
// writes as a string. Both ask for it only when the join is not lossless.
std::string losslessReasonOf(const designModel& model, const losslessJoin& join) {
  switch (join.why) {
  case losslessJoin::reason::none:
    return "";
  case losslessJoin::reason::outsideU:
    return "no component holds " + setText(model, join.lacking);
  case losslessJoin::reason::noComponent:
    return "there is no component";
  case losslessJoin::reason::bestRow:
    break;
  }
  return "the best row of the chased tableau, that of the component on line " +
         std::to_string(join.bestRow + 1) + ", lacks " + setText(model, join.lacking);
}

void writeDesignText(outputBuffer& out, std::string_view fileName, const inputFile& input,
                     const designModel& model, const designAnalysis& analysis) {
  out.put(fileName);
  out.put(": " + plural(model.components().size(), "component", "components") + ", " +
          plural(input.dependencies().dependencyCount(), "dependency", "dependencies") + ", " +
          plural(model.nameCount(), "attribute", "attributes") + "\n");
  out.put("attributes U:");
  // Ids run from 0 to nameCount() - 1 without gaps, so counting covers all of U. The names come in
  // id order here, not sorted.
  for (nameId id = 0; id < model.nameCount(); ++id) {
    out.put(' ');
    putName(out, model.name(id));
  }
  out.put("\noutside every component: ");
  if (model.outside().empty()) {
    out.put("none");
  } else {
    putSet(out, model, model.outside());
  }
  out.put("\nminimal cover (" + plural(analysis.cover.size(), "dependency", "dependencies") +
          "):\n");
  for (const auto& d : analysis.cover) {
    out.put("  ");
    putDependency(out, model, d);
    out.put('\n');
  }
  const auto keys = sortedKeys(model, analysis.keys.keys);
  // The number counts the keys found, which is not the total when the search stopped short.
  out.put("candidate keys of U (" + std::to_string(keys.size()) +
          (analysis.keys.complete ? "" : ", stopped short: there are more") + "):");
  for (std::size_t i = 0; i < keys.size(); ++i) {
    out.put(i == 0 ? " " : ", ");
    putSet(out, model, keys[i]);
  }
  out.put("\nlossless join: ");
  out.put(analysis.join.lossless ? "yes" : "no: " + losslessReasonOf(model, analysis.join));
  out.put('\n');
  for (std::size_t c = 0; c < analysis.components.size(); ++c) {
    const auto& form = analysis.components[c];
    out.put("component on line " + std::to_string(c + 1) + " ");
    putSet(out, model, model.components()[c]);
    // An undecided component gets its reason in place of keys, form and violation. This branch
    // ends the line itself before moving on.
    if (form.form == normalForm::undecided) {
      out.put(": undecided: " + form.undecidedWhy + "\n");
      continue;
    }
    out.put(": keys");
    const auto componentKeys = sortedKeys(model, form.keys);
    for (std::size_t i = 0; i < componentKeys.size(); ++i) {
      out.put(i == 0 ? " " : ", ");
      putSet(out, model, componentKeys[i]);
    }
    out.put("; ");
    out.put(formName(form.form));
    if (form.violation) {
      out.put(std::string(", not ") + nextForm(form.form) + ": ");
      putDependency(out, model, *form.violation);
    }
    out.put('\n');
  }
  out.put(std::string("preserved: staged (fdpreserve) ") +
          (analysis.stagedPreserved ? "yes" : "no") + ", textbook " +
          (analysis.textbookPreserved ? "yes" : "no") + "\n");
}

void writeDesignFailure(outputBuffer& out, std::string_view fileName, std::string_view reason) {
  out.put(fileName);
  out.put(": not analysed: ");
  out.put(reason);
  out.put('\n');
}

// --- JSON ---

namespace {

// Writes the names in the order given, unlike putSet. Callers that want name order sort first.
void putJsonNames(outputBuffer& out, const designModel& model, std::span<const nameId> ids) {
  out.put('[');
  bool first = true;
  for (const nameId id : ids) {
    out.put(first ? "" : ", ");
    putJsonString(out, model.name(id));
    first = false;
  }
  out.put(']');
}

void putJsonKeys(outputBuffer& out, const designModel& model,
                 const std::vector<std::vector<nameId>>& keys) {
  out.put('[');
  bool first = true;
  // sortedKeys has already ordered the names inside each key, so they need no further sorting.
  for (const auto& k : sortedKeys(model, keys)) {
    out.put(first ? "" : ", ");
    putJsonNames(out, model, k);
    first = false;
  }
  out.put(']');
}

// The right-hand name is written as an array of one, so both sides have the same shape: {"left":
// ["a", "b"], "right": ["c"]}.
void putJsonDependency(outputBuffer& out, const designModel& model, const singleDependency& d) {
  out.put("{\"left\": ");
  putJsonNames(out, model, byName(model, d.left));
  out.put(", \"right\": ");
  putJsonNames(out, model, std::span<const nameId>(&d.right, 1));
  out.put('}');
}

} // namespace

// The list opened here stays open until finish, so the output is valid JSON only once that has
// been called.
designJson::designJson(outputBuffer& out) : out_(out) { out_.put("{\"files\": ["); }

// Writes the separator before an entry instead of after it, so the last entry leaves no trailing
// comma. Both kinds of entry must call this first.
void designJson::next() {
  out_.put(first_ ? "\n" : ",\n");
  first_ = false;
}

void designJson::add(std::string_view fileName, const designModel& model,
                     const designAnalysis& analysis) {
  next();
  out_.put("{\"file\": ");
  putJsonString(out_, fileName);
  // Builds the ids of U in id order, so "attributes" is not sorted by name while the other name
  // lists are.
  std::vector<nameId> u(model.nameCount());
  for (nameId id = 0; id < model.nameCount(); ++id) {
    u[id] = id;
  }
  out_.put(", \"attributes\": ");
  putJsonNames(out_, model, u);
  out_.put(", \"outside\": ");
  putJsonNames(out_, model, byName(model, model.outside()));
  out_.put(", \"cover\": [");
  bool first = true;
  for (const auto& d : analysis.cover) {
    out_.put(first ? "" : ", ");
    putJsonDependency(out_, model, d);
    first = false;
  }
  out_.put("], \"keys\": ");
  putJsonKeys(out_, model, analysis.keys.keys);
  out_.put(analysis.keys.complete ? ", \"keysComplete\": true" : ", \"keysComplete\": false");
  // In the lossy case the text stops after the colon, and the next step must supply the value.
  // Both therefore test the same flag.
  out_.put(analysis.join.lossless ? ", \"lossless\": true, \"losslessReason\": null"
                                  : ", \"lossless\": false, \"losslessReason\": ");
  if (!analysis.join.lossless) {
    putJsonString(out_, losslessReasonOf(model, analysis.join));
  }
  out_.put(std::string(", \"preserved\": {\"staged\": ") +
           (analysis.stagedPreserved ? "true" : "false") +
           ", \"textbook\": " + (analysis.textbookPreserved ? "true" : "false") + "}");
  out_.put(", \"components\": [");
  for (std::size_t c = 0; c < analysis.components.size(); ++c) {
    const auto& form = analysis.components[c];
    out_.put(c == 0 ? "\n" : ",\n");
    out_.put("{\"line\": ");
    out_.putNumber(c + 1);
    out_.put(", \"names\": ");
    putJsonNames(out_, model, byName(model, model.components()[c]));
    out_.put(", \"keys\": ");
    // Null marks keys that were not settled, which an empty array could not be told apart from.
    if (form.form == normalForm::undecided) {
      out_.put("null");
    } else {
      putJsonKeys(out_, model, form.keys);
    }
    out_.put(", \"normalForm\": ");
    putJsonString(out_, formName(form.form));
    out_.put(", \"violation\": ");
    if (form.violation) {
      putJsonDependency(out_, model, *form.violation);
    } else {
      out_.put("null");
    }
    out_.put("}");
  }
  // Closes the components array and this file's object. The list of files stays open for the next
  // entry.
  out_.put("]}");
}

// A failed file takes an ordinary place in the list, with "error" in place of the analysis fields.
void designJson::addFailure(std::string_view fileName, std::string_view reason) {
  next();
  out_.put("{\"file\": ");
  putJsonString(out_, fileName);
  out_.put(", \"error\": ");
  putJsonString(out_, reason);
  out_.put("}");
}

// With no entry added, the whole output is {"files": []}.
void designJson::finish() { out_.put("]}\n"); }
