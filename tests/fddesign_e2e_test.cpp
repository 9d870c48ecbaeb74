// End-to-end tests of fddesign: the built program, run in a fresh temporary
// folder, with its exact output, messages, exit status, JSON read back by a
// real parser, and its proposals judged by fdpreserve.
#include "json_probe.h"
#include "mistyped_inputs.h"
#include "program_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Both verdicts are spelled as raw bytes with hex escapes, so they do not depend on the encoding
// of this source. The second constant ends with the whole of the first: a search for the first, or
// a look at the last 13 bytes alone, would take a negative verdict for a positive one. verdictOf
// depends on this relation.
const std::string preserving = "f\xFCgg\xF6seg\xF6rz\xF6\n";
const std::string notPreserving = "nem f\xFCgg\xF6seg\xF6rz\xF6\n";

// Fixture behind each test here. GoogleTest builds a new object for every TEST_F, so a test may
// overwrite, chmod or link the inputs without touching what the next one sees. The tests pass bare
// file names to the programs and look for the results under dir.
class Design : public programFolder {
protected:
  void SetUp() override {
    // Runs before the lines below because they already write into dir.
    programFolder::SetUp();
    for (const char* name : {"lectures.txt", "addresses.txt"}) {
      // Copies are used so that a proposal aimed at its own input endangers only the copy.
      // copy_file throws when the source is absent or the target exists, so a wrong EXAMPLES_DIR
      // shows up here and not as a puzzling difference in output.
      fs::copy_file(fs::path(EXAMPLES_DIR) / name, dir / name);
    }
    spill(dir / "zip.txt", "city,street,zip\n\ncity,street->zip\nzip->city\n");
  }
  // Leaves the checking of the outcome to the caller, since many tests expect a status other than
  // 0. The two optional arguments serve the out-of-memory test and the /dev/full test.
  outcome run(const std::vector<std::string>& args, rlim_t memoryLimit = 0,
              const char* outputTo = nullptr) const {
    return runProgram(FDDESIGN_EXE, args, memoryLimit, outputTo);
  }
  // Lets the sister program judge a file that fddesign wrote, so a proposal is not confirmed only
  // by the program that made it. The verdict is taken from the end of the report written to dir.
  std::string verdictOf(const std::string& file) const {
    const auto result = runProgram(FDPRESERVE_EXE, {file, "report"});
    EXPECT_EQ(result.status, 0) << result.err;
    const auto report = slurp(dir / "report");
    // The longer verdict is looked for first. A negative report ends in 17 bytes of which the last
    // 13 equal the positive verdict, so testing in the other order would never return a negative
    // one. A report shorter than the verdict makes substr throw std::out_of_range, which fails the
    // test.
    return report.substr(report.find(notPreserving) != std::string::npos
                             ? report.size() - notPreserving.size()
                             : report.size() - preserving.size());
  }
};

