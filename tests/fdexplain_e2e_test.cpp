// End-to-end tests of fdexplain: the built program, run in a fresh temporary
// folder, with its exact output, messages and exit status, its JSON read back
// with a real parser, and its staged verdict set against fdpreserve's report.
#include "json_probe.h"
#include "mistyped_inputs.h"
#include "program_runner.h"
#include "random_inputs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Last line of fdpreserve's report for a negative verdict, in ISO 8859-1 bytes. The positive
// verdict is the same line without "nem ", so a test on the ending has to look for this longer
// text; the shorter one would match both.
const std::string notPreserving = "nem f\xFCgg\xF6seg\xF6rz\xF6\n";
// Tail of the one-line usage errors, put after the reason and ending the line.
const std::string usage = "; usage: fdexplain [--json] [--strict | --no-warnings] [--trace LINE "
                          "[--trace-all]] INPUT...\n";

class Explain : public programFolder {
protected:
  void SetUp() override {
    programFolder::SetUp();
    for (const char* example : {"enrolment", "addresses", "staff-department-first"}) {
      fs::copy_file(fs::path(EXAMPLES_DIR) / (example + ".txt"s), dir / (example + ".txt"s));
    }
    spill(dir / "bad.txt", "A,B\n\nA->B\nA=>B\n");
    fs::create_directory(dir / "folder");
  }
  outcome run(const std::vector<std::string>& args, rlim_t memoryLimit = 0,
              const char* outputTo = nullptr) const {
    return runProgram(FDEXPLAIN_EXE, args, memoryLimit, outputTo);
  }
};

