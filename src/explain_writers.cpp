/*
 * Writes the outcome of both checks for an input as a text report, a one-line summary or an entry
 * of a JSON document. All output goes through an outputBuffer, which hands its bytes to a sink on
 * flush; the report writers never flush, so that is left to the buffer's owner. Sets arrive as ids
 * and leave as names in byte order: putNames looks them up and sorts them for text, while
 * jsonNames encodes and ranks an input's names beforehand for JSON. A jsonDocument opens its
 * object on construction, takes one add or addUnchecked per input, and is valid JSON only once
 * finish has closed it.
 */
#include "explain_writers.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// These wordings are shared by the text report and the JSON values, so a change here changes both.
// They are put between JSON quotes without escaping and must stay free of quotes, backslashes and
// control characters.
std::string_view verdictText(stagedVerdict verdict) {
  switch (verdict) {
  case stagedVerdict::preserved:
    return "preserved";
  case stagedVerdict::nothingReached:
    return "preserved because nothing was reached";
  case stagedVerdict::notPreserved:
    // Leaves the switch for the return below, which also gives the function a result on every
    // path. Without a default label, compilers can warn when a new verdict has no case.
    break;
  }
  return "not preserved";
}

// For the textbook verdict and the overall verdicts, which know only two outcomes; here a
// dependency kept because nothing was reached is not told apart.
std::string_view verdictText(bool preserved) { return preserved ? "preserved" : "not preserved"; }

// A bare name must not be mistaken for the set notation around it. The empty name would vanish,
// and braces, quotes and blanks would blur where a name ends. A comma alone is harmless: names are
// separated by a comma and a space, and a space forces quotes, so a,b stays bare and is still one
// name.
bool needsQuotes(std::string_view name) {
  return name.empty() || std::any_of(name.begin(), name.end(), [](char c) {
           // Where char is signed, bytes from 0x80 up would compare as negative, hence below the
           // space, and every non-ASCII name would be quoted.
           const auto byte = static_cast<unsigned char>(c);
           return byte <= ' ' || byte == 0x7F || c == '"' || c == '{' || c == '}';
         });
}

// Names in byte order, which is the order of attrSet, whatever their ids.
std::vector<std::string_view> sortedNames(const nameTable& names, std::span<const nameId> ids) {
  // The views point at the names held by the table, so the result may not outlive it.
  std::vector<std::string_view> sorted;
  sorted.reserve(ids.size());
  for (const nameId id : ids) {
    sorted.push_back(names.name(id));
  }
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

// The length of the UTF-8 sequence that starts `bytes`, or 0 if none does
// (overlong forms, surrogates and code points past U+10FFFF included).
std::size_t utf8Length(std::string_view bytes) {
  // Reads bytes as unsigned for the range tests below. Since at(0) is read at once, `bytes` may
  // not be empty; isUtf8 ensures that with its loop condition.
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) {
    return 1;
  }
  std::size_t length = 0;
  // The range allowed for the second byte. Narrowing it for four lead bytes is enough to reject
  // the bad code points: E0 80 80 is overlong (80 is below A0), ED A0 80 would be the surrogate
  // U+D800, and F4 90 80 80 would be U+110000.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    // A continuation byte (80 to BF), C0 or C1, which could only start overlong forms, or F5 and
    // above, which would pass U+10FFFF.
    return 0;
  }
  // The length is tested first, so that a sequence cut off at the end of the string is rejected
  // before at(1) could read past it.
  if (bytes.size() < length || at(1) < low || at(1) > high) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) {
      return 0;
    }
  }
  return length;
}

bool isUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t length = utf8Length(bytes);
    if (length == 0) {
      return false;
    }
    bytes.remove_prefix(length);
  }
  return true;
}

