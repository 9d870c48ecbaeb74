// fdexplain [--json] [--strict | --no-warnings] [--trace LINE [--trace-all]] INPUT...
//
// Explains fdpreserve's verdict on each INPUT: for every dependency, the
// staged verdict for it alone, the textbook verdict, and where they differ.
// Writes only to the standard streams; every INPUT is only read.
#include "explain.h"
#include "explain_writers.h"
#include "failure.h"
#include "lint_beside.h"
#include "program.h"
#include "warnings.h"

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

constexpr std::string_view usage =
    "usage: fdexplain [--json] [--strict | --no-warnings] [--trace LINE [--trace-all]] INPUT...";

constexpr std::string_view help =
    R"(usage: fdexplain [--json] [--strict | --no-warnings] [--trace LINE [--trace-all]] INPUT...
Explains fdpreserve's verdict on each INPUT (a file in fdpreserve's input
format): for every dependency, the verdict of the staged check for it alone,
the verdict of the textbook closure test, and where the two differ.

  --json        write one JSON document instead of text
  --trace LINE  also show how the reached set grows, stage by stage and step
                by step, for the dependency on line LINE (one INPUT only);
                a trace past 100000 lines or 10000000 names is cut short,
                and says so
  --trace-all   write the whole trace, however long
  --strict      take a warning (an input that is probably mistyped) as an
                error: exit status 2
  --no-warnings do not look for warnings
  --help        show this help and exit
  --version     show the version and exit

With one INPUT every dependency is listed; with several, one line per INPUT
and a total. An INPUT of - is the standard input; -- ends the options.
Warnings about an INPUT that is probably not what its author meant go to
the standard error, after its output.
Exit status: 0 when fdpreserve calls every INPUT preserving, 1 when it calls
some INPUT not preserving, 2 on any error (and on a warning under --strict).
See fdexplain(1) for the output forms, fddesign(1) and fdpreserve(1).
)";

constexpr programText text{"fdexplain", usage, help};
constexpr std::string_view program = text.name;

struct options {
  bool json = false;
  std::optional<long> traceLine;
  bool traceAll = false;
  warningMode warnings = warningMode::told;
  std::vector<std::string> inputs;
};

// The options, or the exit status when the run ends here (help, version, a
// usage error).
std::variant<options, int> parse(int argc, char** argv) {
  options o;
  bool strict = false;
  bool noWarnings = false;
  const optionRule rules[] = {
      flagRule("--json", o.json),
      flagRule("--trace-all", o.traceAll),
      flagRule("--strict", strict),
      flagRule("--no-warnings", noWarnings),
      {"--trace", "a LINE",
       [&](std::string_view line) -> std::optional<std::string> {
         o.traceLine = positiveNumber(line);
         if (!o.traceLine) {
           return "--trace needs a line number, not '" + std::string(line) + "'";
         }
         return std::nullopt;
       }},
  };
  auto scanned = scanArguments(text, rules, std::span(argv, static_cast<std::size_t>(argc)));
  if (const int* status = std::get_if<int>(&scanned)) {
    return *status;
  }
  o.inputs = std::move(*std::get_if<std::vector<std::string>>(&scanned));
  o.warnings = noWarnings ? warningMode::off : strict ? warningMode::strict : warningMode::told;
  if (o.traceAll && !o.traceLine) {
    return usageError(text, "--trace-all goes with --trace");
  }
  if (o.traceLine && o.inputs.size() > 1) {
    return usageError(text, "--trace takes exactly one INPUT");
  }
  return o;
}

std::string whereDependenciesAre(const inputFile& input) {
  const auto count = input.dependencies().dependencyCount();
  if (count == 0) {
    return "the file holds none";
  }
  const std::string first = std::to_string(input.lineOf(0));
  return count == 1 ? "the one dependency is on line " + first
                    : "the dependencies are on lines " + first + " to " +
                          std::to_string(input.lineOf(count - 1));
}

// Where one run writes: the JSON document, or the text of one input, or a
// summary line per input.
struct report {
  outputBuffer& out;
  std::optional<jsonDocument> json;
  bool single;
  tally seen;
  bool warned = false;
};

// Reads, checks and writes one input. Returns the reason it failed, if it did.
std::optional<std::string> explainInput(const std::string& name, const options& o, report& r) {
  const auto why = attempt([&] {
    const inputFile input(readInputBytes(name));
    auto linted = lintBeside(input, o.warnings);
    explanation explained(input);
    std::optional<tracedDependency> traced;
    if (o.traceLine) {
      const auto k = input.dependencyOnLine(*o.traceLine);
      if (!k) {
        throw failure(name, "--trace " + std::to_string(*o.traceLine) +
                                ": no dependency on that line (" + whereDependenciesAre(input) +
                                ")");
      }
      traced = tracedDependency{*k, o.traceAll ? traceLimit::none() : traceLimit()};
    }
    r.seen.add(explained);
    const tracedDependency* trace = traced ? &*traced : nullptr;
    const auto warnings = linted.get();
    if (r.json) {
      r.json->add(name, input, explained, trace, std::nullopt, warnings ? &*warnings : nullptr);
    } else if (r.single) {
      writeText(r.out, name, input, explained, trace);
    } else {
      writeSummary(r.out, name, input, explained);
    }
    if (warnings && warnings->count > 0) {
      // After the input's output, as a compiler tells its warnings.
      r.out.flush();
      tellWarnings(program, name, *warnings);
      r.warned = true;
    }
  });
  return why ? std::optional(reasonOf(*why)) : std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
  const auto parsed = parse(argc, argv);
  if (const int* status = std::get_if<int>(&parsed)) {
    return *status;
  }
  // With no status the variant holds the options, so get_if finds them, where
  // std::get would check again and could in principle throw out of main.
  const auto& o = *std::get_if<options>(&parsed);

  prepareMemory();
  standardOutput stdOut;
  outputBuffer out([&](std::string_view bytes) { stdOut.write(bytes); });
  report r{out, std::nullopt, o.inputs.size() == 1, tally()};
  if (o.json) {
    r.json.emplace(out);
  }
  for (const auto& name : o.inputs) {
    if (const auto reason = explainInput(name, o, r)) {
      r.seen.addUnchecked();
      // What came before goes out first, so that a terminal shows both in order.
      out.flush();
      tell(program, shownName(name) + ": " + *reason);
      if (r.json) {
        r.json->addUnchecked(name, *reason);
      } else if (!r.single) {
        writeUnchecked(out, name, *reason);
      }
    }
    if (stdOut.error()) {
      break;
    }
  }
  if (r.json) {
    r.json->finish(r.seen);
  } else if (!r.single) {
    writeTotal(out, r.seen);
  }
  out.flush();
  if (!stdOut.closeTold(program)) {
    return exitStatus::error;
  }
  if (r.seen.unchecked > 0 || (r.warned && o.warnings == warningMode::strict)) {
    return exitStatus::error;
  }
  return r.seen.stagedLost > 0 ? exitStatus::notPreserving : exitStatus::success;
}
