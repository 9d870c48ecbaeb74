// The design model's order of names: the order in which every set is shown.
#include "design_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Short names of random bytes, Latin-1 and the separators' neighbours among
// them, so that byte order and id order disagree everywhere.
std::vector<std::string> randomNames(std::size_t count, std::mt19937& random) {
  std::vector<std::string> names;
  std::uniform_int_distribution<int> length(1, 4);
  std::uniform_int_distribution<int> byte(0x21, 0xFF);
  while (names.size() < count) {
    std::string name;
    for (int k = length(random); k > 0; --k) {
      name += static_cast<char>(byte(random));
    }
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(name);
    }
  }
  return names;
}

TEST(DesignModel, SortsListsOfEveryLengthByTheBytesOfTheirNames) {
  std::mt19937 random(7);
  const auto names = randomNames(3000, random);
  const designModel model(names, {}, {});
  std::uniform_int_distribution<nameId> anyId(0, static_cast<nameId>(names.size() - 1));
  const auto randomIds = [&](std::size_t count) {
    std::vector<nameId> ids(count);
    std::generate(ids.begin(), ids.end(), [&] { return anyId(random); });
    return ids;
  };
  const auto byBytes = [&](std::vector<nameId> ids) {
    std::stable_sort(ids.begin(), ids.end(),
                     [&](nameId a, nameId b) { return names[a] < names[b]; });
    return ids;
  };
  // Short lists, long ones, and one of most of U with repeats: each sorted
  // its own way.
  for (const std::size_t size : {0, 1, 17, 255, 256, 300, 374, 375, 2999, 4000}) {
    SCOPED_TRACE(size);
    auto ids = randomIds(size);
    const auto expected = byBytes(ids);
    model.sortByName(ids);
    EXPECT_EQ(ids, expected);
  }
  // Short lists only, more of them than U has names: past that point they
  // are sorted by places that no long list has worked out yet.
  const designModel fresh(names, {}, {});
  for (int list = 0; list < 400; ++list) {
    auto ids = randomIds(17);
    const auto expected = byBytes(ids);
    fresh.sortByName(ids);
    ASSERT_EQ(ids, expected) << "list " << list;
  }
  const auto& place = model.placesByName();
  ASSERT_EQ(place.size(), names.size());
  for (nameId id = 1; id < names.size(); ++id) {
    EXPECT_EQ(place[id - 1] < place[id], names[id - 1] < names[id]);
  }
}

} // namespace
