// fddesign [--json] [--strict | --no-warnings] [--max-keys N] [QUESTION...] INPUT...
// fddesign [--strict | --no-warnings] --propose 3nf|bcnf INPUT OUTPUT
//
// Analyses each INPUT's design (minimal cover, keys, lossless join, normal
// forms, both preservation verdicts) and answers the exercises' questions
// asked of it, or writes a proposed decomposition of one INPUT into OUTPUT.
// Every INPUT is only read.
#include "design_writers.h"
#include "failure.h"
#include "lint_beside.h"
#include "output_file.h"
#include "program.h"
#include "progress_line.h"
#include "propose.h"
#include "warnings.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

constexpr std::string_view usage =
    "usage: fddesign [--json] [--strict | --no-warnings] [--max-keys N] [QUESTION...] INPUT... | "
    "fddesign [--strict | --no-warnings] --propose 3nf|bcnf INPUT OUTPUT";

constexpr std::string_view help =
    R"(usage: fddesign [--json] [--strict | --no-warnings] [--max-keys N] [QUESTION...] INPUT...
       fddesign [--strict | --no-warnings] --propose 3nf|bcnf INPUT OUTPUT
Analyses the design of each INPUT (a file in fdpreserve's input format): a
minimal cover of its dependencies, the candidate keys of its attributes,
whether its components join losslessly, the keys and normal form of each
component, and both preservation verdicts.

  --json            write one JSON document instead of text
  --max-keys N      list at most N candidate keys of the whole schema
                    (default 100)
  --propose 3nf     write into OUTPUT a 3NF synthesis of INPUT's schema, with
                    INPUT's dependencies, and tell fdpreserve's verdict on it
  --propose bcnf    write into OUTPUT a lossless BCNF decomposition, and list
                    the dependencies it loses
  --strict          take a warning (an input that is probably mistyped) as an
                    error: exit status 2
  --no-warnings     do not look for warnings
  --help            show this help and exit
  --version         show the version and exit

Questions, answered after each INPUT's analysis:
  --closure NAMES   the closure of NAMES (comma-separated) and how it grows
  --implies X->Y    whether the dependencies imply X->Y, and how
  --equivalent OTHER
                    whether INPUT's dependencies and OTHER's are equivalent
  --projections     a minimal cover of the dependencies that hold on each
                    component
  --require LIST    grade each INPUT, one line each: LIST is made of
                    lossless, preserved, textbook-preserved, 3nf, bcnf

An INPUT of - is the standard input; -- ends the options. Warnings about an
INPUT that is probably not what its author meant go to the standard error,
after its output.
Exit status: 0 when every INPUT was analysed (or OUTPUT written), 1 when
some INPUT fails what --require asks, 2 on any error (and on a warning
under --strict). See fddesign(1) for the output forms, fdexplain(1) and
fdpreserve(1).
)";

constexpr programText text{"fddesign", usage, help};
constexpr std::string_view program = text.name;

// The command line as parse reads it; the values given here hold for options that are absent.
struct options {
  bool json = false;
  std::size_t maxKeys = 100;
  std::optional<proposalKind> propose;
  warningMode warnings = warningMode::told;
  std::vector<std::string> files;
  // The exercises' questions, asked of every INPUT.
  std::optional<std::string> closure, implies, equivalent;
  bool projections = false;
  std::optional<std::vector<requirement>> require;
  // --require counts as a question too, so --propose refuses it like the others.
  bool asksQuestions() const { return closure || implies || equivalent || projections || require; }
};

// --require's LIST: each demand once, in the order they are listed; the
// reason to refuse it, if it names something else.
std::optional<std::string> readRequire(std::string_view value, options& o) {
  std::vector<requirement> asked;
  std::size_t start = 0;
  // Takes one item per turn. An item left empty by a leading, trailing or doubled comma is looked
  // up like any other rather than skipped.
  for (bool more = true; more;) {
    const std::size_t comma = value.find(',', start);
    // For "3nf,bcnf" the items start at 0 and 4. At the last one comma is npos, so the length
    // exceeds what is left and substr cuts it at the end. start then wraps to 0, but more is
    // already false.
    const std::string_view item = value.substr(start, comma - start);
    more = comma != std::string_view::npos;
    start = comma + 1;
    const auto r = requirementNamed(item);
    if (!r) {
      return "--require takes lossless, preserved, textbook-preserved, 3nf, bcnf, not '" +
             std::string(item) + "'";
    }
    asked.push_back(*r);
  }
  // unique drops only equal neighbours, so the sort has to come first: 3nf,lossless,3nf becomes
  // two demands. The result follows the order of the requirement values, not that of the command
  // line.
  std::sort(asked.begin(), asked.end());
  asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
  // Set only once the whole list was read, so a refused list leaves o.require as it was.
  o.require = std::move(asked);
  return std::nullopt;
}

