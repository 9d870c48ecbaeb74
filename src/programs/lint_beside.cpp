/*
 * Starts the lint, or returns a ready future holding nothing when warnings are off.
 */
#include "lint_beside.h"

std::future<std::optional<lintFindings>> lintBeside(const inputFile& input, warningMode mode) {
  if (mode == warningMode::off) {
    std::promise<std::optional<lintFindings>> none;
    none.set_value(std::nullopt);
    return none.get_future();
  }
  // Destroying this future without get() still waits for the lint to end.
  return std::async(std::launch::async,
                    [&input] { return std::optional<lintFindings>(lint(input)); });
}