// The components are {department} and {employee}. No component holds both names, so the textbook
// test does not get from employee to department, while the staged check does; the trace test below
// shows at which step. The status follows the staged verdict, so it is 0 here.
TEST_F(Explain, ListsEveryDependencyWithBothVerdictsAndTheirDifference) {
  const auto result = run({"staff-department-first.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "staff-department-first.txt: 2 components, 1 dependency\n"
            "line 4: employee->department\n"
            "  staged: preserved; textbook: not preserved, missing {department}  <- differs\n"
            "staged verdict: preserved\n"
            "textbook verdict: not preserved (first at line 4)\n"
            "The verdicts differ because of line 4 (employee->department): the staged check "
            "counts it as preserved, the textbook test does not.\n");

  // The counterpart in which both checks agree: city,street->zip fails in both, and zip->city lies
  // within the component {city, zip}. With nothing to explain, neither the mark "<- differs" nor
  // the closing sentence is written.
  const auto addresses = run({"addresses.txt"});
  EXPECT_EQ(addresses.status, 1);
  EXPECT_EQ(addresses.out,
            "addresses.txt: 2 components, 2 dependencies\n"
            "line 4: city,street->zip\n"
            "  staged: not preserved, missing {zip}; textbook: not preserved, missing {zip}\n"
            "line 5: zip->city\n"
            "  staged: preserved; textbook: preserved\n"
            "staged verdict: not preserved (first at line 4)\n"
            "textbook verdict: not preserved (first at line 4)\n");
}

TEST_F(Explain, ShowsNamesByteForByteAndQuotesThoseThatWouldNotShow) {
  // Components {"", A, "E F"} and {A CR B}; C lies in no component.
  spill(dir / "names.txt", "A,,E F\r\nA\rB\r\n\r\nA->E F\r\n,A->A\rB,C\xF6\r\n");
  const auto result = run({"names.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "names.txt: 2 components, 2 dependencies\n"
                        "line 4: A->E F\n"
                        "  staged: preserved; textbook: preserved\n"
                        "line 5: ,A->A\rB,C\xF6\n"
                        "  staged: not preserved, missing {\"A\\rB\", C\xF6}; textbook: not "
                        "preserved, missing {\"A\\rB\", C\xF6}\n"
                        "staged verdict: not preserved (first at line 5)\n"
                        "textbook verdict: not preserved (first at line 5)\n");
}

TEST_F(Explain, TracesTheReachedSetStageByStageAndStepByStep) {
  const auto result = run({"--trace", "4", "staff-department-first.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "staff-department-first.txt: 2 components, 1 dependency\n"
            "line 4: employee->department\n"
            "  staged: preserved; textbook: not preserved, missing {department}  <- differs\n"
            "trace of line 4: employee->department\n"
            "stage 1 (component on line 1): the slice {} joins: reached {}\n"
            "  step 1 (component on line 1), with the image {}: reached {}\n"
            "  step 2 (component on line 2): reached {}\n"
            "  after stage 1: reached {}\n"
            "stage 2 (component on line 2): the slice {employee} joins: reached {employee}\n"
            "  step 1 (component on line 1), with the image {department}: reached "
            "{department, employee}\n"
            "  step 2 (component on line 2): reached {department, employee}\n"
            "  after stage 2: reached {department, employee}\n"
            "right-hand side {department}: preserved\n"
            "staged verdict: preserved\n"
            "textbook verdict: not preserved (first at line 4)\n"
            "The verdicts differ because of line 4 (employee->department): the staged check "
            "counts it as preserved, the textbook test does not.\n");
  // The other spelling of the option gives the same.
  EXPECT_EQ(run({"staff-department-first.txt", "--trace=4"}).out, result.out);

  // The blank first line ends an empty list of components. With no stage to run nothing is
  // reached, and the staged check counts that as preserved.
  spill(dir / "none.txt", "\nA->B\n");
  const auto none = run({"--trace", "2", "none.txt"});
  EXPECT_EQ(none.status, 0);
  EXPECT_NE(none.out.find("trace of line 2: A->B\n"
                          "no components, so no stage: nothing is reached\n"
                          "staged verdict: preserved\n"),
            std::string::npos)
      << none.out;
}

TEST_F(Explain, ALongTraceIsCutWithWhatWasLeftOutAndTraceAllWritesItWhole) {
  // 316 components of one name each, which the dependency does not touch:
  // 316 stages of 316 short steps, 2 + 316 * 318 = 100490 lines of text,
  // 100488 entries of JSON, just past the limit of 100000.
  std::string input;
  for (int i = 0; i < 316; ++i) {
    input += "c" + std::to_string(i) + "\n";
  }
  spill(dir / "wide.txt", input + "\nx->y\n");
  const std::string line = "318";
  const auto cut = run({"--trace", line, "wide.txt"});
  const auto whole = run({"--trace", line, "--trace-all", "wide.txt"});
  EXPECT_EQ(cut.status, 0);
  EXPECT_EQ(whole.status, 0);
  const auto traceAt = whole.out.find("trace of line 318: x->y\n");
  ASSERT_NE(traceAt, std::string::npos);
  std::size_t keptEnd = traceAt;
  // Moves keptEnd past 100000 line ends, counted from the heading of the trace, so that it stands
  // just after the last line that the cut output may keep.
  for (int kept = 0; kept < 100'000; ++kept) {
    keptEnd = whole.out.find('\n', keptEnd) + 1;
  }
  const std::string verdicts = "staged verdict: preserved\n"
                               "textbook verdict: not preserved (first at line 318)\n";
  // The cut output must be the whole one with its middle replaced by the notice: 100490 lines less
  // the 100000 kept leaves 490. The verdicts follow the notice, so cutting the trace loses none of
  // them.
  EXPECT_EQ(cut.out, whole.out.substr(0, keptEnd) +
                         "trace cut short after 100000 lines: 490 more left out; --trace-all "
                         "writes them all\n" +
                         whole.out.substr(whole.out.find(verdicts)));
  // x lies in no component, so the staged check reaches nothing and accepts y for that reason,
  // while the textbook verdict is negative.
  EXPECT_NE(whole.out.find("  after stage 316: reached {}\nright-hand side {y}: preserved because "
                           "nothing was reached\n" +
                           verdicts),
            std::string::npos);

  jsonProbe probe;
  const auto cutTrace =
      probe.add(run({"--json", "--trace", line, "wide.txt"}).out).at("files").at(0).at("trace");
  // Stages of 318 entries each: 314 of them make 99852 entries, and the
  // 315th is cut after its opening and 147 steps.
  cutTrace.at("stages").hasSize(315);
  // The stage was cut before its last step, so its final set is null; an empty list would claim
  // that the stage ended with nothing reached.
  cutTrace.at("stages").at(314).at("reached").equals("null");
  cutTrace.at("stages").at(314).at("steps").hasSize(147);
  // Two fewer than the 490 of the text, because the heading and the line on the right-hand side
  // are not entries in JSON: 100488 - 100000 = 488.
  cutTrace.at("leftOut").equals("488");
  const auto wholeTrace = probe.add(run({"--json", "--trace-all", "--trace", line, "wide.txt"}).out)
                              .at("files")
                              .at(0)
                              .at("trace");
  wholeTrace.at("stages").hasSize(316);
  wholeTrace.at("stages").at(315).at("reached").equals("[]");
  // The key is absent from a whole trace, not 0, so its presence alone tells a reader that
  // something was cut.
  wholeTrace.at("leftOut").missing();
  probe.run();
}

TEST_F(Explain, TraceOfALineWithoutADependencyIsAnError) {
  spill(dir / "empty.txt", "A\n");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--trace", "2", "staff-department-first.txt"},
       "fdexplain: staff-department-first.txt: --trace 2: no dependency on that line (the one "
       "dependency is on line 4)\n"},
      {{"--trace", "3", "addresses.txt"},
       "fdexplain: addresses.txt: --trace 3: no dependency on that line (the dependencies are on "
       "lines 4 to 5)\n"},
      {{"--trace", "6", "addresses.txt"},
       "fdexplain: addresses.txt: --trace 6: no dependency on that line (the dependencies are on "
       "lines 4 to 5)\n"},
      {{"--trace", "1", "empty.txt"},
       "fdexplain: empty.txt: --trace 1: no dependency on that line (the file holds none)\n"},
  };
  for (const auto& c : cases) {
    // Reads the option and its number from the case, so a case added here needs them as its second
    // and third words or must change this line.
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    const auto result = run(c.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.message);
  }
}

// With more than one input, each gets a single line in place of the full explanation. A failure is
// told twice, in its summary line and on the standard error, and does not stop the inputs after
// it. An empty file name is shown as '' so that it can be seen.
TEST_F(Explain, SeveralInputsGiveASummaryLineEachAndGoOnPastFailures) {
  const auto result = run({"enrolment.txt", "addresses.txt", "staff-department-first.txt",
                           "bad.txt", "missing.txt", "folder", ""});
  // Status 2 for an input that could not be checked outranks the 1 that addresses.txt alone would
  // give.
  EXPECT_EQ(result.status, 2);
  // The total adds up in both ways: 2 + 1 staged and 1 + 2 textbook verdicts, each with 4 not
  // checked, make 7. staff-department-first.txt is what moves one file from one side to the other.
  EXPECT_EQ(result.out,
            "enrolment.txt: staged preserved, textbook preserved\n"
            "addresses.txt: staged not preserved, textbook not preserved; first not preserved: "
            "line 4: city,street->zip\n"
            "staff-department-first.txt: staged preserved, textbook not preserved; first not "
            "preserved by the textbook test: line 4: employee->department\n"
            "bad.txt: not checked: line 4: not a dependency line (expected names, \"->\", "
            "names)\n"
            "missing.txt: not checked: No such file or directory\n"
            "folder: not checked: Is a directory\n"
            "'': not checked: No such file or directory\n"
            "total: 7 files; staged: 2 preserved, 1 not preserved; textbook: 1 preserved, 2 not "
            "preserved; 4 not checked\n");
  EXPECT_EQ(result.err,
            "fdexplain: bad.txt: line 4: not a dependency line (expected names, \"->\", names)\n"
            "fdexplain: missing.txt: No such file or directory\n"
            "fdexplain: folder: Is a directory\n"
            "fdexplain: '': No such file or directory\n");
}

TEST_F(Explain, RejectsWhatFdpreserveRejectsWithTheSameMessage) {
  spill(dir / "dangling.txt", "A\r\n\r\nA-\r\n");
  spill(dir / "late.txt", "A\nB\n\nA->B\nB->A\n->\nAB\n");
  for (const char* input : {"bad.txt", "dangling.txt", "folder", "late.txt"}) {
    SCOPED_TRACE(input);
    const auto fdpreserve = runProgram(FDPRESERVE_EXE, {input, "report.txt"});
    const auto fdexplain = run({input});
    // rfind from position 0 tests for a prefix. It is an ASSERT because substr(12) below skips the
    // 12 characters of "fdpreserve: " and would throw on a shorter text.
    ASSERT_EQ(fdpreserve.err.rfind("fdpreserve: ", 0), 0U) << fdpreserve.err;
    // After the program name the two messages must agree byte for byte, so a change of wording or
    // line number in one program has to be made in both.
    EXPECT_EQ(fdexplain.err, "fdexplain: " + fdpreserve.err.substr(12));
    EXPECT_EQ(fdexplain.status, 2);
    EXPECT_EQ(fdexplain.out, "");
  }
}

TEST_F(Explain, StatusSaysWhetherFdpreserveCallsEveryInputPreserving) {
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"enrolment.txt"}, 0},
      {{"staff-department-first.txt"}, 0}, // the textbook verdict does not count
      {{"addresses.txt"}, 1},
      {{"enrolment.txt", "staff-department-first.txt"}, 0},
      {{"enrolment.txt", "addresses.txt"}, 1},
      {{"--json", "addresses.txt"}, 1},
      {{"--trace", "5", "addresses.txt"}, 1},
      {{"addresses.txt", "missing.txt"}, 2},
      {{"enrolment.txt", "bad.txt"}, 2},
      {{"--json", "bad.txt"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(run(c.args).status, c.status);
  }
}