// A rule that keeps an option's value as given.
optionRule keptRule(std::string_view name, std::string_view needs,
                    std::optional<std::string>& into) {
  // The rule refers to the caller's optional, which must outlive it. A later call replaces the
  // value of an earlier one.
  return {name, needs, [&into](std::string_view value) -> std::optional<std::string> {
            into = std::string(value);
            return std::nullopt;
          }};
}

// Gives either the options to run with or the exit status with which main ends at once.
std::variant<options, int> parse(int argc, char** argv) {
  options o;
  bool strict = false;
  bool noWarnings = false;
  // The rules write into o and the two local flags while scanArguments runs, so checks that
  // combine options have to wait until it has returned.
  const optionRule rules[] = {
      flagRule("--json", o.json),
      flagRule("--strict", strict),
      flagRule("--no-warnings", noWarnings),
      {"--max-keys", "a NUMBER",
       [&](std::string_view value) -> std::optional<std::string> {
         const auto number = positiveNumber(value);
         if (!number) {
           return "--max-keys needs a number from 1 on, not '" + std::string(value) + "'";
         }
         o.maxKeys = static_cast<std::size_t>(*number);
         return std::nullopt;
       }},
      {"--propose", "3nf or bcnf",
       [&](std::string_view value) -> std::optional<std::string> {
         if (value != "3nf" && value != "bcnf") {
           return "--propose needs 3nf or bcnf";
         }
         // The check above leaves two values, so whatever is not 3nf is bcnf here.
         o.propose = value == "3nf" ? proposalKind::third : proposalKind::bcnf;
         return std::nullopt;
       }},
      keptRule("--closure", "NAMES", o.closure),
      keptRule("--implies", "a dependency X->Y", o.implies),
      keptRule("--equivalent", "a file OTHER", o.equivalent),
      flagRule("--projections", o.projections),
      {"--require", "a LIST", [&](std::string_view value) { return readRequire(value, o); }},
  };
  auto scanned = scanArguments(text, rules, std::span(argv, static_cast<std::size_t>(argc)));
  if (const int* status = std::get_if<int>(&scanned)) {
    return *status;
  }
  o.files = std::move(*std::get_if<std::vector<std::string>>(&scanned));
  if (o.propose && o.asksQuestions()) {
    return usageError(text, "--propose answers no question");
  }
  // noWarnings is tested first and so wins over strict if both are set.
  o.warnings = noWarnings ? warningMode::off : strict ? warningMode::strict : warningMode::told;
  if (o.propose && o.json) {
    return usageError(text, "--propose writes no JSON");
  }
  // proposeFor relies on this count: it takes files[0] as INPUT and files[1] as OUTPUT.
  if (o.propose && o.files.size() != 2) {
    return usageError(text, "--propose takes exactly INPUT and OUTPUT");
  }
  return o;
}

// Tells the warnings, if any, after what `out` holds; whether there were any.
bool told(const std::string& name, const std::optional<lintFindings>& warnings, outputBuffer* out) {
  // An absent result and a count of zero both mean that there is nothing to tell.
  if (!warnings || warnings->count == 0) {
    return false;
  }
  // Flushed first, so that the buffered analysis goes out before its warnings. proposeFor passes
  // null, as it writes to the standard output without a buffer.
  if (out != nullptr) {
    out->flush();
  }
  tellWarnings(program, name, *warnings);
  return true;
}

