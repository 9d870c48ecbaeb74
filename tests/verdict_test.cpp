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

// Many small components over a chain of names: each dependency's search runs
// through many stages and steps, and which ones are pending depends on the
// component order, which is why it is also tried reversed.
TEST(Differential, ManySmallComponentsAgreeWithTheReferenceModel) {
  std::mt19937_64 random(20261217);
  int preserving = 0;
  for (int i = 0; i < 1000; ++i) {
    auto in = makeManyComponents(random);
    for (int order = 0; order < 2; ++order) {
      const std::string bytes = bytesOf(in.components, in.dependencies);
      const model m(bytes);
      const bool expected = referenceVerdict(m.dependencies, m.schema);
      ASSERT_EQ(m.dependencies.isthat(m.schema), expected) << testing::PrintToString(bytes);
      preserving += expected ? 1 : 0;
      std::reverse(in.components.begin(), in.components.end());
    }
  }
  // Of the 2000 verdicts, both kinds must be well represented.
  EXPECT_GT(preserving, 350);
  EXPECT_LT(preserving, 1500);
}

// Reach that goes on into the last stages, in every rotation of the component
// order and reversed: a step made pending in the stage before the last, a
// chain that takes a stage per link, a chain fed by an empty left-hand side
// from the first stage, and the image of the last stage's slice. Random
// lists rarely line these up with the end of the list.
TEST(Differential, LateReachInEveryComponentOrderAgreesWithTheReferenceModel) {
  const inputMaker::input lists[] = {
      {{"q", "y,z", "x", "x,y"}, {"x->y", "y->z", "x->z"}},
      {{"a4,a5", "a3,a4", "a2,a3", "a1,a2", "a0,a1", "a0"},
       {"a0->a1", "a1->a2", "a2->a3", "a3->a4", "a4->a5", "a0->a5"}},
      {{"a3,a4", "a2,a3", "a1,a2", "b", "b,a1"}, {"->a1", "a1,b->a2", "a2->a3", "a3->a4", "b->a4"}},
      {{"z", "q", "x"}, {"x->y", "y->z", "x->z"}},
  };
  int verdicts[2] = {0, 0};
  for (const auto& list : lists) {
    auto components = list.components;
    for (int reversed = 0; reversed < 2; ++reversed) {
      for (std::size_t rotation = 0; rotation < components.size(); ++rotation) {
        const std::string bytes = bytesOf(components, list.dependencies);
        const model m(bytes);
        const bool expected = referenceVerdict(m.dependencies, m.schema);
        ASSERT_EQ(m.dependencies.isthat(m.schema), expected) << testing::PrintToString(bytes);
        ++verdicts[expected ? 1 : 0];
        std::rotate(components.begin(), components.begin() + 1, components.end());
      }
      std::reverse(components.begin(), components.end());
    }
  }
  EXPECT_GT(verdicts[0], 5);
  EXPECT_GT(verdicts[1], 5);
}

} // namespace
