// The one way a run of the tool fails short of its end.
//
// Every condition the user must hear about (a report that cannot be written,
// an input that cannot be read to its end, a line that is no dependency)
// travels up to the entry point as a `failure`, which prints it once as
//   fdpreserve: NAME: [line N: ]REASON
// and ends with status 1. Units never print or exit on their own. One failure
// is told in a form fixed by the tool's history: an input stream that did not
// open, which the program tells as perror("ifstream()") would.
#pragma once

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

class failure : public std::runtime_error {
public:
  // A failure concerning the named file (which may be an empty name).
  failure(std::string file, const std::string& reason)
      : std::runtime_error(reason), file_(std::move(file)) {}

  // A failure of the input being read. The readers see only a stream, so the
  // entry point names the file. `line` is 1-based, or 0 when none applies.
  static failure ofInput(const std::string& reason, long line = 0) {
    failure f(std::string(), reason);
    f.file_.reset();
    f.line_ = line;
    return f;
  }

  // The input stream given to a reader did not open; `error` is errno as the
  // open left it. Told as "ifstream(): " and the system's text for it.
  static failure ofUnopenedInput(int error) {
    failure f = ofInput(std::strerror(error));
    f.unopened_ = true;
    return f;
  }

  // Memory ran out before the run could end. It concerns the input being
  // read or analysed, like a reader's failure.
  static failure ofExhaustedMemory() {
    failure f = ofInput("out of memory");
    f.exhaustedMemory_ = true;
    return f;
  }

  // The reason is the system's text for `error` (an errno value); where the
  // library left errno at 0, `fallback` stands in for it.
  static std::string reasonOf(int error, const char* fallback) {
    return error != 0 ? std::strerror(error) : fallback;
  }

  // The file concerned; empty when it is the input read through a stream.
  const std::optional<std::string>& file() const { return file_; }
  long line() const { return line_; }
  bool unopenedInput() const { return unopened_; }
  bool exhaustedMemory() const { return exhaustedMemory_; }

private:
  std::optional<std::string> file_;
  long line_ = 0;
  bool unopened_ = false;
  bool exhaustedMemory_ = false;
};