// The answers to the questions `o` asks of one input. The names they give
// are read first, so that a wrong one ends the input before its analysis.
class askedQuestions {
public:
  // Both arguments are held by reference and must outlive this object.
  askedQuestions(const options& o, const designModel& model) : o_(o), model_(model) {
    if (o.closure) {
      closureOf_ = namesOf(model, *o.closure);
    }
    if (o.implies) {
      implies_ = dependencyOf(model, *o.implies);
    }
  }
  designQuestions answer(const designAnalysis& analysis, const designModel* other) const {
    designQuestions answers;
    if (o_.closure || o_.implies) {
      // One object serves both questions, and it is made only if one of them was asked.
      closureQuestions questions(model_);
      if (o_.closure) {
        answers.closure = questions.closure(closureOf_);
      }
      if (o_.implies) {
        answers.implies = questions.implication(implies_.first, implies_.second);
      }
    }
    // analyseAll passes a model here only when --equivalent was given, so o_.equivalent has a
    // value in this branch.
    if (other != nullptr) {
      answers.otherName = *o_.equivalent;
      answers.equivalent = equivalenceOf(model_, *other);
    }
    if (o_.projections) {
      // With splitIds above zero the cover is not used, and every component gets an entry without
      // a cover but with the reason. Three components give three such entries, so the list still
      // matches components() index by index, as the writers need.
      answers.projections =
          analysis.splitIds > 0
              ? std::vector<projectionAnswer>(model_.components().size(),
                                              {std::nullopt, "the cover is undecided"})
              : projectionsOf(model_, analysis.cover);
    }
    if (o_.require) {
      answers.asked = *o_.require;
      answers.failed = failedRequirements(analysis, *o_.require);
    }
    return answers;
  }

private:
  const options& o_;
  const designModel& model_;
  std::vector<nameId> closureOf_;
  std::pair<std::vector<nameId>, std::vector<nameId>> implies_;
};

// The running state of a run over several inputs: how they were graded,
// and whether any was warned about.
struct runState {
  // analyseInput adds to met and failed, analyseAll to files and unchecked.
  gradingTally seen;
  bool warned = false;
};

// Takes one input all the way from its bytes to its output, and returns the reason if that fails
// or nothing if it succeeds. Writing starts only after the analysis, the answers and the lint are
// complete, so a failure before that point adds nothing to out or json.
std::optional<std::string> analyseInput(const std::string& name, const options& o,
                                        const designModel* other, outputBuffer& out,
                                        std::optional<designJson>& json, bool first,
                                        runState& run) {
  const auto why = attempt([&] {
    progressLine progress(program, name);
    const inputFile input(readInputBytes(name));
    // Asked for here and collected by get() after the analysis. input is declared earlier and so
    // outlives linted.
    auto linted = lintBeside(input, o.warnings);
    const designModel model(input);
    const askedQuestions asked(o, model);
    // std::ref hands over this one progressLine instead of a copy of it.
    const auto analysis = analyse(input, model, o.maxKeys, std::ref(progress));
    const auto answers = asked.answer(analysis, other);
    const auto warnings = linted.get();
    if (json) {
      // A null pointer stands for no lint result, which is not the same as a result with zero
      // findings.
      json->add(name, model, analysis, &answers, warnings ? &*warnings : nullptr);
    } else {
      // A grading run writes one line per input instead of its analysis.
      if (o.require) {
        writeRequirementsLine(out, name, answers);
      } else {
        // Separates one analysis from the next. first stays true until an input succeeds, so
        // failures at the start cause no leading blank line.
        if (!first) {
          out.put('\n');
        }
        writeDesignText(out, name, input, model, analysis);
      }
      writeQuestionsText(out, name, model, answers);
    }
    // Without --require, failed is empty and the input counts as met; that number is shown only by
    // writeGradingTotal, which a grading run alone calls.
    ++(answers.failed.empty() ? run.seen.met : run.seen.failed);
    // told has to stand on the left of ||: on the right it would be skipped once an earlier input
    // had warned, and later warnings would go untold.
    run.warned = told(name, warnings, &out) || run.warned;
  });
  return why ? std::optional(reasonOf(*why)) : std::nullopt;
}

