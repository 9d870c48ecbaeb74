// What fddiscover writes of a discovery (discover.h): the input file for
// the other programs, the lines that tell of it beside that file, and its
// JSON document. The names are the columns' names as written
// (column_names.h): distinct, and each one the input format can hold.
#pragma once

#include "column_names.h"
#include "discover.h"
#include "output.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What one run found in one table, as the writers take it.
struct discoveryReport {
  std::string_view file;      // the table, as named on the command line
  std::size_t rows = 0;       // the rows read (not those left out)
  const writableNames& names; // one per column
  const discovery& found;
  bool keysAsked = false;
};

// The input file: one component holding every column in order, the empty
// line, and every dependency found. One per line in the discovery's order
// (by right-hand column, then by the left side's size and columns), or,
// when `grouped`, one line per left side with its right-hand columns in
// order, the left sides by size and then by columns. A dependency with an
// empty left side is written "->a".
void writeDiscoveredInput(outputBuffer& out, const discoveryReport& report, bool grouped);

// The lines that go to the standard output when the input file went to a
// file of its own (`outputName`): what it holds, and the keys if asked.
//   OUTPUT: N columns, M minimal dependencies of TABLE (R rows)
//   minimal keys (K): {a, b}, {c}      or: minimal keys: none, two rows are equal
void writeDiscoverySummary(outputBuffer& out, const discoveryReport& report,
                           std::string_view outputName);

// The JSON document, one object:
//   {"file", "rows", "columns": [names], "dependencies": [{"left": [names],
//    "right": [name]}], "keys": [[names]] or null when not asked,
//    "equalRows": whether two rows are equal (so that there is no key),
//    "renamed": [{"column" (from 1), "from", "to"}], "complete": whether
//    every dependency is there, "completeUpTo": the left-side sizes that
//    are whole}
// one dependency a line.
void writeDiscoveryJson(outputBuffer& out, const discoveryReport& report);
