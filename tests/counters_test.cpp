// Counters that start afresh in each round without being cleared.
#include "counters.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A counter touched in one round reads as untouched in every later one, also
// once the rounds' marks come round again, and takes its first value anew in
// each round that touches it.
TEST(RoundCounters, StartAfreshInEveryRoundAlsoWhenTheMarksComeRound) {
  roundCounters<std::uint32_t> counters(2);
  counters.newRound();
  counters.at(0, 7) -= 2;
  EXPECT_EQ(counters.get(0, 99), 5U);
  for (int round = 1; round < 140000; ++round) {
    counters.newRound();
    ASSERT_EQ(counters.get(0, 99), 99U) << "round " << round;
    ASSERT_EQ(--counters.at(1, 3), 2U) << "round " << round;
    ASSERT_EQ(counters.get(1, 99), 2U) << "round " << round;
  }
}

} // namespace
