/*
 * Turns a finished explanation of an input into three forms, all written straight into an
 * outputBuffer: full text, a one-line summary, and an object inside a JSON document. The text and
 * summary writers are free functions that call small helpers for names, lines and verdicts. The
 * JSON side shares one jsonWriter, opened by the jsonDocument constructor and closed by finish(),
 * so inputs are added between those two calls. A trace is written through a reader that
 * explanation::trace calls back as it goes, and each callback asks a traceBudget for room before
 * it writes anything. The tally is kept by the caller and handed in only for the closing total.
 */
#include "explain_writers.h"

#include "warning_writers.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// The switch has no default, and the not-preserved case breaks out to the last return, so every
// path returns a text. The views refer to string literals and stay valid for the whole run.
std::string_view verdictText(stagedVerdict verdict) {
  switch (verdict) {
  case stagedVerdict::preserved:
    return "preserved";
  case stagedVerdict::nothingReached:
    return "preserved because nothing was reached";
  case stagedVerdict::notPreserved:
    break;
  }
  return "not preserved";
}

// The overload for plain yes-or-no verdicts. A scoped enum does not convert to bool, so a
// stagedVerdict cannot land here by mistake and lose its third text.
std::string_view verdictText(bool preserved) { return preserved ? "preserved" : "not preserved"; }

// The byte is compared as unsigned: where char is signed, a byte from 0x80 up would be negative
// and count as a blank. A backslash alone asks for no quotes, so a\b is shown as it is, while a
// name that is quoted for another reason has its backslashes doubled.
bool needsQuotes(std::string_view name) {
  return name.empty() || std::any_of(name.begin(), name.end(), [](char c) {
           const auto byte = static_cast<unsigned char>(c);
           return byte <= ' ' || byte == 0x7F || c == '"' || c == '{' || c == '}';
         });
}