// Uses fdpreserve as the reference: each input is judged by it, by fdexplain's summary line and by
// fdexplain run on that input alone, and the three must agree.
TEST_F(Explain, StagedVerdictIsFdpreservesReport) {
  // The examples, and seeded random inputs with awkward names, all in one run.
  std::vector<std::string> inputs = {"enrolment.txt", "addresses.txt",
                                     "staff-department-first.txt"};
  fs::copy_file(fs::path(EXAMPLES_DIR) / "staff-employee-first.txt",
                dir / "staff-employee-first.txt");
  inputs.emplace_back("staff-employee-first.txt");
  // The seed is fixed, so the same inputs are made in each run and a failure can be repeated.
  inputMaker maker(1217);
  // Starts from the 4 examples and adds usable random inputs until there are 120. The file name
  // takes the size before the insertion, so the first one is random4.txt and the number equals the
  // index in inputs.
  while (inputs.size() < 120) {
    const auto in = maker.make();
    if (usable(in)) {
      inputs.push_back("random" + std::to_string(inputs.size()) + ".txt");
      spill(dir / inputs.back(), bytesOf(in.components, in.dependencies));
    }
  }
  const auto summary = run(inputs);
  std::vector<std::string> lines;
  // Splits the output at its line ends; text after the last newline would be dropped, so a summary
  // without its final newline fails the count below.
  for (std::size_t from = 0, end; (end = summary.out.find('\n', from)) != std::string::npos;
       from = end + 1) {
    lines.push_back(summary.out.substr(from, end - from));
  }
  // An ASSERT, because the loop below pairs lines[i] with inputs[i] and would read past the end if
  // lines were missing.
  ASSERT_EQ(lines.size(), inputs.size() + 1) << summary.out << summary.err; // and the total
  int notPreserved = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const auto& input = inputs[i];
    const auto& line = lines[i];
    SCOPED_TRACE(input);
    const auto report = runProgram(FDPRESERVE_EXE, {input, "report.txt"});
    // fdpreserve returns 0 for both verdicts, so this shows just that the report was written; the
    // verdict is taken from its ending.
    ASSERT_EQ(report.status, 0);
    const std::string verdict = slurp(dir / "report.txt");
    const bool preserving = !verdict.ends_with(notPreserving);
    notPreserved += preserving ? 0 : 1;
    EXPECT_TRUE(line.starts_with(
        input + (preserving ? ": staged preserved, " : ": staged not preserved, ")))
        << line;
    // And alone, in its own full explanation.
    const auto alone = run({input});
    EXPECT_EQ(alone.status, preserving ? 0 : 1);
    // The negative pattern has no line end because " (first at line N)" follows it, while the
    // positive one does, since nothing follows there. The newline in front ties both to the start
    // of a line.
    EXPECT_NE(alone.out.find(preserving ? "\nstaged verdict: preserved\n"
                                        : "\nstaged verdict: not preserved"),
              std::string::npos);
  }
  EXPECT_EQ(summary.status, notPreserved > 0 ? 1 : 0);
  // These bounds keep the comparison meaningful: if nearly all inputs had the same verdict, a
  // program that gave one fixed answer would almost pass. Whoever changes the seed or the
  // generator has to stay between 21 and 99 negative verdicts.
  EXPECT_GT(notPreserved, 20);
  EXPECT_LT(notPreserved, 100);
}

