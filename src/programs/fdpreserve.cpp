// fdpreserve INPUT REPORT
//
// Reads a decomposition and a list of functional dependencies from INPUT,
// decides whether the decomposition preserves them, and writes REPORT: a copy
// of INPUT followed by the verdict line.
#include "failure.h"
#include "input.h"
#include "program.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// The input is read twice by its name, once for the check and once for the
// copy in the report. A pipe (or a socket) would be empty the second time,
// and the report would lack the copy without a word: refuse it at once.
// Looked at before opening, since opening a pipe that no one writes would
// wait for ever.
void refuseStreams(const char* inputName) {
  std::error_code ignored;
  const auto type = std::filesystem::status(inputName, ignored).type();
  if (type == std::filesystem::file_type::fifo || type == std::filesystem::file_type::socket) {
    throw failure(inputName, "is a pipe, but the input is read twice: give a file");
  }
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("Bad parameter list!\n", stderr);
    return exitStatus::reportFailed;
  }
  prepareMemory();
  const char* inputName = argv[1];
  const char* reportName = argv[2];
  const auto why = attempt([&] {
    refuseStreams(inputName);
    std::ifstream input(inputName);
    const inputModel model = readInput(input);
    input.close();
    const bool verdict = model.dependencies.isthat(model.schema);
    model.schema.write(inputName, reportName, verdict);
  });
  if (why) {
    // The readers see only the stream; what they report concerns the input.
    // Running out of memory has always been told without a name.
    if (why->exhaustedMemory()) {
      tell("fdpreserve", why->what());
    } else {
      tellFailure("fdpreserve", inputName, *why);
    }
    return exitStatus::reportFailed;
  }
  return exitStatus::success;
}
