// The names under which a table's columns are written in the input format
// of the other programs (input.h), which cannot hold every name a table
// may have: a "," ends a name, a "-" ends a left-hand side, a line end or a
// NUL ends a line, blanks at either end of a name are easily misread (and
// warned about), and so are control bytes. Two columns of one name would be
// one attribute.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One column written under another name than the table gives it.
struct columnRenaming {
  std::size_t column = 0; // from 0
  std::string from;
  std::string to;
};

// The names to write, one per column in order, all distinct, and the
// columns renamed for it, in column order.
struct writableNames {
  std::vector<std::string> names;
  std::vector<columnRenaming> renamed;
};

// Each byte that the format cannot hold is replaced by "_": ",", control
// bytes (below 0x20, and 0x7F) but a tab inside a name, a blank (space or
// tab) at either end, and "-" when `dashes` is false (the column may stand
// on a left side). An empty name becomes "cN", N its column's place from 1.
// A name that another column keeps unchanged, or that an earlier column
// took, gets "_2", "_3", ... added until it is unique.
writableNames writableNamesOf(const std::vector<std::string>& columns, bool dashes = false);
