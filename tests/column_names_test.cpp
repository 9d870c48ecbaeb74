// The names under which columns are written: what the input format cannot
// hold is replaced, the names stay distinct, and each change is listed once.
#include "column_names.h"
#include "input.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Checks that writableNamesOf() returns the expected names and renamings, first on a table of
// small column lists and then by a round trip: names holding every byte value are written into an
// input text, and readInput() must give them back. The table states only the names, from which the
// test works out the renamings it expects.
struct namesCase {
  const char* what;
  std::vector<std::string> columns;
  // Passed on as the second argument: false in the cases where a dash becomes an underscore, true
  // where it stays.
  bool dashes;
  std::vector<std::string> written;
};

TEST(ColumnNames, ReplacesWhatTheFormatCannotHoldAndKeepsNamesDistinct) {
  const std::vector<namesCase> cases = {
      {"names kept", {"a", "B b", "x\ty", "\xFC"}, false, {"a", "B b", "x\ty", "\xFC"}},
      {"comma", {"a,b", "c"}, false, {"a_b", "c"}},
      {"dash on a left side", {"birth-date", "a->b"}, false, {"birth_date", "a_>b"}},
      {"dash that stands on no left side", {"birth-date"}, true, {"birth-date"}},
      {"line ends, NUL, control bytes",
       {"a\nb", "c\r", "d\0e"s, "f\x7F"},
       false,
       {"a_b", "c_", "d_e", "f_"}},
      {"blanks at the ends", {" a", "b\t", "  "}, false, {"_a", "b_", "__"}},
      {"empty names by their place", {"", "x", ""}, false, {"c1", "x", "c3"}},
      {"a duplicate gets a number", {"a", "a", "a"}, false, {"a", "a_2", "a_3"}},
      {"a kept name wins over a renamed one", {"a,b", "a_b"}, false, {"a_b_2", "a_b"}},
      {"a number that is taken is passed", {"a", "a", "a_2"}, false, {"a", "a_3", "a_2"}},
      {"an empty name's stand-in is taken", {"", "c1"}, false, {"c1_2", "c1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const writableNames w = writableNamesOf(c.columns, c.dashes);
    EXPECT_EQ(w.names, c.written);
    // A renaming is expected just where the written name differs, in column order. The columns
    // "a,b" and "a_b" give one entry, for column 0 with "a_b_2" as its new name, and none for
    // column 1, which is kept.
    std::vector<columnRenaming> expected;
    for (std::size_t k = 0; k < c.columns.size(); ++k) {
      if (c.columns[k] != c.written[k]) {
        expected.push_back({k, c.columns[k], c.written[k]});
      }
    }
    ASSERT_EQ(w.renamed.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(w.renamed[k].column, expected[k].column);
      EXPECT_EQ(w.renamed[k].from, expected[k].from);
      EXPECT_EQ(w.renamed[k].to, expected[k].to);
    }
  }
}

TEST(ColumnNames, TheInputReaderReadsTheWrittenNamesBack) {
  // Every byte from 0 to 255 in a name, at its start, in its middle and at
  // its end: the component line reads back as exactly the written names.
  std::vector<std::string> columns;
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    // The columns of a line end and of NUL both turn into _x_y_, which is also the underscore's
    // own name, so numbers must keep them apart.
    columns.push_back(std::string(1, c) + "x" + std::string(1, c) + "y" + std::string(1, c));
  }
  columns.emplace_back("");
  const writableNames w = writableNamesOf(columns);
  std::string bytes;
  for (std::size_t k = 0; k < w.names.size(); ++k) {
    bytes.append(k == 0 ? "" : ",").append(w.names[k]);
  }
  // The empty line ends the components, here a single one, and the dependencies follow.
  bytes.append("\n\n");
  for (const auto& name : w.names) {
    bytes.append(name).append(",").append(w.names[0]).append("->").append(w.names[1]).append("\n");
  }
  const inputModel read = readInput(bytes);
  ASSERT_EQ(read.schema.numberOfAttrs(), 1);
  std::set<std::string> component;
  for (const auto& name : read.schema.current(0)) {
    component.insert(name);
  }
  EXPECT_EQ(component, std::set<std::string>(w.names.begin(), w.names.end()));
  // A comparison of sets passes over two equal written names; the count of 257 shows that no two
  // coincide.
  EXPECT_EQ(component.size(), columns.size());
  ASSERT_EQ(read.dependencies.dependencyCount(), w.names.size());
  for (std::size_t k = 0; k < w.names.size(); ++k) {
    const auto left = read.dependencies.leftSide(k);
    EXPECT_TRUE(left.contains(w.names[k])) << k;
    // The first dependency names column 0 twice on its left side, which the set holds once.
    EXPECT_EQ(left.size(), k == 0 ? 1U : 2U) << k;
    EXPECT_EQ(read.dependencies.rightSide(k), attrSet{w.names[1]}) << k;
  }
}

} // namespace
