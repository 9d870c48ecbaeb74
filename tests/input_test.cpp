// Reading an input: the two blocks share one name table, and the dependency
// block is numbered from the line after the separator.
#include "failure.h"
#include "input.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::string> namesOf(const nameTable& table) {
  std::vector<std::string> names;
  for (nameId id = 0; id < table.size(); ++id) {
    names.emplace_back(table.name(id));
  }
  return names;
}

TEST(ReadInput, IdsNumberNamesInOrderOfFirstAppearanceInBothBlocks) {
  std::string bytes = "B,A\nC\n\nA->D\nE,B->C\n";
  const inputModel read = readInput(bytes);
  EXPECT_EQ(namesOf(read.schema.names), (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_EQ(namesOf(read.dependencies.names), (std::vector<std::string>{"B", "A", "C", "D", "E"}));
  // The component {B, A} is ids 0 and 1 in both tables; the dependency A -> D
  // holds A under the same id as the component does.
  EXPECT_EQ(read.schema.attrLists[0].size(), 2U);
  EXPECT_EQ(read.dependencies.deps[0][0][0], read.schema.names.find("A"));
}

TEST(ReadInput, ManyNamesAreNumberedInOrderOfFirstAppearanceToo) {
  // Enough names that the table reads the dependency block's lines whole
  // (several lookups under way at once): the order stays that of the text,
  // left-hand names before right-hand ones, and each line's sets are its own.
  std::string bytes = "k0,c0\n\n";
  std::vector<std::string> order = {"k0", "c0"};
  for (int i = 1; i < 150000; ++i) {
    const std::string left = "k" + std::to_string(i / 2);
    const std::string right = "c" + std::to_string(i);
    bytes.append(left).append(",k0->").append(right).append(",d");
    bytes.append(std::to_string(i)).append("\n");
    if (i % 2 == 0) {
      order.push_back(left);
    }
    order.push_back(right);
    order.push_back("d" + std::to_string(i));
  }
  const inputModel read = readInput(bytes);
  EXPECT_EQ(namesOf(read.dependencies.names), order);
  const auto& deps = read.dependencies.deps;
  const nameTable& names = read.dependencies.names;
  ASSERT_EQ(deps[0].size(), 149999U);
  for (std::size_t k : {std::size_t{0}, std::size_t{70000}, std::size_t{149998}}) {
    const std::string i = std::to_string(k + 1);
    const std::string left = "k" + std::to_string((k + 1) / 2);
    std::set<std::string> lhs;
    std::set<std::string> rhs;
    for (const nameId id : deps[0][k]) {
      lhs.emplace(names.name(id));
    }
    for (const nameId id : deps[1][k]) {
      rhs.emplace(names.name(id));
    }
    EXPECT_EQ(lhs, (std::set<std::string>{left, "k0"})) << k;
    EXPECT_EQ(rhs, (std::set<std::string>{"c" + i, "d" + i})) << k;
  }
}

TEST(ReadInput, ComponentIdsLeaveOutNamesNoDependencyMentions) {
  std::string bytes = "A,X,B\nY\n\nA->B\n";
  const inputModel read = readInput(bytes);
  const auto components = read.dependencies.componentIds(read.schema);
  ASSERT_EQ(components.size(), 2U);
  EXPECT_EQ(components[0], (std::vector<nameId>{read.dependencies.names.find("A"),
                                                read.dependencies.names.find("B")}));
  EXPECT_TRUE(components[1].empty());
}

TEST(ReadInput, DependenciesReadOnTheirOwnDoNotShareTheSchemasIds) {
  std::string bytes = "A,B\n\nB->A\n";
  const inputModel read = readInput(bytes);
  std::istringstream alone("B->A\n");
  const relat separate(alone);
  EXPECT_THROW((void)separate.componentIds(read.schema), std::logic_error);
  EXPECT_TRUE(read.dependencies.isthat(read.schema));
}

TEST(ReadInput, NumbersDependencyLinesFromTheLineAfterTheSeparator) {
  const std::pair<std::string, long> cases[] = {
      {"A\nB\n\nA->B\nAB\n", 5},
      {"\nA-\n", 2},
      {"A\r\n\r\nA->B\r\nB-\r\n", 4},
  };
  for (auto [bytes, line] : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    try {
      (void)readInput(bytes);
      ADD_FAILURE() << "accepted";
    } catch (const failure& f) {
      EXPECT_EQ(f.line(), line);
      EXPECT_FALSE(f.file().has_value());
    }
  }
}

// The dependency lines exactly as written, line ends included, and nothing
// of what follows the block's closing empty line.
TEST(InputFile, DependencyBlockIsTheDependencyLinesAsWritten) {
  const std::pair<std::string, std::string> cases[] = {
      {"A,B\n\nA->B\nB->C\n", "A->B\nB->C\n"},
      {"A,B\n\nA->B\nB->C", "A->B\nB->C"},
      {"A\r\n\r\nA->B\r\nB->A\r\n", "A->B\r\nB->A\r\n"},
      {"A\n\nA->B\n\nC->D\n", "A->B\n"},
      {"\nA->B\n", "A->B\n"},
      {"A\nB\n", ""},
      {"A\n\n", ""},
      {"", ""},
  };
  for (const auto& [bytes, block] : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    const inputFile input{std::string(bytes)};
    EXPECT_EQ(input.dependencyBlock(), block);
  }
}

} // namespace
