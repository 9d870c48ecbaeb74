// The lint: each mistyped input gets its warnings on its lines, and ordinary
// inputs (the examples, the README's, fdgen's, names with inner blanks) get
// none.
#include "input.h"
#include "lint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;

using found = std::vector<std::pair<lintKind, long>>;

// Drops the message texts and keeps the order of the list, so a comparison with an expected list
// checks the order of the warnings as well. Only listed warnings appear here; those beyond the cap
// show up in `count` alone.
found kindsAndLines(const lintFindings& warnings) {
  found result;
  for (const auto& w : warnings.listed) {
    result.emplace_back(w.kind, w.line);
  }
  return result;
}

// The input lives only until this returns, while callers go on to read the messages, so the
// findings must not point into it. The default cap of 20 is well above the three warnings that a
// row of mistypedInputs expects at most.
lintFindings lintOf(const std::string& bytes, std::size_t listed = 20) {
  const inputFile input(bytes);
  return lint(input, listed);
}

// Each entry brings its own leading blank, so the text can directly follow "got" or a colon, and
// an empty list adds nothing.
std::string shown(const found& warnings) {
  std::string text;
  for (const auto& [kind, line] : warnings) {
    text.append(" ").append(lintKindName(kind)).append("@").append(std::to_string(line));
  }
  return text;
}

// `expected` is the whole list, not a sample: one warning more, one fewer or two swapped fail the
// row.
struct mistyped {
  const char* what;
  std::string bytes;
  found expected;
};

// Two tests share this table: one runs the lint on each row, the other takes the `expected`
// columns as the list of kinds covered. A new kind therefore needs a row here.
const std::vector<mistyped>& mistypedInputs() {
  using enum lintKind;
  // Static, because callers take begin() and end() from separate calls, which must reach the same
  // vector. A missing dependency is expected on the last line: 2 for "A,B\nB,C\n", but 3 where the
  // forgotten empty line makes "student->course" one more component line. Rows that hold a NUL
  // need the s suffix, as a plain literal would end at it when made into a string.
  static const std::vector<mistyped> cases = {
      {"the empty line forgotten",
       "student,course\ncourse,teacher\nstudent->course\n",
       {{noDependencies, 3}, {arrowInComponent, 3}}},
      {"two empty lines", "A,B\nB,C\n\n\nA->B\nB->C\n", {{twoEmptyLines, 5}}},
      {"blanks around the arrow", "student,teacher\n\nstudent -> teacher\n", {{blankEdge, 3}}},
      {"a blank after a comma", "student, course\n\nstudent->course\n", {{blankEdge, 1}}},
      {"a tab at the end", "A,B\t\n\nA->B\n", {{blankEdge, 1}}},
      {"a name of blanks", "A, ,B\n\nA->B\n", {{blankName, 1}}},
      {"a line of blanks for the empty line",
       "A,B\n  \nA->B\n",
       {{blankName, 2}, {noDependencies, 3}, {arrowInComponent, 3}}},
      {"two commas", "A,,B\n\nA->B\n", {{emptyName, 1}}},
      {"a comma first", "A,B\n\n,A->B\n", {{emptyName, 3}}},
      {"a comma after the arrow", "A,B\n\nA->,B\n", {{emptyName, 3}}},
      {"A-B for A->B", "A,B\n\nA-B\n", {{dashWithoutArrow, 3}}},
      {"a name with a hyphen on the left",
       "first-name,x\n\nfirst-name->x\n",
       {{dashWithoutArrow, 3}}},
      {"a multivalued dependency", "A,B\n\nA->>B\n", {{multivalued, 3}}},
      {"A-> says nothing", "A,B\n\nA->\nA->B\n", {{emptyRightSide, 3}}},
      {"A-> with CR LF", "A,B\r\n\r\nA->\r\nA->B\r\n", {{emptyRightSide, 3}}},
      {"a block line holding ->", "A,B\nA->B\n\nA->B\n", {{arrowInComponent, 2}}},
      {"lines after the dependencies", "A,B\n\nA->B\n\nB->A\n", {{ignoredLines, 5}}},
      {"no component", "\nA->B\n", {{noComponents, 1}}},
      {"no dependency", "A,B\nB,C\n", {{noDependencies, 2}}},
      {"no dependency after the empty line", "A,B\n\n", {{noDependencies, 2}}},
      {"a 0-byte file", "", {{emptyInput, 1}}},
      {"only line ends", "\n\r\n\n", {{emptyInput, 1}}},
      {"a NUL byte", "A,B\n\nA->B\0C\n"s, {{notText, 3}}},
      {"the start of a gzip file, and nothing else told",
       "\x1F\x8B\x08\x00 A->B\n\n,,A-B\n"s,
       {{notText, 1}}},
      {"a lone CR", "A,B\n\nA->B\rB->A\n", {{loneCr, 3}}},
      {"letter case", "Student,course\n\nstudent->course\n", {{nearName, 3}}},
      {"inner blanks", "firstname,grade\n\nfirst name->grade\n", {{nearName, 3}}},
      {"a near name told once, on its first line", "A,B\n\nA->B\na->B\na->A\n", {{nearName, 4}}},
  };
  return cases;
}

