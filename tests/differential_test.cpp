// The program's check against the step-by-step reference model, on thousands
// of seeded random inputs. A failure prints the input that shows it.
#include "model_helpers.h"
#include "random_inputs.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

TEST(Differential, WideInputsAgreeWithTheReferenceModel) {
  std::mt19937_64 random(1215);
  int preserving = 0;
  for (int i = 0; i < 300; ++i) {
    const auto in = makeWide(random);
    const std::string bytes = bytesOf(in.components, in.dependencies);
    const model m(bytes);
    const bool expected = referenceVerdict(m.dependencies, m.schema);
    ASSERT_EQ(m.dependencies.isthat(m.schema), expected) << testing::PrintToString(bytes);
    preserving += expected ? 1 : 0;
  }
  EXPECT_GT(preserving, 30);
  EXPECT_LT(preserving, 270);
}

TEST(Differential, CheckAgreesWithTheReferenceModel) {
  inputMaker maker(20261215);
  int compared = 0;
  int preserving = 0;
  while (compared < 4000) {
    auto in = maker.make();
    if (!usable(in)) {
      continue;
    }
    const std::string bytes = bytesOf(in.components, in.dependencies);
    const model m(bytes);
    const bool expected = referenceVerdict(m.dependencies, m.schema);
    ASSERT_EQ(m.dependencies.isthat(m.schema), expected) << testing::PrintToString(bytes);
    preserving += expected ? 1 : 0;

    // The dependency order never changes the verdict; the component order
    // may, and then the reference says how.
    std::reverse(in.dependencies.begin(), in.dependencies.end());
    const model reordered(bytesOf(in.components, in.dependencies));
    ASSERT_EQ(reordered.dependencies.isthat(reordered.schema), expected)
        << testing::PrintToString(bytesOf(in.components, in.dependencies));
    std::reverse(in.components.begin(), in.components.end());
    const std::string swapped = bytesOf(in.components, in.dependencies);
    const model other(swapped);
    ASSERT_EQ(other.dependencies.isthat(other.schema),
              referenceVerdict(other.dependencies, other.schema))
        << testing::PrintToString(swapped);
    ++compared;
  }
  // Both verdicts must be well represented, or the comparison proves little.
  EXPECT_GT(preserving, 1000);
  EXPECT_LT(preserving, 3000);
}

} // namespace