// Names in byte order, which is the order of attrSet, whatever their ids.
std::vector<std::string_view> sortedNames(const nameTable& names, std::span<const nameId> ids) {
  // These are views into the name table, not copies, so the result must not outlive `names`.
  std::vector<std::string_view> sorted;
  sorted.reserve(ids.size());
  for (const nameId id : ids) {
    sorted.push_back(names.name(id));
  }
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

// The names of one input as JSON strings, each escaped once: a million
// dependencies mention a few dozen names over and over.
class jsonNames {
public:
  // Ranks are worked out once per input. With id 0 named "b" and id 1 named "a", `order` becomes
  // [1, 0], so rank_[1] is 0 and rank_[0] is 1, and put() then sorts ids by comparing two
  // integers.
  explicit jsonNames(const nameTable& names) : rank_(names.size()) {
    std::vector<nameId> order(names.size());
    for (nameId id = 0; id < order.size(); ++id) {
      order[id] = id;
    }
    // Sets are shown in byte order, which the ranks give without comparing bytes.
    std::sort(order.begin(), order.end(),
              [&](nameId a, nameId b) { return names.name(a) < names.name(b); });
    for (std::size_t r = 0; r < order.size(); ++r) {
      rank_[order[r]] = static_cast<std::uint32_t>(r);
    }
    texts_.reserve(names.size());
    for (nameId id = 0; id < names.size(); ++id) {
      // The escaping happens here, in id order, so that texts_[id] is the JSON string of that id.
      texts_.emplace_back(names.name(id));
    }
  }

  // Writes the ids as an array in byte order of their names. It sorts a copy, because the caller's
  // ids are read-only; an empty span gives an empty array.
  void put(jsonWriter& json, std::span<const nameId> ids) {
    sorted_.assign(ids.begin(), ids.end());
    std::sort(sorted_.begin(), sorted_.end(),
              [&](nameId a, nameId b) { return rank_[a] < rank_[b]; });
    json.beginArray();
    for (const nameId id : sorted_) {
      json.string(texts_[id]);
    }
    json.endArray();
  }

private:
  // Indexed by name id, as is rank_; both are filled in the constructor and not changed
  // afterwards.
  std::vector<jsonText> texts_;
  std::vector<std::uint32_t> rank_;
  // Scratch space for put(), a member so that its memory is reused from one set to the next. It is
  // also why put() is not const and the object is passed by plain reference.
  std::vector<nameId> sorted_;
};

// An empty file name is shown as two single quotes, so that the line does not begin with a bare
// colon.
void putFileName(outputBuffer& out, std::string_view fileName) {
  out.put(fileName.empty() ? "''" : fileName);
}

// `k` is a dependency's index, not a line number; lineOf() maps it to the line. No line end is
// written, since callers go on with the same line or end it themselves.
void putLine(outputBuffer& out, const inputFile& input, std::size_t k) {
  out.put("line ");
  out.putNumber(static_cast<unsigned long long>(input.lineOf(k)));
  out.put(": ");
  out.put(input.lineText(input.lineOf(k)));
}

// What a trace has written against its limit; once a line does not fit, the
// trace is cut there for good.
class traceBudget {
public:
  explicit traceBudget(traceLimit limit) : limit_(limit) {}
  // Whether one more line of `names` names fits; counts it if it does.
  bool take(std::size_t names) {
    // The names already counted never pass the limit, so the subtraction cannot wrap, whereas
    // adding first could overflow when the limit is the largest 64-bit value. With a limit of 10
    // and 7 counted, a line of 3 fits and one of 4 cuts. Because cut_ is tested first and kept, a
    // shorter line that comes later is refused too, so the trace has no gaps.
    cut_ = cut_ || lines_ >= limit_.lines || names > limit_.names - names_;
    if (!cut_) {
      ++lines_;
      names_ += names;
    }
    return !cut_;
  }
  bool cut() const { return cut_; }
  // Counts only the lines that fitted, not the one that was refused; the number left out is worked
  // out from this.
  std::uint64_t lines() const { return lines_; }

private:
  traceLimit limit_;
  std::uint64_t lines_ = 0;
  std::uint64_t names_ = 0;
  bool cut_ = false;
};

// Lines of a trace of n stages of n steps: a stage's opening, its steps and
// its end; in text, one line more before and after.
std::uint64_t traceEntries(std::size_t stages) {
  // Each stage has one opening, n steps and one end, so 3 stages give 3 * (3 + 2) = 15 entries.
  // The widening comes before the arithmetic, so it is done in 64 bits.
  return static_cast<std::uint64_t>(stages) * (static_cast<std::uint64_t>(stages) + 2);
}

void putComponent(outputBuffer& out, std::size_t c) {
  out.put("(component on line ");
  out.putNumber(c + 1);
  out.put(')');
}

// The text of a trace, line by line as the procedure runs.
class textTrace final : public explanation::traceReader {
public:
  textTrace(outputBuffer& out, const nameTable& names, traceBudget& budget)
      : out_(out), names_(names), budget_(budget) {}

  bool stageBegins(std::size_t j, std::span<const nameId> slice, std::span<const nameId> image,
                   std::span<const nameId> start) override {
    // The image is not counted here, because this line does not show it; the stage's first step
    // shows it and pays for it.
    if (!budget_.take(slice.size() + start.size())) {
      return false;
    }
    out_.put("stage ");
    out_.putNumber(j + 1);
    out_.put(' ');
    putComponent(out_, j);
    out_.put(": the slice ");
    putNames(out_, names_, slice);
    out_.put(" joins: reached ");
    putNames(out_, names_, start);
    out_.put('\n');
    // Copied, so that stepEnds() does not depend on the caller's span staying valid after this
    // call returns.
    image_.assign(image.begin(), image.end());
    return true;
  }

  bool stepEnds(std::size_t /*stage*/, std::size_t c, std::span<const nameId> reached) override {
    // Only step 0 shows the image, so only it is charged for those names: 4 reached and 3 in the
    // image count as 7 there, and 4 reached count as 4 in a later step.
    if (!budget_.take(reached.size() + (c == 0 ? image_.size() : 0))) {
      return false;
    }
    out_.put("  step ");
    out_.putNumber(c + 1);
    out_.put(' ');
    putComponent(out_, c);
    if (c == 0) {
      out_.put(", with the image ");
      putNames(out_, names_, image_);
    }
    out_.put(": reached ");
    putNames(out_, names_, reached);
    out_.put('\n');
    return true;
  }

  bool stageEnds(std::size_t j, std::span<const nameId> reached) override {
    if (!budget_.take(reached.size())) {
      return false;
    }
    out_.put("  after stage ");
    out_.putNumber(j + 1);
    out_.put(": reached ");
    putNames(out_, names_, reached);
    out_.put('\n');
    return true;
  }

private:
  outputBuffer& out_;
  const nameTable& names_;
  traceBudget& budget_;
  std::vector<nameId> image_; // of the stage under way, shown with its first step
};

void putTrace(outputBuffer& out, const inputFile& input, const explanation& explained,
              const tracedDependency& traced) {
  const nameTable& names = input.dependencies().names;
  traceBudget budget(traced.limit);
  // The result is ignored, but the line is still counted, so that the numbers in the closing
  // message include it.
  budget.take(0); // the first line, which says what is traced, is always written
  out.put("trace of ");
  putLine(out, input, traced.dependency);
  out.put('\n');
  const std::size_t stages = explained.traceStages();
  // Without components there are no steps to show, so this returns before the reader is made and
  // before the right-hand side line.
  if (stages == 0) {
    out.put("no components, so no stage: nothing is reached\n");
    return;
  }
  textTrace reader(out, names, budget);
  explained.trace(traced.dependency, reader);
  const auto rhs = input.dependencies().deps[1][traced.dependency];
  // This also finds out whether the trace was cut: a cut budget refuses every later request, so
  // the verdict line appears only after a whole trace. If only this line does not fit, the message
  // below reports one line left out.
  if (budget.take(rhs.size())) {
    out.put("right-hand side ");
    putNames(out, names, rhs);
    out.put(": ");
    out.put(verdictText(explained.staged(traced.dependency)));
    out.put('\n');
    return;
  }
  out.put("trace cut short after ");
  out.putNumber(budget.lines());
  out.put(" lines: ");
  out.putNumber(traceEntries(stages) + 2 - budget.lines());
  out.put(" more left out; --trace-all writes them all\n");
}

// Asks ahead for the names that the lines after line k miss. The missing
// names of a large input lie anywhere in its name table, and each costs two
// misses, one after the other; so the lines a few ahead have where their
// names lie asked for, and the lines half as far ahead the names themselves.
void askForMissingNames(const nameTable& names, const explanation& explained, std::size_t k) {
  constexpr std::size_t ahead = 8;
  const std::size_t count = explained.dependencyCount();
  // The bounds keep the look-ahead within the list; near the end the requests simply stop. Nothing
  // is written to the output here, so the distance can be tuned without changing a byte of it.
  if (k + 2 * ahead < count) {
    for (const nameId id : explained.missingNames(k + 2 * ahead)) {
      names.prefetchStart(id);
    }
  }
  if (k + ahead < count) {
    for (const nameId id : explained.missingNames(k + ahead)) {
      names.prefetchEntry(id);
    }
  }
}

} // namespace

