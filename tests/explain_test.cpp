// fdexplain's analysis: the input it reads, both verdicts per dependency, and
// the trace, against hand-worked cases and against the reference models.
#include "explain.h"
#include "failure.h"
#include "model_helpers.h"
#include "random_inputs.h"
#include "reference.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <tuple>

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// Turns ids into a set of names, so comparisons depend neither on the order of the ids nor on
// repeated ones. The ids must come from the names of the same `dependencies`.
attrSet namesOf(const relat& dependencies, std::span<const nameId> ids) {
  attrSet names;
  for (const nameId id : ids) {
    names.emplace(dependencies.names.name(id));
  }
  return names;
}

// Relies on both sets being iterated in the same sorted order, as std::set_difference requires.
// The results arrive in that order too, so the end of `rest` is the right hint for each insertion.
attrSet minus(const attrSet& a, const attrSet& b) {
  attrSet rest;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(rest, rest.end()));
  return rest;
}

// std::includes takes the larger range first, hence b before a. An empty a is within every b, so
// an empty right-hand side counts as kept whatever was reached.
bool within(const attrSet& a, const attrSet& b) {
  return std::includes(b.begin(), b.end(), a.begin(), a.end());
}

// --- both verdicts, worked by hand ---

struct dependencyCase {
  stagedVerdict staged;
  // Also filled for nothingReached: the right-hand names are still missing there, although the
  // staged check counts the dependency as preserved.
  attrSet stagedMissing;
  attrSet textbookMissing; // empty: the textbook test preserves it
};

// One input with its expected answers, `dependencies` in the order of the dependency lines in
// `bytes`.
struct verdictCase {
  const char* what;
  std::string bytes;
  std::vector<dependencyCase> dependencies;
  // Zero-based index of the dependency that makes the overall verdicts differ, or nothing when
  // they agree. They can agree while single dependencies differ: with A,C->C lost by the staged
  // check alone and C->A lost by the textbook test alone, both overall verdicts are negative and
  // this is empty.
  std::optional<std::size_t> difference;
};

const auto preserved = stagedVerdict::preserved;
const auto nothingReached = stagedVerdict::nothingReached;
const auto lost = stagedVerdict::notPreserved;

// In each input the component lines come first, then an empty line, then the dependency lines. The
// order of the components is part of a case, since swapping two of them can change the staged
// verdict.
const verdictCase verdictCases[] = {
    {"the one-pass image lets the staged check keep what the textbook test loses",
     "department\nemployee\n\nemployee->department\n",
     {{preserved, {}, set({"department"})}},
     0},
    {"the same, components swapped: both lose it",
     "employee\ndepartment\n\nemployee->department\n",
     {{lost, set({"department"}), set({"department"})}},
     std::nullopt},
    {"a left-hand name in no component is never reached",
     "A,B\n\nA,C->C\n",
     {{lost, set({"C"}), {}}},
     0},
    {"nothing reached counts as preserved for the staged check only",
     "A,B\n\nC->A\n",
     {{nothingReached, set({"A"}), set({"A"})}},
     0},
    {"a name that no step derives is lost by both without a search, one that a step "
     "may derive is searched for",
     "Q\nT,S\nS2,Y\nU,V\n\nT->V\nT->Y\nS2->Y\n",
     {{lost, set({"V"}), set({"V"})}, {lost, set({"Y"}), set({"Y"})}, {preserved, {}, {}}},
     std::nullopt},
    {"no components",
     "\nA->B\n->\n",
     {{nothingReached, set({"B"}), set({"B"})}, {preserved, {}, {}}},
     0},
    {"an empty right-hand side asks for nothing",
     "A\n\nA->\n",
     {{preserved, {}, {}}},
     std::nullopt},
    {"addresses: one lost by both, one kept by both",
     "street,zip\ncity,zip\n\ncity,street->zip\nzip->city\n",
     {{lost, set({"zip"}), set({"zip"})}, {preserved, {}, {}}},
     std::nullopt},
    {"dependencies sharing a left-hand side keep their own missing names",
     "A\nB\n\nA->B,C\nA->B\nA->A\n",
     {{lost, set({"B", "C"}), set({"B", "C"})},
      {lost, set({"B"}), set({"B"})},
      {preserved, {}, {}}},
     std::nullopt},
    {"each test loses one: the overall verdicts agree",
     "A,B\n\nA,C->C\nC->A\n",
     {{lost, set({"C"}), {}}, {nothingReached, set({"A"}), set({"A"})}},
     std::nullopt},
    {"the first dependency that makes the difference is named",
     "department\nemployee\n\nemployee->employee\nemployee->department\nemployee->department,"
     "employee\n",
     {{preserved, {}, {}},
      {preserved, {}, set({"department"})},
      {preserved, {}, set({"department"})}},
     1},
};

