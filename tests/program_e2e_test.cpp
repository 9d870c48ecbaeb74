// End-to-end tests of the habits that fdexplain and fddesign share through
// program.h, and fddiscover where it reads one input as they do: the same
// arguments give each the same exit status and the same messages, each with
// its own name and usage line; "-" reads the standard input; "--" ends the
// options; a failed input is named once, on the standard error stream, and
// in JSON as the file's error.
#include "program_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct companion {
  const char* exe;
  std::string name;
  std::string usage;
  // What its operand is called, and a good input of its own.
  std::string operand = "INPUT";
  std::string good = "good.txt";
};

const std::vector<companion> companions = {
    {FDEXPLAIN_EXE, "fdexplain",
     "usage: fdexplain [--json] [--strict | --no-warnings] [--trace LINE [--trace-all]] INPUT..."},
    {FDDESIGN_EXE, "fddesign",
     "usage: fddesign [--json] [--strict | --no-warnings] [--max-keys N] [QUESTION...] INPUT... | "
     "fddesign [--strict | --no-warnings] --propose 3nf|bcnf INPUT OUTPUT"},
};

// The companions and fddiscover, which reads one table (its second operand
// is its output).
const std::vector<companion> family = {
    companions[0],
    companions[1],
    {FDDISCOVER_EXE, "fddiscover", "usage: fddiscover [OPTIONS] TABLE [OUTPUT]", "TABLE",
     "good.csv"},
};

// `text` with "{program}", "{usage}", "{INPUT}" and "{good}" replaced by the
// program's own.
std::string expand(std::string text, const companion& c) {
  for (const auto& [mark, by] : {std::pair<std::string, std::string>{"{program}", c.name},
                                 std::pair<std::string, std::string>{"{usage}", c.usage},
                                 std::pair<std::string, std::string>{"{INPUT}", c.operand},
                                 std::pair<std::string, std::string>{"{good}", c.good}}) {
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size())) {
      text.replace(at, mark.size(), by);
    }
  }
  return text;
}

std::string replaceAll(std::string text, const std::string& what, const std::string& by) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size())) {
    text.replace(at, what.size(), by);
  }
  return text;
}

class Family : public programFolder {
protected:
  void SetUp() override {
    programFolder::SetUp();
    // Preserved, so that both programs answer 0 on it.
    spill(dir / "good.txt", "A,B\nB,C\n\nA->B\nB->C\n");
    spill(dir / "--json", "A,B\n\nA->B\n");
    spill(dir / "bad.txt", "A,B\n\nA->B\nA=>B\n");
    spill(dir / "good.csv", "A,B\n1,2\n");
    fs::create_directory(dir / "folder");
    standardInput = dir / "good.txt";
  }
};

