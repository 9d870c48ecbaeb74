// Fuzz target: fddesign's proposals end to end. The input bytes are read as
// an input file, both proposals are made (with the programs' budgets, then
// with budgets small enough to bite), and each is checked against the
// analysis of the file it wrote: lossless, the forms, every name kept, a key
// of U in the 3NF synthesis, both preservation verdicts.
//
// The analysis of the proposal repeats the whole of fddesign's, so inputs are
// kept short.
#include "failure.h"
#include "fuzz_input.h"
#include "proposal_claims.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr std::size_t maxBytes = 600;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > maxBytes) {
    return 0;
  }
  const std::string bytes = bytesOf(data, size);
  try {
    const inputFile input(bytes);
    const designModel model(input);
    const auto cover = reduceCover(model);
    // An odd first byte cuts the search for the keys of U before the first.
    const std::size_t keyWork = size > 0 && (data[0] & 1U) != 0 ? 1 : keyBudget;
    const auto keys = candidateKeys(model.nameCount(), cover.dependencies, 100, keyWork);
    for (const auto kind : {proposalKind::third, proposalKind::bcnf}) {
      for (const auto& budgets : {proposalBudgets{}, proposalBudgets{40, 4, 6, 1}}) {
        try {
          const auto made = propose(kind, input, model, cover, keys, "out", budgets);
          const std::string disagreement = proposalDisagreement(kind, input, made);
          require(disagreement.empty(), disagreement.c_str(), bytes);
        } catch (const failure& why) {
          require(std::string(why.what()) ==
                      "a proposed component holds a name that a component line cannot hold",
                  "a proposal failed for another reason than a name it cannot write", bytes);
        }
      }
    }
  } catch (const failure&) {
    // Rejected by the readers: nothing to propose.
  }
  return 0;
}
