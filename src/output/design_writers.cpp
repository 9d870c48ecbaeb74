/*
 * Turns the results of a design analysis into words: a text section per input, one JSON document
 * over all inputs, and the report on a proposed design. The model resolves name ids to names, and
 * the analysis holds sets of ids, so a set is put in name order here before it is shown; U itself
 * is listed in id order. Text and JSON share formName and losslessReasonOf, which keeps their
 * wording the same. The JSON side is a sequence of calls on one writer: the constructor opens the
 * document, add or addFailure puts in an entry per input, and finish closes it.
 */
#include "design_writers.h"

#include "warning_writers.h"

#include <algorithm>
#include <string>

// The undecided case breaks out to the return after the switch, so a value outside the enumerators
// would also read "undecided" and no path ends without a string. The strings are literals, so
// callers may keep the pointer.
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

namespace {

// The form above `form`, which its violation breaks.
const char* nextForm(normalForm form) {
  // Any form but 3NF and 2NF falls through to "2NF", so this is meaningful only for a form that
  // has a violation, which is when putComponent calls it.
  return form == normalForm::third ? "BCNF" : form == normalForm::second ? "3NF" : "2NF";
}

// Sorts a copy, because the span may look straight into the model or the analysis, whose own order
// must stay as it is.
std::vector<nameId> byName(const designModel& model, std::span<const nameId> ids) {
  std::vector<nameId> sorted(ids.begin(), ids.end());
  model.sortByName(sorted);
  return sorted;
}

// Keys shown in order: fewer names first, then by their names.
std::vector<std::vector<nameId>> sortedKeys(const designModel& model,
                                            const std::vector<std::vector<nameId>>& keys) {
  std::vector<std::vector<nameId>> sorted;
  sorted.reserve(keys.size());
  for (const auto& k : keys) {
    // Each key is put in name order first; the lexicographic comparison below gives a sensible
    // order only for keys that are themselves sorted. For example, {b, a}, {c} and {a, c} become
    // {c}, {a, b}, {a, c}.
    sorted.push_back(byName(model, k));
  }
  // Keys of a wide schema can share thousands of names: they are compared
  // by the names' places, not their bytes.
  const auto& place = model.placesByName();
  // place is indexed by nameId and gives the rank of that name, so comparing two names costs one
  // integer comparison. Size is compared first, so the lexicographic step only sees keys of equal
  // length.
  std::sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) {
    if (a.size() != b.size()) {
      return a.size() < b.size();
    }
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](nameId x, nameId y) { return place[x] < place[y]; });
  });
  return sorted;
}

// Writes the names in name order as {a, b}, and an empty set as {}. Names go through putName,
// unlike in putDependency, which writes them byte for byte.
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

// Reuses putSet for callers that build a string, by giving the buffer a sink that appends to text.
std::string setText(const designModel& model, std::span<const nameId> ids) {
  std::string text;
  outputBuffer buffer([&](std::string_view bytes) { text += bytes; });
  putSet(buffer, model, ids);
  // Bytes may still sit in the buffer at this point; without the flush the returned text could be
  // cut short or empty.
  buffer.flush();
  return text;
}

// X->a as the input format writes it.
void putDependency(outputBuffer& out, const designModel& model, const singleDependency& d) {
  // Commas carry no space here, and an empty left side leaves just the arrow and the right name,
  // as in "->a".
  bool first = true;
  for (const nameId id : byName(model, d.left)) {
    out.put(first ? "" : ",");
    out.put(model.name(id));
    first = false;
  }
  out.put("->");
  out.put(model.name(d.right));
}