// The names of one input as JSON strings, each encoded once: a million
// dependencies mention a few dozen names over and over.
class jsonNames {
public:
  // Builds both tables by id: the finished JSON text and the place in byte order. With the names
  // b, a, c as ids 0, 1, 2, `order` becomes 1, 0, 2 and the ranks 1, 0, 2, so put() shows the ids
  // 0 and 1 as ["a", "b"].
  explicit jsonNames(const nameTable& names) : texts_(names.size()), rank_(names.size()) {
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
    for (nameId id = 0; id < texts_.size(); ++id) {
      // The sink appends, so a string longer than the buffer may arrive in several pieces.
      outputBuffer text([&](std::string_view bytes) { texts_[id].append(bytes); }, 64);
      putJsonString(text, names.name(id));
      // What is still buffered reaches texts_[id] only through this flush.
      text.flush();
    }
  }

  // Sorts a copy, as the caller's ids are read-only and come in id order or any other. An empty
  // set gives [].
  void put(outputBuffer& out, std::span<const nameId> ids) {
    sorted_.assign(ids.begin(), ids.end());
    std::sort(sorted_.begin(), sorted_.end(),
              [&](nameId a, nameId b) { return rank_[a] < rank_[b]; });
    out.put('[');
    for (std::size_t i = 0; i < sorted_.size(); ++i) {
      out.put(i == 0 ? "" : ", ");
      out.put(texts_[sorted_[i]]);
    }
    out.put(']');
  }

private:
  std::vector<std::string> texts_;
  std::vector<std::uint32_t> rank_;
  // Scratch space of put(), kept between calls to reuse its memory; it is why put() is not const.
  std::vector<nameId> sorted_;
};

// Keeps a text line from starting with a bare colon when the name is empty. JSON writes the file
// name as it is, through putJsonString.
void putFileName(outputBuffer& out, std::string_view fileName) {
  out.put(fileName.empty() ? "''" : fileName);
}

// Adds no line end, since lineText() leaves it out and the callers go on with text of their own.
void putLine(outputBuffer& out, const inputFile& input, std::size_t k) {
  out.put("line ");
  out.putNumber(static_cast<unsigned long long>(input.lineOf(k)));
  out.put(": ");
  out.put(input.lineText(input.lineOf(k)));
}

// `traced` and `explained` must belong to `input`: the ids are looked up in its table, and the
// closing verdict comes from `explained`, not from the stages.
void putTrace(outputBuffer& out, const inputFile& input, const explanation& explained,
              const tracedDependency& traced) {
  const nameTable& names = input.dependencies().names;
  out.put("trace of ");
  putLine(out, input, traced.dependency);
  out.put('\n');
  if (traced.stages.empty()) {
    out.put("no components, so no stage: nothing is reached\n");
    return;
  }
  const auto component = [&](std::size_t c) {
    out.put("(component on line ");
    // Component c stands on line c + 1 of the input, so the number leads straight to its line.
    out.putNumber(c + 1);
    out.put(')');
  };
  for (std::size_t j = 0; j < traced.stages.size(); ++j) {
    const auto& stage = traced.stages[j];
    out.put("stage ");
    out.putNumber(j + 1);
    out.put(' ');
    component(j);
    out.put(": the slice ");
    putNames(out, names, stage.slice);
    out.put(" joins: reached ");
    putNames(out, names, stage.start);
    out.put('\n');
    for (std::size_t c = 0; c < stage.steps.size(); ++c) {
      out.put("  step ");
      out.putNumber(c + 1);
      out.put(' ');
      component(c);
      // Only the first step of a stage also starts from the slice's image, so the image is shown
      // there.
      if (c == 0) {
        out.put(", with the image ");
        putNames(out, names, stage.image);
      }
      out.put(": reached ");
      putNames(out, names, stage.steps[c]);
      out.put('\n');
    }
    out.put("  after stage ");
    out.putNumber(j + 1);
    out.put(": reached ");
    putNames(out, names, stage.reached);
    out.put('\n');
  }
  out.put("right-hand side ");
  putNames(out, names, input.dependencies().deps[1][traced.dependency]);
  out.put(": ");
  out.put(verdictText(explained.staged(traced.dependency)));
  out.put('\n');
}

} // namespace