// Pins the whole text report. Attributes of U keep the order in which the file first names them,
// while sets in braces are sorted by name. The two components share no attribute, so the join is
// lossy, and course->teacher has one side in each component, so it is lost under both tests.
TEST_F(Design, AnalysesAnInputForAStudent) {
  const auto result = run({"lectures.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "lectures.txt: 2 components, 3 dependencies, 5 attributes\n"
            "attributes U: student course grade teacher room\n"
            "outside every component: none\n"
            "minimal cover (3 dependencies):\n"
            "  course,student->grade\n"
            "  course->teacher\n"
            "  teacher->room\n"
            "candidate keys of U (1): {course, student}\n"
            "lossless join: no: the best row of the chased tableau, that of the component on "
            "line 1, lacks {room, teacher}\n"
            "component on line 1 {course, grade, student}: keys {course, student}; BCNF\n"
            "component on line 2 {room, teacher}: keys {teacher}; BCNF\n"
            "preserved: staged (fdpreserve) no, textbook no\n");
}

TEST_F(Design, TellsTheNormalFormBelowBcnfWithItsViolationAndStopsKeysShort) {
  // C occurs only in a dependency, so it belongs to U but to no component. No join of the
  // components can then bring C back, which is the reason expected for the lossy join below.
  spill(dir / "outside.txt", "A,B\n\nA->B\nC->A\n");
  const auto result = run({"--max-keys", "1", "zip.txt", "outside.txt"});
  EXPECT_EQ(result.status, 0);
  // zip.txt has two keys, so a limit of 1 cuts the list for U and the report has to say so. The
  // component's own line still shows both keys, although the component equals U here.
  EXPECT_NE(result.out.find("candidate keys of U (1, stopped short: there are more): "),
            std::string::npos);
  EXPECT_NE(result.out.find("component on line 1 {city, street, zip}: keys {city, street}, "
                            "{street, zip}; 3NF, not BCNF: zip->city\n"),
            std::string::npos);
  // The leading blank line checks the separator between the reports of two inputs, and "1
  // component" checks the singular.
  EXPECT_NE(result.out.find("\n\noutside.txt: 1 component"), std::string::npos);
  EXPECT_NE(result.out.find("outside every component: {C}\n"), std::string::npos);
  EXPECT_NE(result.out.find("lossless join: no: no component holds {C}\n"), std::string::npos);
}

// An unreadable input must not spoil the document: the two good inputs keep their full objects,
// the third becomes an object with file and error, and the failure also reaches standard error and
// the status.
TEST_F(Design, WritesOneJsonDocumentWithTheFieldsOfEachInput) {
  const auto result = run({"--json", "lectures.txt", "zip.txt", "missing.txt"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "fddesign: missing.txt: No such file or directory\n");
  jsonProbe probe;
  const auto files = probe.add(result.out).at("files");
  files.hasSize(3);
  const auto lectures = files.at(0);
  lectures.at("file").equals(R"("lectures.txt")");
  // Input order, unlike the name lists in keys, cover and components, which are sorted.
  lectures.at("attributes").equals(R"(["student", "course", "grade", "teacher", "room"])");
  lectures.at("outside").equals("[]");
  lectures.at("cover").equals(R"([{"left": ["course", "student"], "right": ["grade"]},
      {"left": ["course"], "right": ["teacher"]}, {"left": ["teacher"], "right": ["room"]}])");
  lectures.at("keys").equals(R"([["course", "student"]])");
  lectures.at("keysComplete").equals("true");
  lectures.at("lossless").equals("false");
  // The outer quotes inside the raw string belong to the JSON string. The text is the same reason
  // that the plain report gives after "lossless join: no: ".
  lectures.at("losslessReason")
      .equals(
          R"("the best row of the chased tableau, that of the component on line 1, lacks {room, teacher}")");
  lectures.at("preserved").equals(R"({"staged": false, "textbook": false})");
  lectures.at("components")
      .at(1)
      .equals(
          R"({"line": 2, "names": ["room", "teacher"], "keys": [["teacher"]], "normalForm": "BCNF", "violation": null, "violations": []})");
  const auto zip = files.at(1);
  // The single component of zip.txt holds every attribute of U, so the join is trivially lossless
  // and there is no reason to give.
  zip.at("lossless").equals("true");
  zip.at("losslessReason").equals("null");
  zip.at("components").at(0).at("normalForm").equals(R"("3NF")");
  // violation holds one dependency and violations the list. A component in BCNF, as checked above,
  // has null and an empty list instead.
  zip.at("components").at(0).at("violation").equals(R"({"left": ["zip"], "right": ["city"]})");
  zip.at("components").at(0).at("violations").equals(R"([{"left": ["zip"], "right": ["city"]}])");
  files.at(2).equals(R"({"file": "missing.txt", "error": "No such file or directory"})");
  // Called once, after all checks on the probe have been stated.
  probe.run();
}

TEST_F(Design, RefusesBadArgumentsAndBadInputsWithStatusTwo) {
  // Begins with "; " because it is appended directly to a message. In the table, a message that
  // ends with it concerns the form of the command line; one without it names the file it concerns.
  const std::string usage = "; usage: fddesign [--json] [--strict | --no-warnings] [--max-keys N] "
                            "[QUESTION...] INPUT... | "
                            "fddesign [--strict | --no-warnings] --propose 3nf|bcnf INPUT OUTPUT\n";
  spill(dir / "bad.txt", "A,B\n\nA->B\nA=>B\n");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{}, "fddesign: no INPUT given" + usage},
      {{"-x", "lectures.txt"}, "fddesign: unknown option '-x'" + usage},
      {{"lectures.txt", "--max-keys"}, "fddesign: --max-keys needs a NUMBER" + usage},
      {{"--max-keys=0", "lectures.txt"},
       "fddesign: --max-keys needs a number from 1 on, not '0'" + usage},
      {{"--propose", "4nf", "lectures.txt", "out.txt"},
       "fddesign: --propose needs 3nf or bcnf" + usage},
      {{"--json", "--propose=3nf", "lectures.txt", "out.txt"},
       "fddesign: --propose writes no JSON" + usage},
      {{"--propose", "bcnf", "lectures.txt"},
       "fddesign: --propose takes exactly INPUT and OUTPUT" + usage},
      {{"bad.txt"},
       "fddesign: bad.txt: line 4: not a dependency line (expected names, \"->\", names)\n"},
      {{"."}, "fddesign: .: Is a directory\n"},
      {{"--propose", "3nf", "nowhere.txt", "out.txt"},
       "fddesign: nowhere.txt: No such file or directory\n"},
      {{"lectures.txt", "--closure"}, "fddesign: --closure needs NAMES" + usage},
      {{"--implies"}, "fddesign: --implies needs a dependency X->Y" + usage},
      {{"--equivalent"}, "fddesign: --equivalent needs a file OTHER" + usage},
      {{"lectures.txt", "--require"}, "fddesign: --require needs a LIST" + usage},
      {{"--require", "3nf,4nf", "lectures.txt"},
       "fddesign: --require takes lossless, preserved, textbook-preserved, 3nf, bcnf, not '4nf'" +
           usage},
      {{"--require="},
       "fddesign: --require takes lossless, preserved, textbook-preserved, 3nf, bcnf, not ''" +
           usage},
      {{"--projections", "--propose", "3nf", "lectures.txt", "out.txt"},
       "fddesign: --propose answers no question" + usage},
      {{"--closure", "course,dean", "lectures.txt"},
       "fddesign: lectures.txt: no attribute is named 'dean'\n"},
      {{"--implies", "course", "lectures.txt"},
       "fddesign: lectures.txt: 'course' is not a dependency (expected names, \"->\", names)\n"},
      {{"--equivalent", "nowhere.txt", "lectures.txt"},
       "fddesign: nowhere.txt: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    // Names the arguments of the failing case. The checks in the loop are EXPECTs, so one wrong
    // message does not hide the results of the later cases.
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto result = run(c.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, c.err);
  }
  // Several refused cases name out.txt as OUTPUT. Nothing in the loop deletes it, so one look at
  // the end covers them together.
  EXPECT_FALSE(fs::exists(dir / "out.txt"));
}

