// fddesign [--json] [--max-keys N] INPUT...
// fddesign --propose 3nf|bcnf INPUT OUTPUT
//
// Analyses each INPUT's design (minimal cover, keys, lossless join, normal
// forms, both preservation verdicts), or writes a proposed decomposition of
// one INPUT into OUTPUT. Every INPUT is only read.
#include "design_writers.h"
#include "failure.h"
#include "propose.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

// The exit statuses.
enum status : int { analysed = 0, failed = 2 };

// Kept to a single line because usageError puts it after the reason and "; " in one message.
constexpr std::string_view usage =
    "usage: fddesign [--json] [--max-keys N] INPUT... | fddesign --propose 3nf|bcnf INPUT OUTPUT";

constexpr std::string_view help = R"(usage: fddesign [--json] [--max-keys N] INPUT...
       fddesign --propose 3nf|bcnf INPUT OUTPUT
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
  --help            show this help and exit
  --version         show the version and exit

Exit status: 0 when every INPUT was analysed (or OUTPUT written), 2 on any
error. See fddesign(1) for the output forms.
)";

void tell(const std::string& message) { std::fputs(message.c_str(), stderr); }

// Writes and flushes at once and returns an exit status, so parse can return the result for --help
// and --version as the status of the whole run.
int say(std::string_view text) {
  // The C library sets errno only on failure, so it is cleared first; otherwise a stale value from
  // an earlier call could be reported as the cause.
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    tell("fddesign: standard output: " + failure::reasonOf(errno, "write error") + "\n");
    return failed;
  }
  return analysed;
}

int usageError(const std::string& reason) {
  tell("fddesign: " + reason + "; " + std::string(usage) + "\n");
  return failed;
}

struct options {
  bool json = false;
  std::size_t maxKeys = 100;
  // When set, the run writes a proposal instead of an analysis, and files then holds exactly INPUT
  // and OUTPUT.
  std::optional<proposalKind> propose;
  std::vector<std::string> files;
};

// The value of an option given as "--name VALUE" or "--name=VALUE", or
// nothing when it is missing.
std::optional<std::string_view> valueOf(std::string_view arg, std::string_view name, int& i,
                                        int argc, char** argv) {
  // Relies on isOption having accepted arg: anything longer than the name has "=" right after it,
  // and the + 1 skips that byte. "--max-keys=5" gives "5", and "--max-keys=" gives an empty value,
  // not a missing one.
  if (arg.size() > name.size()) {
    return arg.substr(name.size() + 1);
  }
  // Advances the caller's loop index so that the value is not read again as an INPUT. The next
  // argument is taken whatever it looks like, even when it begins with "-".
  if (i + 1 < argc) {
    return std::string_view(argv[++i]);
  }
  return std::nullopt;
}

// The byte after the name must be "=", so "--max-keys=5" matches while "--max-keysize" falls
// through to the unknown option error.
bool isOption(std::string_view arg, std::string_view name) {
  return arg == name ||
         (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=');
}

// Yields the options, or the exit status when the run ends here. Arguments are handled from left
// to right, so --help takes effect as soon as it is reached, and a wrong option before it is
// reported instead.
std::variant<options, int> parse(int argc, char** argv) {
  options o;
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // An empty argument and a lone "-" count as file names, as does everything after "--".
    if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
      o.files.emplace_back(arg);
    } else if (arg == "--") {
      optionsEnd = true;
    } else if (arg == "--help") {
      return say(help);
    } else if (arg == "--version") {
      return say("fddesign " FDPRESERVE_VERSION "\n");
    } else if (arg == "--json") {
      o.json = true;
    } else if (isOption(arg, "--max-keys")) {
      const auto value = valueOf(arg, "--max-keys", i, argc, argv);
      if (!value) {
        return usageError("--max-keys needs a NUMBER");
      }
      std::size_t number = 0;
      // from_chars takes no leading blank or sign and stops at the first byte that is no digit.
      // For "12x" it reads 12 without error, so only the comparison of end with the end of the
      // value rejects it; a number too large for size_t is reported through error.
      const auto [end, error] =
          std::from_chars(value->data(), value->data() + value->size(), number);
      if (value->empty() || error != std::errc() || end != value->data() + value->size() ||
          number < 1) {
        return usageError("--max-keys needs a number from 1 on, not '" + std::string(*value) + "'");
      }
      o.maxKeys = number;
    } else if (isOption(arg, "--propose")) {
      const auto value = valueOf(arg, "--propose", i, argc, argv);
      // An empty optional is unequal to both strings, so this test also catches a missing value,
      // and the dereference below is reached only with a value.
      if (value != "3nf" && value != "bcnf") {
        return usageError("--propose needs 3nf or bcnf");
      }
      o.propose = *value == "3nf" ? proposalKind::third : proposalKind::bcnf;
    } else {
      return usageError("unknown option '" + std::string(arg) + "'");
    }
  }
  // Checked after the loop so that the order of the options on the command line does not matter.
  if (o.propose && o.json) {
    return usageError("--propose writes no JSON");
  }
  if (o.propose && o.files.size() != 2) {
    return usageError("--propose takes exactly INPUT and OUTPUT");
  }
  if (o.files.empty()) {
    return usageError("no INPUT given");
  }
  return o;
}