// --- outputBuffer and names ---

outputBuffer::outputBuffer(sink to, std::size_t capacity)
    : to_(std::move(to)), capacity_(capacity) {
  buffer_.reserve(capacity_);
}

void outputBuffer::putNumber(unsigned long long number) {
  // Room enough for any 64-bit number, whose longest form has 20 digits, so the error code of
  // to_chars need not be looked at.
  char digits[24];
  auto* const end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
  put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void outputBuffer::flush() {
  // The sink is never called with nothing. The buffer is emptied only after the sink returns, so
  // if the sink throws, the bytes are still there.
  if (!buffer_.empty()) {
    to_(buffer_);
    buffer_.clear();
  }
}

namespace {

// The escapes that names in text and JSON strings share: a backslash before
// '"' and '\\', and \t and \r. Returns false, writing nothing, for any other
// byte.
bool putSharedEscape(outputBuffer& out, char c) {
  if (c == '"' || c == '\\') {
    out.put('\\');
    out.put(c);
  } else if (c == '\t') {
    out.put("\\t");
  } else if (c == '\r') {
    out.put("\\r");
  } else {
    // A newline comes here too, as the two formats differ on it: putName writes \x0a,
    // putJsonString \n.
    return false;
  }
  return true;
}

// A byte as a backslash, `prefix` and two hex digits ("\x1b", "\u001b").
void putHexEscape(outputBuffer& out, std::string_view prefix, unsigned char byte) {
  out.put('\\');
  out.put(prefix);
  // Two characters without a terminating zero, so sizeof is exactly the length to write.
  const char digits[] = {hexDigits[byte >> 4], hexDigits[byte & 15]};
  out.put(std::string_view(digits, sizeof digits));
}

} // namespace

// Escapes appear only inside quotes: a name with a backslash but nothing that needs quotes is
// written as it is.
void putName(outputBuffer& out, std::string_view name) {
  if (!needsQuotes(name)) {
    out.put(name);
    return;
  }
  out.put('"');
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Must come before the test for control bytes, which tab and carriage return would also meet:
    // they would become \x09 and \x0d.
    if (putSharedEscape(out, c)) {
      continue;
    }
    if (byte < ' ' || byte == 0x7F) {
      putHexEscape(out, "x", byte);
    } else {
      out.put(c);
    }
  }
  out.put('"');
}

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

void putJsonString(outputBuffer& out, std::string_view bytes) {
  out.put('"');
  // Most text is printable ASCII without quotes or backslashes: it goes as it is.
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= ' ' && byte < 0x80 && c != '"' && c != '\\';
      })) {
    out.put(bytes);
    out.put('"');
    return;
  }
  // Decided for the whole string, not per character: one bad sequence makes every byte from 0x80
  // up count as ISO 8859-1. A lone E9 becomes C3 A9, but C3 A9 followed by a stray FF becomes C3
  // 83 C2 A9 C3 BF. Either way the output is valid UTF-8.
  const bool utf8 = isUtf8(bytes);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (putSharedEscape(out, c)) {
      continue;
    }
    if (c == '\n') {
      out.put("\\n");
    } else if (byte < ' ') {
      // The prefix supplies the first two of the four hex digits that JSON requires.
      putHexEscape(out, "u00", byte);
    } else if (byte < 0x80 || utf8) {
      out.put(c);
    } else {
      // ISO 8859-1: the byte is the code point, U+0080 to U+00FF.
      out.put(static_cast<char>(0xC0 | (byte >> 6)));
      out.put(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  out.put('"');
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
    putLine(out, input, k);
    out.put("\n  staged: ");
    out.put(verdictText(explained.staged(k)));
    // Only this verdict lists missing names in text; one kept because nothing was reached shows
    // none.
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
    // Compares kept with kept, not the wordings: "preserved because nothing was reached" against a
    // textbook "preserved" is no difference, but against "not preserved" it is.
    out.put(explained.differs(k) ? "  <- differs\n" : "\n");
  }
  if (traced != nullptr) {
    putTrace(out, input, explained, *traced);
  }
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
  if (const auto k = explained.difference()) {
    out.put("The verdicts differ because of line ");
    out.putNumber(static_cast<unsigned long long>(input.lineOf(*k)));
    out.put(" (");
    out.put(input.lineText(input.lineOf(*k)));
    out.put(explained.stagedKeeps(*k)
                ? "): the staged check counts it as preserved, the textbook test does not.\n"
                : "): the textbook test counts it as preserved, the staged check does not.\n");
  }
}

