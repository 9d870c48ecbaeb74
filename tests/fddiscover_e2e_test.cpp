// End-to-end tests of fddiscover: the built program, run in a fresh
// temporary folder, with its exact output, messages and exit status, its
// JSON read back by a real parser, and its output read back by fddesign,
// fdexplain and fdpreserve as the dependencies found.
#include "json_probe.h"
#include "program_runner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Expected text for lectures.csv when --group is not given: the column names, a blank line, then
// one dependency a line. Here the lines follow the order of the right-hand column in the header
// (grade, teacher, room), so the two-column left side comes first. The comparisons are exact, so a
// change of that order fails the tests that use this text, whether it is read from standard output
// or from OUTPUT.
const std::string lecturesFound = "student,course,grade,teacher,room\n\n"
                                  "student,course->grade\n"
                                  "course->teacher\n"
                                  "course->room\n"
                                  "teacher->room\n";

// Fixture whose folder starts with a copy of lectures.csv, so tests name their files relative to
// that folder and may overwrite them without touching the examples.
class Discover : public programFolder {
protected:
  void SetUp() override {
    // The base goes first, since dir belongs to it and the copy below is made into dir.
    programFolder::SetUp();
    fs::copy_file(fs::path(EXAMPLES_DIR) / "lectures.csv", dir / "lectures.csv");
  }
  // One thread, as a machine of one core runs it; the answer is the same.
  outcome run(std::vector<std::string> args, rlim_t memoryLimit = 0,
              const char* outputTo = nullptr) const {
    // The pair goes in front, so a case with its own --threads puts it later on the same command
    // line: {--threads 2 lectures.csv} runs as --threads 1 --threads 2 lectures.csv. args is a
    // copy, so the caller's vector, printed by SCOPED_TRACE, stays as written.
    args.insert(args.begin(), {"--threads", "1"});
    return runProgram(FDDISCOVER_EXE, args, memoryLimit, outputTo);
  }
};

// Checks the text form on standard output. With --group, right sides that share a left side are
// merged, so course->teacher and course->room become course->teacher,room, and the two-column left
// side moves to the end.
TEST_F(Discover, WritesEveryMinimalDependencyAsAnInputFile) {
  // The bound in --max-lhs 4 leaves nothing out: with five columns, a left side that does not hold
  // its own right side has at most four. That is why this case expects no warning, while --max-lhs
  // 1 in WarnsOfWhatTheAnswerLeavesOut gets one.
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"lectures.csv"}, lecturesFound},
      {{"--group", "lectures.csv"},
       "student,course,grade,teacher,room\n\n"
       "course->teacher,room\n"
       "teacher->room\n"
       "student,course->grade\n"},
      {{"--max-lhs", "4", "lectures.csv"}, lecturesFound},
      {{"--threads", "2", "lectures.csv"}, lecturesFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto result = run(c.args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.out);
  }
}