TEST_F(Explain, UsageErrorsGiveOneLineAndStatusTwo) {
  spill(dir / "in.txt", "A\n\nA->A\n");
  // --trace 4 takes the 4 as its LINE, so no input is left. The number of twenty nines is larger
  // than a 64-bit integer can hold and must be refused, not wrapped round to some other line.
  // --trace=0 is refused because lines count from 1.
  const struct {
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {{}, "no INPUT given"},
      {{"--json"}, "no INPUT given"},
      {{"--trace", "4"}, "no INPUT given"},
      {{"--frobnicate", "in.txt"}, "unknown option '--frobnicate'"},
      {{"in.txt", "-j"}, "unknown option '-j'"},
      {{"in.txt", "--JSON"}, "unknown option '--JSON'"},
      {{"in.txt", "--trace"}, "--trace needs a LINE"},
      {{"--trace", "x", "in.txt"}, "--trace needs a line number, not 'x'"},
      {{"--trace", "", "in.txt"}, "--trace needs a line number, not ''"},
      {{"--trace=0", "in.txt"}, "--trace needs a line number, not '0'"},
      {{"--trace", "-3", "in.txt"}, "--trace needs a line number, not '-3'"},
      {{"--trace", "+3", "in.txt"}, "--trace needs a line number, not '+3'"},
      {{"--trace", "3x", "in.txt"}, "--trace needs a line number, not '3x'"},
      {{"--trace", "99999999999999999999", "in.txt"},
       "--trace needs a line number, not '99999999999999999999'"},
      {{"--trace", "3", "in.txt", "in.txt"}, "--trace takes exactly one INPUT"},
      {{"--trace-all", "in.txt"}, "--trace-all goes with --trace"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto result = run(c.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "fdexplain: " + c.reason + usage);
  }
}

TEST_F(Explain, OptionsEndAtDoubleDashAndADashAloneIsTheStandardInput) {
  // A file whose name looks like an option, so that the run shows whether -- really ends them. Its
  // component {A} does not hold B, which makes the status 1.
  spill(dir / "--json", "A\n\nA->B\n");
  const auto result = run({"--", "--json"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.out.starts_with("--json: 1 component, 1 dependency\n")) << result.out;
  // The same file is now given through the standard input, and the output names it "-".
  standardInput = dir / "--json";
  const auto dash = run({"-"});
  EXPECT_EQ(dash.status, 1);
  EXPECT_EQ(dash.err, "");
  EXPECT_TRUE(dash.out.starts_with("-: 1 component, 1 dependency\n")) << dash.out;
  // Options may follow the inputs.
  EXPECT_EQ(run({"addresses.txt", "--json"}).out, run({"--json", "addresses.txt"}).out);
}

TEST_F(Explain, HelpAndVersionGoToStandardOutput) {
  // --help wins over an input beside it and over an unknown option after it: in each case the
  // output begins with the usage line and the status is 0.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"addresses.txt", "--help"}, {"--help", "--frobnicate"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const auto help = run(args);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(help.out.starts_with(
        "usage: fdexplain [--json] [--strict | --no-warnings] [--trace LINE [--trace-all]] "
        "INPUT...\n"));
    for (const char* option : {"--json", "--strict", "--no-warnings", "--trace LINE", "--trace-all",
                               "--help", "--version"}) {
      EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
  }
  const auto version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
  // A pattern of three numbers, so that a new release does not break the test.
  EXPECT_TRUE(testing::internal::RE::FullMatch(version.out, "fdexplain [0-9]+\\.[0-9]+\\.[0-9]+\n"))
      << version.out;
}

