// Fuzz target: the program's check against the step-by-step reference model.
// Any input on which the two verdicts differ is a finding, so the fuzzer hunts
// for a wrong verdict, not only for a crash.
//
// The reference model repeats every stage and pass, so the inputs are kept
// small enough for it to finish at once: short, with few lines in each block.
#include "failure.h"
#include "fuzz_input.h"
#include "reference.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr std::size_t maxBytes = 300;
constexpr int maxComponents = 12;
constexpr long maxLines = 26; // with at most 12 components, 13 dependency lines or fewer

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > maxBytes) {
    return 0;
  }
  const std::string bytes = bytesOf(data, size);
  if (std::count(bytes.begin(), bytes.end(), '\n') >= maxLines) {
    return 0;
  }
  try {
    const programInput input(bytes);
    if (input.schema.numberOfAttrs() > maxComponents) {
      return 0;
    }
    const bool fast = input.dependencies.isthat(input.schema);
    const bool reference = referenceVerdict(input.dependencies, input.schema);
    require(fast == reference,
            fast ? "the check says preserved, the reference model not preserved"
                 : "the check says not preserved, the reference model preserved",
            bytes);
  } catch (const failure&) {
    // Rejected by the readers: there is no verdict to compare.
  }
  return 0;
}