// Zero takes the plural: 0 gives "0 dependencies", 1 gives "1 dependency".
std::string plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The first line of what --propose says, after OUTPUT's name: what OUTPUT
// is, and what the analysis of OUTPUT found of its join and its forms; a
// claim is made only where that analysis made sure of it.
std::string proposalSummary(proposalKind kind, std::string_view inputName, const designModel& model,
                            const proposal& made) {
  const bool third = kind == proposalKind::third;
  std::string text = third ? "3NF synthesis" : "BCNF decomposition";
  text += " of ";
  text += inputName;
  // A cutAt above zero means the search for splits was cut at that many looks, so the text calls
  // the result the best found and gives the limit.
  if (made.cutAt > 0) {
    text += " (the best found: splitting on would look at dependencies more than " +
            std::to_string(made.cutAt) + " times)";
  }
  text += ": " + std::to_string(made.components.size()) +
          (made.components.size() == 1 ? " component, " : " components, ");
  if (made.join.lossless) {
    text += "lossless";
  } else {
    // Both ways of not being lossless carry a reason in brackets; the undecided one must not read
    // as "not lossless", since nothing was shown either way.
    text += (made.joinUndecided() ? "lossless join undecided (" : "not lossless (") +
            losslessReasonOf(model, made.join) + ")";
  }
  const normalForm wanted = third ? normalForm::third : normalForm::bcnf;
  const char* const formText = third ? "3NF" : "BCNF";
  text += std::string(", each in ") + formText;
  // At most this many components are named as exceptions, then a count.
  constexpr std::size_t named = 10;
  std::size_t exceptions = 0;
  for (std::size_t c = 0; c < made.forms.size(); ++c) {
    // This relies on the order of normalForm's values: a form that meets the wanted one must not
    // compare greater than it. Reordering the enumerators would change which components are listed
    // as exceptions.
    if (made.forms[c] <= wanted) {
      continue;
    }
    // The count goes on past the limit while the naming stops, so the remainder can be given
    // below. With 12 exceptions, ten are named and the text ends in " and 2 more". Places are
    // counted from 0 and lines from 1, hence c + 1.
    if (++exceptions <= named) {
      text += exceptions == 1 ? " but those on lines " : ", ";
      text += std::to_string(c + 1) + " (" + formName(made.forms[c]) + ")";
    }
  }
  if (exceptions > named) {
    text += " and " + std::to_string(exceptions - named) + " more";
  }
  return text;
}

} // namespace

// Each reason picks its own wording, and the data it needs comes from the join: lacking for a set
// of names, budget for a step limit, bestRow for a component. bestRow leaves the switch for the
// return at the end, so that every path returns a string.
std::string losslessReasonOf(const designModel& model, const losslessJoin& join) {
  switch (join.why) {
  case losslessJoin::reason::none:
    return "";
  case losslessJoin::reason::outsideU:
    return "no component holds " + setText(model, join.lacking);
  case losslessJoin::reason::noComponent:
    return "there is no component";
  case losslessJoin::reason::undecided:
    return "the chase would take more than " + std::to_string(join.budget) + " steps";
  case losslessJoin::reason::noCover:
    return "the cover is undecided";
  case losslessJoin::reason::bestRow:
    break;
  }
  return "the best row of the chased tableau, that of the component on line " +
         std::to_string(join.bestRow + 1) + ", lacks " + setText(model, join.lacking);
}

namespace {

// The cover's heading (minimal, maybe not minimal, or undecided) and lines.
void putCover(outputBuffer& out, const designModel& model, const designAnalysis& analysis) {
  // The undecided case is tested first, so it wins over a coverBudget that is also set. A
  // coverBudget above zero means the reduction was cut short, and the heading then drops the word
  // "minimal" as a claim.
  if (analysis.splitIds > 0) {
    out.put("\ncover: undecided: " + splitReasonOf(analysis.splitIds, analysis.splitLimit) + "\n");
  } else if (analysis.coverBudget > 0) {
    out.put("\ncover (" + plural(analysis.cover.size(), "dependency", "dependencies") +
            "; equivalent, but maybe not minimal: its reduction would take more than " +
            std::to_string(analysis.coverBudget) + " steps):\n");
  } else {
    out.put("\nminimal cover (" + plural(analysis.cover.size(), "dependency", "dependencies") +
            "):\n");
  }
  // This loop runs after each of the three headings, so the undecided one stands alone only when
  // the cover is empty.
  for (const auto& d : analysis.cover) {
    out.put("  ");
    putDependency(out, model, d);
    out.put('\n');
  }
}

// The line of the component at place c: its keys and form, or undecided.
void putComponent(outputBuffer& out, const designModel& model, std::size_t c,
                  const componentForm& form) {
  out.put("component on line " + std::to_string(c + 1) + " ");
  putSet(out, model, model.components()[c]);
  // An undecided form ends the line here with its reason; keys and a violation are shown only for
  // a form that was settled.
  if (form.form == normalForm::undecided) {
    out.put(": undecided: " + form.undecidedWhy + "\n");
    return;
  }
  out.put(": keys");
  const auto componentKeys = sortedKeys(model, form.keys);
  for (std::size_t i = 0; i < componentKeys.size(); ++i) {
    out.put(i == 0 ? " " : ", ");
    putSet(out, model, componentKeys[i]);
  }
  out.put("; ");
  out.put(formName(form.form));
  // A violation is named together with the next form up, which it rules out: a component in 2NF
  // reads "2NF, not 3NF: " and then the dependency.
  if (form.violation) {
    out.put(std::string(", not ") + nextForm(form.form) + ": ");
    putDependency(out, model, *form.violation);
  }
  out.put('\n');
}

} // namespace

