// Reading CSV tables into value codes: quoting, line ends, headers, nulls,
// and the rows and inputs that are refused, with their lines.
#include "csv_table.h"
#include "failure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Reads small CSV texts with readCsvTable() and compares the column names and, per column, one
// code for each row. Codes number the distinct values of a column from 0 in order of first
// appearance, so the expected lists can be written down by hand. Separate tests take inputs that
// are read under various options, a column with thousands of repeated values, inputs refused with
// a line and a reason, and bad rows that are left out on request. The option helpers start from
// the defaults and change only what a case needs.
struct readCase {
  const char* what;
  std::string bytes;
  csvOptions options;
  std::vector<std::string> columns;
  std::vector<valueCodes> codes; // per column
};

csvOptions with(char separator) {
  csvOptions o;
  o.separator = separator;
  return o;
}

// With `distinct` false the tokens and the empty field share one code. With it true each null gets
// a code of its own: the fields empty, empty, NA, x, x read as 0, 1, 2, 3, 3.
csvOptions nulls(std::vector<std::string> tokens, bool distinct = false) {
  csvOptions o;
  o.nullTokens = std::move(tokens);
  o.nullDistinct = distinct;
  return o;
}

// The first row then counts as data, and the columns are named by their place, c1, c2 and so on.
csvOptions noHeader() {
  csvOptions o;
  o.header = false;
  return o;
}

