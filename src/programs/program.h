// What the programs share around the library: how a run ends (the exit
// statuses, by name), how a failure is told (one message format, built here
// and nowhere else), how the standard output is written and checked, and how
// the process is set up before it reads a large input.
//
// Every message is one line on the standard error stream:
//   PROGRAM: NAME: [line N: ]REASON
// where NAME is the file concerned ('' for an empty name), or
//   PROGRAM: REASON
// where no file is concerned; only an input stream that did not open is told
// as history fixes it, "ifstream(): REASON" (see failure.h).
#pragma once

#include "failure.h"

#include <functional>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace exitStatus {
inline constexpr int success = 0;
// fdpreserve ends every failure with 1, as its callers have always seen it.
inline constexpr int reportFailed = 1;
// fdexplain and fddesign: every input went through, and the answer is one a
// script should notice, as diff(1) and grep(1) use 1.
inline constexpr int notice = 1;
// fdexplain: some input is one that fdpreserve calls not preserving.
inline constexpr int notPreserving = notice;
// fdexplain and fddesign: a usage error, an input that cannot be read or
// holds a line that is no dependency, or an output that cannot be written.
inline constexpr int error = 2;
} // namespace exitStatus

// A file's name as a message shows it.
std::string shownName(const std::string& name);

// The reason of a failure as a message shows it: "line N: " before it when
// the failure has a line.
std::string reasonOf(const failure& why);

// Runs `work` and hands back, instead of an exception, what ended it short of
// its end: the `failure` it threw, or running out of memory as a failure
// (exhaustedMemory()). The one place where the entry points catch.
template <class Work> std::optional<failure> attempt(Work&& work) {
  try {
    work();
    return std::nullopt;
  } catch (const failure& why) {
    return why;
  } catch (const std::bad_alloc&) {
    return failure::ofExhaustedMemory();
  }
}

// Writes "PROGRAM: TEXT" and a LF on the standard error stream, at once.
void tell(std::string_view program, std::string_view text);

// Tells `why`, which concerns the file `name` unless it names a file itself;
// an input stream that did not open as "ifstream(): REASON", without PROGRAM.
void tellFailure(std::string_view program, const std::string& name, const failure& why);

// Tells a usage error as "PROGRAM: REASON; USAGE" and returns exitStatus::error.
int usageError(std::string_view program, std::string_view reason, std::string_view usage);

// --- the command line of fdexplain and fddesign ---
//
// Both read their arguments alike: options begin with "--" and may come
// anywhere among the operands; one that takes a value takes it as
// "--name VALUE" or "--name=VALUE"; "--" ends the options; "-" alone is an
// operand (the standard input where a file is read); "--help" and
// "--version" end the run at once, with status 0. fdpreserve takes no options.

// What a program says of itself: its name (the start of every message), its
// usage lines (the end of every usage error), its help text, and what its
// first operand is called when it is missing.
struct programText {
  std::string_view name;
  std::string_view usage;
  std::string_view help;
  std::string_view operand = "INPUT";
};

// One option: a flag ("--json"), or one that takes a value when `needs` is
// not empty: what the value must be, as a missing one is told
// ("--trace needs a LINE"). `take` is handed the value ("" for a flag) and
// returns the reason to refuse it, if it does.
struct optionRule {
  std::string_view name;
  std::string_view needs;
  std::function<std::optional<std::string>(std::string_view value)> take;
};

// A flag that sets `on` when given.
optionRule flagRule(std::string_view name, bool& on);

// The operands in their order, or the exit status when the run ends while
// scanning: help or version written, or a usage error told. An argument that
// begins with "-" and is no option of `rules` is a usage error, as is no
// operand at all ("no INPUT given", with the text's operand). The first problem found is told.
std::variant<std::vector<std::string>, int> scanArguments(const programText& text,
                                                          std::span<const optionRule> rules,
                                                          std::span<char* const> args);

// Tells a usage error as "PROGRAM: REASON; USAGE" and returns exitStatus::error.
int usageError(const programText& text, std::string_view reason);

// A whole positive number given as an option's value: decimal digits, no
// sign, no blanks; nothing when the value is anything else or too large.
std::optional<long> positiveNumber(std::string_view value);

// The bytes of the input named `name` as given on the command line: the
// standard input for "-", else the file. Throws `failure` naming it as
// inputFile::readBytes does.
std::string readInputBytes(const std::string& name);

// The standard output, written through at once, with its first failure kept;
// nothing more is written after it. close() flushes and closes it, and
// keeps a failure of that too, since a full disk may only show there.
class standardOutput {
public:
  void write(std::string_view bytes);
  void close();
  // Closes it, and where writing or closing failed tells why as `program`'s
  // message. Returns whether all went out.
  bool closeTold(std::string_view program);
  const std::optional<std::string>& error() const { return error_; }

private:
  std::optional<std::string> error_;
};

// Writes the help or version text on the standard output. Returns
// exitStatus::success, or tells the failure and returns exitStatus::error.
int say(std::string_view program, std::string_view text);

// Sets the allocator up for inputs of millions of names before anything is
// read; see program.cpp for why. Harmless for small inputs, and does nothing
// where it does not apply (another C library, a sanitizer's allocator).
void prepareMemory();