TEST_F(Design, HelpVersionAndAFailedStandardOutput) {
  EXPECT_EQ(run({"--help"}).status, 0);
  // rfind with position 0 can match only at the very start, so this is a prefix test that leaves
  // the version itself open.
  EXPECT_EQ(run({"--version"}).out.rfind("fddesign ", 0), 0U);
  // On Linux each write to /dev/full fails with ENOSPC. A report this short may sit in a buffer
  // until the last flush, so the program has to notice a failure that late as well.
  const auto result = run({"lectures.txt"}, 0, "/dev/full");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "fddesign: standard output: No space left on device\n");
}

TEST_F(Design, OutOfMemoryIsAMessage) {
  // Declared ahead of the conditional block because both the sanitizer build and the ordinary
  // build use it.
  const outcome expected{2, "", "fddesign: huge.txt: out of memory\n"};
#ifdef FDPRESERVE_RESERVES_ADDRESS_SPACE
  recordExpected(FDDESIGN_EXE, expected);
  // GTEST_SKIP returns from the test, so in such a build the huge file is not written and the
  // program is not run under the cap.
  GTEST_SKIP() << "a sanitizer needs more address space than the cap leaves";
#endif
  // 96 MiB in one name without a line end, against a cap of 64 MiB: the input cannot be held in
  // memory whole, whatever else the program needs.
  spill(dir / "huge.txt", std::string(96 << 20, 'A'));
  const auto result = run({"--json", "huge.txt"}, rlim_t{64} << 20);
  EXPECT_EQ(result.status, expected.status);
  EXPECT_EQ(result.err, expected.err);
}

// Follows a proposal from the announced verdict, through the exact bytes written, to what
// fdpreserve says of that file. One case preserves the dependencies and the other does not, so
// both results of verdictOf are exercised.
TEST_F(Design, ProposalsAreInputsWhoseVerdictFdpreserveConfirms) {
  const auto third = run({"--propose", "3nf", "lectures.txt", "third.txt"});
  EXPECT_EQ(third.status, 0);
  EXPECT_EQ(third.err, "");
  EXPECT_EQ(third.out, "third.txt: 3NF synthesis of lectures.txt: 3 components, lossless, each "
                       "in 3NF\nthe textbook test preserves every dependency\n"
                       "fdpreserve will say: preserved\n");
  // One component for each dependency of the minimal cover. {course, grade, student} already
  // contains the key {course, student}, so no further component is needed for a lossless join.
  // Component names are sorted, but student,course->grade keeps its own order because dependencies
  // are copied.
  EXPECT_EQ(slurp(dir / "third.txt"), "course,grade,student\ncourse,teacher\nroom,teacher\n\n"
                                      "course->teacher\nteacher->room\nstudent,course->grade\n");
  EXPECT_EQ(verdictOf("third.txt"), preserving);

  // The dependency block is copied as it stands, CR LF and all.
  spill(dir / "crlf.txt", "city,street,zip\r\n\r\ncity,street->zip\r\nzip->city\r\n");
  const auto bcnf = run({"--propose", "bcnf", "crlf.txt", "bcnf.txt"});
  EXPECT_EQ(bcnf.status, 0);
  EXPECT_EQ(bcnf.out, "bcnf.txt: BCNF decomposition of crlf.txt: 2 components, lossless, each in "
                      "BCNF\nthe textbook test loses 1 dependency:\n  line 3: city,street->zip\n"
                      "fdpreserve will say: not preserved\n");
  // The component lines are newly made and end in a bare LF, while the copied dependencies keep
  // their CR LF.
  EXPECT_EQ(slurp(dir / "bcnf.txt"), "city,zip\nstreet,zip\n\ncity,street->zip\r\nzip->city\r\n");
  EXPECT_EQ(verdictOf("bcnf.txt"), notPreserving);
}