// The section runs from the counts and U through the cover, the keys and the join to a line per
// component and the two preservation verdicts. putCover starts its heading with a newline, which
// ends the "outside" line, so that line must not end itself.
void writeDesignText(outputBuffer& out, std::string_view fileName, const inputFile& input,
                     const designModel& model, const designAnalysis& analysis) {
  out.put(fileName);
  out.put(": " + plural(model.components().size(), "component", "components") + ", " +
          plural(input.dependencies().dependencyCount(), "dependency", "dependencies") + ", " +
          plural(model.nameCount(), "attribute", "attributes") + "\n");
  out.put("attributes U:");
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
  putCover(out, model, analysis);
  const auto keys = sortedKeys(model, analysis.keys.keys);
  std::string shortBy;
  // The most basic cause is given first: an undecided cover explains incomplete keys better than
  // the search does, and a spent budget better than the bare fact that more exist. With none of
  // these, shortBy stays empty and the heading reads, say, "(2):".
  if (analysis.splitIds > 0) {
    shortBy = ", stopped short: the cover is undecided";
  } else if (analysis.keys.budget > 0) {
    shortBy = ", stopped short: the search would take more than " +
              std::to_string(analysis.keys.budget) + " steps";
  } else if (!analysis.keys.complete) {
    shortBy = ", stopped short: there are more";
  }
  out.put("candidate keys of U (" + std::to_string(keys.size()) + shortBy + "):");
  for (std::size_t i = 0; i < keys.size(); ++i) {
    out.put(i == 0 ? " " : ", ");
    putSet(out, model, keys[i]);
  }
  out.put("\nlossless join: ");
  if (analysis.join.lossless) {
    out.put("yes");
  } else {
    out.put(analysis.join.undecided() ? "undecided: " : "no: ");
    out.put(losslessReasonOf(model, analysis.join));
  }
  out.put('\n');
  // The analysis and the model must list components in the same order, since putComponent takes
  // the names from model.components() at the same place c.
  for (std::size_t c = 0; c < analysis.components.size(); ++c) {
    putComponent(out, model, c, analysis.components[c]);
  }
  out.put(std::string("preserved: staged (fdpreserve) ") +
          (analysis.stagedPreserved ? "yes" : "no") + ", textbook " +
          (analysis.textbookPreserved ? "yes" : "no") + "\n");
}

// --- JSON ---

namespace {

// Every name of U escaped once: the keys of U alone can name most of a
// large schema a hundred times over.
using escapedNames = std::vector<jsonText>;

// Texts are added in id order from 0, so a nameId is directly the index of its escaped text;
// putJsonNames depends on that.
escapedNames escapedNamesOf(const designModel& model) {
  escapedNames texts;
  texts.reserve(model.nameCount());
  for (nameId id = 0; id < model.nameCount(); ++id) {
    texts.emplace_back(model.name(id));
  }
  return texts;
}

// Keeps the order it is given, so callers that want name order sort first.
void putJsonNames(jsonWriter& json, const escapedNames& texts, std::span<const nameId> ids) {
  json.beginArray();
  for (const nameId id : ids) {
    json.string(texts[id]);
  }
  json.endArray();
}

void putJsonKeys(jsonWriter& json, const designModel& model, const escapedNames& texts,
                 const std::vector<std::vector<nameId>>& keys) {
  json.beginArray();
  for (const auto& k : sortedKeys(model, keys)) {
    putJsonNames(json, texts, k);
  }
  json.endArray();
}

void putJsonDependency(jsonWriter& json, const designModel& model, const escapedNames& texts,
                       const singleDependency& d) {
  json.beginObject();
  json.key("left");
  putJsonNames(json, texts, byName(model, d.left));
  json.key("right");
  // The single right name is viewed as a span of one, so "right" is an array just as "left" is and
  // readers can treat both sides alike.
  putJsonNames(json, texts, std::span<const nameId>(&d.right, 1));
  json.endObject();
}

} // namespace

// Leaves the object and its "files" array open for add and addFailure; the document is valid JSON
// only after finish has closed both.
designJson::designJson(outputBuffer& out) : json_(out) {
  json_.beginObject();
  json_.key("files");
  json_.beginArray();
}