int proposeFor(const options& o, standardOutput& stdOut) {
  const std::string& inputName = o.files[0];
  const std::string& outputName = o.files[1];
  bool warned = false;
  const auto why = attempt([&] {
    const inputFile input(readInputBytes(inputName));
    const designModel model(input);
    progressLine progress(program, inputName);
    const auto reduced = reduceCover(model, coverBudget, std::ref(progress));
    const auto keys = candidateKeys(model.nameCount(), reduced.dependencies, o.maxKeys);
    const proposalKind kind = *o.propose;
    const proposal made = propose(kind, input, model, reduced, keys, outputName);
    const std::string text = proposalReport(kind, inputName, outputName, input, model, made);
    // The report is built before OUTPUT is written and printed only once OUTPUT is in place, so a
    // failed write prints no report of success.
    writeWhole(inputName, outputName, made.bytes);
    stdOut.write(text);
    warned = told(inputName, lintBeside(input, o.warnings).get(), nullptr);
  });
  if (why) {
    // What names no file (the readers' failures, memory) concerns the input.
    tellFailure(program, inputName, *why);
    return exitStatus::error;
  }
  // Under --strict a warning changes the exit status but does not hold OUTPUT back, which has been
  // written by then.
  return warned && o.warnings == warningMode::strict ? exitStatus::error : exitStatus::success;
}

// The model of --equivalent's OTHER, read once for every INPUT.
struct otherInput {
  // Members are initialised in the order they are declared, so input has to stay ahead of the
  // model built from it.
  inputFile input;
  designModel model;
  explicit otherInput(const std::string& name) : input(readInputBytes(name)), model(input) {}
};

// Analyses every INPUT in turn, going on after one that fails; the exit
// status of the analyses.
int analyseAll(const options& o, standardOutput& stdOut) {
  // Stays null without --equivalent. Otherwise every input gets a pointer into it, so it has to
  // live until the loop is over.
  std::unique_ptr<otherInput> other;
  if (o.equivalent) {
    // A failure to read OTHER ends the run before the first INPUT is analysed.
    if (const auto why = attempt([&] { other = std::make_unique<otherInput>(*o.equivalent); })) {
      tellFailure(program, *o.equivalent, *why);
      return exitStatus::error;
    }
  }
  int result = exitStatus::success;
  // The sink refers to stdOut. The buffer's destructor writes nothing, so the flush after the loop
  // is what brings out the last bytes.
  outputBuffer out([&](std::string_view bytes) { stdOut.write(bytes); });
  std::optional<designJson> json;
  if (o.json) {
    json.emplace(out);
  }
  runState run;
  bool first = true;
  for (const auto& name : o.files) {
    // Counted before the attempt, so that inputs that fail are part of the total.
    ++run.seen.files;
    if (const auto reason =
            analyseInput(name, o, other ? &other->model : nullptr, out, json, first, run)) {
      result = exitStatus::error;
      ++run.seen.unchecked;
      // What came before goes out first, so that a terminal shows both in order.
      out.flush();
      // Told once, on the standard error: the text holds only analyses, so
      // that it reads the same whatever failed; JSON holds the file's error.
      tell(program, shownName(name) + ": " + *reason);
      if (json) {
        json->addFailure(name, *reason);
      }
    } else {
      first = false;
    }
    // Once the standard output has an error, the remaining inputs are not read.
    if (stdOut.error()) {
      break;
    }
  }
  // A JSON document is closed by finish() and gets no grading total; in text, a single input's own
  // line needs none either.
  if (json) {
    json->finish();
  } else if (o.require && o.files.size() > 1) {
    writeGradingTotal(out, run.seen);
  }
  out.flush();
  if (run.warned && o.warnings == warningMode::strict) {
    return exitStatus::error;
  }
  // An error outranks a failed requirement: with one unreadable input and one that fails --require
  // the status is error, and notice is given only when every input could be analysed.
  return result == exitStatus::success && run.seen.failed > 0 ? exitStatus::notice : result;
}

} // namespace

int main(int argc, char** argv) {
  const auto parsed = parse(argc, argv);
  if (const int* code = std::get_if<int>(&parsed)) {
    return *code;
  }
  const auto& o = *std::get_if<options>(&parsed);

  prepareMemory();
  standardOutput stdOut;
  const int result = o.propose ? proposeFor(o, stdOut) : analyseAll(o, stdOut);
  // The close has the last word: if it reports failure, the status is error whatever the analyses
  // gave.
  return stdOut.closeTold(program) ? result : exitStatus::error;
}