// --- names ---

void putName(outputBuffer& out, std::string_view name) {
  // Most of the cost is the scan in needsQuotes(); a name that passes it is written in one piece.
  if (!needsQuotes(name)) {
    out.put(name);
    return;
  }
  out.put('"');
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      // The array has no closing zero byte, so its size is passed along and exactly these two
      // characters are written.
      const char escaped[] = {'\\', c};
      out.put(std::string_view(escaped, sizeof escaped));
    } else if (c == '\t') {
      out.put("\\t");
    } else if (c == '\r') {
      out.put("\\r");
    } else if (byte < ' ' || byte == 0x7F) {
      // The high four bits choose the first digit and the low four the second: byte 0x1B gives
      // \x1b and a line feed gives \x0a. There are always two digits, so a digit that follows in
      // the name cannot be taken for part of the escape.
      const char escaped[] = {'\\', 'x', hexDigits[byte >> 4], hexDigits[byte & 15]};
      out.put(std::string_view(escaped, sizeof escaped));
    } else {
      // Bytes from 0x80 up come here unchanged, so UTF-8 names stay readable inside the quotes.
      out.put(c);
    }
  }
  out.put('"');
}

// An empty set is written {}, while a set holding just the empty name is written {""}, so the two
// stay apart.
void putNames(outputBuffer& out, const nameTable& names, std::span<const nameId> ids) {
  out.put('{');
  bool first = true;
  for (const auto name : sortedNames(names, ids)) {
    out.put(first ? "" : ", ");
    first = false;
    putName(out, name);
  }
  out.put('}');
}

// --- text ---

