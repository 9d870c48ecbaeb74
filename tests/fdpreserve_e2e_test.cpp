// End-to-end tests: the built program, run in a fresh temporary folder, with
// its exact report bytes, standard streams and exit status.
#include "program_runner.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// The accented letters are spelled as single-byte escapes, so the expected bytes don't depend on
// the encoding of this source file. A hex escape runs on over every hex digit after it; here each
// is followed by g, s, r or a backslash, which end it. Keep that in mind when changing the text.
const std::string preserving = "f\xFCgg\xF6seg\xF6rz\xF6\n";
const std::string notPreserving = "nem f\xFCgg\xF6seg\xF6rz\xF6\n";

class Program : public programFolder {
protected:
  // Relative names in args are files of the temporary folder. Only the memory test passes a limit;
  // the others leave it at 0.
  outcome run(const std::vector<std::string>& args, rlim_t memoryLimit = 0) const {
    return runProgram(FDPRESERVE_EXE, args, memoryLimit);
  }
};

TEST_F(Program, ReportIsTheInputThenALineFeedThenTheVerdict) {
  // The added line feed comes on top of the input's own: "A\nB\n" leaves an empty line before the
  // verdict, "A\nB" leaves none. The order of the component lines counts too: A->B is lost with A
  // before B and kept with B before A. The last case needs the s suffix, since a plain literal
  // would end at the NUL, and its line after the second empty line is copied but not rejected as a
  // bad dependency.
  const struct {
    std::string input;
    std::string report;
  } cases[] = {
      {"A\nB\n", "A\nB\n\n" + preserving},
      {"A\nB", "A\nB\n" + preserving},
      {"", "\n" + preserving},
      {"\n", "\n\n" + preserving},
      {"A\nB\n\nA->B\n", "A\nB\n\nA->B\n\n" + notPreserving},
      {"B\nA\n\nA->B\n", "B\nA\n\nA->B\n\n" + preserving},
      // CR LF, lone CR, NUL and byte 26 are copied as they stand.
      {"A\r\nB\r\n\r\nA->B\r\n", "A\r\nB\r\n\r\nA->B\r\n\n" + notPreserving},
      {"A\0B\x1A\rC\n\nA->A\n\ntail\xFF"s, "A\0B\x1A\rC\n\nA->A\n\ntail\xFF\n"s + preserving},
  };
  for (const auto& c : cases) {
    // PrintToString escapes the control bytes, so a failing case can still be told apart in the
    // log.
    SCOPED_TRACE(testing::PrintToString(c.input));
    spill(dir / "in.txt", c.input);
    const auto result = run({"in.txt", "report.txt"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(slurp(dir / "report.txt"), c.report);
    EXPECT_EQ(slurp(dir / "in.txt"), c.input);
  }
}

TEST_F(Program, ExamplesGiveTheirVerdicts) {
  // The two staff examples are expected to differ in their verdicts, so together they guard the
  // effect of order on a longer input.
  const std::pair<const char*, const std::string*> cases[] = {
      {"enrolment.txt", &preserving},
      {"addresses.txt", &notPreserving},
      {"staff-department-first.txt", &preserving},
      {"staff-employee-first.txt", &notPreserving},
  };
  for (const auto& [name, verdict] : cases) {
    SCOPED_TRACE(name);
    const auto input = fs::path(EXAMPLES_DIR) / name;
    const auto result = run({input.string(), "report.txt"});
    EXPECT_EQ(result.status, 0);
    // The expected report is built from the example itself, so editing an example matters here
    // only if its verdict changes.
    EXPECT_EQ(slurp(dir / "report.txt"), slurp(input) + "\n" + *verdict);
  }
}

TEST_F(Program, WrongArgumentCountTouchesNoFile) {
  spill(dir / "in.txt", "A\n");
  // An old report is put there so that opening it for writing before the arguments are counted
  // would show as lost content.
  spill(dir / "report.txt", "old");
  // Every count from none to four except two, the only right one.
  const std::vector<std::vector<std::string>> cases = {
      {}, {"in.txt"}, {"in.txt", "report.txt", "extra"}, {"in.txt", "new.txt", "x", "y"}};
  for (const auto& args : cases) {
    const auto result = run(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Bad parameter list!\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(slurp(dir / "report.txt"), "old");
    EXPECT_EQ(slurp(dir / "in.txt"), "A\n");
    // The whole folder is compared, so a stray "new.txt" or "extra" fails the test as well.
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.txt", "report.txt"}));
  }
}

TEST_F(Program, MissingInputCreatesNoReport) {
  const auto result = run({"missing.txt", "report.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "ifstream(): No such file or directory\n");
  EXPECT_EQ(result.out, "");
  // The folder starts empty, so any entry would be a report created before the input was opened.
  EXPECT_TRUE(entries().empty());
}

TEST_F(Program, ReportFailuresAreReportedAndKeepTheInput) {
  const std::string input = "A,B\nB,C\n\nA->B\n";
  spill(dir / "in.txt", input);
  fs::create_directory(dir / "folder");
  // The link's target is relative to the folder that holds the link, hence plain "in.txt".
  fs::create_symlink("in.txt", dir / "link.txt");
  fs::create_hard_link(dir / "in.txt", dir / "hard.txt");
  // /dev/full opens normally and fails only when bytes are written, so a check of the open alone
  // would miss it. The last four cases name the input in different ways: comparing names would
  // miss three of them, and resolving symbolic links would still miss the hard link.
  const struct {
    std::string report;
    std::string message;
  } cases[] = {
      {"/dev/full", "fdpreserve: /dev/full: No space left on device\n"},
      {"nowhere/report.txt", "fdpreserve: nowhere/report.txt: No such file or directory\n"},
      {"folder", "fdpreserve: folder: Is a directory\n"},
      {"", "fdpreserve: '': No such file or directory\n"},
      {"in.txt", "fdpreserve: in.txt: is the input file; not overwriting it\n"},
      {"./in.txt", "fdpreserve: ./in.txt: is the input file; not overwriting it\n"},
      {"link.txt", "fdpreserve: link.txt: is the input file; not overwriting it\n"},
      {"hard.txt", "fdpreserve: hard.txt: is the input file; not overwriting it\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    const auto result = run({"in.txt", c.report});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(slurp(dir / "in.txt"), input);
  }
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

TEST_F(Program, UnreadableOrMalformedInputWritesNoReport) {
  fs::create_directory(dir / "folder");
  spill(dir / "bad.txt", "A,B\n\nA->B\nA=>B\n");
  spill(dir / "dangling.txt", "A\r\n\r\nA-\r\n");
  const struct {
    std::string input;
    std::string message;
  } cases[] = {
      {"folder", "fdpreserve: folder: Is a directory\n"},
      {"/proc/self/mem", "fdpreserve: /proc/self/mem: Input/output error\n"},
      {"bad.txt", "fdpreserve: bad.txt: line 4: not a dependency line (expected names, \"->\", "
                  "names)\n"},
      {"dangling.txt", "fdpreserve: dangling.txt: line 3: not a dependency line (expected names, "
                       "\"->\", names)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto result = run({c.input, "report.txt"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(result.out, "");
    // Holds only if the input is read and parsed before the report is created.
    EXPECT_FALSE(fs::exists(dir / "report.txt"));
  }
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
  EXPECT_EQ(slurp(dir / "bad.txt"), "A,B\n\nA->B\nA=>B\n");
  EXPECT_EQ(slurp(dir / "dangling.txt"), "A\r\n\r\nA-\r\n");
}

TEST_F(Program, ExistingReportIsReplacedWhole) {
  spill(dir / "in.txt", "A\n");
  // Far longer than the new report of 16 bytes, so writing over it without truncating would leave
  // a tail of x's.
  spill(dir / "report.txt", std::string(10000, 'x'));
  ASSERT_EQ(run({"in.txt", "report.txt"}).status, 0);
  const auto first = slurp(dir / "report.txt");
  EXPECT_EQ(first, "A\n\n" + preserving);
  ASSERT_EQ(run({"in.txt", "report.txt"}).status, 0);
  EXPECT_EQ(slurp(dir / "report.txt"), first);
  EXPECT_EQ(slurp(dir / "in.txt"), "A\n");
}

TEST_F(Program, ReportCanGoToStandardOutput) {
  spill(dir / "in.txt", "A\nB\n\nA->B\n");
  const auto result = run({"in.txt", "/dev/stdout"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "A\nB\n\nA->B\n\n" + notPreserving);
  EXPECT_EQ(slurp(dir / "in.txt"), "A\nB\n\nA->B\n");
}

TEST_F(Program, PipeAsInputIsRefused) {
  // Read twice by name, a pipe would give a report without the copy. It is
  // refused before it is opened: whether someone writes it or not (opening
  // it would wait for one), and so is a socket.
  ASSERT_EQ(mkfifo((dir / "written").c_str(), 0600), 0);
  // The child blocks in opening the pipe until a reader comes, so it has to run beside the test.
  const pid_t writer = fork();
  if (writer == 0) {
    std::ofstream(dir / "written") << "A\nB\n\nA->B\n";
    // _exit skips the exit handlers and stream buffers inherited from the test process, which
    // would otherwise run or be flushed twice.
    _exit(0);
  }
  ASSERT_EQ(mkfifo((dir / "unwritten").c_str(), 0600), 0);
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketName = (dir / "socket").string();
  // Strictly less, because copy() adds no terminator: the zeroed address must keep at least one
  // NUL after the name.
  ASSERT_LT(socketName.size(), sizeof address.sun_path);
  socketName.copy(address.sun_path, socketName.size());
  // Binding is enough to create the socket's entry in the folder; nothing ever connects to it.
  ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  secondsAllowed = 20;
  for (const std::string name : {"written", "unwritten", "socket"}) {
    SCOPED_TRACE(name);
    const auto result = run({name, "report.txt"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "fdpreserve: " + name + ": is a pipe, but the input is read twice: give a file\n");
    EXPECT_FALSE(fs::exists(dir / "report.txt"));
  }
  close(listening);
  kill(writer, SIGKILL); // still waiting for a reader
  // Reaps the killed child, so that no zombie outlives the test.
  waitpid(writer, nullptr, 0);
}

TEST_F(Program, LargeInputsGetAnExactReport) {
  // Made here rather than kept in the repository: they are megabytes long.
  // The long line is letters, shifted by one more after every 65521 bytes, so
  // that a block copied twice, dropped or out of place in the report shows.
  constexpr std::size_t shiftEvery = 65'521;
  std::string letters;
  // A block starts at letter 25 at the latest and takes 65521 letters, so 65546 must be there;
  // append would silently take fewer.
  while (letters.size() < shiftEvery + 26) {
    letters += "abcdefghijklmnopqrstuvwxyz";
  }
  std::string longLine;
  for (std::size_t shift = 0; longLine.size() < 50'000'000; ++shift) {
    longLine.append(letters, shift % 26, shiftEvery);
  }
  // The loop stops after 764 blocks, 50,058,044 bytes, and the surplus is cut off here.
  longLine.resize(50'000'000);
  const std::string millionCommas(1'000'000, ',');
  const struct {
    const char* what;
    std::string input;
    const std::string* verdict;
  } cases[] = {
      {"one line of 50 MB, no line feed", longLine, &preserving},
      // A million empty names are the one empty name: {""} and {A}, and ->A holds.
      {"a component of a million empty names", millionCommas + "\nA\n\n->A\n", &preserving},
      // {""} -> {B}: B lies in no component.
      {"a left-hand side of a million empty names", ",\n\n" + millionCommas + "->B\n",
       &notPreserving},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    spill(dir / "in.txt", c.input);
    const auto result = run({"in.txt", "report.txt"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // Compared as a whole, but not printed whole when they differ.
    EXPECT_TRUE(slurp(dir / "report.txt") == c.input + "\n" + *c.verdict);
    EXPECT_TRUE(slurp(dir / "in.txt") == c.input);
  }
}

TEST_F(Program, MemoryExhaustionIsReportedNotAborted) {
  const outcome expected{1, "", "fdpreserve: out of memory\n"};
#ifdef FDPRESERVE_RESERVES_ADDRESS_SPACE
  // Comes before the skip, because GTEST_SKIP returns from the test and nothing below it runs.
  recordExpected(FDPRESERVE_EXE, expected);
  GTEST_SKIP() << "a sanitizer needs more address space than the cap leaves";
#endif
  // One line far larger than the address space the program is allowed.
  spill(dir / "in.txt", std::string(96 << 20, 'A'));
  // The cap is 64 MiB against a line of 96 MiB, so the line cannot fit however it is stored in
  // memory.
  const auto result = run({"in.txt", "report.txt"}, rlim_t{64} << 20);
  EXPECT_EQ(result.status, expected.status);
  EXPECT_EQ(result.err, expected.err);
  EXPECT_FALSE(fs::exists(dir / "report.txt"));
}

} // namespace