TEST(Explanation, VerdictsOfEachDependency) {
  for (const auto& c : verdictCases) {
    SCOPED_TRACE(c.what);
    const inputFile input(c.bytes);
    const explanation explained(input);
    const relat& r = input.dependencies();
    // Must stop the test on a mismatch, because the loop below indexes the expected list by k up
    // to its own size and asks the explanation for the same k.
    ASSERT_EQ(explained.dependencyCount(), c.dependencies.size());
    bool stagedAll = true;
    bool textbookAll = true;
    for (std::size_t k = 0; k < c.dependencies.size(); ++k) {
      SCOPED_TRACE(k);
      const auto& expected = c.dependencies[k];
      EXPECT_EQ(explained.staged(k), expected.staged);
      EXPECT_EQ(namesOf(r, explained.stagedMissing(k)), expected.stagedMissing);
      EXPECT_EQ(explained.textbookKeeps(k), expected.textbookMissing.empty());
      EXPECT_EQ(namesOf(r, explained.textbookMissing(k)), expected.textbookMissing);
      // Only notPreserved counts as a staged loss here. For C->A over the component A,B the staged
      // side is nothingReached, so true, and the textbook side is false: the two differ.
      EXPECT_EQ(explained.differs(k),
                (expected.staged != lost) != expected.textbookMissing.empty());
      stagedAll &= expected.staged != lost;
      textbookAll &= expected.textbookMissing.empty();
    }
    EXPECT_EQ(explained.stagedPreservesAll(), stagedAll);
    // The overall staged verdict is checked twice: against the verdicts expected line by line, and
    // against what the relation itself answers for the same schema.
    EXPECT_EQ(explained.stagedPreservesAll(), r.isthat(input.schema()));
    EXPECT_EQ(explained.textbookPreservesAll(), textbookAll);
    EXPECT_EQ(explained.difference(), c.difference);
  }
}

// The losses are found by line among many, runs of lines without any and
// with nothing else, and at the edges of 64 lines: each lost line misses a
// name of its own, so a loss handed to a neighbouring line shows.
TEST(Explanation, EachLineOfAManyLineListGetsItsOwnLosses) {
  const auto isLost = [](std::size_t k) {
    return (k < 200 && k % 5 == 0) || k == 63 || k == 64 || k == 127 || k == 128 ||
           (k >= 256 && k < 320) || k == 399;
  };
  std::string bytes = "A,B\n\n";
  for (std::size_t k = 0; k < 400; ++k) {
    // A->B lies inside the only component, so both tests keep it. X with the line's number occurs
    // in no component, so neither test can reach it and both must report exactly that name.
    bytes.append(isLost(k) ? "A->X" + std::to_string(k) + "\n" : "A->B\n");
  }
  const inputFile input(bytes);
  const explanation explained(input);
  const relat& r = input.dependencies();
  ASSERT_EQ(explained.dependencyCount(), 400U);
  for (std::size_t k = 0; k < 400; ++k) {
    SCOPED_TRACE(k);
    const attrSet expected = isLost(k) ? set({"X" + std::to_string(k)}) : attrSet{};
    EXPECT_EQ(namesOf(r, explained.stagedMissing(k)), expected);
    EXPECT_EQ(namesOf(r, explained.textbookMissing(k)), expected);
    // missingNames holds the losses of both tests together, so a name lost by both is there twice:
    // size 2 for a lost line, 0 for a kept one. namesOf folds the pair into one name, which is why
    // the next check expects the plain set.
    EXPECT_EQ(explained.missingNames(k).size(), 2 * expected.size());
    EXPECT_EQ(namesOf(r, explained.missingNames(k)), expected);
  }
}

