// fddesign [--json] [--strict | --no-warnings] [--max-keys N] INPUT...
// fddesign [--strict | --no-warnings] --propose 3nf|bcnf INPUT OUTPUT
//
// Analyses each INPUT's design (minimal cover, keys, lossless join, normal
// forms, both preservation verdicts), or writes a proposed decomposition of
// one INPUT into OUTPUT. Every INPUT is only read.
#include "design_writers.h"
#include "failure.h"
#include "output_file.h"
#include "program.h"
#include "propose.h"
#include "warnings.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

constexpr std::string_view usage =
    "usage: fddesign [--json] [--strict | --no-warnings] [--max-keys N] INPUT... | "
    "fddesign [--strict | --no-warnings] --propose 3nf|bcnf INPUT OUTPUT";

constexpr std::string_view help =
    R"(usage: fddesign [--json] [--strict | --no-warnings] [--max-keys N] INPUT...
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

An INPUT of - is the standard input; -- ends the options. Warnings about an
INPUT that is probably not what its author meant go to the standard error,
after its output.
Exit status: 0 when every INPUT was analysed (or OUTPUT written), 2 on any
error (and on a warning under --strict). See fddesign(1) for the output
forms, fdexplain(1) and fdpreserve(1).
)";

constexpr programText text{"fddesign", usage, help};
constexpr std::string_view program = text.name;

struct options {
  bool json = false;
  std::size_t maxKeys = 100;
  std::optional<proposalKind> propose;
  warningMode warnings = warningMode::told;
  std::vector<std::string> files;
};

std::variant<options, int> parse(int argc, char** argv) {
  options o;
  bool strict = false;
  bool noWarnings = false;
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
         o.propose = value == "3nf" ? proposalKind::third : proposalKind::bcnf;
         return std::nullopt;
       }},
  };
  auto scanned = scanArguments(text, rules, std::span(argv, static_cast<std::size_t>(argc)));
  if (const int* status = std::get_if<int>(&scanned)) {
    return *status;
  }
  o.files = std::move(*std::get_if<std::vector<std::string>>(&scanned));
  o.warnings = noWarnings ? warningMode::off : strict ? warningMode::strict : warningMode::told;
  if (o.propose && o.json) {
    return usageError(text, "--propose writes no JSON");
  }
  if (o.propose && o.files.size() != 2) {
    return usageError(text, "--propose takes exactly INPUT and OUTPUT");
  }
  return o;
}

// A progress line on the standard error, only when it is a terminal and the
// run has taken more than a second; rewritten in place, and wiped at the end.
class progressLine {
public:
  explicit progressLine(std::string file)
      : file_(std::move(file)), terminal_(isatty(STDERR_FILENO) == 1),
        start_(std::chrono::steady_clock::now()) {}
  progressLine(const progressLine&) = delete;
  progressLine& operator=(const progressLine&) = delete;
  ~progressLine() {
    if (shown_) {
      std::fputs("\r\033[K", stderr);
    }
  }
  void operator()(std::string_view what, std::size_t done, std::size_t total) {
    if (!terminal_) {
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < std::chrono::seconds(1) ||
        (shown_ && now - last_ < std::chrono::milliseconds(200))) {
      return;
    }
    last_ = now;
    shown_ = true;
    std::string line = "\r\033[Kfddesign: " + file_ + ": " + std::string(what);
    if (total > 0) {
      line += " (" + std::to_string(done) + " of " + std::to_string(total) + ")";
    }
    std::fputs(line.c_str(), stderr);
  }

private:
  std::string file_;
  bool terminal_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_, last_;
};

// The input's warnings, unless the options turn them off.
std::optional<lintFindings> warningsOf(const inputFile& input, const options& o) {
  return o.warnings == warningMode::off ? std::nullopt : std::optional(lint(input));
}

// Tells the warnings, if any, after what `out` holds; whether there were any.
bool told(const std::string& name, const std::optional<lintFindings>& warnings, outputBuffer* out) {
  if (!warnings || warnings->count == 0) {
    return false;
  }
  if (out != nullptr) {
    out->flush();
  }
  tellWarnings(program, name, *warnings);
  return true;
}

std::optional<std::string> analyseInput(const std::string& name, const options& o,
                                        outputBuffer& out, std::optional<designJson>& json,
                                        bool first, bool& warned) {
  const auto why = attempt([&] {
    progressLine progress(name);
    const inputFile input(readInputBytes(name));
    const designModel model(input);
    const auto analysis = analyse(input, model, o.maxKeys, std::ref(progress));
    const auto warnings = warningsOf(input, o);
    if (json) {
      json->add(name, model, analysis, warnings ? &*warnings : nullptr);
    } else {
      if (!first) {
        out.put('\n');
      }
      writeDesignText(out, name, input, model, analysis);
    }
    warned = told(name, warnings, &out) || warned;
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
    progressLine progress(inputName);
    const auto reduced = reduceCover(model, coverBudget, std::ref(progress));
    if (reduced.undecided()) {
      throw failure::ofInput("cannot propose: the cover is undecided: " +
                             splitReasonOf(reduced.splitIds, reduced.splitLimit));
    }
    const auto& cover = reduced.dependencies;
    const auto keys = candidateKeys(model.nameCount(), cover, o.maxKeys);
    const proposalKind kind = *o.propose;
    const proposal made = propose(kind, input, model, cover, keys, outputName);
    const std::string text = proposalReport(kind, inputName, outputName, input, model, made);
    writeWhole(inputName, outputName, made.bytes);
    stdOut.write(text);
    warned = told(inputName, warningsOf(input, o), nullptr);
  });
  if (why) {
    // What names no file (the readers' failures, memory) concerns the input.
    tellFailure(program, inputName, *why);
    return exitStatus::error;
  }
  return warned && o.warnings == warningMode::strict ? exitStatus::error : exitStatus::success;
}

// Analyses every INPUT in turn, going on after one that fails; the exit
// status of the analyses.
int analyseAll(const options& o, standardOutput& stdOut) {
  int result = exitStatus::success;
  outputBuffer out([&](std::string_view bytes) { stdOut.write(bytes); });
  std::optional<designJson> json;
  if (o.json) {
    json.emplace(out);
  }
  bool first = true;
  bool warned = false;
  for (const auto& name : o.files) {
    if (const auto reason = analyseInput(name, o, out, json, first, warned)) {
      result = exitStatus::error;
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
    if (stdOut.error()) {
      break;
    }
  }
  if (json) {
    json->finish();
  }
  out.flush();
  return warned && o.warnings == warningMode::strict ? exitStatus::error : result;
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
  stdOut.close();
  if (stdOut.error()) {
    tell(program, "standard output: " + *stdOut.error());
    return exitStatus::error;
  }
  return result;
}