TEST_F(Explain, AFullStandardOutputIsAnError) {
  // Without the failed write these runs would end with 1 or 0. An output that could not be written
  // turns both into 2, even for --help and --version.
  for (const auto& args : std::vector<std::vector<std::string>>{{"addresses.txt"},
                                                                {"enrolment.txt", "addresses.txt"},
                                                                {"--json", "addresses.txt"},
                                                                {"--help"},
                                                                {"--version"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const auto result = run(args, 0, "/dev/full");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "fdexplain: standard output: No space left on device\n");
  }
}

TEST_F(Explain, NeverWritesOrChangesAFile) {
  const auto before = entries();
  std::vector<std::string> contents;
  contents.reserve(before.size());
  for (const auto& name : before) {
    // The folder has no bytes to compare, so it gets an empty text; this keeps contents[i] in step
    // with before[i].
    contents.push_back(fs::is_regular_file(dir / name) ? slurp(dir / name) : "");
  }
  // The runs mix good inputs, a malformed one and a folder, in text, JSON and trace form, so that
  // the error paths are covered too.
  run({"enrolment.txt", "addresses.txt", "bad.txt", "folder"});
  run({"--json", "--trace", "4", "addresses.txt"});
  run({"--trace", "4", "staff-department-first.txt"});
  // Compares the names first, so that neither a new file nor a lost one goes unseen; the loop
  // below then looks at the bytes.
  EXPECT_EQ(entries(), before);
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (fs::is_regular_file(dir / before[i])) {
      EXPECT_EQ(slurp(dir / before[i]), contents[i]) << before[i];
    }
  }
}