// --- the input as read ---

TEST(InputFile, LineNumbersAndLinesAsWritten) {
  const struct {
    std::string bytes;
    long firstDependencyLine;
    std::vector<std::string> lines;
  } cases[] = {
      {"A,B\nB,C\n\nA->B\nB->C\n", 4, {"A->B", "B->C"}},
      {"A\r\n\r\nA->B\r\nB->C", 3, {"A->B", "B->C"}},
      {"\nA->B\n", 2, {"A->B"}},
      {"\r\nA->B\r\n", 2, {"A->B"}},
      // The separator line may hold anything after its CR.
      {"A\n\rjunk\nA->B\n", 3, {"A->B"}},
      // A CR as the last byte of the file, a lone CR, a NUL: name bytes.
      {"A\n\nA->B\r", 3, {"A->B\r"}},
      {"A\n\nA\rX->B\n", 3, {"A\rX->B"}},
      {"A\n\nA\0B->C\0D\n"s, 3, {"A\0B->C\0D"s}},
      // What follows the block is no dependency.
      {"A\n\nA->B\n\nX->Y\n", 3, {"A->B"}},
      {"A\nB", 4, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const inputFile input(c.bytes);
    EXPECT_EQ(input.firstDependencyLine(), c.firstDependencyLine);
    ASSERT_EQ(input.dependencies().dependencyCount(), c.lines.size());
    for (std::size_t k = 0; k < c.lines.size(); ++k) {
      EXPECT_EQ(input.lineOf(k), c.firstDependencyLine + static_cast<long>(k));
      EXPECT_EQ(input.lineText(input.lineOf(k)), c.lines[k]);
      EXPECT_EQ(input.dependencyOnLine(input.lineOf(k)), k);
    }
    EXPECT_EQ(input.dependencyOnLine(c.firstDependencyLine - 1), std::nullopt);
    EXPECT_EQ(input.dependencyOnLine(c.firstDependencyLine + static_cast<long>(c.lines.size())),
              std::nullopt);
    EXPECT_EQ(input.dependencyOnLine(0), std::nullopt);
  }
  // Component lines are given back as written too: the blanks around B stay, while the CR before
  // the line feed belongs to the line end and is dropped.
  const inputFile components("A,B\n B \r\n\nA->B\n");
  EXPECT_EQ(components.lineText(1), "A,B");
  EXPECT_EQ(components.lineText(2), " B ");
}

// Unusable inputs use up a round, so at most 300 inputs are compared, each read once by the model
// and once by inputFile.
TEST(InputFile, ReadsTheModelOfTheReaders) {
  inputMaker maker(6);
  for (int i = 0; i < 300; ++i) {
    const auto in = maker.make();
    if (!usable(in)) {
      continue;
    }
    const std::string bytes = bytesOf(in.components, in.dependencies);
    SCOPED_TRACE(testing::PrintToString(bytes));
    const model expected(bytes);
    const inputFile input(bytes);
    EXPECT_EQ(componentsOf(input.schema()), componentsOf(expected.schema));
    EXPECT_EQ(sidesOf(input.dependencies(), 0), sidesOf(expected.dependencies, 0));
    EXPECT_EQ(sidesOf(input.dependencies(), 1), sidesOf(expected.dependencies, 1));
  }
}

TEST(InputFile, RejectsWhatTheReadersRejectWithTheLineInTheFile) {
  const std::pair<std::string, long> cases[] = {
      {"A,B\n\nA->B\nA=>B\n", 4},
      {"A\r\n\r\nA-\r\n", 3},
      {"\nAB\n", 2},
      {"A\nB\nC\n\n\r", 5},
  };
  for (const auto& [bytes, line] : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    try {
      const inputFile input(bytes);
      // Reached only when the constructor did not throw, so an accepted input fails the test
      // instead of passing unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const failure& f) {
      EXPECT_EQ(f.line(), line);
      // The input came as bytes, so there is no file to name; the readBytes failures below do
      // carry one.
      EXPECT_FALSE(f.file().has_value());
      EXPECT_STREQ(f.what(), "not a dependency line (expected names, \"->\", names)");
    }
  }
}

// Each test gets a fixture and a scratch folder of its own. TearDown also runs after a failed
// ASSERT in the test body, so the folder is removed then as well.
class ReadBytes : public testing::Test {
protected:
  void SetUp() override { dir = makeScratchFolder("fdexplain-read"); }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(ReadBytes, GivesEveryByteOfTheFile) {
  std::string all;
  // The counter is an int because an unsigned char could never reach 256 and the loop would not
  // end.
  for (int b = 0; b < 256; ++b) {
    all += static_cast<char>(b);
  }
  // Sizes around the read block, and a file that grows past its first guess.
  for (const std::string& bytes :
       {std::string(), all, std::string(65536, 'x') + all, std::string(200001, '\0')}) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read back. Opening it again replaces the content of the previous round.
    std::ofstream(dir / "in", std::ios::binary) << bytes;
    EXPECT_EQ(inputFile::readBytes((dir / "in").string()), bytes);
  }
}

TEST_F(ReadBytes, ReadsAPipeToItsEnd) {
  const auto fifo = dir / "fifo";
  // Asserted before the thread starts: returning from the test with a thread not yet joined would
  // end the whole program.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string bytes;
  for (int i = 0; i < 30000; ++i) {
    bytes += 'A';
    bytes += std::to_string(i);
    bytes += "->B\n";
  }
  // Writing needs its own thread, since opening a pipe for writing waits for a reader. The 288890
  // bytes are also more than a pipe usually holds at once, so the reader has to go on after a
  // first partial read.
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << bytes; });
  const std::string read = inputFile::readBytes(fifo.string());
  writer.join();
  EXPECT_EQ(read, bytes);
}