void designJson::add(std::string_view fileName, const designModel& model,
                     const designAnalysis& analysis, const designQuestions* answers,
                     const lintFindings* warnings) {
  // One input a line, and one component a line within it.
  json_.lineBreak();
  json_.beginObject();
  json_.key("file");
  json_.string(fileName);
  // Holds every id from 0 up, so that "attributes" lists all of U in id order.
  std::vector<nameId> u(model.nameCount());
  for (nameId id = 0; id < model.nameCount(); ++id) {
    u[id] = id;
  }
  json_.key("attributes");
  const escapedNames texts = escapedNamesOf(model);
  putJsonNames(json_, texts, u);
  json_.key("outside");
  putJsonNames(json_, texts, byName(model, model.outside()));
  json_.key("cover");
  // An undecided cover is null with a "coverReason", which keeps it apart from an empty array, a
  // cover that was found and has no dependencies.
  if (analysis.splitIds > 0) {
    json_.null();
    json_.key("coverReason");
    json_.string(splitReasonOf(analysis.splitIds, analysis.splitLimit));
  } else {
    json_.beginArray();
    for (const auto& d : analysis.cover) {
      putJsonDependency(json_, model, texts, d);
    }
    json_.endArray();
  }
  // Only a cover cut short says so, so that other documents stay as they were.
  if (analysis.coverBudget > 0) {
    json_.key("coverMinimal");
    json_.boolean(false);
  }
  json_.key("keys");
  putJsonKeys(json_, model, texts, analysis.keys.keys);
  json_.key("keysComplete");
  json_.boolean(analysis.keys.complete);
  json_.key("lossless");
  // Three outcomes share this key: true, false, and null for undecided. The reason that follows is
  // null only when the join is lossless, so an undecided join has null here and a string there.
  if (analysis.join.undecided()) {
    json_.null();
  } else {
    json_.boolean(analysis.join.lossless);
  }
  json_.key("losslessReason");
  if (analysis.join.lossless) {
    json_.null();
  } else {
    json_.string(losslessReasonOf(model, analysis.join));
  }
  json_.key("preserved");
  json_.beginObject();
  json_.key("staged");
  json_.boolean(analysis.stagedPreserved);
  json_.key("textbook");
  json_.boolean(analysis.textbookPreserved);
  json_.endObject();
  // Worked out once for all components, then read by the component's place in the loop below.
  const auto violations = violationsOf(model, analysis);
  json_.key("components");
  json_.beginArray();
  for (std::size_t c = 0; c < analysis.components.size(); ++c) {
    const auto& form = analysis.components[c];
    json_.lineBreak();
    json_.beginObject();
    json_.key("line");
    json_.number(c + 1);
    json_.key("names");
    putJsonNames(json_, texts, byName(model, model.components()[c]));
    json_.key("keys");
    // Null says that the keys were not settled; an empty array would claim that there are none.
    if (form.form == normalForm::undecided) {
      json_.null();
    } else {
      putJsonKeys(json_, model, texts, form.keys);
    }
    json_.key("normalForm");
    json_.string(formName(form.form));
    // Only an undecided form says why, so that other documents stay as they were.
    if (form.form == normalForm::undecided) {
      json_.key("undecidedReason");
      json_.string(form.undecidedWhy);
    }
    json_.key("violation");
    if (form.violation) {
      putJsonDependency(json_, model, texts, *form.violation);
    } else {
      json_.null();
    }
    putJsonComponentQuestions(json_, model, c, violations[c], answers);
    json_.endObject();
  }
  json_.endArray();
  // Null pointers mean that questions or warnings were not asked for, and their keys are then left
  // out altogether.
  if (answers != nullptr) {
    putJsonQuestions(json_, model, *answers);
  }
  if (warnings != nullptr) {
    putJsonWarnings(json_, *warnings);
  }
  json_.endObject();
}

// A failed input gets its entry in the same "files" array, so this must be called between the
// constructor and finish.
void designJson::addFailure(std::string_view fileName, std::string_view reason) {
  putJsonFailure(json_, fileName, reason);
}

// Closes the array and then the object, the reverse of the constructor's order. Nothing may be
// added afterwards.
void designJson::finish() {
  json_.endArray();
  json_.endObject();
}

// Builds the whole report as one string: the summary line, the dependencies lost under the
// textbook test, and the fdpreserve verdict. The two tests are reported separately, as one can
// lose a dependency that the other preserves.
std::string proposalReport(proposalKind kind, std::string_view inputName,
                           std::string_view outputName, const inputFile& input,
                           const designModel& model, const proposal& made) {
  std::string text(outputName);
  text += ": " + proposalSummary(kind, inputName, model, made) + "\n";
  if (made.textbookLost.empty()) {
    text += "the textbook test preserves every dependency\n";
  } else {
    text += "the textbook test loses " + std::to_string(made.textbookLost.size()) +
            (made.textbookLost.size() == 1 ? " dependency:\n" : " dependencies:\n");
    // textbookLost holds places of dependencies, not line numbers; lineOf turns a place into its
    // line, and the line's own text is quoted from the input.
    for (const std::size_t k : made.textbookLost) {
      text += "  line " + std::to_string(input.lineOf(k)) + ": " +
              std::string(input.lineText(input.lineOf(k))) + "\n";
    }
  }
  text += std::string("fdpreserve will say: ") +
          (made.stagedPreserved ? "preserved" : "not preserved") + "\n";
  return text;
}