// The first line claims only what fddesign finds on the file written: no
// lossless join without a component, no form for a component beyond 64 names.
TEST_F(Design, AProposalClaimsOnlyWhatItsAnalysisFinds) {
  spill(dir / "empty.txt", "");
  std::string wide = "a0";
  for (int i = 1; i < 70; ++i) {
    wide += ",a" + std::to_string(i);
  }
  spill(dir / "wide.txt", wide + "\n\na0->a1\n");
  const struct {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } cases[] = {
      {{"--propose", "3nf", "empty.txt", "empty-3nf.txt"},
       "empty-3nf.txt: 3NF synthesis of empty.txt: 0 components, not lossless (there is no "
       "component), each in 3NF\nthe textbook test preserves every dependency\n"
       "fdpreserve will say: preserved\n",
       // The proposal is made all the same; the input gets its warning after it.
       "fddesign: empty.txt: line 1: warning: the input is empty: it holds no component and no "
       "dependency, so there is nothing to check [empty-input]\n"},
      {{"--propose", "3nf", "wide.txt", "wide-3nf.txt"},
       "wide-3nf.txt: 3NF synthesis of wide.txt: 2 components, lossless, each in 3NF but those "
       "on lines 2 (undecided)\nthe textbook test preserves every dependency\n"
       "fdpreserve will say: preserved\n",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto result = run(c.args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, c.out);
  }
  // fddesign on the empty proposal says the same of its join.
  const auto analysed = run({"empty-3nf.txt"});
  // Uses the file that the loop above wrote, so it depends on the first case having succeeded.
  EXPECT_NE(analysed.out.find("lossless join: no: there is no component\n"), std::string::npos);
  const auto wideAnalysed = run({"wide-3nf.txt"});
  // The limit of 64 names affects the normal form of a component, not the test of the join, which
  // is still decided for the 69-name component.
  EXPECT_NE(wideAnalysed.out.find("lossless join: yes\n"), std::string::npos);
  EXPECT_NE(wideAnalysed.out.find(": undecided: it has more than 64 names\n"), std::string::npos);
}

TEST_F(Design, ACoverTooWideToSplitIsUndecidedAndNothingIsProposed) {
  // One dependency of 5,800 names on each side: split into single ones, it
  // would hold 5,800 x 5,801 ids, past the budget of 2^25.
  std::string x = "x0";
  std::string y = "y0";
  for (int i = 1; i < 5800; ++i) {
    x += ",x" + std::to_string(i);
    y += ",y" + std::to_string(i);
  }
  // A single component holds all 11,600 names. The dependency lies wholly inside it, so
  // preservation can be answered "yes" even though the cover is undecided.
  spill(dir / "wide.txt", x + "," + y + "\n\n" + x + "->" + y + "\n");
  // Each of the 5,800 single dependencies would hold 5,800 names on the left and one on the right:
  // 5,800 x 5,801 = 33,645,800. The same sentence must appear in the text, in the JSON and in the
  // refusal to propose.
  const std::string why =
      "split into single dependencies, it would hold 33645800 names, more than 33554432";
  const auto text = run({"wide.txt"});
  // An undecided cover is an answer and not an error for an analysis, so the status stays 0. A
  // proposal cannot do without the cover and ends with 2 further down.
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.err, "");
  EXPECT_NE(
      text.out.find("\ncover: undecided: " + why +
                    "\ncandidate keys of U (0, stopped short: the cover is undecided):\n"
                    "lossless join: undecided: the cover is undecided\ncomponent on line 1 {"),
      std::string::npos);
  // y999 closes the list because names are sorted as text, where "y999" comes after "y5799".
  EXPECT_NE(text.out.find(", y999}: undecided: the cover is undecided\n"
                          "preserved: staged (fdpreserve) yes, textbook yes\n"),
            std::string::npos);
  const auto json = run({"--json", "wide.txt"});
  EXPECT_EQ(json.status, 0);
  // An undecided cover is null with a reason beside it, so a reader can tell it from an empty
  // cover, which would be a list.
  EXPECT_NE(json.out.find(R"("cover": null, "coverReason": ")" + why + R"(", "keys": [], )"),
            std::string::npos);
  for (const char* kind : {"3nf", "bcnf"}) {
    SCOPED_TRACE(kind);
    const auto proposed = run({"--propose", kind, "wide.txt", "out.txt"});
    EXPECT_EQ(proposed.status, 2);
    EXPECT_EQ(proposed.out, "");
    EXPECT_EQ(proposed.err,
              "fddesign: wide.txt: cannot propose: the cover is undecided: " + why + "\n");
    EXPECT_FALSE(fs::exists(dir / "out.txt"));
  }
}