// A line number of 0 stands for a failure tied to no line, and then the bare reason is given.
std::string reasonOf(const failure& why) {
  return why.line() > 0 ? "line " + std::to_string(why.line()) + ": " + why.what() : why.what();
}

std::string shown(const std::string& name) { return name.empty() ? "''" : name; }

// The standard output, with the first failure kept, after which nothing more
// is written.
struct standardOutput {
  void write(std::string_view bytes) {
    if (error) {
      return;
    }
    errno = 0;
    // Flushing with each piece makes an error show up at this write, where errno still tells its
    // cause.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0) {
      error = failure::reasonOf(errno, "write error");
    }
  }
  std::optional<std::string> error;
};

// A progress line on the standard error, only when it is a terminal and the
// run has taken more than a second; rewritten in place, and wiped at the end.
class progressLine {
public:
  explicit progressLine(std::string file)
      : file_(std::move(file)), terminal_(isatty(STDERR_FILENO) == 1),
        start_(std::chrono::steady_clock::now()) {}
  progressLine(const progressLine&) = delete;
  progressLine& operator=(const progressLine&) = delete;
  // Also runs when an exception leaves the scope of the analysis, before the handler is entered,
  // so the error message starts on a wiped line.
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
    // Times are measured from construction. Once a line has been shown, the next follows after 200
    // ms at the earliest; calls in between are dropped, not queued.
    if (now - start_ < std::chrono::seconds(1) ||
        (shown_ && now - last_ < std::chrono::milliseconds(200))) {
      return;
    }
    last_ = now;
    shown_ = true;
    std::string line = "\r\033[Kfddesign: " + file_ + ": " + std::string(what);
    // A total of 0 means there is no count to show, so only the step is named.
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

// Returns nothing on success and the reason on failure. Output starts only after analyse has
// returned, so an input that cannot be read or analysed leaves no partial result in out.
std::optional<std::string> analyseInput(const std::string& name, const options& o,
                                        outputBuffer& out, std::optional<designJson>& json,
                                        bool first) {
  try {
    progressLine progress(name);
    const inputFile input(inputFile::readBytes(name));
    const designModel model(input);
    // Passed by reference because progressLine cannot be copied and keeps its timing between
    // calls.
    const auto analysis = analyse(input, model, o.maxKeys, std::ref(progress));
    if (json) {
      json->add(name, model, analysis);
    } else {
      if (!first) {
        out.put('\n');
      }
      writeDesignText(out, name, input, model, analysis);
    }
    return std::nullopt;
  } catch (const failure& why) {
    return reasonOf(why);
  } catch (const std::bad_alloc&) {
    return "out of memory";
  }
}

int proposeFor(const options& o, standardOutput& stdOut) {
  const std::string& inputName = o.files[0];
  const std::string& outputName = o.files[1];
  std::string message;
  try {
    std::string bytes = inputFile::readBytes(inputName);
    std::optional<proposal> made;
    try {
      const inputFile input(bytes);
      const designModel model(input);
      progressLine progress(inputName);
      const auto cover = minimalCover(model, std::ref(progress));
      // The --max-keys limit applies here too, not only to the analysis.
      const auto keys = candidateKeys(model.nameCount(), cover, o.maxKeys);
      made = propose(*o.propose, bytes, input, model, cover, keys, outputName);
      std::string text = outputName + ": ";
      text += *o.propose == proposalKind::third ? "3NF synthesis" : "BCNF decomposition";
      text += " of " + inputName + ": " + std::to_string(made->components.size()) +
              (made->components.size() == 1 ? " component" : " components") +
              ", lossless, each in " + (*o.propose == proposalKind::third ? "3NF" : "BCNF") + "\n";
      if (made->textbookLost.empty()) {
        text += "the textbook test preserves every dependency\n";
      } else {
        text += "the textbook test loses " + std::to_string(made->textbookLost.size()) +
                (made->textbookLost.size() == 1 ? " dependency:\n" : " dependencies:\n");
        for (const std::size_t k : made->textbookLost) {
          text += "  line " + std::to_string(input.lineOf(k)) + ": " +
                  std::string(input.lineText(input.lineOf(k))) + "\n";
        }
      }
      text += std::string("fdpreserve will say: ") +
              (made->stagedPreserved ? "preserved" : "not preserved") + "\n";
      // The report is complete before OUTPUT is written and is printed only afterwards, so a
      // failed write never leaves a success report on the standard output.
      writeWhole(inputName, outputName, made->bytes);
      stdOut.write(text);
    } catch (const failure& why) {
      // The readers name no file: what they report concerns the input.
      throw failure(why.file().value_or(inputName), reasonOf(why));
    }
  } catch (const failure& why) {
    // For failures rethrown by the inner handler, what() already includes the "line N: " prefix,
    // so it is not added again.
    message = "fddesign: " + shown(why.file().value_or(inputName)) + ": " + why.what() + "\n";
  } catch (const std::bad_alloc&) {
    message = "fddesign: " + shown(inputName) + ": out of memory\n";
  }
  if (!message.empty()) {
    tell(message);
    return failed;
  }
  return analysed;
}

} // namespace