void writeText(outputBuffer& out, std::string_view fileName, const inputFile& input,
               const explanation& explained, const tracedDependency* traced) {
  const nameTable& names = input.dependencies().names;
  const auto count = explained.dependencyCount();
  putFileName(out, fileName);
  out.put(": ");
  out.putNumber(static_cast<unsigned long long>(input.schema().numberOfAttrs()));
  out.put(input.schema().numberOfAttrs() == 1 ? " component, " : " components, ");
  out.putNumber(count);
  out.put(count == 1 ? " dependency\n" : " dependencies\n");
  for (std::size_t k = 0; k < count; ++k) {
    // This comes before line k is written, so that its requests run ahead of the lines that will
    // need them.
    if (names.large()) {
      askForMissingNames(names, explained, k);
    }
    putLine(out, input, k);
    out.put("\n  staged: ");
    out.put(verdictText(explained.staged(k)));
    // "Preserved because nothing was reached" counts as preserved, so no missing names are listed
    // for it.
    if (explained.staged(k) == stagedVerdict::notPreserved) {
      out.put(", missing ");
      putNames(out, names, explained.stagedMissing(k));
    }
    out.put("; textbook: ");
    out.put(verdictText(explained.textbookKeeps(k)));
    if (!explained.textbookKeeps(k)) {
      out.put(", missing ");
      putNames(out, names, explained.textbookMissing(k));
    }
    out.put(explained.differs(k) ? "  <- differs\n" : "\n");
  }
  if (traced != nullptr) {
    putTrace(out, input, explained, *traced);
  }
  // Writes one overall verdict from the first loss, if there is one: an empty optional means that
  // all is preserved.
  const auto overall = [&](std::string_view which, std::optional<std::size_t> loss) {
    out.put(which);
    out.put(" verdict: ");
    out.put(verdictText(!loss.has_value()));
    if (loss) {
      out.put(" (first at line ");
      out.putNumber(static_cast<unsigned long long>(input.lineOf(*loss)));
      out.put(')');
    }
    out.put('\n');
  };
  overall("staged", explained.firstStagedLoss());
  overall("textbook", explained.firstTextbookLoss());
  // The test asks whether the optional holds a value, not whether the index is nonzero, so
  // dependency 0 is reported like any other. The same holds for the losses in writeSummary().
  if (const auto k = explained.difference()) {
    out.put("The verdicts differ because of line ");
    out.putNumber(static_cast<unsigned long long>(input.lineOf(*k)));
    out.put(" (");
    out.put(input.lineText(input.lineOf(*k)));
    // The staged verdict alone picks the sentence, because at a dependency where the two differ
    // the textbook verdict is the opposite one.
    out.put(explained.stagedKeeps(*k)
                ? "): the staged check counts it as preserved, the textbook test does not.\n"
                : "): the textbook test counts it as preserved, the staged check does not.\n");
  }
}

// --- summary ---

void tally::add(const explanation& explained) {
  ++files;
  // The conditional picks the counter itself, and the increment then applies to it. Each input
  // raises one staged and one textbook counter, so as long as only add() and addUnchecked() change
  // the tally, `files` equals stagedPreserved + stagedLost + unchecked.
  ++(explained.stagedPreservesAll() ? stagedPreserved : stagedLost);
  ++(explained.textbookPreservesAll() ? textbookPreserved : textbookLost);
}

void writeSummary(outputBuffer& out, std::string_view fileName, const inputFile& input,
                  const explanation& explained) {
  putFileName(out, fileName);
  out.put(": staged ");
  out.put(verdictText(explained.stagedPreservesAll()));
  out.put(", textbook ");
  out.put(verdictText(explained.textbookPreservesAll()));
  // One dependency at most is named. A staged loss comes first, and the textbook loss is shown
  // only when the staged check has none, with wording that says which test it was.
  if (const auto k = explained.firstStagedLoss()) {
    out.put("; first not preserved: ");
    putLine(out, input, *k);
  } else if (const auto t = explained.firstTextbookLoss()) {
    out.put("; first not preserved by the textbook test: ");
    putLine(out, input, *t);
  }
  out.put('\n');
}

void writeUnchecked(outputBuffer& out, std::string_view fileName, std::string_view reason) {
  putFileName(out, fileName);
  out.put(": not checked: ");
  out.put(reason);
  out.put('\n');
}

void writeTotal(outputBuffer& out, const tally& seen) {
  out.put("total: ");
  out.putNumber(seen.files);
  out.put(seen.files == 1 ? " file; staged: " : " files; staged: ");
  out.putNumber(seen.stagedPreserved);
  out.put(" preserved, ");
  out.putNumber(seen.stagedLost);
  out.put(" not preserved; textbook: ");
  out.putNumber(seen.textbookPreserved);
  out.put(" preserved, ");
  out.putNumber(seen.textbookLost);
  out.put(" not preserved; ");
  out.putNumber(seen.unchecked);
  out.put(" not checked\n");
}

// --- JSON ---

jsonDocument::jsonDocument(outputBuffer& out) : json_(out) {
  // Leaves the outer object and the "files" array open; every input's object goes into that array,
  // and finish() closes both.
  json_.beginObject();
  json_.key("files");
  json_.beginArray();
}