TEST(Lint, EachMistypedInputGetsItsWarningsOnItsLines) {
  for (const auto& c : mistypedInputs()) {
    const auto warnings = lintOf(c.bytes);
    EXPECT_EQ(kindsAndLines(warnings), c.expected)
        << c.what << ": got" << shown(kindsAndLines(warnings)) << ", expected" << shown(c.expected);
    // The list is capped and the count is not, so the two are checked separately.
    EXPECT_EQ(warnings.count, c.expected.size()) << c.what;
  }
}

TEST(Lint, EveryKindHasAMistypedInputAbove) {
  // This runs no lint: it asks only whether some row expects the kind. That the kind is really
  // given is checked by the test before.
  for (const lintKind kind : lintKinds()) {
    const bool covered =
        std::any_of(mistypedInputs().begin(), mistypedInputs().end(), [&](const mistyped& c) {
          return std::any_of(c.expected.begin(), c.expected.end(),
                             [&](const auto& w) { return w.first == kind; });
        });
    EXPECT_TRUE(covered) << lintKindName(kind);
  }
}

TEST(Lint, MessagesSayWhatWasReadAndWhatWasMeant) {
  // Each input is made to give exactly one warning, so that its message is the first in the list.
  // The row with control bytes has no dependencies either, yet expects only the message about the
  // bytes.
  const struct {
    std::string bytes;
    std::string message;
  } cases[] = {
      {"student,teacher\n\nstudent->  teacher\n",
       "\"  teacher\" begins with a blank, so it is a name of its own, not \"teacher\"; write "
       "student->teacher"},
      {"A,C\n\nA-BC\n",
       "\"-\" is not followed by \">\": the byte after it (\"B\") is skipped, so the line reads "
       "as \"A\" -> \"C\""},
      {"A,B\n\nA->>B,C\n", "\"->>\" (a multivalued dependency) is read as \"->\" and a name "
                           "\">B\" that begins with \">\"; only functional dependencies can be "
                           "written"},
      {"A,B\n\nA->B\n\n\nB->A\n",
       "the empty line on line 4 ends the dependencies, so this line and those after it are "
       "not read"},
      {"A\n\x01\x02\n", "the input holds control bytes (2; the first, \\x01, is on this line), so "
                        "it is probably not a text file"},
      {"Name\n\nname->name\n",
       "\"name\" is used only by dependencies, and a component holds \"Name\": names differ in "
       "blanks and letter case, so no component holds \"name\""},
  };
  for (const auto& c : cases) {
    const auto warnings = lintOf(c.bytes);
    // An ASSERT, since the next line reads element 0, which an empty list does not have.
    ASSERT_EQ(warnings.listed.size(), 1U) << c.bytes;
    EXPECT_EQ(warnings.listed[0].message, c.message);
  }
}

TEST(Lint, ListsTheFirstWarningsByLineAndCountsAll) {
  // 30 lines with blanks, and before them lines of other kinds: the list
  // holds the first by line whatever their kind, and the count all of them.
  std::string bytes = "A,B\n\nA-B\nA->>B\n";
  for (int i = 0; i < 30; ++i) {
    bytes += "A -> B\n";
  }
  const auto warnings = lintOf(bytes, 5);
  EXPECT_EQ(warnings.count, 32U);
  EXPECT_EQ(kindsAndLines(warnings), (found{{lintKind::dashWithoutArrow, 3},
                                            {lintKind::multivalued, 4},
                                            {lintKind::blankEdge, 5},
                                            {lintKind::blankEdge, 6},
                                            {lintKind::blankEdge, 7}}));
}

TEST(Lint, SeveralKindsOnOneLineComeInTheOrderOfTheKinds) {
  const auto warnings = lintOf("A,B\n\n ,A,,B->\n");
  EXPECT_EQ(
      kindsAndLines(warnings),
      (found{{lintKind::blankName, 3}, {lintKind::emptyName, 3}, {lintKind::emptyRightSide, 3}}));
}