TEST_F(Explain, APipeIsReadOnceAsAFileWouldBe) {
  const std::string file = "staff-department-first.txt";
  const auto fromFile = run({file});
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  // A pipe opened for writing waits for its reader, so the writing is done in a child process
  // while the parent starts the program.
  const pid_t writer = fork();
  if (writer == 0) {
    spill(dir / "pipe", slurp(dir / file));
    // _exit ends the child at once. An ordinary return would go on running the tests in a second
    // process, and exit would flush buffers copied from the parent.
    _exit(0);
  }
  // A program that opened the pipe a second time would wait for a writer that no longer comes; the
  // limit is there for that case.
  secondsAllowed = 20;
  const auto fromPipe = run({"pipe"});
  kill(writer, SIGKILL); // in case the pipe was never opened
  // Collects the child. Until then its process number stays taken even if it has already ended, so
  // the kill above cannot hit another process.
  waitpid(writer, nullptr, 0);
  EXPECT_EQ(fromPipe.status, fromFile.status);
  EXPECT_EQ(fromPipe.err, "");
  // The outputs may differ only in the name they start with: the file name is cut off and "pipe"
  // put in its place.
  EXPECT_EQ(fromPipe.out, "pipe" + fromFile.out.substr(file.size()));
}

TEST_F(Explain, MemoryExhaustionIsReportedAndTheOthersGoOn) {
  // The input that does not fit comes first, so the verdict on enrolment.txt shows that the
  // program can go on working under the same limit afterwards.
  const outcome expected{2,
                         "huge.txt: not checked: out of memory\n"
                         "enrolment.txt: staged preserved, textbook preserved\n"
                         "total: 2 files; staged: 1 preserved, 0 not preserved; textbook: 1 "
                         "preserved, 0 not preserved; 1 not checked\n",
                         "fdexplain: huge.txt: out of memory\n"};
#ifdef FDPRESERVE_RESERVES_ADDRESS_SPACE
  recordExpected(FDEXPLAIN_EXE, expected);
  GTEST_SKIP() << "a sanitizer needs more address space than the cap leaves";
#endif
  // 96 MiB of input against a limit of 64 MiB, so the file cannot be held in memory whole.
  spill(dir / "huge.txt", std::string(96 << 20, 'A'));
  const auto result = run({"huge.txt", "enrolment.txt"}, rlim_t{64} << 20);
  EXPECT_EQ(result.status, expected.status);
  EXPECT_EQ(result.err, expected.err);
  EXPECT_EQ(result.out, expected.out);
}

// --- JSON ---

