#include "attrs.h"
#include "failure.h"
#include "model_helpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <streambuf>

namespace {

using namespace std::string_literals;

// The readers on byte strings: what each input gives for both blocks.
struct readerCase {
  std::string bytes;
  std::vector<attrSet> components;
  std::vector<attrSet> left;
  std::vector<attrSet> right;
};

const readerCase readerCases[] = {
    {"", {}, {}, {}},
    {"\nA->B\n", {}, {set({"A"})}, {set({"B"})}},
    {"A,B,C\nC,D\n\nA->B\nB,C->D\n\nX->Y\n",
     {set({"A", "B", "C"}), set({"C", "D"})},
     {set({"A"}), set({"B", "C"})},
     {set({"B"}), set({"D"})}},
    // Block 1 to the end of the file, with and without a final LF.
    {"A\nB\n", {set({"A"}), set({"B"})}, {}, {}},
    {"A\nB", {set({"A"}), set({"B"})}, {}, {}},
    // Two empty lines: the second ends block 2 at once.
    {"A\n\n\nA->B\n", {set({"A"})}, {}, {}},
    // Last dependency line without LF.
    {"A\n\nA->B", {set({"A"})}, {set({"A"})}, {set({"B"})}},
    // CR LF line ends read like LF, in both blocks and as the separator line.
    {"A,B\r\nC\r\n\r\nA->B\r\nC->D\r\n\r\nX->Y\r\n",
     {set({"A", "B"}), set({"C"})},
     {set({"A"}), set({"C"})},
     {set({"B"}), set({"D"})}},
    {"\r\nA->B\r\n", {}, {set({"A"})}, {set({"B"})}},
    // A line beginning with a lone CR ends block 1 and is discarded whole...
    {"A\n\rjunk,B\nA->B\n", {set({"A"})}, {set({"A"})}, {set({"B"})}},
    // ...but as the first line of the file it is a component line...
    {"\rA,B\n\nA->B\n", {set({"\rA", "B"})}, {set({"A"})}, {set({"B"})}},
    // ...and in block 2 it is a dependency line.
    {"A\n\n\rA->B\n", {set({"A"})}, {set({"\rA"})}, {set({"B"})}},
    // A CR that no LF follows stays in its name, also at the end of the file.
    {"A\rB\n\nA->B\r", {set({"A\rB"})}, {set({"A"})}, {set({"B\r"})}},
    // Comma splitting of component lines.
    {"A,,B\n,A\nA,\nA,B,\n,\nA,A\n A,B \nA->B\n",
     {set({"", "A", "B"}), set({"", "A"}), set({"A"}), set({"A", "B"}), set({""}), set({"A"}),
      set({" A", "B "}), set({"A->B"})},
     {},
     {}},
    // Two equal component lines stay two entries.
    {"A,B\nB,A\n", {set({"A", "B"}), set({"A", "B"})}, {}, {}},
    // Dependency lines.
    {"\nA,B->C,D\n->B\nA->\n->\nA->,B\nA->B,\nA,->B\n,A->B\nA->B->C\nA -> B\nA-B\nA-BC\nA->B\n",
     {},
     {set({"A", "B"}), set({}), set({"A"}), set({}), set({"A"}), set({"A"}), set({"A"}),
      set({"", "A"}), set({"A"}), set({"A "}), set({"A"}), set({"A"}), set({"A"})},
     {set({"C", "D"}), set({"B"}), set({}), set({}), set({"", "B"}), set({"B"}), set({"B"}),
      set({"B"}), set({"B->C"}), set({" B"}), set({}), set({"C"}), set({"B"})}},
    // NUL ends component lines and right-hand lists, but not left-hand lists.
    {"A\0B,C\n\0A\n\nA\0B->C\0D\n"s, {set({"A"}), set({})}, {set({"A\0B"s})}, {set({"C"})}},
    // Bytes 128 to 255 and byte 26 are ordinary bytes.
    {"\xF6,\x1A\n\n\xF6->\x1A\n", {set({"\xF6", "\x1A"})}, {set({"\xF6"})}, {set({"\x1A"})}},
};

TEST(Readers, GiveTheSetsOfEachLine) {
  for (const auto& c : readerCases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    model m(c.bytes);
    EXPECT_EQ(componentsOf(m.schema), c.components);
    EXPECT_EQ(sidesOf(m.dependencies, 0), c.left);
    EXPECT_EQ(sidesOf(m.dependencies, 1), c.right);
  }
}

TEST(Readers, DependencyReaderStartsWhereTheFirstStopped) {
  // What follows the empty line after block 2 is never parsed, so a line
  // there that is no dependency is no error.
  std::istringstream in("A\nB\n\nA->B\n\nnot a dependency\n");
  attrs schema(in);
  EXPECT_EQ(in.peek(), 'A');
  relat dependencies(in);
  EXPECT_EQ(sidesOf(dependencies, 0), std::vector<attrSet>{set({"A"})});
}

TEST(Readers, RejectDependencyLinesWithoutArrow) {
  // Line numbers count from the first line of the dependency block given.
  const std::pair<std::string, long> cases[] = {
      {"A->B\nAB\n", 8}, {"A-\n", 7}, {"   \n", 7}, {"A->B\r\nA-\r\n", 8}, {"\r", 7},
  };
  for (const auto& [bytes, line] : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    std::istringstream in(bytes);
    try {
      relat dependencies(in, 7);
      ADD_FAILURE() << "accepted";
    } catch (const failure& f) {
      EXPECT_EQ(f.line(), line);
      EXPECT_FALSE(f.file().has_value());
    }
  }
}

// A stream that fails while it is read, as a disk or a directory would.
class brokenBuffer : public std::streambuf {
protected:
  int_type underflow() override { throw std::runtime_error("device gone"); }
};

TEST(Readers, ReportReadErrorsInsteadOfEndingTheBlock) {
  brokenBuffer buffer;
  std::istream in(&buffer);
  EXPECT_THROW(attrs{in}, failure);
  std::istream again(&buffer);
  EXPECT_THROW(relat{again}, failure);
}

TEST(Readers, InputThatDidNotOpenIsAFailureOfItsOwnKind) {
  // The program tells it as perror("ifstream()") would: the system's text.
  std::ifstream in("/nonexistent/fdpreserve-input");
  try {
    attrs schema(in);
    ADD_FAILURE() << "read a stream that did not open";
  } catch (const failure& f) {
    EXPECT_TRUE(f.unopenedInput());
    EXPECT_STREQ(f.what(), "No such file or directory");
    EXPECT_FALSE(f.file().has_value());
    EXPECT_EQ(f.line(), 0);
  }
  std::istringstream opened("A\n\nA->B\n");
  try {
    const relat dependencies(opened, 1);
    ADD_FAILURE() << "accepted a dependency block without a separator first";
  } catch (const failure& f) {
    EXPECT_FALSE(f.unopenedInput());
  }
}

TEST(Attrs, CountsComponentsAndHandsOutCopies) {
  model m("A,B,C\nA,B,C\nD\n");
  EXPECT_EQ(m.schema.numberOfAttrs(), 3);
  attrSet first = m.schema.current(0);
  EXPECT_EQ(first, set({"A", "B", "C"}));
  first.insert("Z");
  EXPECT_EQ(m.schema.current(0), set({"A", "B", "C"}));
  EXPECT_THROW(m.schema.current(3), std::out_of_range);
  EXPECT_THROW(m.schema.current(-1), std::out_of_range);
  EXPECT_EQ(model("").schema.numberOfAttrs(), 0);
  EXPECT_THROW(model("").schema.current(0), std::out_of_range);
}

} // namespace