// Each case is a reason to refuse OUTPUT. After every one the folder must look as before: no
// partial proposal, no leftover working file, no changed input.
TEST_F(Design, AProposalIsWrittenWholeOrNotAtAll) {
  const std::string input = slurp(dir / "lectures.txt");
  // The hard link is the same file under an unrelated name, so comparing paths, even resolved
  // ones, would not reveal that writing it overwrites the input.
  ASSERT_EQ(link((dir / "lectures.txt").c_str(), (dir / "hard-link.txt").c_str()), 0);
  // The last line has no LF, so its CR is not half of a CR LF line end but part of the name "Y\r".
  spill(dir / "name-ends-in-cr.txt", "A\n\nX->Y\r");
  spill(dir / "read-only.txt", "kept\n");
  ASSERT_EQ(chmod((dir / "read-only.txt").c_str(), 0444), 0);
  fs::create_directory(dir / "folder");
  ASSERT_EQ(mkfifo((dir / "unread-pipe").c_str(), 0600), 0);
  spill(dir / "cr-within-a-name.txt", "A\n\nB->C1,\rc2,h\n");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--propose", "3nf", "lectures.txt", "lectures.txt"},
       "fddesign: lectures.txt: is the input file; not overwriting it\n"},
      {{"--propose", "bcnf", "lectures.txt", "./hard-link.txt"},
       "fddesign: ./hard-link.txt: is the input file; not overwriting it\n"},
      {{"--propose", "3nf", "lectures.txt", "no-folder/out.txt"},
       "fddesign: no-folder/out.txt: No such file or directory\n"},
      // "X,Y\r" would be read back as X and Y.
      {{"--propose", "3nf", "name-ends-in-cr.txt", "out.txt"},
       "fddesign: out.txt: a proposed component holds a name that a component line cannot "
       "hold\n"},
      // Refused as for a user without root, though the tests may run as root.
      {{"--propose", "3nf", "lectures.txt", "read-only.txt"},
       "fddesign: read-only.txt: Permission denied\n"},
      {{"--propose", "3nf", "lectures.txt", "folder"}, "fddesign: folder: Is a directory\n"},
      {{"--propose", "3nf", "lectures.txt", "folder/"}, "fddesign: folder/: Is a directory\n"},
      {{"--propose", "3nf", "lectures.txt", "new-folder/"},
       "fddesign: new-folder/: Is a directory\n"},
      {{"--propose", "3nf", "lectures.txt", "read-only.txt/"},
       "fddesign: read-only.txt/: Not a directory\n"},
      // Refused at once, not waited on for a reader.
      {{"--propose", "bcnf", "lectures.txt", "unread-pipe"},
       "fddesign: unread-pipe: is a pipe that no one reads\n"},
      // A lone CR on a component line would end the block there.
      {{"--propose", "bcnf", "cr-within-a-name.txt", "out.txt"},
       "fddesign: out.txt: a proposed component holds a name that a component line cannot "
       "hold\n"},
  };
  // The pipe case is the one that could wait: an ordinary open of a FIFO for writing blocks until
  // a reader comes.
  secondsAllowed = 20;
  // Taken after the setup and before the first run, so whatever a refused run leaves behind shows
  // up as a difference.
  const auto before = entries();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto result = run(c.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(entries(), before);
    // Looked at separately, since a proposal aimed at "folder" or "folder/" could leave a file
    // inside it.
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    EXPECT_EQ(slurp(dir / "lectures.txt"), input);
    EXPECT_EQ(slurp(dir / "read-only.txt"), "kept\n");
  }
}

