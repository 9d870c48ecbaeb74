// fdexplain's output forms: how names and JSON strings are shown, the output
// buffer, and the JSON document read back with a real JSON parser.
#include "explain.h"
#include "explain_writers.h"
#include "json_probe.h"
#include "model_helpers.h"
#include "random_inputs.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Whatever a writer puts, gathered into one string.
struct captured {
  std::string bytes;
  std::vector<std::size_t> pieces;
  outputBuffer out{[this](std::string_view piece) {
                     bytes.append(piece);
                     pieces.push_back(piece.size());
                   },
                   64};
  std::string take() {
    out.flush();
    return bytes;
  }
};

TEST(Writers, NamesAreQuotedWhereTheyWouldNotShow) {
  const std::pair<std::string, std::string> cases[] = {
      {"student_id", "student_id"},
      {"a\\b", "a\\b"},                   // a backslash alone needs no quotes
      {"\xF6", "\xF6"},                   // bytes above 127 as they are
      {"A->B", "A->B"},                   // right-hand names may hold "->"
      {"", R"("")"},                      // the empty name
      {"E F", R"("E F")"},                // blanks
      {" A", R"(" A")"},                  // leading and trailing blanks
      {"A ", R"("A ")"},                  //
      {"A\tB", R"("A\tB")"},              // control bytes, escaped
      {"A\rB", R"("A\rB")"},              //
      {"A\0B"s, R"("A\x00B")"},           //
      {"\x1A", R"("\x1a")"},              //
      {"\x7F", R"("\x7f")"},              //
      {R"(say "hi")", R"("say \"hi\"")"}, // quotes, which would look like quoting
      {"\"", R"("\"")"},                  //
      {R"(a"\b)", R"("a\"\\b")"},         // once quoted, a backslash is escaped
      {"{}", R"("{}")"},                  // braces, which would blur a set
  };
  for (const auto& [name, shown] : cases) {
    SCOPED_TRACE(testing::PrintToString(name));
    captured c;
    putName(c.out, name);
    EXPECT_EQ(c.take(), shown);
  }
}

TEST(Writers, SetsAreShownInByteOrder) {
  const model m("\n,b,B,\xF6,E F->\n");
  captured c;
  const auto ids = m.dependencies.deps[0][0];
  putNames(c.out, m.dependencies.names, ids);
  putNames(c.out, m.dependencies.names, {});
  EXPECT_EQ(c.take(), "{\"\", B, \"E F\", b, \xF6}{}");
}

// JSON strings, read back by the parser: valid UTF-8 stays as it is, and a
// string that is not valid UTF-8 as a whole is read as ISO 8859-1.
TEST(Writers, JsonStringsAreValidUtf8WhateverTheBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"f\xC3\xBCgg\xC5\x91", "f\xC3\xBCgg\xC5\x91"},           // valid UTF-8: ü, ő
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},                         // €, three bytes
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                 // four bytes
      {"\xEF\xBF\xBF", "\xEF\xBF\xBF"},                         // U+FFFF
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},                 // U+10FFFF, the last
      {"f\xFCgg\xF6", "f\xC3\xBCgg\xC3\xB6"},                   // ISO 8859-1: ü, ö
      {"\xC3\xBC\xFC", "\xC3\x83\xC2\xBC\xC3\xBC"},             // one bad byte: all of it 8859-1
      {"\xC3", "\xC3\x83"},                                     // a sequence cut short
      {"\xE2\x82", "\xC3\xA2\xC2\x82"},                         //
      {"\xC0\x80", "\xC3\x80\xC2\x80"},                         // overlong
      {"\xE0\x80\x80", "\xC3\xA0\xC2\x80\xC2\x80"},             //
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},             // a surrogate
      {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"}, // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", "\xC3\xB8\xC2\x88\xC2\x80\xC2\x80\xC2\x80"},
      {"\x80", "\xC2\x80"}, // a lone continuation byte
      {"a\"b\\c/", "a\"b\\c/"},
      {"\t\r\n\b\f\x01\x1F\x7F"s, "\t\r\n\b\f\x01\x1F\x7F"s},
      {"A\0B"s, "A\0B"s},
      {"\xF6\0"s, "\xC3\xB6\0"s},
  };
  jsonProbe probe;
  for (const auto& [bytes, text] : cases) {
    captured c;
    putJsonString(c.out, bytes);
    probe.add(c.take(), testing::PrintToString(bytes)).equals(jsonString(text));
  }
  probe.run();
}

