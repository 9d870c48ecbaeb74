// fdexplain's output forms: how names and JSON strings are shown, the output
// buffer, and the JSON document read back with a real JSON parser.
#include "explain.h"
#include "explain_writers.h"
#include "model_helpers.h"
#include "random_inputs.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using json = nlohmann::json;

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
  for (const auto& [bytes, text] : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    captured c;
    putJsonString(c.out, bytes);
    const std::string document = c.take();
    json parsed;
    ASSERT_NO_THROW(parsed = json::parse(document)) << document;
    EXPECT_EQ(parsed.get<std::string>(), text);
  }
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

// A name as the document must hold it (see JsonStringsAreValidUtf8...).
std::string asJsonText(const std::string& bytes) {
  try {
    (void)json(bytes).dump(); // the parser's own UTF-8 check
    return bytes;
  } catch (const json::type_error&) {
    std::string text;
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x80) {
        text += c;
      } else {
        text += static_cast<char>(0xC0 | (byte >> 6));
        text += static_cast<char>(0x80 | (byte & 0x3F));
      }
    }
    return text;
  }
}

std::vector<std::string> jsonNames(const attrSet& names) {
  std::vector<std::string> texts;
  for (const auto& name : names) {
    texts.push_back(asJsonText(name));
  }
  return texts;
}

attrSet namesOf(const relat& dependencies, std::span<const nameId> ids) {
  attrSet names;
  for (const nameId id : ids) {
    names.emplace(dependencies.names.name(id));
  }
  return names;
}

std::string stagedText(stagedVerdict verdict) {
  return verdict == stagedVerdict::preserved        ? "preserved"
         : verdict == stagedVerdict::nothingReached ? "preserved because nothing was reached"
                                                    : "not preserved";
}

// Checks the object of one input against the explanation it was written from.
void checkFile(const json& file, const inputFile& input, const explanation& explained) {
  const relat& r = input.dependencies();
  ASSERT_EQ(file.at("components").size(), static_cast<std::size_t>(input.schema().numberOfAttrs()));
  for (int i = 0; i < input.schema().numberOfAttrs(); ++i) {
    const auto& component = file["components"][static_cast<std::size_t>(i)];
    EXPECT_EQ(component.at("line"), i + 1);
    EXPECT_EQ(component.at("names"), jsonNames(input.schema().current(i)));
  }
  const auto& dependencies = file.at("dependencies");
  ASSERT_EQ(dependencies.size(), r.dependencyCount());
  for (std::size_t k = 0; k < r.dependencyCount(); ++k) {
    SCOPED_TRACE(k);
    const auto& d = dependencies[k];
    EXPECT_EQ(d.at("line"), input.lineOf(k));
    EXPECT_EQ(d.at("text"), asJsonText(std::string(input.lineText(input.lineOf(k)))));
    EXPECT_EQ(d.at("left"), jsonNames(r.leftSide(k)));
    EXPECT_EQ(d.at("right"), jsonNames(r.rightSide(k)));
    EXPECT_EQ(d.at("staged"), stagedText(explained.staged(k)));
    EXPECT_EQ(d.at("stagedMissing"), jsonNames(namesOf(r, explained.stagedMissing(k))));
    EXPECT_EQ(d.at("textbook"), explained.textbookKeeps(k) ? "preserved" : "not preserved");
    EXPECT_EQ(d.at("textbookMissing"), jsonNames(namesOf(r, explained.textbookMissing(k))));
    EXPECT_EQ(d.at("differs"), explained.differs(k));
  }
  EXPECT_EQ(file.at("staged"), explained.stagedPreservesAll() ? "preserved" : "not preserved");
  EXPECT_EQ(file.at("textbook"), explained.textbookPreservesAll() ? "preserved" : "not preserved");
  const auto which = [&](const char* key, std::optional<std::size_t> k) {
    SCOPED_TRACE(key);
    if (!k) {
      EXPECT_TRUE(file.at(key).is_null());
      return;
    }
    EXPECT_EQ(file.at(key).at("line"), input.lineOf(*k));
    EXPECT_EQ(file.at(key).at("text"), asJsonText(std::string(input.lineText(input.lineOf(*k)))));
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
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    read.push_back(std::make_unique<inputFile>(inputs[i]));
    explained.push_back(std::make_unique<explanation>(*read.back()));
    document.add("in\xF6" + std::to_string(i), *read.back(), *explained.back(), nullptr);
    seen.add(*explained.back());
  }
  document.addUnchecked("bad \xE2\x82\xAC", "line 4: not a dependency line");
  seen.addUnchecked();
  document.finish(seen);
  const std::string bytes = c.take();
  json parsed;
  ASSERT_NO_THROW(parsed = json::parse(bytes));

  const auto& files = parsed.at("files");
  ASSERT_EQ(files.size(), inputs.size() + 1);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(testing::PrintToString(inputs[i]));
    EXPECT_EQ(files[i].at("file"), "in\xC3\xB6" + std::to_string(i));
    EXPECT_FALSE(files[i].contains("trace"));
    checkFile(files[i], *read[i], *explained[i]);
  }
  EXPECT_EQ(files.back(),
            json::parse(R"({"file": "bad €", "error": "line 4: not a dependency line"})"));
  const auto& total = parsed.at("total");
  EXPECT_EQ(total.at("files"), inputs.size() + 1);
  EXPECT_EQ(total.at("notChecked"), 1);
  EXPECT_EQ(total.at("stagedPreserved").get<std::size_t>() +
                total.at("stagedNotPreserved").get<std::size_t>(),
            inputs.size());
  EXPECT_EQ(total.at("stagedPreserved"), seen.stagedPreserved);
  EXPECT_EQ(total.at("textbookNotPreserved"), seen.textbookLost);
  EXPECT_GT(seen.stagedPreserved, 20U);
  EXPECT_GT(seen.stagedLost, 20U);
}

TEST(JsonDocument, HoldsTheTraceAsTheExplanationGivesIt) {
  const inputFile input("department\nemployee\n\nemployee->department\n");
  explanation explained(input);
  const tracedDependency traced{0, explained.trace(0)};
  captured c;
  jsonDocument document(c.out);
  document.add("staff", input, explained, &traced);
  tally seen;
  seen.add(explained);
  document.finish(seen);
  const json parsed = json::parse(c.take());
  const auto& trace = parsed.at("files").at(0).at("trace");
  EXPECT_EQ(trace.at("line"), 4);
  EXPECT_EQ(trace.at("stages"), json::parse(R"([
      {"component": 1, "slice": [], "image": [], "start": [], "steps": [[], []], "reached": []},
      {"component": 2, "slice": ["employee"], "image": ["department"], "start": ["employee"],
       "steps": [["department", "employee"], ["department", "employee"]],
       "reached": ["department", "employee"]}])"));
}

TEST(JsonDocument, NoInputGivesAnEmptyListAndZeroTotals) {
  captured c;
  jsonDocument document(c.out);
  document.finish(tally());
  EXPECT_EQ(json::parse(c.take()), json::parse(R"({"files": [], "total": {"files": 0,
      "stagedPreserved": 0, "stagedNotPreserved": 0, "textbookPreserved": 0,
      "textbookNotPreserved": 0, "notChecked": 0}})"));
}

} // namespace
