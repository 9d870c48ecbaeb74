// A table of data (a CSV file, say) as the discovery of its dependencies
// needs it: column names, and per column one code per row, equal codes for
// equal values. How values compare (raw bytes, what counts as null, whether
// nulls equal each other) is settled by whoever fills it in; the codes are
// all the discovery sees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A table's column of value codes, one per row: rows with equal codes have
// equal values in this column, and only those.
using valueCodes = std::vector<std::uint32_t>;

// Holds the names of the columns in their order, the number of rows, and for
// each column its codes (codes.size() == columns.size(), each of `rows`
// codes). Codes of a column run from 0 up, in order of first appearance.
struct codedTable {
  std::vector<std::string> columns;
  std::size_t rows = 0;
  std::vector<valueCodes> codes;
};