// Codes are compared as numbers, not just for which rows agree: a column holding 1, 2, 1 must read
// 0, 1, 0.
TEST(CsvTable, ReadsValuesAsCodesPerColumn) {
  const std::vector<readCase> cases = {
      {"LF", "a,b\n1,x\n2,x\n1,y\n", {}, {"a", "b"}, {{0, 1, 0}, {0, 0, 1}}},
      {"CR LF, no line end at the end", "a,b\r\n1,x\r\n1,y", {}, {"a", "b"}, {{0, 0}, {0, 1}}},
      {"byte order mark", "\xEF\xBB\xBFname\nx\ny\nx\n", {}, {"name"}, {{0, 1, 0}}},
      {"quoted separators, quotes and line ends",
       "\"a,1\",b\n"
       "\"x,y\",\"say \"\"hi\"\"\"\n"
       "x,\"two\nlines\"\n"
       "\"x\",\"two\r\nlines\"\n"
       "\"x,y\",\"say \"\"hi\"\"\"\n",
       {},
       {"a,1", "b"},
       {{0, 1, 1, 0}, {0, 1, 2, 0}}},
      {"raw bytes: no trimming, no numbers",
       "a\n1\n1.0\n1 \n 1\n1\n\xFC\nu\n",
       {},
       {"a"},
       {{0, 1, 2, 3, 0, 4, 5}}},
      {"a lone CR is a byte of its field", "a\nx\ry\nx\n", {}, {"a"}, {{0, 1}}},
      {"empty fields are equal nulls",
       "a,b\n,1\n,2\n\"\",3\nx,\n",
       {},
       {"a", "b"},
       {{0, 0, 0, 1}, {0, 1, 2, 3}}},
      {"a trailing separator ends with an empty field",
       "a,b\n1,\n2,\n",
       {},
       {"a", "b"},
       {{0, 1}, {0, 0}}},
      {"null tokens equal the empty field",
       "a,b\nNA,1\n,2\nx,3\nNULL,4\n",
       nulls({"NA", "NULL"}),
       {"a", "b"},
       {{0, 0, 1, 0}, {0, 1, 2, 3}}},
      {"distinct nulls equal nothing",
       "a,b\n,1\n,1\nNA,1\nx,1\nx,1\n",
       nulls({"NA"}, true),
       {"a", "b"},
       {{0, 1, 2, 3, 3}, {0, 0, 0, 0, 0}}},
      {"no header", "1,2\n1,3\n", noHeader(), {"c1", "c2"}, {{0, 0}, {0, 1}}},
      {"semicolon", "a;b\n1,2;3\n1,2;4\n", with(';'), {"a", "b"}, {{0, 0}, {0, 1}}},
      {"tab", "a\tb\nx y\t1\n", with('\t'), {"a", "b"}, {{0}, {0}}},
      {"bar, comma as a byte", "a|b\n\"1|2\"|,\n", with('|'), {"a", "b"}, {{0}, {0}}},
      {"empty lines are no rows", "a,b\n\n1,2\r\n\r\n3,4\n\n", {}, {"a", "b"}, {{0, 1}, {0, 1}}},
      {"a header alone", "a,b\n", {}, {"a", "b"}, {{}, {}}},
      {"names as they are",
       "\" a\",\"b-c\",,a\n1,2,3,4\n",
       {},
       {" a", "b-c", "", "a"},
       {{0}, {0}, {0}, {0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const csvTable read = readCsvTable(c.bytes, c.options);
    EXPECT_EQ(read.table.columns, c.columns);
    EXPECT_EQ(read.table.codes, c.codes);
    // A header alone gives each column an empty code list and so 0 rows; the test for no columns
    // guards the access to the first one.
    EXPECT_EQ(read.table.rows, c.codes.empty() ? 0 : c.codes[0].size());
    EXPECT_TRUE(read.skipped.empty());
  }
}

TEST(CsvTable, EqualValuesGetEqualCodesAmongManyDistinctOnes) {
  // Enough distinct values that the table of each column grows many times.
  std::string bytes = "k,v\n";
  std::vector<std::string> values;
  for (int i = 0; i < 20000; ++i) {
    // 7919 and 3001 have no common factor, so the first 3001 rows bring every value once, in
    // scattered order (0, 1917, 833, ...), and later rows repeat them. The largest product, 19999
    // * 7919, still fits a 32-bit int.
    values.push_back("value " + std::to_string(i * 7919 % 3001));
    bytes.append(std::to_string(i)).append(",").append(values.back()).append("\n");
  }
  const csvTable read = readCsvTable(bytes, {});
  ASSERT_EQ(read.table.rows, values.size());
  const valueCodes& v = read.table.codes[1];
  // The row count stands for a value not met yet, as no row has that number.
  std::vector<std::size_t> firstOf(3001, values.size());
  std::uint32_t next = 0;
  for (std::size_t row = 0; row < values.size(); ++row) {
    // Drops the six characters of "value " to get the number back.
    const auto value = static_cast<std::size_t>(std::stoi(values[row].substr(6)));
    if (firstOf[value] == values.size()) {
      firstOf[value] = row;
      // The macro evaluates its arguments once, so `next` moves on by one for each new value.
      ASSERT_EQ(v[row], next++) << "row " << row; // codes in order of first appearance
    } else {
      ASSERT_EQ(v[row], v[firstOf[value]]) << "row " << row;
    }
  }
  // The keys are all different, so the last of 20,000 rows has the code 19999.
  EXPECT_EQ(read.table.codes[0].back(), 19999U);
}

struct refusedCase {
  const char* what;
  std::string bytes;
  csvOptions options;
  // Counted from 1 with the header included; 0 where the input holds no row and no single line is
  // to blame.
  long line;
  std::string reason;
};

TEST(CsvTable, RefusesWhatIsNoTableWithItsLine) {
  const std::vector<refusedCase> cases = {
      {"unclosed quote, told where it opened",
       "a,b\n1,\"open\n2,3\n",
       {},
       2,
       "a quoted field (field 2) is not closed by the end of the input"},
      {"quote inside an unquoted field",
       "a\nab\"c\n",
       {},
       2,
       "a quote inside an unquoted field (field 1); a field that holds quotes is quoted whole, "
       "its quotes doubled"},
      {"text after a closing quote",
       "a,b\n1,\"x\"y\n",
       {},
       2,
       "text after the closing quote of field 2; a field that holds quotes is quoted whole, its "
       "quotes doubled"},
      {"NUL byte", "a,b\n1,2\n3,\0\n"s, {}, 3, "a NUL byte: probably not a CSV text file"},
      {"too many fields", "a,b\n1,2\n1,2,3\n", {}, 3, "3 fields, where the header has 2"},
      {"too few fields, no header", "1,2\n3\n", noHeader(), 2,
       "1 field, where the first row has 2"},
      {"lines counted inside quotes",
       "a,b\n\"x\ny\",1\n1\n",
       {},
       4,
       "1 field, where the header has 2"},
      {"empty input", "", {}, 0, "the input holds no row, so the table has no columns"},
      {"a byte order mark and empty lines",
       "\xEF\xBB\xBF\n\r\n",
       {},
       0,
       "the input holds no row, so the table has no columns"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      readCsvTable(c.bytes, c.options);
      // Reached only when nothing was thrown, so an input that is read after all fails its case.
      ADD_FAILURE() << "read without a failure";
    } catch (const failure& why) {
      EXPECT_EQ(why.line(), c.line);
      EXPECT_EQ(std::string(why.what()), c.reason);
      // The reader is given bytes and no file name, so the failure can name no file.
      EXPECT_FALSE(why.file().has_value());
    }
  }
}

TEST(CsvTable, LeavesOutBadRowsWhenAskedAndSaysWhich) {
  csvOptions o;
  o.skipBadRows = true;
  const csvTable read = readCsvTable("a,b\n1,2\n1\n3,4\n5,6,7\n1,3\n", o);
  EXPECT_EQ(read.table.rows, 3U);
  // Rows left out must use up no codes. Column b keeps 2, 4 and 3; had the 6 of the long row been
  // coded, the last value would read 3 instead of 2.
  EXPECT_EQ(read.table.codes, (std::vector<valueCodes>{{0, 1, 0}, {0, 1, 2}}));
  ASSERT_EQ(read.skipped.size(), 2U);
  // Lines are those of the input, header and left-out rows included, not positions among the rows
  // kept.
  EXPECT_EQ(read.skipped[0].line, 3);
  EXPECT_EQ(read.skipped[0].message, "1 field, where the header has 2; row left out");
  EXPECT_EQ(read.skipped[1].line, 5);
  EXPECT_EQ(read.skipped[1].message, "3 fields, where the header has 2; row left out");
}

} // namespace