TEST_F(Explain, JsonIsOneDocumentWithAnObjectPerInput) {
  // A name that is not valid UTF-8 (\xF6 alone) and one that is (\xC3\xB6).
  spill(dir / "latin1.txt", "\xF6,\xC3\xB6\n\n\xF6->\xC3\xB6\n");
  const auto result = run({"--json", "staff-department-first.txt", "bad.txt", "latin1.txt",
                           "missing.txt", "addresses.txt"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "fdexplain: bad.txt: line 4: not a dependency line (expected names, \"->\", names)\n"
            "fdexplain: missing.txt: No such file or directory\n");
  jsonProbe probe;
  const jsonPlace document = probe.add(result.out);
  const jsonPlace files = document.at("files");
  // Failed inputs have their object as well, in the order of the command line, so the places below
  // are those of the arguments: bad.txt is 1, latin1.txt 2, missing.txt 3 and addresses.txt 4.
  files.hasSize(5);

  const jsonPlace staff = files.at(0);
  staff.at("file").equals(R"("staff-department-first.txt")");
  staff.at("components").equals(R"([{"line": 1, "names": ["department"]},
                                     {"line": 2, "names": ["employee"]}])");
  staff.at("dependencies").equals(R"([{"line": 4, "text": "employee->department",
      "left": ["employee"], "right": ["department"], "staged": "preserved", "stagedMissing": [],
      "textbook": "not preserved", "textbookMissing": ["department"], "differs": true}])");
  staff.at("staged").equals(R"("preserved")");
  staff.at("textbook").equals(R"("not preserved")");
  staff.at("firstNotPreserved").equals("null");
  const std::string line4 = R"({"line": 4, "text": "employee->department"})";
  staff.at("firstNotPreservedByTextbook").equals(line4);
  staff.at("difference").equals(line4);
  staff.at("trace").missing();

  // The delimiter j is needed because the message holds a parenthesis followed by a quote, which
  // would end a plain raw string early.
  files.at(1).equals(R"j({"file": "bad.txt",
      "error": "line 4: not a dependency line (expected names, \"->\", names)"})j");
  files.at(3).equals(R"({"file": "missing.txt", "error": "No such file or directory"})");

  const jsonPlace latin1 = files.at(2);
  // Names are converted one by one: the first is not UTF-8 and is read as ISO 8859-1, the second
  // is taken as UTF-8. Two names of different bytes therefore look the same here.
  latin1.at("components").at(0).at("names").equals(R"(["ö", "ö"])");
  // The line holds both, so as a whole it is not UTF-8: all of it is 8859-1.
  latin1.at("dependencies").at(0).at("text").equals(R"("ö->Ã¶")");
  latin1.at("dependencies").at(0).at("staged").equals(R"("preserved")");
  latin1.at("dependencies").at(0).at("left").equals(R"(["ö"])");

  files.at(4).at("staged").equals(R"("not preserved")");
  files.at(4).at("firstNotPreserved").equals(R"({"line": 4, "text": "city,street->zip"})");
  files.at(4).at("difference").equals("null");
  files.at(4).at("dependencies").at(0).at("stagedMissing").equals(R"(["zip"])");

  // staff-department-first.txt and latin1.txt are preserved by the staged check, but just
  // latin1.txt by the textbook one; addresses.txt fails both, and bad.txt and missing.txt were not
  // checked.
  document.at("total").equals(R"({"files": 5, "stagedPreserved": 2,
      "stagedNotPreserved": 1, "textbookPreserved": 1, "textbookNotPreserved": 2,
      "notChecked": 2})");
  probe.run();
}

TEST_F(Explain, JsonHoldsTheTraceAndAFailureOfAnInputAlone) {
  const auto traced = run({"--json", "--trace", "5", "addresses.txt"});
  EXPECT_EQ(traced.status, 1);
  jsonProbe probe;
  const jsonPlace trace = probe.add(traced.out).at("files").at(0).at("trace");
  trace.at("line").equals("5");
  // zip->city with components {street, zip} and {city, zip}.
  trace.at("stages").equals(R"([
      {"component": 1, "slice": ["zip"], "image": ["city"], "start": ["zip"],
       "steps": [["zip"], ["city", "zip"]], "reached": ["city", "zip"]},
      {"component": 2, "slice": ["zip"], "image": ["city"], "start": ["city", "zip"],
       "steps": [["city", "zip"], ["city", "zip"]], "reached": ["city", "zip"]}])");

  // In text form a single failed input leaves standard output empty. With --json there is still a
  // full document, with the input's object and the total, so a reader can parse it whatever the
  // status is.
  const auto bad = run({"--json", "bad.txt"});
  EXPECT_EQ(bad.status, 2);
  const jsonPlace document = probe.add(bad.out);
  document.at("files").hasSize(1);
  document.at("files").at(0).at("file").equals(R"("bad.txt")");
  document.at("total").at("notChecked").equals("1");
  probe.run();
}

// --- warnings ---

