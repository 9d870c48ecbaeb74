/*
 * Checks the set primitives of `relat` one at a time against small tables of inputs and expected
 * results, with no staged check involved. The cases share one constant model, which no test
 * changes, so they can run in any order. Names count as equal only when their bytes match, so "A",
 * "a" and "A " are three names.
 */
#include "model_helpers.h"
#include "relat.h"

#include <gtest/gtest.h>

namespace {

// The primitives use only their arguments, so one list serves every case;
// metszetonRel gets its dependencies through the pointer it is handed.
const model chain("\nA->B\nB->C\n");
const relat& r = chain.dependencies;

TEST(Primitives, Intersection) {
  const struct {
    attrSet s, t, common;
  } cases[] = {
      {set({}), set({"A"}), set({})},
      {set({"A"}), set({}), set({})},
      {set({"A", "B"}), set({"A", "B"}), set({"A", "B"})},
      {set({"A", "B"}), set({"B", "C"}), set({"B"})},
      {set({"A", "a", "A "}), set({"a", "\xF6"}), set({"a"})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(r.metszetMake(c.s, c.t), c.common);
  }
}

TEST(Primitives, ContainmentCounts) {
  const struct {
    attrSet s, t;
    int count;
  } cases[] = {
      {set({"A", "B"}), set({"B", "C"}), 1},
      {set({}), set({"A"}), 0}, // equals the size of the empty set: contained
      {set({"A"}), set({}), 0}, // below the size of {A}: not contained
      {set({"A"}), set({"a"}), 0},
      {set({"A"}), set({"A "}), 0},
      {set({"", "A", "B"}), set({"", "B", "C", "D"}), 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(r.AttoneRel(c.s, c.t), c.count);
    // The third argument must not affect the count, whether negative, zero or positive.
    for (const int ignored : {-5, 0, 7}) {
      EXPECT_EQ(r.answer(c.s, c.t, ignored), c.count);
    }
  }
}

// True when a is a non-negative multiple of b: 6, 3 passes, but -3, 3 does not. With b zero only a
// zero passes, so 5, 0 must give false rather than divide.
TEST(Primitives, EndOfPassCondition) {
  const struct {
    int a, b;
    bool result;
  } cases[] = {
      {0, 3, true},   {3, 3, true}, {6, 3, true},  {1, 1, true},   {4, 3, false},
      {-3, 3, false}, {0, 0, true}, {5, 0, false}, {5, -2, false}, {-1, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(r.isthisnew(c.a, c.b), c.result) << c.a << ", " << c.b;
  }
}

TEST(Primitives, OnePassImageDoesNotChain) {
  // B is derived here, but B->C does not fire on it, and A itself is not part of the image.
  EXPECT_EQ(r.metszetonRel(set({"A"}), r.deps), set({"B"}));
  EXPECT_EQ(r.metszetonRel(set({"A", "B"}), r.deps), set({"B", "C"}));
  EXPECT_EQ(r.metszetonRel(set({"C"}), r.deps), set({}));
  EXPECT_EQ(r.metszetonRel(set({}), r.deps), set({}));

  // An empty left side lies within every set, so ->A adds A even to the image of the empty set.
  const model always("\n->A\nB->C\n");
  const relat& a = always.dependencies;
  EXPECT_EQ(a.metszetonRel(set({}), a.deps), set({"A"}));
  EXPECT_EQ(a.metszetonRel(set({"B"}), a.deps), set({"A", "C"}));
  EXPECT_EQ(model("A\n").dependencies.metszetonRel(set({"A"}), model("A\n").dependencies.deps),
            set({}));
}

TEST(Primitives, DumpWritesEveryMemberWithAComma) {
  testing::internal::CaptureStderr();
  r.halmazkiir(set({"b", "\xF6", "B"}));
  r.halmazkiir(set({}));
  // Members come in unsigned byte order, so \xF6 follows b; an empty set still writes its heading
  // and an empty line.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "----- HALMAZT kiir ------\nB,b,\xF6,\n----- HALMAZT kiir ------\n\n");
}

} // namespace