TEST_F(Discover, WritesOutputWholeAndSaysWhatItHolds) {
  // With OUTPUT named, the dependencies go to that file and standard output gets the summary and
  // the keys instead. {student, course} is a key because course gives teacher and room, and the
  // pair gives grade, which makes up the five columns.
  const auto result = run({"--keys", "lectures.csv", "found.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "found.txt: 5 columns, 4 minimal dependencies of lectures.csv (10 rows)\n"
                        "minimal keys (1): {student, course}\n");
  EXPECT_EQ(slurp(dir / "found.txt"), lecturesFound);

  // The other programs read it as the dependencies found, without a warning.
  const auto design = runProgram(FDDESIGN_EXE, {"found.txt"});
  EXPECT_EQ(design.status, 0);
  EXPECT_EQ(design.err, "");
  EXPECT_NE(design.out.find("found.txt: 1 component, 4 dependencies, 5 attributes\n"
                            "attributes U: student course grade teacher room\n"),
            std::string::npos)
      << design.out;
  EXPECT_NE(design.out.find("candidate keys of U (1): {course, student}\n"), std::string::npos);
  // Carries the result one step further: the schema that fddesign proposes from the found
  // dependencies is itself an input file, which fdpreserve then judges.
  const auto proposed = runProgram(FDDESIGN_EXE, {"--propose", "3nf", "found.txt", "better.txt"});
  EXPECT_EQ(proposed.status, 0) << proposed.err;
  const auto report = runProgram(FDPRESERVE_EXE, {"better.txt", "better.report"});
  // Status 0 does not tell the verdict, since fdpreserve ends with 0 for both of them; the verdict
  // stands in the last line of the report.
  EXPECT_EQ(report.status, 0);
  // The newline in front matters. The opposite verdict is the same words after "nem ", so without
  // the newline this check would accept it too. The letters are single ISO 8859-1 bytes, written
  // as escapes to keep them so.
  EXPECT_TRUE(slurp(dir / "better.report").ends_with("\nf\xFCgg\xF6seg\xF6rz\xF6\n"));
}

TEST_F(Discover, NullsAndValuesAreComparedAsTheOptionsSay) {
  // b -> a holds only where NA is a null equal to the empty field.
  spill(dir / "nulls.csv", "a,b\n,1\nNA,1\nx,2\n");
  // The rows are (empty, 1), (NA, 1) and (x, 2). By default the value 1 of b meets two values of
  // a, so b->a fails. With NA as a null, both are the same null and b->a holds; --null-distinct
  // makes the two nulls differ again, which breaks it. The last case shows that --null may be
  // repeated: b then reads null, null, 2, and both directions still hold.
  const struct {
    std::vector<std::string> args;
    std::string dependencies;
  } cases[] = {
      {{"nulls.csv"}, "a->b\n"},
      {{"--null", "NA", "nulls.csv"}, "b->a\na->b\n"},
      {{"--null", "NA", "--null-distinct", "nulls.csv"}, "a->b\n"},
      {{"--null=NA", "--null=1", "nulls.csv"}, "b->a\na->b\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto result = run(c.args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "a,b\n\n" + c.dependencies);
  }
}

TEST_F(Discover, ReadsTheCsvFormsPeopleWrite) {
  // Joins several forms in one table: a byte order mark that must not become part of the name x,
  // CRLF line ends, a quoted separator and a quoted line break. Splitting at either quoted byte
  // would give rows of the wrong length. The first two rows are equal, which breaks neither
  // dependency.
  spill(dir / "semicolons.csv", "\xEF\xBB\xBFx;y\r\n\"1;2\";a\r\n\"1;2\";a\r\n3;\"b\r\nc\"\r\n");
  // Without a header the columns are named c1 and c2 by position. Column 1 holds a single value,
  // so it depends on the empty left side, written ->c1; c2->c1 holds as well but is not minimal,
  // so it is not listed.
  spill(dir / "tabs.tsv", "1\t2\n1\t3\n");
  // Both fields of q are empty and count as equal, so q is constant and ->q is expected in place
  // of p->q.
  spill(dir / "bars.csv", "p|q\n1|\n2|\n");
  // The tab can be given as the word tab or as the character itself, and both spellings must give
  // the same answer.
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--separator", ";", "semicolons.csv"}, "x,y\n\ny->x\nx->y\n"},
      {{"--separator", "tab", "--no-header", "tabs.tsv"}, "c1,c2\n\n->c1\n"},
      {{"--separator=\t", "--no-header", "tabs.tsv"}, "c1,c2\n\n->c1\n"},
      {{"--separator", "|", "bars.csv"}, "p,q\n\n->q\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto result = run(c.args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.out);
  }
}

TEST_F(Discover, RenamesWhatTheFormatCannotHoldOnceAndTheOthersReadItBack) {
  // Every column but the first is a copy of it, so each stands on a left
  // side; the names hold what a name of the format cannot.
  spill(dir / "names.csv", "id,\"a,b\",birth-date,\" pad \",,id,\"line\nend\",\"c\x01\"\n"
                           "1,1,1,1,1,1,1,1\n2,2,2,2,2,2,2,2\n");
  // With --json and OUTPUT the document goes to the file, standard output stays empty, and the
  // renamings are told on the standard error without changing the status.
  const auto result = run({"--json", "names.csv", "names.json"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  // In these names each byte that the format cannot hold becomes an underscore, an empty name
  // becomes c and its position, and the second id gets a number to stay unique. The old names are
  // shown with control bytes escaped, so that a line break inside a name does not split its
  // message.
  EXPECT_EQ(result.err, "fddiscover: names.csv: column 2 'a,b' is written as 'a_b'\n"
                        "fddiscover: names.csv: column 3 'birth-date' is written as 'birth_date'\n"
                        "fddiscover: names.csv: column 4 ' pad ' is written as '_pad_'\n"
                        "fddiscover: names.csv: column 5 '' is written as 'c5'\n"
                        "fddiscover: names.csv: column 6 'id' is written as 'id_2'\n"
                        "fddiscover: names.csv: column 7 'line\\x0Aend' is written as 'line_end'\n"
                        "fddiscover: names.csv: column 8 'c\\x01' is written as 'c_'\n");
  // Shared by two checks: the columns that fddiscover writes and the attributes that fddesign
  // reads must be spelled alike and stand in the same order.
  const std::string written =
      R"(["id", "a_b", "birth_date", "_pad_", "c5", "id_2", "line_end", "c_"])";
  jsonProbe probe;
  const jsonPlace document = probe.add(slurp(dir / "names.json"));
  document.at("columns").equals(written);
  // Each of the 8 columns is determined by each of the 7 others, which makes 56. No left side is
  // empty, because every column holds two values.
  document.at("dependencies").hasSize(std::size_t{8} * 7);
  document.at("renamed").hasSize(7);
  document.at("renamed").at(0).equals(R"({"column": 2, "from": "a,b", "to": "a_b"})");
  // Places count from 0 and columns from 1, and column 1 kept its name and is not listed, so place
  // 5 is column 7.
  document.at("renamed").at(5).equals(R"({"column": 7, "from": "line\nend", "to": "line_end"})");
  document.at("complete").equals("true");
  // null means that --keys was not given; an empty list would mean that the keys were looked for
  // and none exists, as in JsonHoldsTheKeysAndWhatIsComplete.
  document.at("keys").equals("null");

  // The input file written for the same table reads back with every name
  // and every dependency, and without a warning.
  const auto text = run({"names.csv", "names.txt"});
  EXPECT_EQ(text.status, 0);
  const auto design = runProgram(FDDESIGN_EXE, {"--json", "names.txt"});
  EXPECT_EQ(design.status, 0);
  EXPECT_EQ(design.err, "");
  const jsonPlace read = probe.add(design.out);
  read.at("files").at(0).at("attributes").equals(written);
  read.at("files").at(0).at("components").hasSize(1);
  const auto explained = runProgram(FDEXPLAIN_EXE, {"--json", "names.txt"});
  EXPECT_EQ(explained.status, 0);
  EXPECT_EQ(explained.err, "");
  probe.add(explained.out).at("files").at(0).at("dependencies").hasSize(std::size_t{8} * 7);
  probe.run();
}

TEST_F(Discover, JsonHoldsTheKeysAndWhatIsComplete) {
  // Two equal rows cannot be told apart by any set of columns, so this table has no key at all,
  // though a->b and b->a both hold.
  spill(dir / "twice.csv", "a,b\n1,2\n1,2\n3,4\n");
  jsonProbe probe;
  const auto lectures = run({"--json", "--keys", "lectures.csv"});
  EXPECT_EQ(lectures.status, 0);
  const jsonPlace first = probe.add(lectures.out);
  first.at("file").equals(R"("lectures.csv")");
  first.at("rows").equals("10");
  first.at("dependencies").hasSize(4);
  first.at("dependencies").at(0).equals(R"({"left": ["student", "course"], "right": ["grade"]})");
  first.at("keys").equals(R"([["student", "course"]])");
  first.at("equalRows").equals("false");
  first.at("renamed").equals("[]");
  first.at("complete").equals("true");
  // A search that ran to its end reports the number of columns, here 5; one bounded by --max-lhs
  // reports the bound, as the third document shows.
  first.at("completeUpTo").equals("5");

  const auto twice = run({"--keys", "--json", "twice.csv"});
  EXPECT_EQ(twice.status, 0);
  const jsonPlace second = probe.add(twice.out);
  second.at("keys").equals("[]");
  second.at("equalRows").equals("true");
  second.at("dependencies")
      .equals(R"([{"left": ["b"], "right": ["a"]}, )"
              R"({"left": ["a"], "right": ["b"]}])");

  const auto bounded = run({"--json", "--max-lhs", "1", "lectures.csv"});
  EXPECT_EQ(bounded.status, 0);
  const jsonPlace third = probe.add(bounded.out);
  third.at("complete").equals("false");
  third.at("completeUpTo").equals("1");
  // The bound of 1 drops student,course->grade, the one dependency with two columns on its left,
  // and keeps the other three.
  third.at("dependencies").hasSize(3);
  probe.run();

  const auto text = run({"--keys", "twice.csv", "twice.txt"});
  EXPECT_EQ(text.out, "twice.txt: 2 columns, 2 minimal dependencies of twice.csv (3 rows)\n"
                      "minimal keys: none, two rows are equal\n");
}

TEST_F(Discover, WarnsOfWhatTheAnswerLeavesOut) {
  spill(dir / "header.csv", "a,b\n");
  // Read with the default comma, this is one column named a;b with the distinct values 1;2 and
  // 1;3, so there is no dependency to list. With --separator ; the first column is constant and
  // the answer becomes ->a.
  spill(dir / "semi.csv", "a;b\n1;2\n1;3\n");
  spill(dir / "tabs.csv", "a\tb\n1\t2\n1\t3\n");
  std::string ragged = "a,b\n";
  std::string raggedWarnings;
  for (int row = 0; row < 21; ++row) {
    ragged.append("1,2\n3\n");
    if (row < 20) {
      raggedWarnings += "fddiscover: ragged.csv: line " + std::to_string(2 * row + 3) +
                        ": warning: 1 field, where the header has 2; row left out [bad-row]\n";
    }
  }
  spill(dir / "ragged.csv", ragged);
  const struct {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } cases[] = {
      {{"header.csv"},
       "a,b\n\n->a\n->b\n",
       "fddiscover: header.csv: warning: the table has no rows, so every column holds a single "
       "value: ->a for each [no-rows]\n"},
      {{"--max-lhs", "1", "lectures.csv"},
       "student,course,grade,teacher,room\n\ncourse->teacher\ncourse->room\nteacher->room\n",
       "fddiscover: lectures.csv: warning: left sides of at most 1 column (--max-lhs): larger "
       "ones were not looked for [max-lhs]\n"},
      {{"semi.csv"},
       "a;b\n\n",
       "fddiscover: semi.csv: warning: the table has one column, whose name holds ';': is "
       "that its separator (--separator ;)? [one-column]\n"},
      {{"--separator", ";", "semi.csv"}, "a,b\n\n->a\n", ""},
      {{"tabs.csv"},
       "a\tb\n\n",
       "fddiscover: tabs.csv: warning: the table has one column, whose name holds a tab: is "
       "that its separator (--separator tab)? [one-column]\n"},
      {{"--skip-bad-rows", "ragged.csv"},
       "a,b\n\n->a\n->b\n",
       raggedWarnings + "fddiscover: ragged.csv: 21 rows left out, the first 20 shown\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto result = run(c.args);
    // A warning does not change the status: an answer that was computed to its stated bounds ends
    // with 0.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
}

TEST_F(Discover, ATimeLimitStopsTheSearchWithWhatIsComplete) {
  // 24 columns of few values: far more candidates than a microsecond checks.
  std::string wide;
  for (int c = 0; c < 24; ++c) {
    wide += (c == 0 ? "c" : ",c") + std::to_string(c);
  }
  wide += '\n';
  for (unsigned row = 0; row < 400; ++row) {
    for (unsigned c = 0; c < 24; ++c) {
      // Gives repeatable values from 0 to 2 without a random generator. The product is taken in
      // unsigned arithmetic, where overflow wraps and is well defined, and is then shifted by 0 to
      // 12 places. Row 0 is all zeros; column 0 of row 1 is 2654435761 % 3 = 1.
      wide += (c == 0 ? "" : ",") + std::to_string((row * 2654435761U >> (c % 13)) % 3);
    }
    wide += '\n';
  }
  spill(dir / "wide.csv", wide);
  const auto result = run({"--time-limit", "0.000001", "wide.csv", "wide.txt"});
  // Status 1 marks an answer cut short, distinct from the 2 of a refusal, and OUTPUT is still
  // written.
  EXPECT_EQ(result.status, 1);
  // A pattern, because how many columns are complete when the time runs out depends on the speed
  // of the machine.
  EXPECT_TRUE(testing::internal::RE::FullMatch(
      result.err, "fddiscover: wide\\.csv: warning: the time limit stopped the search; the "
                  "dependencies with left sides of up to [0-9]+ columns are complete "
                  "\\[time-limit\\]\n"))
      << result.err;
  EXPECT_TRUE(slurp(dir / "wide.txt").starts_with("c0,c1,"));
}

TEST_F(Discover, RefusesWhatIsNoTableAndTellsWhere) {
  spill(dir / "open.csv", "a,b\n1,\"x\n2,3\n");
  spill(dir / "inner.csv", "a\nab\"c\n");
  spill(dir / "after.csv", "a,b\n\"x\"y,1\n");
  // The s suffix makes a std::string of the full length; as a plain literal the text would end at
  // its NUL byte, which is the very byte under test.
  spill(dir / "binary.csv", "a,b\n1,2\n\x1F\x8B\0\x08\n"s);
  spill(dir / "short.csv", "a,b\n1,2\n3\n");
  spill(dir / "empty.csv", "");
  fs::create_directory(dir / "folder");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"open.csv"},
       "fddiscover: open.csv: line 2: a quoted field (field 2) is not closed by the end of the "
       "input\n"},
      {{"inner.csv"},
       "fddiscover: inner.csv: line 2: a quote inside an unquoted field (field 1); a field that "
       "holds quotes is quoted whole, its quotes doubled\n"},
      {{"after.csv"},
       "fddiscover: after.csv: line 2: text after the closing quote of field 1; a field that "
       "holds quotes is quoted whole, its quotes doubled\n"},
      {{"binary.csv"},
       "fddiscover: binary.csv: line 3: a NUL byte: probably not a CSV text file\n"},
      {{"short.csv"}, "fddiscover: short.csv: line 3: 1 field, where the header has 2\n"},
      {{"--no-header", "short.csv"},
       "fddiscover: short.csv: line 3: 1 field, where the first row has 2\n"},
      {{"empty.csv"},
       "fddiscover: empty.csv: the input holds no row, so the table has no columns\n"},
      {{"missing.csv"}, "fddiscover: missing.csv: No such file or directory\n"},
      {{"folder"}, "fddiscover: folder: Is a directory\n"},
      {{"short.csv", "out.txt"},
       "fddiscover: short.csv: line 3: 1 field, where the header has 2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto result = run(c.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
  // The last case names out.txt beside a refused table, so a refusal must not leave an OUTPUT
  // behind.
  EXPECT_FALSE(fs::exists(dir / "out.txt"));
}

TEST_F(Discover, AnOutputIsWrittenWholeOrNotAtAll) {
  const std::string table = slurp(dir / "lectures.csv");
  spill(dir / "read-only.txt", "kept\n");
  // The Permission denied case rests on this mode being enforced, so it needs a user other than
  // root.
  ASSERT_EQ(chmod((dir / "read-only.txt").c_str(), 0444), 0);
  fs::create_directory(dir / "folder");
  // Opening a pipe for writing blocks until someone reads it, so the program has to notice the
  // missing reader instead of waiting.
  ASSERT_EQ(mkfifo((dir / "unread-pipe").c_str(), 0600), 0);
  // The second case spells the same file as ./lectures.csv, so comparing the two arguments as text
  // would not be enough to protect the input.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"lectures.csv", "lectures.csv"},
       "fddiscover: lectures.csv: is the input file; not overwriting it\n"},
      {{"lectures.csv", "./lectures.csv"},
       "fddiscover: ./lectures.csv: is the input file; not overwriting it\n"},
      {{"lectures.csv", "read-only.txt"}, "fddiscover: read-only.txt: Permission denied\n"},
      {{"lectures.csv", "folder"}, "fddiscover: folder: Is a directory\n"},
      {{"lectures.csv", "no-folder/out.txt"},
       "fddiscover: no-folder/out.txt: No such file or directory\n"},
      {{"lectures.csv", "unread-pipe"}, "fddiscover: unread-pipe: is a pipe that no one reads\n"},
  };
  secondsAllowed = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto result = run(c.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
  EXPECT_EQ(slurp(dir / "lectures.csv"), table);
  EXPECT_EQ(slurp(dir / "read-only.txt"), "kept\n");
  // A default-constructed iterator is the end, so equality means that the folder is empty and no
  // partial file was left in it.
  EXPECT_EQ(fs::directory_iterator(dir / "folder"), fs::directory_iterator());
}

TEST_F(Discover, UsageErrorsNameTheProblem) {
  const std::string usage = "; usage: fddiscover [OPTIONS] TABLE [OUTPUT]\n";
  const struct {
    std::vector<std::string> args;
    std::string problem;
  } cases[] = {
      {{}, "no TABLE given"},
      {{"a.csv", "b.txt", "c.txt"}, "only TABLE and OUTPUT are taken, not 'c.txt'"},
      {{"--keys", "lectures.csv"}, "--keys lists the keys beside OUTPUT or in --json; give either"},
      {{"lectures.csv", "--max-lhs"}, "--max-lhs needs a NUMBER"},
      {{"--max-lhs", "-1", "lectures.csv"}, "--max-lhs needs a number from 0 on, not '-1'"},
      {{"--max-lhs=two", "lectures.csv"}, "--max-lhs needs a number from 0 on, not 'two'"},
      {{"lectures.csv", "--time-limit"}, "--time-limit needs SECONDS"},
      {{"--time-limit", "0", "lectures.csv"}, "--time-limit needs seconds above 0, not '0'"},
      {{"--time-limit", "1s", "lectures.csv"}, "--time-limit needs seconds above 0, not '1s'"},
      {{"lectures.csv", "--threads"}, "--threads needs a NUMBER"},
      {{"--threads", "0", "lectures.csv"}, "--threads needs a number from 1 to 256, not '0'"},
      {{"--threads", "257", "lectures.csv"}, "--threads needs a number from 1 to 256, not '257'"},
      {{"lectures.csv", "--separator"}, "--separator needs a separator C"},
      {{"--separator", ":", "lectures.csv"}, "--separator takes , ; | or tab, not ':'"},
      {{"lectures.csv", "--null"}, "--null needs a TOKEN"},
      {{"--group=yes", "lectures.csv"}, "--group takes no value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // Without the fixed --threads 1, so that an empty command line is empty.
    const auto result = runProgram(FDDISCOVER_EXE, c.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "fddiscover: " + c.problem + usage);
  }
}

TEST_F(Discover, HelpVersionAndAFailedStandardOutput) {
  EXPECT_TRUE(run({"--help"}).out.starts_with("usage: fddiscover [OPTIONS] TABLE [OUTPUT]\n"));
  // Writes to /dev/full fail with the error for a full disk, which shows that a lost answer is not
  // reported as success.
  const auto result = run({"lectures.csv"}, 0, "/dev/full");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "fddiscover: standard output: No space left on device\n");
}

TEST_F(Discover, OutOfMemoryIsAMessage) {
  // Stands before the #ifdef because both builds use it: one records it and skips, the other
  // compares the run with it.
  const outcome expected{2, "", "fddiscover: huge.csv: out of memory\n"};
#ifdef FDPRESERVE_RESERVES_ADDRESS_SPACE
  recordExpected(FDDISCOVER_EXE, expected);
  GTEST_SKIP() << "a sanitizer needs more address space than the cap leaves";
#endif
  // A single field of 96 MiB under a limit of 64 MiB, so the table cannot be held in memory whole.
  spill(dir / "huge.csv", std::string(96 << 20, 'A'));
  const auto result = run({"huge.csv"}, rlim_t{64} << 20);
  EXPECT_EQ(result.status, expected.status);
  EXPECT_EQ(result.err, expected.err);
}

} // namespace