// Goes through the kinds of OUTPUT that must be accepted: devices, a pipe, a link to a file, a
// link to nothing and a very long name. The proposal is the same throughout, so only the way it is
// written differs.
TEST_F(Design, AProposalIsWrittenWhereOutputLeadsAndAFileKeepsItsModeAndOwner) {
  const std::string proposed = "course,grade,student\ncourse,teacher\nroom,teacher\n\n"
                               "course->teacher\nteacher->room\nstudent,course->grade\n";
  const auto propose = [&](const std::string& output) {
    const auto result = run({"--propose", "3nf", "lectures.txt", output});
    EXPECT_EQ(result.status, 0) << output;
    EXPECT_EQ(result.err, "") << output;
    return result.status;
  };

  // A device is written, not replaced by a file: first a device node of the
  // test's own (where it may make one), so that a fault replaces that one
  // rather than the system's /dev/null, and only then /dev/null itself.
  const auto stillADevice = [](const fs::path& file) {
    // The word struct is needed because the function stat has the same name. stat follows links,
    // and S_ISCHR is false for a regular file, which is what a replaced device would have become.
    struct stat device {};
    return stat(file.c_str(), &device) == 0 && S_ISCHR(device.st_mode);
  };
  // Device 1,3 is the null device on Linux. Making a node needs privilege, so when mknod fails
  // this rehearsal is left out and only /dev/null is tried.
  if (mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    propose("null");
    // ASSERT and not EXPECT: a failure has to end the test before the next run reaches the real
    // /dev/null.
    ASSERT_TRUE(stillADevice(dir / "null"));
  }
  propose("/dev/null");
  EXPECT_TRUE(stillADevice("/dev/null"));

  // A pipe is written to whoever reads it: here the test itself, whose end
  // is open before fddesign runs (the proposal fits in the pipe's buffer).
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  // O_NONBLOCK lets the read end open at once, although no writer exists yet. Without it, open
  // would wait for fddesign, which is started only afterwards.
  const int readEnd = open((dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(readEnd, 0);
  secondsAllowed = 20;
  propose("pipe");
  std::string fromPipe;
  std::array<char, 4096> buffer{};
  // fddesign has ended by now, so read hands out what the pipe still holds and then returns 0 for
  // the end of the data. An error, -1, ends the loop too and leaves the comparison below to fail.
  for (ssize_t got = 0; (got = read(readEnd, buffer.data(), buffer.size())) > 0;) {
    fromPipe.append(buffer.data(), static_cast<std::size_t>(got));
  }
  close(readEnd);
  EXPECT_EQ(fromPipe, proposed);

  // A link's target is replaced, in its own folder, with its mode and owner
  // (another owner can only be tried as root); the link stays.
  fs::create_directory(dir / "kept");
  spill(dir / "kept" / "target.txt", "old\n");
  ASSERT_EQ(chmod((dir / "kept" / "target.txt").c_str(), 0600), 0);
  const bool root = geteuid() == 0;
  // Only root may give a file to another owner. Any other user sets the ids the process already
  // has, so the chown succeeds and the checks on owner and group still run.
  const uid_t owner = root ? 65534 : geteuid();
  const gid_t group = root ? 65534 : getegid();
  ASSERT_EQ(chown((dir / "kept" / "target.txt").c_str(), owner, group), 0);
  // The target path is relative and is resolved from the folder of the link, not from the working
  // directory.
  fs::create_symlink("kept/target.txt", dir / "link.txt");
  propose("link.txt");
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(slurp(dir / "kept" / "target.txt"), proposed);
  struct stat target {};
  ASSERT_EQ(stat((dir / "kept" / "target.txt").c_str(), &target), 0);
  // The mask removes the file type bits, leaving the permission bits to compare with 0600.
  EXPECT_EQ(target.st_mode & 07777, 0600U);
  EXPECT_EQ(target.st_uid, owner);
  EXPECT_EQ(target.st_gid, group);
  // Only target.txt may remain in the folder, so a working file written beside it must be gone
  // once the run ends.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "kept"), fs::directory_iterator()), 1);

  // A link to no file makes its target; a name of 250 bytes is valid, and
  // the name of the file written first is no longer than it.
  fs::create_symlink("made-by-link.txt", dir / "dangling.txt");
  propose("dangling.txt");
  EXPECT_EQ(slurp(dir / "made-by-link.txt"), proposed);
  // Linux allows 255 bytes in a file name, so only 5 are left: a working name made by adding six
  // or more bytes to this one would be refused.
  const std::string longName(250, 'n');
  propose(longName);
  EXPECT_EQ(slurp(dir / longName), proposed);
}

// --- the exercises' questions ---

TEST_F(Design, AnswersEachQuestionAfterTheAnalysis) {
  const auto result = run({"--closure", "course", "--implies", "course,student->room",
                           "--equivalent", "zip.txt", "--projections", "lectures.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  const std::string analysed = "preserved: staged (fdpreserve) no, textbook no\n";
  ASSERT_NE(result.out.find(analysed), std::string::npos);
  // Compares just what follows the last line of the analysis. The ASSERT above is needed, because
  // npos plus the length would wrap round to a wrong offset. In the answer to --implies,
  // student,course->grade is not listed although it applies: only the steps that lead to room are
  // shown.
  EXPECT_EQ(result.out.substr(result.out.find(analysed) + analysed.size()),
            "closure of {course}: {course, room, teacher}; not a superkey of U\n"
            "  course->teacher adds {teacher}\n"
            "  teacher->room adds {room}\n"
            "implies course,student->room: yes\n"
            "  course->teacher adds {teacher}\n"
            "  teacher->room adds {room}\n"
            "equivalent to zip.txt: no\n"
            "  course->teacher (of lectures.txt) does not follow from zip.txt\n"
            "  city,street->zip (of zip.txt) does not follow from lectures.txt\n"
            "projections:\n"
            "  component on line 1 {course, grade, student}: course,student->grade\n"
            "  component on line 2 {room, teacher}: teacher->room\n");
}

TEST_F(Design, AnswersShowKeysMissingNamesAndEquivalentLists) {
  // The two files say the same in different words: A->B,C in joined.txt follows from A->B and
  // B->C, so --equivalent must answer yes between them.
  spill(dir / "chain.txt", "A,B\nB,C\n\nA->B\nB->C\n");
  spill(dir / "joined.txt", "A,B,C\n\nA->B,C\nB->C\n");
  const struct {
    std::vector<std::string> args;
    std::string tail; // what follows the analysis
  } cases[] = {
      {{"--closure=A", "chain.txt"},
       "closure of {A}: {A, B, C}; a key of U\n"
       "  A->B adds {B}\n  B->C adds {C}\n"},
      {{"--closure", "B,A", "chain.txt"},
       "closure of {A, B}: {A, B, C}; a superkey of U, "
       "not a key\n  B->C adds {C}\n"},
      {{"--closure=", "chain.txt"}, "closure of {}: {}; not a superkey of U\n"},
      {{"--implies", "B->A,C", "chain.txt"}, "implies B->A,C: no, the closure of {B} lacks {A}\n"},
      {{"--implies", "A,C->C", "chain.txt"}, "implies A,C->C: yes\n"},
      {{"--equivalent", "joined.txt", "chain.txt"}, "equivalent to joined.txt: yes\n"},
      {{"--projections", "zip.txt"},
       "projections:\n  component on line 1 {city, street, zip}: zip->city; city,street->zip\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto result = run(c.args);
    EXPECT_EQ(result.status, 0);
    // A shorter marker than in the test before. It fits because chain.txt and zip.txt preserve
    // their dependencies, so their analysis ends in "yes".
    const std::string analysed = "textbook yes\n";
    ASSERT_NE(result.out.find(analysed), std::string::npos);
    EXPECT_EQ(result.out.substr(result.out.find(analysed) + analysed.size()), c.tail);
  }
}

TEST_F(Design, WritesTheAnswersAsFieldsOfEachInputsObject) {
  spill(dir / "chain.txt", "A,B\nB,C\n\nA->B\nB->C\n");
  // Shared by both runs. When zip.txt is itself the input, it is compared with itself, which gives
  // the equivalent case with both counterexamples null.
  const std::vector<std::string> asked = {"--json",        "--equivalent", "zip.txt",
                                          "--projections", "--require",    "bcnf,lossless"};
  auto args = asked;
  // Asked of chain.txt alone: zip.txt has no attribute A or C, so there the questions would be
  // refused.
  args.insert(args.end(), {"--closure", "A", "--implies", "C->A", "chain.txt"});
  const auto chainRun = run(args);
  EXPECT_EQ(chainRun.status, 0);
  args = asked;
  args.emplace_back("zip.txt");
  const auto zipRun = run(args);
  // zip.txt was analysed but is not in BCNF, so the status is 1, and the JSON is still complete.
  EXPECT_EQ(zipRun.status, 1);
  jsonProbe probe;
  const auto chain = probe.add(chainRun.out).at("files").at(0);
  chain.at("closure").equals(R"({"of": ["A"], "names": ["A", "B", "C"],
      "steps": [{"left": ["A"], "right": ["B"], "added": ["B"]},
                {"left": ["B"], "right": ["C"], "added": ["C"]}],
      "superkey": true, "key": true})");
  chain.at("implies").equals(
      R"({"left": ["C"], "right": ["A"], "implied": false, "missing": ["A"]})");
  chain.at("equivalent").equals(R"({"other": "zip.txt", "equivalent": false,
      "notImpliedByOther": {"left": ["A"], "right": ["B"]},
      "notImpliedByInput": {"left": ["city", "street"], "right": ["zip"]}})");
  chain.at("components").at(1).at("projection").equals(R"([{"left": ["B"], "right": ["C"]}])");
  // Requirements come in a fixed order, not as typed: the command line said bcnf,lossless.
  chain.at("requirements").equals(R"({"asked": ["lossless", "bcnf"], "failed": []})");
  const auto zip = probe.add(zipRun.out).at("files").at(0);
  // A question that was not asked leaves no field at all, rather than null.
  zip.at("closure").missing();
  zip.at("equivalent").equals(R"({"other": "zip.txt", "equivalent": true,
      "notImpliedByOther": null, "notImpliedByInput": null})");
  zip.at("components").at(0).at("projection").equals(R"([{"left": ["zip"], "right": ["city"]},
      {"left": ["city", "street"], "right": ["zip"]}])");
  zip.at("requirements").equals(R"({"asked": ["lossless", "bcnf"], "failed": ["bcnf"]})");
  probe.run();
}

// A grading run: one line per input, a total with several, status 1 when an
// input fails a demand and 2 when one cannot be analysed.
TEST_F(Design, GradesEachInputByWhatItMustMeet) {
  spill(dir / "chain.txt", "A,B\nB,C\n\nA->B\nB->C\n");
  // The components share A, and A->B makes {A, B} follow from it, so the join is lossless. B->C
  // has its sides in different components and is lost, which separates lossless from preserved.
  spill(dir / "lossy.txt", "A,B\nA,C\n\nA->B\nB->C\n");
  // The key is {A, B}, but A alone determines C, and C belongs to no key, so the component is
  // below 3NF.
  spill(dir / "second.txt", "A,B,C\n\nA,B->C\nA->C\n");
  const struct {
    std::string require, file;
    int status;
    std::string line;
  } cases[] = {
      {"lossless,preserved,textbook-preserved,3nf,bcnf", "chain.txt", 0,
       "chain.txt: meets lossless, preserved, textbook-preserved, 3nf, bcnf\n"},
      {"bcnf,3nf", "zip.txt", 1, "zip.txt: fails bcnf; meets 3nf\n"},
      {"lossless", "lossy.txt", 0, "lossy.txt: meets lossless\n"},
      {"textbook-preserved,preserved", "lossy.txt", 1,
       "lossy.txt: fails preserved, textbook-preserved\n"},
      {"lossless", "lectures.txt", 1, "lectures.txt: fails lossless\n"},
      {"3nf", "second.txt", 1, "second.txt: fails 3nf\n"},
      {"bcnf,bcnf", "nowhere.txt", 2, ""}, // told on the standard error alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.require + " " + c.file);
    const auto result = run({"--require", c.require, c.file});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.line);
  }
  // One input for each outcome: met, failed, not analysed. The status is 2, so an input that
  // cannot be analysed outweighs one that fails its demand.
  const auto folder = run({"--require=bcnf", "chain.txt", "zip.txt", "nowhere.txt"});
  EXPECT_EQ(folder.status, 2);
  EXPECT_EQ(folder.out, "chain.txt: meets bcnf\nzip.txt: fails bcnf\n"
                        "total: 3 files; requirements met by 1, failed by 1; 1 not analysed\n");
  EXPECT_EQ(folder.err, "fddesign: nowhere.txt: No such file or directory\n");
  const auto graded = run({"--require=bcnf", "--closure=zip", "chain.txt", "zip.txt"});
  EXPECT_EQ(graded.status, 2); // chain.txt has no zip
  EXPECT_EQ(run({"--require=3nf", "chain.txt", "zip.txt"}).status, 0);
}