TEST_F(ReadBytes, NamesTheFileAndTheSystemsReason) {
  fs::create_directory(dir / "folder");
  const std::pair<std::string, std::string> cases[] = {
      {(dir / "missing").string(), "No such file or directory"},
      {(dir / "folder").string(), "Is a directory"},
      {"", "No such file or directory"},
  };
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name);
    try {
      inputFile::readBytes(name);
      ADD_FAILURE() << "read";
    } catch (const failure& f) {
      EXPECT_EQ(f.file(), name);
      // `reason` is a std::string, so this compares the text and not two pointers.
      EXPECT_EQ(f.what(), reason);
    }
  }
}

// --- against the reference models ---

// The reached set of each (stage, step) as names, in the order seen.
using traceSequence = std::vector<std::tuple<int, int, attrSet>>;

// Compares everything the explanation says about every dependency of `bytes`
// with the reference models; counts the verdicts seen into `seen`.
struct verdictCounts {
  // Indexed by the numeric value of stagedVerdict, so its three enumerators must stay within 0 to
  // 2.
  int staged[3] = {0, 0, 0};
  // Counts dependencies, whereas overallDiffer goes up at most once per input.
  int differ = 0;
  int overallDiffer = 0;
};

// A trace kept whole, as the explanation hands it over, with the order of
// what it hands over checked on the way.
struct keptStage {
  // Copies of the spans, because the comparison happens after the trace has finished and the
  // callbacks have returned.
  std::vector<nameId> slice, image, start;
  std::vector<std::vector<nameId>> steps;
  std::vector<nameId> reached;
};