TEST_F(Explain, WarnsAboutAMistypedInputAfterItsOutputWithoutChangingTheRest) {
  // Runs each input three times, with warnings, without them and under --strict, and compares the
  // runs with each other, so the inputs need no expected output of their own.
  for (const auto& input : mistypedInputs()) {
    SCOPED_TRACE(input.file);
    spill(dir / input.file, input.bytes);
    const auto warned = run({input.file});
    EXPECT_EQ(warned.err, toldBy("fdexplain", input.warnings));
    // Only the standard error differs: the output and the status are those
    // of a run without warnings.
    const auto quiet = run({"--no-warnings", input.file});
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, warned.out);
    EXPECT_EQ(quiet.status, warned.status);
    // If the plain run already ended with 2, the status 2 under --strict would show nothing; this
    // makes sure that the warning is what causes it.
    EXPECT_NE(warned.status, 2);
    // Under --strict a warning is an error.
    const auto strict = run({"--strict", input.file});
    EXPECT_EQ(strict.status, 2);
    EXPECT_EQ(strict.err, warned.err);
    EXPECT_EQ(strict.out, warned.out);
  }
  // Without a warning, --strict changes nothing.
  EXPECT_EQ(run({"--strict", "addresses.txt"}).status, 1);
  EXPECT_EQ(run({"--strict", "staff-department-first.txt"}).status, 0);
}

// The limit of 20 holds for each input by itself: many.txt uses it up, and the warning for
// blanks.txt is still told. addresses.txt between them has none and adds no line.
TEST_F(Explain, TellsTwentyWarningsAnInputAndCountsTheRest) {
  std::string bytes = "A,B\n\n";
  for (int i = 0; i < 25; ++i) {
    bytes += "A ->B\n";
  }
  spill(dir / "many.txt", bytes);
  spill(dir / "blanks.txt", "A,B\n\nA->B \n");
  const auto result = run({"many.txt", "addresses.txt", "blanks.txt"});
  EXPECT_EQ(result.status, 1);
  std::string expected;
  for (int line = 3; line < 23; ++line) {
    expected += "fdexplain: many.txt: line " + std::to_string(line) +
                ": warning: \"A \" ends with a blank, so it is a name of its own, not \"A\"; "
                "write A->B [blank-edge]\n";
  }
  expected += "fdexplain: many.txt: 25 warnings, the first 20 shown\n"
              "fdexplain: blanks.txt: line 3: warning: \"B \" ends with a blank, so it is a name "
              "of its own, not \"B\"; write A->B [blank-edge]\n";
  EXPECT_EQ(result.err, expected);
  // Each input's warnings come after its summary line.
  EXPECT_NE(result.out.find("blanks.txt: "), std::string::npos);
}

TEST_F(Explain, JsonHoldsTheWarningsOfEachInput) {
  // In both lines the warning tells how the program reads them: A-B loses its B and has an empty
  // right side, and A->>B gets a right side named >B.
  spill(dir / "arrows.txt", "A,B\n\nA-B\nA->>B\n");
  std::string many = "A,B\n\n";
  for (int i = 0; i < 25; ++i) {
    many += "A->\n";
  }
  spill(dir / "many.txt", many);
  const auto result = run({"--json", "arrows.txt", "addresses.txt", "many.txt"});
  EXPECT_EQ(result.status, 1);
  jsonProbe probe;
  const jsonPlace files = probe.add(result.out).at("files");
  files.at(0).at("warnings").equals(R"j([{"line": 3, "kind": "dash-without-arrow",
      "message": "\"-\" is not followed by \">\": the byte after it (\"B\") is skipped, so the line reads as \"A\" -> \"\""},
      {"line": 4, "kind": "multivalued",
      "message": "\"->>\" (a multivalued dependency) is read as \"->\" and a name \">B\" that begins with \">\"; only functional dependencies can be written"}])j");
  files.at(0).at("warningsNotListed").missing();
  files.at(1).at("warnings").equals("[]");
  files.at(2).at("warnings").hasSize(20);
  files.at(2).at("warnings").at(19).at("line").equals("22");
  files.at(2).at("warningsNotListed").equals("5");
  // --no-warnings does not look for them: the list is left out.
  const auto quiet = run({"--json", "--no-warnings", "arrows.txt"});
  probe.add(quiet.out).at("files").at(0).at("warnings").missing();
  probe.run();
}

} // namespace