// --- warnings ---

TEST_F(Design, WarnsAboutAMistypedInputAfterItsAnalysis) {
  // Runs each input three ways. Warnings may change standard error and the status but not the
  // analysis, so standard output must be the same in all three; --strict turns the status to 2.
  for (const auto& input : mistypedInputs()) {
    SCOPED_TRACE(input.file);
    spill(dir / input.file, input.bytes);
    const auto warned = run({input.file});
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.err, toldBy("fddesign", input.warnings));
    const auto quiet = run({"--no-warnings", input.file});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, warned.out);
    const auto strict = run({"--strict", input.file});
    EXPECT_EQ(strict.status, 2);
    EXPECT_EQ(strict.out, warned.out);
  }
  // The example files give no warning, so --strict must leave their status at 0.
  EXPECT_EQ(run({"--strict", "lectures.txt", "addresses.txt"}).status, 0);

  // Twenty an input, then their count.
  std::string many = "A,B\n\n";
  for (int i = 0; i < 21; ++i) {
    many += "A->\n";
  }
  spill(dir / "many.txt", many);
  const auto result = run({"many.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.err.ends_with(
      "fddesign: many.txt: line 22: warning: nothing follows \"->\", so this dependency says "
      "nothing: its right-hand side is empty [empty-right-side]\n"
      "fddesign: many.txt: 21 warnings, the first 20 shown\n"))
      << result.err;
}