// Enforces the order stageBegins, then the steps from 0 upwards, then stageEnds, before the next
// stage may begin. `ended_` tells whether the latest stage is closed.
class keptTrace final : public explanation::traceReader {
public:
  bool stageBegins(std::size_t j, std::span<const nameId> slice, std::span<const nameId> image,
                   std::span<const nameId> start) override {
    EXPECT_EQ(j, stages.size());
    EXPECT_TRUE(stages.empty() || ended_);
    stages.push_back({{slice.begin(), slice.end()},
                      {image.begin(), image.end()},
                      {start.begin(), start.end()},
                      {},
                      {}});
    ended_ = false;
    return true;
  }
  bool stepEnds(std::size_t j, std::size_t c, std::span<const nameId> reached) override {
    // From stageBegins on, the current stage is already in the list, so its index is one less than
    // the size.
    EXPECT_EQ(j + 1, stages.size());
    EXPECT_EQ(c, stages.back().steps.size());
    EXPECT_FALSE(ended_);
    stages.back().steps.emplace_back(reached.begin(), reached.end());
    return true;
  }
  bool stageEnds(std::size_t j, std::span<const nameId> reached) override {
    EXPECT_EQ(j + 1, stages.size());
    EXPECT_FALSE(ended_);
    stages.back().reached.assign(reached.begin(), reached.end());
    ended_ = true;
    return true;
  }
  std::vector<keptStage> stages;

private:
  bool ended_ = false;
};

// Returns void, as the ASSERT macros need. A fatal failure leaves only this function, so callers
// look at HasFatalFailure before going on to the next input.
void compareWithReference(const std::string& bytes, verdictCounts& seen) {
  SCOPED_TRACE(testing::PrintToString(bytes));
  const inputFile input(bytes);
  explanation explained(input);
  const relat& r = input.dependencies();
  const attrs& a = input.schema();
  ASSERT_EQ(explained.dependencyCount(), r.dependencyCount());
  for (std::size_t d = 0; d < r.dependencyCount(); ++d) {
    SCOPED_TRACE("dependency " + std::to_string(d));
    traceSequence expectedTrace;
    // Records each set the model reports with its stage and step, to be matched later against the
    // trace rebuilt from `kept`.
    const attrSet reached = referenceReached(r, a, d, [&](int stage, int step, const attrSet& now) {
      expectedTrace.emplace_back(stage, step, now);
    });
    const attrSet rhs = r.rightSide(d);
    // Containment is tested first, so an empty right-hand side is preserved even when nothing was
    // reached. With no components, "->" is therefore preserved while "A->B" is nothingReached.
    const stagedVerdict expected = within(rhs, reached) ? stagedVerdict::preserved
                                   : reached.empty()    ? stagedVerdict::nothingReached
                                                        : stagedVerdict::notPreserved;
    ASSERT_EQ(explained.staged(d), expected);
    EXPECT_EQ(namesOf(r, explained.stagedMissing(d)), minus(rhs, reached));
    const attrSet closure = referenceTextbookReached(r, a, d);
    ASSERT_EQ(explained.textbookKeeps(d), within(rhs, closure));
    EXPECT_EQ(namesOf(r, explained.textbookMissing(d)), minus(rhs, closure));
    ++seen.staged[static_cast<int>(expected)];
    seen.differ += explained.differs(d) ? 1 : 0;

    traceSequence traced;
    // The names reached by the end of the previous stage, empty before the first. Each stage has
    // to start from these together with its own slice.
    attrSet before;
    keptTrace kept;
    explained.trace(d, kept);
    const auto& stages = kept.stages;
    ASSERT_EQ(stages.size(), static_cast<std::size_t>(a.numberOfAttrs()));
    ASSERT_EQ(stages.size(), explained.traceStages());
    for (int j = 0; j < a.numberOfAttrs(); ++j) {
      const auto& stage = stages[static_cast<std::size_t>(j)];
      // The part of the left side that belongs to component j. For employee->department with the
      // components department and employee, it is empty in stage 0 and {employee} in stage 1.
      const attrSet slice = r.metszetMake(r.leftSide(d), a.current(j));
      EXPECT_EQ(namesOf(r, stage.slice), slice);
      EXPECT_EQ(namesOf(r, stage.image), r.metszetonRel(slice, r.deps));
      attrSet start = before;
      start.insert(slice.begin(), slice.end());
      EXPECT_EQ(namesOf(r, stage.start), start);
      // Every stage goes through all components once, so n components give n stages of n steps.
      EXPECT_EQ(stage.steps.size(), stages.size());
      for (std::size_t c = 0; c < stage.steps.size(); ++c) {
        traced.emplace_back(j, static_cast<int>(c), namesOf(r, stage.steps[c]));
      }
      // Step -1 marks the end of a stage, as in the sequence the model reports, so a wrong final
      // set shows even when all steps were right.
      traced.emplace_back(j, -1, namesOf(r, stage.reached));
      before = namesOf(r, stage.reached);
    }
    ASSERT_EQ(traced, expectedTrace);
  }
  const bool verdict = referenceVerdict(r, a);
  EXPECT_EQ(explained.stagedPreservesAll(), verdict);
  EXPECT_EQ(r.isthat(a), verdict);
  seen.overallDiffer += explained.difference().has_value() ? 1 : 0;
}