int main(int argc, char** argv) {
  const auto parsed = parse(argc, argv);
  if (const int* code = std::get_if<int>(&parsed)) {
    return *code;
  }
  const auto& o = *std::get_if<options>(&parsed);

  standardOutput stdOut;
  int result = analysed;
  if (o.propose) {
    result = proposeFor(o, stdOut);
  } else {
    // The buffer calls back into stdOut, which is declared earlier and therefore outlives it.
    outputBuffer out([&](std::string_view bytes) { stdOut.write(bytes); });
    std::optional<designJson> json;
    if (o.json) {
      json.emplace(out);
    }
    bool first = true;
    for (const auto& name : o.files) {
      // A failed input sets the exit status, but the remaining inputs are still analysed.
      if (const auto reason = analyseInput(name, o, out, json, first)) {
        result = failed;
        // Hands on the results of earlier inputs first, so that they precede the message when both
        // streams go to the same terminal.
        out.flush();
        tell("fddesign: " + shown(name) + ": " + *reason + "\n");
        if (json) {
          json->addFailure(name, *reason);
        } else {
          if (!first) {
            out.put('\n');
          }
          writeDesignFailure(out, name, *reason);
        }
      }
      first = false;
      // Further analysis is pointless once output fails. The error is noticed only when the buffer
      // hands something on, so some inputs may be analysed before the loop stops.
      if (stdOut.error) {
        break;
      }
    }
    if (json) {
      json->finish();
    }
    // Must come after finish(), and cannot be left to the destructor, which discards whatever is
    // still buffered.
    out.flush();
  }
  errno = 0;
  // Closing can still report a write error that earlier flushes did not, so its result counts. It
  // is skipped after an error so that the first cause is kept.
  if (!stdOut.error && std::fclose(stdout) != 0) {
    stdOut.error = failure::reasonOf(errno, "write error");
  }
  // A broken standard output overrides the result, even when every input was analysed or OUTPUT
  // was written.
  if (stdOut.error) {
    tell("fddesign: standard output: " + *stdOut.error + "\n");
    return failed;
  }
  return result;
}
