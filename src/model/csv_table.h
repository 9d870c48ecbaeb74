// Reading a CSV table into value codes (coded_table.h), as people write
// such tables: fields quoted or not (RFC 4180: a quoted field may hold the
// separator, doubled quotes and line ends), rows ended by LF or CR LF, a
// header row of names unless told there is none, a UTF-8 byte order mark
// skipped. A line with no byte at all is no row.
//
// Values are compared as raw bytes, without trimming or any other reading:
// "1" and "1.0" differ, as do "a" and "a ". A null is an empty field (quoted
// or not) or a field equal to one of the null tokens; nulls equal each other
// unless `nullDistinct`, and then each null differs from every value, every
// other null included.
#pragma once

#include "coded_table.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct csvOptions {
  // The byte between fields.
  char separator = ',';
  // The first row names the columns; else they are named c1, c2, ...
  bool header = true;
  // A row with another number of fields than the first is left out with a
  // warning, instead of ending the reading.
  bool skipBadRows = false;
  // Fields that stand for a null besides the empty one.
  std::vector<std::string> nullTokens;
  bool nullDistinct = false;
};

// A row left out under skipBadRows: the line it begins on, and why.
struct csvWarning {
  long line = 0;
  std::string message;
};

// The table read, and the rows left out, in the order of their lines.
struct csvTable {
  codedTable table;
  std::vector<csvWarning> skipped;
};

// Called now and then while reading, with the number of rows read so far.
using csvProgress = std::function<void(std::size_t rows)>;

// Reads `bytes` as a CSV table. Throws failure::ofInput() with the line
// concerned (1-based) for a quoted field that is not closed by the end of
// the input (the line where it began), a quote inside an unquoted field,
// bytes after a closing quote other than a separator or line end, a NUL
// byte (no text file), a row with another number of fields than the first
// (unless skipBadRows), and for an input without a single row (no columns).
// Memory grows with the table: the codes, and each column's distinct values.
csvTable readCsvTable(std::string_view bytes, const csvOptions& options,
                      const csvProgress& progress = {});