TEST(Explanation, AgreesWithTheReferenceModelsOnSmallInputs) {
  inputMaker maker(20261216);
  verdictCounts seen;
  // `compared` grows only after a usable input, so 2000 inputs are really compared, unlike a loop
  // that counts its attempts.
  for (int compared = 0; compared < 2000;) {
    const auto in = maker.make();
    if (!usable(in)) {
      continue;
    }
    compareWithReference(bytesOf(in.components, in.dependencies), seen);
    if (HasFatalFailure()) {
      return;
    }
    ++compared;
  }
  // Every kind of verdict must be well represented, or this proves little.
  for (const int count : seen.staged) {
    EXPECT_GT(count, 300);
  }
  EXPECT_GT(seen.differ, 300);
  EXPECT_GT(seen.overallDiffer, 100);
}

TEST(Explanation, AgreesWithTheReferenceModelsOnWideInputs) {
  // One generator serves all rounds and is passed on by reference, so each input continues the
  // sequence instead of repeating the first.
  std::mt19937_64 random(1216);
  verdictCounts seen;
  for (int i = 0; i < 100; ++i) {
    const auto in = makeWide(random);
    compareWithReference(bytesOf(in.components, in.dependencies), seen);
    if (HasFatalFailure()) {
      return;
    }
  }
  // Only these two verdicts have a minimum here; nothingReached is counted but not required of the
  // wide inputs.
  EXPECT_GT(seen.staged[static_cast<int>(stagedVerdict::preserved)], 100);
  EXPECT_GT(seen.staged[static_cast<int>(stagedVerdict::notPreserved)], 20);
}

// Reached sets that grow step by step through many components, in orders
// along and against the chains of dependencies.
TEST(Explanation, AgreesWithTheReferenceModelsOnManySmallComponents) {
  std::mt19937_64 random(1217);
  verdictCounts seen;
  for (int i = 0; i < 600; ++i) {
    const auto in = makeManyComponents(random);
    compareWithReference(bytesOf(in.components, in.dependencies), seen);
    if (HasFatalFailure()) {
      return;
    }
  }
  // The minimum may exceed the 600 rounds because verdicts are counted per dependency and an input
  // can have several.
  EXPECT_GT(seen.staged[static_cast<int>(stagedVerdict::preserved)], 700);
  EXPECT_GT(seen.staged[static_cast<int>(stagedVerdict::nothingReached)], 80);
  EXPECT_GT(seen.staged[static_cast<int>(stagedVerdict::notPreserved)], 350);
  EXPECT_GT(seen.differ, 100);
  EXPECT_GT(seen.overallDiffer, 25);
}

} // namespace
