// Reading an input: the two blocks share one name table, and the dependency
// block is numbered from the line after the separator.
#include "failure.h"
#include "input.h"

#include <gtest/gtest.h>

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

} // namespace