// --- summary ---

void tally::add(const explanation& explained) {
  // Each call counts one file and raises exactly one counter of each pair below, so each pair's
  // sum grows in step with `files`. The count of unchecked inputs is not touched here.
  ++files;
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

jsonDocument::jsonDocument(outputBuffer& out) : out_(out) { out_.put("{\"files\": ["); }

// Separates entries from the front, so add and addUnchecked must call it before writing anything,
// and finish has no trailing comma to deal with.
void jsonDocument::next() {
  out_.put(first_ ? "\n" : ",\n");
  first_ = false;
}

namespace {

void putJsonComponents(outputBuffer& out, const attrs& schema) {
  // Like the other parts of an entry, starts with the comma that parts it from the member before,
  // so it can't come first in the object.
  out.put(",\n\"components\": [");
  for (int i = 0; i < schema.numberOfAttrs(); ++i) {
    out.put(i == 0 ? "\n{\"line\": " : ",\n{\"line\": ");
    out.putNumber(static_cast<unsigned long long>(i) + 1);
    out.put(", \"names\": [");
    bool first = true;
    // Encoded here and not through jsonNames, which knows just the names in the dependencies'
    // table: a component may hold names that no dependency mentions.
    for (const auto& name : schema.current(i)) {
      out.put(first ? "" : ", ");
      first = false;
      putJsonString(out, name);
    }
    out.put("]}");
  }
  out.put(']');
}

// Leaves the object open: in the list a dependency goes on with its sets and
// verdicts, while the overall verdicts only close it.
void openJsonDependency(outputBuffer& out, const inputFile& input, std::size_t k) {
  out.put("{\"line\": ");
  out.putNumber(static_cast<unsigned long long>(input.lineOf(k)));
  out.put(", \"text\": ");
  putJsonString(out, input.lineText(input.lineOf(k)));
}

void putJsonDependencies(outputBuffer& out, const inputFile& input, const explanation& explained,
                         jsonNames& names) {
  const relat& dependencies = input.dependencies();
  out.put(",\n\"dependencies\": [");
  for (std::size_t k = 0; k < explained.dependencyCount(); ++k) {
    out.put(k == 0 ? "\n" : ",\n");
    openJsonDependency(out, input, k);
    out.put(", \"left\": ");
    names.put(out, dependencies.deps[0][k]);
    out.put(", \"right\": ");
    names.put(out, dependencies.deps[1][k]);
    // The raw strings carry the quotes around the verdict: this one ends with the opening quote,
    // the next begins with the closing one.
    out.put(R"(, "staged": ")");
    out.put(verdictText(explained.staged(k)));
    out.put(R"(", "stagedMissing": )");
    // Written whatever the verdict, unlike in the text report, so every dependency has the same
    // keys.
    names.put(out, explained.stagedMissing(k));
    out.put(R"(, "textbook": ")");
    out.put(verdictText(explained.textbookKeeps(k)));
    out.put(R"(", "textbookMissing": )");
    names.put(out, explained.textbookMissing(k));
    out.put(explained.differs(k) ? ", \"differs\": true}" : ", \"differs\": false}");
  }
  out.put(']');
}

void putJsonVerdicts(outputBuffer& out, const inputFile& input, const explanation& explained) {
  out.put(",\n\"staged\": \"");
  out.put(verdictText(explained.stagedPreservesAll()));
  out.put(R"(", "textbook": ")");
  out.put(verdictText(explained.textbookPreservesAll()));
  out.put("\"");
  // Writes the key in either case, with null for no such dependency, so readers need not test
  // whether it is there.
  const auto which = [&](std::string_view key, std::optional<std::size_t> k) {
    out.put(", \"");
    out.put(key);
    out.put("\": ");
    if (k) {
      openJsonDependency(out, input, *k);
      out.put("}");
    } else {
      out.put("null");
    }
  };
  which("firstNotPreserved", explained.firstStagedLoss());
  which("firstNotPreservedByTextbook", explained.firstTextbookLoss());
  which("difference", explained.difference());
}

void putJsonTrace(outputBuffer& out, const inputFile& input, const tracedDependency& traced,
                  jsonNames& names) {
  out.put(",\n\"trace\": {\"line\": ");
  out.putNumber(static_cast<unsigned long long>(input.lineOf(traced.dependency)));
  out.put(", \"stages\": [");
  for (std::size_t j = 0; j < traced.stages.size(); ++j) {
    const auto& stage = traced.stages[j];
    out.put(j == 0 ? "\n{\"component\": " : ",\n{\"component\": ");
    // The same number as the component's "line" in the list of components.
    out.putNumber(j + 1);
    out.put(", \"slice\": ");
    names.put(out, stage.slice);
    out.put(", \"image\": ");
    names.put(out, stage.image);
    out.put(", \"start\": ");
    names.put(out, stage.start);
    out.put(", \"steps\": [");
    for (std::size_t c = 0; c < stage.steps.size(); ++c) {
      out.put(c == 0 ? "" : ", ");
      names.put(out, stage.steps[c]);
    }
    out.put("], \"reached\": ");
    names.put(out, stage.reached);
    out.put("}");
  }
  out.put("]}");
}

} // namespace

void jsonDocument::add(std::string_view fileName, const inputFile& input,
                       const explanation& explained, const tracedDependency* traced) {
  // Made anew for each input, because ids have a meaning only within one input's table.
  jsonNames names(input.dependencies().names);
  next();
  out_.put("{\"file\": ");
  putJsonString(out_, fileName);
  putJsonComponents(out_, input.schema());
  putJsonDependencies(out_, input, explained, names);
  putJsonVerdicts(out_, input, explained);
  if (traced != nullptr) {
    putJsonTrace(out_, input, *traced, names);
  }
  out_.put("}");
}

// The entry has an "error" member in place of components, dependencies and verdicts, which is how
// a reader tells it from a checked input.
void jsonDocument::addUnchecked(std::string_view fileName, std::string_view reason) {
  next();
  out_.put("{\"file\": ");
  putJsonString(out_, fileName);
  out_.put(", \"error\": ");
  putJsonString(out_, reason);
  out_.put("}");
}

// To be called once, after the last entry: it closes the list of files and the whole object. With
// no entries the list is simply empty.
void jsonDocument::finish(const tally& seen) {
  out_.put("],\n\"total\": {\"files\": ");
  out_.putNumber(seen.files);
  out_.put(", \"stagedPreserved\": ");
  out_.putNumber(seen.stagedPreserved);
  out_.put(", \"stagedNotPreserved\": ");
  out_.putNumber(seen.stagedLost);
  out_.put(", \"textbookPreserved\": ");
  out_.putNumber(seen.textbookPreserved);
  out_.put(", \"textbookNotPreserved\": ");
  out_.putNumber(seen.textbookLost);
  out_.put(", \"notChecked\": ");
  out_.putNumber(seen.unchecked);
  out_.put("}}\n");
}