TEST(Writers, OutputGoesOnWhenTheBufferIsFullOrFlushed) {
  captured c;
  c.out.put(std::string(60, 'a'));
  c.out.putNumber(1234);
  EXPECT_TRUE(c.pieces.empty()); // exactly full: nothing handed on yet
  c.out.put('b');
  EXPECT_EQ(c.pieces, std::vector<std::size_t>{64});
  c.out.put(std::string(100, 'c')); // larger than the buffer: goes on whole
  EXPECT_EQ(c.pieces, (std::vector<std::size_t>{64, 1}));
  c.out.putNumber(18446744073709551615ULL);
  EXPECT_EQ(c.pieces, (std::vector<std::size_t>{64, 1, 100}));
  EXPECT_EQ(c.take(),
            std::string(60, 'a') + "1234b" + std::string(100, 'c') + "18446744073709551615");
  EXPECT_EQ(c.pieces, (std::vector<std::size_t>{64, 1, 100, 20}));
  c.out.flush();
  EXPECT_EQ(c.pieces.size(), 4U); // an empty buffer hands on nothing
}

// --- the JSON document ---

// BYTES converted by the C library's iconv from the encoding FROM to TO;
// nothing when they are not valid in FROM.
std::optional<std::string> converted(const std::string& bytes, const char* from, const char* to) {
  const iconv_t conversion = iconv_open(to, from);
  if (reinterpret_cast<std::intptr_t>(conversion) == -1) { // iconv_open's (iconv_t)-1
    throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
  }
  std::string out(4 * bytes.size(), '\0'); // UTF-32 takes the most room: 4 bytes a character
  std::string in = bytes;
  char* inAt = in.data();
  char* outAt = out.data();
  std::size_t inLeft = in.size();
  std::size_t outLeft = out.size();
  const std::size_t done = iconv(conversion, &inAt, &inLeft, &outAt, &outLeft);
  iconv_close(conversion);
  if (done == static_cast<std::size_t>(-1)) {
    return std::nullopt;
  }
  out.resize(out.size() - outLeft);
  return out;
}

// A name as the document must hold it (see JsonStringsAreValidUtf8...): as it
// is when it decodes as UTF-8, else read as ISO 8859-1.
std::string asJsonText(const std::string& bytes) {
  if (converted(bytes, "UTF-8", "UTF-32LE")) {
    return bytes;
  }
  return converted(bytes, "ISO-8859-1", "UTF-8").value();
}

std::string jsonText(std::string_view bytes) { return jsonString(asJsonText(std::string(bytes))); }

std::string jsonNames(const attrSet& names) {
  std::vector<std::string> texts;
  for (const auto& name : names) {
    texts.push_back(jsonText(name));
  }
  return jsonArray(texts);
}

attrSet namesOf(const relat& dependencies, std::span<const nameId> ids) {
  attrSet names;
  for (const nameId id : ids) {
    names.emplace(dependencies.names.name(id));
  }
  return names;
}

std::string stagedText(stagedVerdict verdict) {
  return jsonString(verdict == stagedVerdict::preserved ? "preserved"
                    : verdict == stagedVerdict::nothingReached
                        ? "preserved because nothing was reached"
                        : "not preserved");
}

std::string verdictText(bool preserved) {
  return jsonString(preserved ? "preserved" : "not preserved");
}

// Checks the object of one input against the explanation it was written
// from, its list holding the dependencies `listed`.
void checkFile(const jsonPlace& file, const inputFile& input, const explanation& explained,
               const std::vector<std::size_t>& listed) {
  const relat& r = input.dependencies();
  const jsonPlace components = file.at("components");
  components.hasSize(static_cast<std::size_t>(input.schema().numberOfAttrs()));
  for (int i = 0; i < input.schema().numberOfAttrs(); ++i) {
    const jsonPlace component = components.at(static_cast<std::size_t>(i));
    component.at("line").equals(std::to_string(i + 1));
    component.at("names").equals(jsonNames(input.schema().current(i)));
  }
  const jsonPlace dependencies = file.at("dependencies");
  dependencies.hasSize(listed.size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const std::size_t k = listed[i];
    const jsonPlace d = dependencies.at(i);
    d.at("line").equals(std::to_string(input.lineOf(k)));
    d.at("text").equals(jsonText(input.lineText(input.lineOf(k))));
    d.at("left").equals(jsonNames(r.leftSide(k)));
    d.at("right").equals(jsonNames(r.rightSide(k)));
    d.at("staged").equals(stagedText(explained.staged(k)));
    d.at("stagedMissing").equals(jsonNames(namesOf(r, explained.stagedMissing(k))));
    d.at("textbook").equals(verdictText(explained.textbookKeeps(k)));
    d.at("textbookMissing").equals(jsonNames(namesOf(r, explained.textbookMissing(k))));
    d.at("differs").equals(explained.differs(k) ? "true" : "false");
  }
  file.at("staged").equals(verdictText(explained.stagedPreservesAll()));
  file.at("textbook").equals(verdictText(explained.textbookPreservesAll()));
  const auto which = [&](const char* key, std::optional<std::size_t> k) {
    if (!k) {
      file.at(key).equals("null");
      return;
    }
    file.at(key).at("line").equals(std::to_string(input.lineOf(*k)));
    file.at(key).at("text").equals(jsonText(input.lineText(input.lineOf(*k))));
  };
  which("firstNotPreserved", explained.firstStagedLoss());
  which("firstNotPreservedByTextbook", explained.firstTextbookLoss());
  which("difference", explained.difference());
}