TEST_F(Family, AllGiveTheSameStatusAndMessagesForTheSameArguments) {
  const std::string usageError = "; {usage}\n";
  const struct {
    std::vector<std::string> args;
    int status;
    // Nothing on the standard output: the run ended before any answer, or
    // its one input failed and is told on the standard error alone.
    bool quiet;
    std::string err;
  } cases[] = {
      {{}, 2, true, "{program}: no {INPUT} given" + usageError},
      {{"--json"}, 2, true, "{program}: no {INPUT} given" + usageError},
      {{"--frobnicate", "{good}"},
       2,
       true,
       "{program}: unknown option '--frobnicate'" + usageError},
      {{"{good}", "-j"}, 2, true, "{program}: unknown option '-j'" + usageError},
      {{"{good}", "--JSON"}, 2, true, "{program}: unknown option '--JSON'" + usageError},
      {{"--json=yes", "{good}"}, 2, true, "{program}: --json takes no value" + usageError},
      {{"--help=me"}, 2, true, "{program}: --help takes no value" + usageError},
      {{"--version=2"}, 2, true, "{program}: --version takes no value" + usageError},
      {{"--frobnicate", "--help"},
       2,
       true,
       "{program}: unknown option '--frobnicate'" + usageError},
      {{"missing.txt"}, 2, true, "{program}: missing.txt: No such file or directory\n"},
      {{""}, 2, true, "{program}: '': No such file or directory\n"},
      {{"folder"}, 2, true, "{program}: folder: Is a directory\n"},
      {{"bad.txt"},
       2,
       true,
       "{program}: bad.txt: line 4: not a dependency line (expected names, \"->\", names)\n"},
      {{"{good}", "missing.txt"}, 2, false, "{program}: missing.txt: No such file or directory\n"},
      {{"--json", "missing.txt", "{good}"},
       2,
       false,
       "{program}: missing.txt: No such file or directory\n"},
      {{"{good}"}, 0, false, ""},
      {{"{good}", "--json"}, 0, false, ""},
      {{"--", "--json"}, 0, false, ""},
      {{"-"}, 0, false, ""},
      {{"--help"}, 0, false, ""},
      {{"--help", "--frobnicate"}, 0, false, ""},
      {{"--version"}, 0, false, ""},
  };
  // fddiscover reads one table: a second operand is its output, and these
  // inputs are no tables.
  const std::vector<std::vector<std::string>> companionsOnly = {{"bad.txt"},
                                                                {"{good}", "missing.txt"},
                                                                {"--json", "missing.txt", "{good}"},
                                                                {"--", "--json"}};
  for (const auto& c : cases) {
    const bool all =
        std::find(companionsOnly.begin(), companionsOnly.end(), c.args) == companionsOnly.end();
    for (const auto& program : all ? family : companions) {
      std::vector<std::string> args;
      for (const auto& arg : c.args) {
        args.push_back(expand(arg, program));
      }
      SCOPED_TRACE(program.name + " " + testing::PrintToString(args));
      standardInput = dir / program.good;
      const auto result = runProgram(program.exe, args);
      EXPECT_EQ(result.status, c.status);
      EXPECT_EQ(result.err, expand(c.err, program));
      EXPECT_EQ(result.out.empty(), c.quiet) << result.out;
    }
  }
}

TEST_F(Family, HelpAndVersionSayWhichProgramItIs) {
  for (const auto& program : family) {
    SCOPED_TRACE(program.name);
    const auto help = runProgram(program.exe, {"--help"});
    EXPECT_TRUE(help.out.starts_with(program.usage.substr(0, program.usage.find(" |"))))
        << help.out;
    const auto version = runProgram(program.exe, {"--version"});
    EXPECT_TRUE(
        testing::internal::RE::FullMatch(version.out, program.name + " [0-9]+\\.[0-9]+\\.[0-9]+\n"))
        << version.out;
  }
}

TEST_F(Family, ADashReadsTheStandardInputAsTheFileWouldBeRead) {
  for (const auto& program : family) {
    for (const auto& form : std::vector<std::string>{"", "--json"}) {
      SCOPED_TRACE(program.name + " " + form);
      standardInput = dir / program.good;
      std::vector<std::string> fromFile{program.good};
      std::vector<std::string> fromInput{"-"};
      if (!form.empty()) {
        fromFile.insert(fromFile.begin(), form);
        fromInput.insert(fromInput.begin(), form);
      }
      const auto file = runProgram(program.exe, fromFile);
      const auto input = runProgram(program.exe, fromInput);
      ASSERT_FALSE(file.out.empty());
      EXPECT_EQ(input.status, file.status);
      EXPECT_EQ(input.out, replaceAll(file.out, program.good, "-"));
    }
  }
}

TEST_F(Family, AFailedInputIsNamedOnceOnTheStandardErrorAndInJsonAsItsError) {
  const std::string failed = R"({"file": "missing.txt", "error": "No such file or directory"})";
  for (const auto& program : companions) {
    SCOPED_TRACE(program.name);
    const auto json = runProgram(program.exe, {"--json", "good.txt", "missing.txt"});
    EXPECT_EQ(json.status, 2);
    EXPECT_EQ(json.err, program.name + ": missing.txt: No such file or directory\n");
    EXPECT_NE(json.out.find(failed), std::string::npos) << json.out;
  }
  // fddesign's text holds analyses alone: the failed input is in no section.
  // (fdexplain's summary has a line for each input, and a total of them.)
  const auto text = runProgram(FDDESIGN_EXE, {"missing.txt", "good.txt"});
  EXPECT_EQ(text.status, 2);
  EXPECT_EQ(text.out, runProgram(FDDESIGN_EXE, {"good.txt"}).out);
}

} // namespace