TEST_F(Design, JsonAndProposalsCarryTheWarningsToo) {
  spill(dir / "blanks.txt", "A,B\n\nA -> B\n");
  const auto result = run({"--json", "blanks.txt", "lectures.txt"});
  EXPECT_EQ(result.status, 0);
  jsonProbe probe;
  const jsonPlace files = probe.add(result.out).at("files");
  // The backslashes stay in the raw string because they are JSON's own escapes for the quotes
  // inside the message.
  files.at(0).at("warnings").equals(R"j([{"line": 3, "kind": "blank-edge",
      "message": "\"A \" ends with a blank, so it is a name of its own, not \"A\"; write A->B"}])j");
  // An input without warnings has an empty list, whereas --no-warnings, checked next, removes the
  // field.
  files.at(1).at("warnings").equals("[]");
  probe.add(run({"--json", "--no-warnings", "blanks.txt"}).out)
      .at("files")
      .at(0)
      .at("warnings")
      .missing();
  probe.run();

  // A proposal is written all the same; --strict makes its status an error.
  const auto proposed = run({"--strict", "--propose", "3nf", "blanks.txt", "out.txt"});
  EXPECT_EQ(proposed.status, 2);
  EXPECT_EQ(proposed.err, "fddesign: blanks.txt: line 3: warning: \"A \" ends with a blank, so it "
                          "is a name of its own, not \"A\"; write A->B [blank-edge]\n");
  // Status 2 here comes with a written file, unlike the refusals in the tests above, so the status
  // alone does not tell whether OUTPUT was made.
  EXPECT_TRUE(fs::exists(dir / "out.txt"));
}

} // namespace