TEST(JsonDocument, HoldsEveryVerdictOfEveryInput) {
  // The awkward names of the random inputs (the empty name, a blank, a byte
  // above 127), and control bytes and valid UTF-8 besides.
  inputMaker maker(611);
  std::vector<std::string> inputs = {
      "A\xC3\xBC,\x01\n\xF6\n\nA\xC3\xBC->\x01\n\xF6->A\xC3\xBC\r\n\"q\",\\->\t\n"};
  while (inputs.size() < 200) {
    const auto in = maker.make();
    if (usable(in)) {
      inputs.push_back(bytesOf(in.components, in.dependencies));
    }
  }
  captured c;
  jsonDocument document(c.out);
  tally seen;
  std::vector<std::unique_ptr<inputFile>> read;
  std::vector<std::unique_ptr<explanation>> explained;
  // Every third input lists a selection of its dependencies, in an order of
  // its own: every other one, from the last back.
  std::vector<std::vector<std::size_t>> listed;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    read.push_back(std::make_unique<inputFile>(inputs[i]));
    explained.push_back(std::make_unique<explanation>(*read.back()));
    const std::size_t count = explained.back()->dependencyCount();
    listed.emplace_back();
    for (std::size_t k = 0; k < count; ++k) {
      if (i % 3 != 2) {
        listed.back().push_back(k);
      } else if (k % 2 == 0) {
        listed.back().push_back(count - 1 - k);
      }
    }
    const std::string name = "in\xF6" + std::to_string(i);
    if (i % 3 == 2) {
      document.add(name, *read.back(), *explained.back(), nullptr, listed.back());
    } else {
      document.add(name, *read.back(), *explained.back(), nullptr);
    }
    seen.add(*explained.back());
  }
  document.addUnchecked("bad \xE2\x82\xAC", "line 4: not a dependency line");
  seen.addUnchecked();
  document.finish(seen);
  jsonProbe probe;
  const jsonPlace parsed = probe.add(c.take());

  const jsonPlace files = parsed.at("files");
  files.hasSize(inputs.size() + 1);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const jsonPlace file = files.at(i).noting(testing::PrintToString(inputs[i]));
    file.at("file").equals(jsonString("in\xC3\xB6" + std::to_string(i)));
    file.at("trace").missing();
    checkFile(file, *read[i], *explained[i], listed[i]);
  }
  files.at(inputs.size()).equals(R"({"file": "bad €", "error": "line 4: not a dependency line"})");
  const jsonPlace total = parsed.at("total");
  total.at("files").equals(std::to_string(inputs.size() + 1));
  total.at("notChecked").equals("1");
  // Each checked input is counted once, as staged preserved or not.
  total.at("stagedPreserved").equals(std::to_string(seen.stagedPreserved));
  total.at("stagedNotPreserved").equals(std::to_string(inputs.size() - seen.stagedPreserved));
  total.at("textbookNotPreserved").equals(std::to_string(seen.textbookLost));
  probe.run();
  EXPECT_GT(seen.stagedPreserved, 20U);
  EXPECT_GT(seen.stagedLost, 20U);
}

TEST(JsonDocument, HoldsTheTraceAsTheExplanationGivesIt) {
  const inputFile input("department\nemployee\n\nemployee->department\n");
  explanation explained(input);
  const tracedDependency traced{0, traceLimit()};
  captured c;
  jsonDocument document(c.out);
  document.add("staff", input, explained, &traced);
  tally seen;
  seen.add(explained);
  document.finish(seen);
  jsonProbe probe;
  const jsonPlace trace = probe.add(c.take()).at("files").at(0).at("trace");
  trace.at("line").equals("4");
  trace.at("stages").equals(R"([
      {"component": 1, "slice": [], "image": [], "start": [], "steps": [[], []], "reached": []},
      {"component": 2, "slice": ["employee"], "image": ["department"], "start": ["employee"],
       "steps": [["department", "employee"], ["department", "employee"]],
       "reached": ["department", "employee"]}])");
  probe.run();
}

// A chain of four components, whose first dependency's trace has 4 stages
// of 4 steps: 2 + 4 * (4 + 2) = 26 lines of text, 24 entries of JSON.
const std::string chain = "a0,a1\na1,a2\na2,a3\na3,a4\n\na0->a1\na1->a2\na2->a3\na3->a4\n";
constexpr std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < text.size();) {
    const auto end = text.find('\n', from);
    lines.push_back(text.substr(from, end + 1 - from));
    from = end + 1;
  }
  return lines;
}