// --- ordinary inputs: no warning ---

void expectNone(const std::string& what, const std::string& bytes) {
  const auto warnings = lintOf(bytes);
  // Checks the count rather than the list, so a warning beyond the cap fails too.
  EXPECT_EQ(warnings.count, 0U) << what << ":" << shown(kindsAndLines(warnings));
}

TEST(Lint, OrdinaryInputsGetNone) {
  // Several rows lie just beside a mistyped one: a comma at the end of a side is fine where a
  // doubled or leading one is not, and a hyphen is fine right of the arrow but not left of it. The
  // literals break after \xDF because the "e" that follows would be read as another hex digit.
  const std::pair<const char*, std::string> cases[] = {
      {"the README's example", "street,zip\ncity,zip\n\ncity,street->zip\nzip->city\n"},
      {"the README's format",
       "student_id,student_name,advisor\ncourse_id,course_title,credits\nstudent_id,course_id,"
       "grade\n\nstudent_id->student_name,advisor\ncourse_id->course_title,credits\nstudent_id,"
       "course_id->grade\n"},
      {"names with inner blanks", "student id,first name\n\nstudent id->first name\n"},
      {"CR LF line ends", "A,B\r\nB,C\r\n\r\nA->B\r\nB->C\r\n"},
      {"no line end at the end", "A,B\n\nA->B"},
      {"empty lines at the end", "A,B\n\nA->B\n\n\n"},
      {"->B: B always holds", "A,B\n\n->B\n"},
      {"a right-hand name with \"-\"", "A,B-C\n\nA->B-C\n"},
      {"a trailing comma", "A,B,\n\nA,->B,\n"},
      {"bytes 128 to 255", "stra\xDF"
                           "e,K\xF6ln\n\nstra\xDF"
                           "e->K\xF6ln\n"},
      {"a dependency-only name unlike any component's", "A,B\n\nA->lost_column\n"},
  };
  for (const auto& [what, bytes] : cases) {
    expectNone(what, bytes);
  }
}

TEST(Lint, TheExamplesGetNone) {
  std::size_t seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(EXAMPLES_DIR)) {
    if (entry.path().extension() != ".txt") {
      continue; // a CSV table, fddiscover's input
    }
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    // A file that cannot be opened leaves this empty, and an empty input gets a warning, so it
    // fails instead of passing unread.
    bytes << in.rdbuf();
    expectNone(entry.path().filename().string(), bytes.str());
    ++seen;
  }
  // Without a minimum, a folder with no .txt files would pass with nothing checked.
  EXPECT_GE(seen, 5U);
}

// The first `lines` lines of an input that fdgen makes.
std::string fdgenHead(const std::string& args, int lines) {
  // The quotes keep a program path with blanks in one piece; `args` stays bare so that the shell
  // splits it into words.
  const std::string command = std::string("'") + FDGEN_EXE + "' " + args;
  std::string bytes;
  if (FILE* out = popen(command.c_str(), "r")) {
    // `lines` is tested before the read, so nothing is read past the last line wanted. With 2
    // lines, "a\nb\nc" gives "a\nb\n". `c` is an int to keep EOF apart from the byte 255.
    for (int c = 0; lines > 0 && (c = std::fgetc(out)) != EOF;) {
      bytes.push_back(static_cast<char>(c));
      lines -= c == '\n' ? 1 : 0;
    }
    // fdgen may be cut short by the closed pipe; its status is not ours.
    pclose(out);
  }
  // Empty when the pipe could not be opened or the command printed nothing.
  return bytes;
}

TEST(Lint, TheFirstLinesOfFdgenInputsGetNone) {
  for (const char* tier : {"textbook", "medium", "large", "crossing", "discovered", "profiled"}) {
    for (const char* kind : {"true", "false"}) {
      const std::string args = std::string(tier) + " " + kind + " 1";
      // The cut must fall after the first dependency, or the lint would rightly report that there
      // are none.
      const std::string bytes = fdgenHead(args, 3000);
      ASSERT_FALSE(bytes.empty()) << args;
      expectNone(args, bytes);
    }
  }
  for (const char* shape : {"warehouse", "forward-chain", "reverse-chain", "orphans"}) {
    const std::string args = std::string(shape) + " false 1 200";
    // No separate check for empty output is needed here: the lint warns about an empty input, so
    // expectNone fails on it.
    expectNone(args, fdgenHead(args, 100000));
  }
}

} // namespace