namespace {

void putJsonComponents(jsonWriter& json, const attrs& schema) {
  json.lineBreak();
  json.key("components");
  json.beginArray();
  for (int i = 0; i < schema.numberOfAttrs(); ++i) {
    json.lineBreak();
    json.beginObject();
    json.key("line");
    json.number(static_cast<unsigned long long>(i) + 1);
    json.key("names");
    // The names go out in the order the schema gives them, without the ranks that jsonNames uses
    // for the sets of a dependency.
    json.strings(schema.current(i));
    json.endObject();
  }
  json.endArray();
}

// Leaves the object open: in the list a dependency goes on with its sets and
// verdicts, while the overall verdicts only close it.
void openJsonDependency(jsonWriter& json, const inputFile& input, std::size_t k) {
  json.beginObject();
  json.key("line");
  json.number(static_cast<unsigned long long>(input.lineOf(k)));
  json.key("text");
  json.string(input.lineText(input.lineOf(k)));
}

// `names` must be built from the same input, since the ids of its dependencies index into it.
void putJsonDependencies(jsonWriter& json, const inputFile& input, const explanation& explained,
                         jsonNames& names, std::optional<std::span<const std::size_t>> listed) {
  const relat& dependencies = input.dependencies();
  json.lineBreak();
  json.key("dependencies");
  json.beginArray();
  // An absent list means every dependency, while a list that is present but empty gives an empty
  // array. With the list {4, 1}, dependency 4 is written first and then 1; the indices are used as
  // given.
  const std::size_t count = listed ? listed->size() : explained.dependencyCount();
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t k = listed ? (*listed)[i] : i;
    json.lineBreak();
    openJsonDependency(json, input, k);
    json.key("left");
    names.put(json, dependencies.deps[0][k]);
    json.key("right");
    names.put(json, dependencies.deps[1][k]);
    json.key("staged");
    json.string(verdictText(explained.staged(k)));
    json.key("stagedMissing");
    // Written whatever the verdict, unlike in the text, so that each object in the list has the
    // same keys.
    names.put(json, explained.stagedMissing(k));
    json.key("textbook");
    json.string(verdictText(explained.textbookKeeps(k)));
    json.key("textbookMissing");
    names.put(json, explained.textbookMissing(k));
    json.key("differs");
    json.boolean(explained.differs(k));
    json.endObject();
  }
  json.endArray();
}

void putJsonVerdicts(jsonWriter& json, const inputFile& input, const explanation& explained) {
  json.lineBreak();
  json.key("staged");
  json.string(verdictText(explained.stagedPreservesAll()));
  json.key("textbook");
  json.string(verdictText(explained.textbookPreservesAll()));
  // A verdict without a dependency to name still gets its key, with null as the value, so a reader
  // can rely on the three keys being there.
  const auto which = [&](const jsonKey& key, std::optional<std::size_t> k) {
    json.key(key);
    if (k) {
      openJsonDependency(json, input, *k);
      json.endObject();
    } else {
      json.null();
    }
  };
  which("firstNotPreserved", explained.firstStagedLoss());
  which("firstNotPreservedByTextbook", explained.firstTextbookLoss());
  which("difference", explained.difference());
}

// The JSON of a trace, entry by entry as the procedure runs.
class jsonTrace final : public explanation::traceReader {
public:
  jsonTrace(jsonWriter& json, jsonNames& names, traceBudget& budget)
      : json_(json), names_(names), budget_(budget) {}

  bool stageBegins(std::size_t j, std::span<const nameId> slice, std::span<const nameId> image,
                   std::span<const nameId> start) override {
    // The image is part of the opening here, so it is charged at once and not with the first step.
    if (!budget_.take(slice.size() + image.size() + start.size())) {
      return false;
    }
    json_.lineBreak();
    json_.beginObject();
    json_.key("component");
    json_.number(j + 1);
    json_.key("slice");
    names_.put(json_, slice);
    json_.key("image");
    names_.put(json_, image);
    json_.key("start");
    names_.put(json_, start);
    json_.key("steps");
    json_.beginArray();
    // Set only after the opening is written: a stage refused by the budget has opened nothing and
    // needs no closing.
    open_ = true;
    return true;
  }

  bool stepEnds(std::size_t /*stage*/, std::size_t /*step*/,
                std::span<const nameId> reached) override {
    if (!budget_.take(reached.size())) {
      return false;
    }
    names_.put(json_, reached);
    return true;
  }