TEST(Writers, ATraceIsCutAtItsLimitAndSaysWhatWasLeftOut) {
  const inputFile input(chain);
  const explanation explained(input);
  const auto text = [&](traceLimit limit) {
    captured c;
    const tracedDependency traced{0, limit};
    writeText(c.out, "chain", input, explained, &traced);
    return c.take();
  };
  const auto whole = linesOf(text(traceLimit::none()));
  const auto first = static_cast<std::size_t>(
      std::find_if(whole.begin(), whole.end(),
                   [](const std::string& line) { return line.starts_with("trace of "); }) -
      whole.begin());
  ASSERT_EQ(whole.size(), first + 26 + 2); // the trace, then both overall verdicts
  EXPECT_EQ(whole[first + 25], "right-hand side {a1}: preserved\n");
  const struct {
    traceLimit limit;
    std::size_t kept; // lines of the trace written
  } cases[] = {
      {{1, unlimited}, 1},
      {{2, unlimited}, 2},
      {{25, unlimited}, 25},
      {{26, unlimited}, 26},
      {{100, unlimited}, 26},
      // "trace of" shows no set, stage 1 opens with {a0} twice, and its first
      // step shows the image {a1} and the reached {a0, a1}: 5 names.
      {{100, 4}, 2},
      {{100, 5}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.limit.lines) + " lines, " +
                 testing::PrintToString(c.limit.names) + " names");
    std::vector<std::string> expected(whole.begin(),
                                      whole.begin() + static_cast<long>(first + c.kept));
    if (c.kept < 26) {
      expected.push_back("trace cut short after " + std::to_string(c.kept) +
                         " lines: " + std::to_string(26 - c.kept) +
                         " more left out; --trace-all writes them all\n");
    }
    expected.insert(expected.end(), whole.end() - 2, whole.end());
    EXPECT_EQ(linesOf(text(c.limit)), expected);
  }
}

TEST(JsonDocument, ATraceCutShortIsValidAndSaysHowMuchWasLeftOut) {
  const inputFile input(chain);
  const explanation explained(input);
  const std::string stage1 = R"({"component": 1, "slice": ["a0"], "image": ["a1"], "start": ["a0"],
      "steps": [["a0", "a1"], ["a0", "a1", "a2"], ["a0", "a1", "a2", "a3"],
      ["a0", "a1", "a2", "a3", "a4"]], "reached": ["a0", "a1", "a2", "a3", "a4"]})";
  const std::string all = R"(["a0", "a1", "a2", "a3", "a4"])";
  const struct {
    std::uint64_t lines;
    std::string stages;
    std::optional<int> leftOut;
  } cases[] = {
      // The first stage's opening and its four steps; its end is cut.
      {5, R"([{"component": 1, "slice": ["a0"], "image": ["a1"], "start": ["a0"],
           "steps": [["a0", "a1"], ["a0", "a1", "a2"], ["a0", "a1", "a2", "a3"],
           ["a0", "a1", "a2", "a3", "a4"]], "reached": null}])",
       19},
      {6, "[" + stage1 + "]", 18},
      {8,
       "[" + stage1 + R"(, {"component": 2, "slice": [], "image": [], "start": )" + all +
           R"(, "steps": [)" + all + R"(], "reached": null}])",
       16},
      {24, "", std::nullopt},
  };
  jsonProbe probe;
  for (const auto& c : cases) {
    captured out;
    jsonDocument document(out.out);
    const tracedDependency traced{0, {c.lines, unlimited}};
    document.add("chain", input, explained, &traced);
    document.finish(tally());
    const jsonPlace trace = probe.add(out.take())
                                .noting(std::to_string(c.lines) + " lines")
                                .at("files")
                                .at(0)
                                .at("trace");
    if (c.leftOut) {
      trace.at("stages").equals(c.stages);
      trace.at("leftOut").equals(std::to_string(*c.leftOut));
    } else {
      trace.at("stages").hasSize(4);
      trace.at("stages").at(0).equals(stage1);
      trace.at("leftOut").missing();
    }
  }
  probe.run();
}

TEST(JsonDocument, NoInputGivesAnEmptyListAndZeroTotals) {
  captured c;
  jsonDocument document(c.out);
  document.finish(tally());
  jsonProbe probe;
  probe.add(c.take()).equals(R"({"files": [], "total": {"files": 0,
      "stagedPreserved": 0, "stagedNotPreserved": 0, "textbookPreserved": 0,
      "textbookNotPreserved": 0, "notChecked": 0}})");
  probe.run();
}

} // namespace