  bool stageEnds(std::size_t /*stage*/, std::span<const nameId> reached) override {
    if (!budget_.take(reached.size())) {
      return false;
    }
    // Closes the steps and writes the "reached" key, so the set on the next line becomes that
    // key's value.
    endStage();
    names_.put(json_, reached);
    json_.endObject();
    return true;
  }

  // Closes a stage cut short: what it reached is not known.
  void finish() {
    // After a cut among the steps, or at the stage's end, this closes the array, writes null for
    // "reached" and closes the object. After a whole trace, or a cut at a stage's opening, it does
    // nothing.
    if (open_) {
      endStage();
      json_.null();
      json_.endObject();
    }
  }

private:
  void endStage() {
    json_.endArray();
    json_.key("reached");
    open_ = false;
  }

  jsonWriter& json_;
  jsonNames& names_;
  traceBudget& budget_;
  bool open_ = false; // a stage begun and not ended
};

void putJsonTrace(jsonWriter& json, const inputFile& input, const explanation& explained,
                  const tracedDependency& traced, jsonNames& names) {
  json.lineBreak();
  json.key("trace");
  json.beginObject();
  json.key("line");
  json.number(static_cast<unsigned long long>(input.lineOf(traced.dependency)));
  json.key("stages");
  json.beginArray();
  traceBudget budget(traced.limit);
  jsonTrace reader(json, names, budget);
  explained.trace(traced.dependency, reader);
  // Has to come before the array of stages is closed, or endArray() would meet a stage still open.
  reader.finish();
  json.endArray();
  if (budget.cut()) {
    json.key("leftOut");
    // No 2 is added, unlike in the text, since the line and the verdict are not entries here: with
    // 3 stages and 10 entries written, 15 - 10 = 5 are left out. The key is absent when the trace
    // is whole.
    json.number(traceEntries(explained.traceStages()) - budget.lines());
  }
  json.endObject();
}

} // namespace

void jsonDocument::add(std::string_view fileName, const inputFile& input,
                       const explanation& explained, const tracedDependency* traced,
                       std::optional<std::span<const std::size_t>> listed,
                       const lintFindings* warnings) {
  // Built anew for each input, because name ids have a meaning only within one input's table; the
  // list and the trace then share the escaped names.
  jsonNames names(input.dependencies().names);
  json_.lineBreak();
  json_.beginObject();
  json_.key("file");
  json_.string(fileName);
  putJsonComponents(json_, input.schema());
  putJsonDependencies(json_, input, explained, names, listed);
  putJsonVerdicts(json_, input, explained);
  // Trace and warnings are optional, and without them their keys are left out, not set to null.
  if (traced != nullptr) {
    putJsonTrace(json_, input, explained, *traced, names);
  }
  if (warnings != nullptr) {
    putJsonWarnings(json_, *warnings);
  }
  json_.endObject();
}

// Takes the writer and not a jsonDocument, so other documents can use it. The writer must stand
// where a value may begin, such as in an open array.
void putJsonFailure(jsonWriter& json, std::string_view fileName, std::string_view reason) {
  json.lineBreak();
  json.beginObject();
  json.key("file");
  json.string(fileName);
  json.key("error");
  json.string(reason);
  json.endObject();
}

// Writes the object only; counting the input is left to the caller, whose tally finish() takes.
void jsonDocument::addUnchecked(std::string_view fileName, std::string_view reason) {
  putJsonFailure(json_, fileName, reason);
}

// Call it once, after the last input: it closes the "files" array, so no object can be added
// afterwards.
void jsonDocument::finish(const tally& seen) {
  json_.endArray();
  json_.lineBreak();
  json_.key("total");
  json_.beginObject();
  // The order of this table is the order of the members. The keys are built from literals at
  // compile time, so one that needs an escape would not compile.
  const struct {
    jsonKey key;
    unsigned long long count;
  } counts[] = {
      {"files", seen.files},
      {"stagedPreserved", seen.stagedPreserved},
      {"stagedNotPreserved", seen.stagedLost},
      {"textbookPreserved", seen.textbookPreserved},
      {"textbookNotPreserved", seen.textbookLost},
      {"notChecked", seen.unchecked},
  };
  for (const auto& [key, count] : counts) {
    json_.key(key);
    json_.number(count);
  }
  json_.endObject();
  // Closes the document itself, the one before it closed "total". With nothing left open, the
  // writer adds the final line end.
  json_.endObject();
}
