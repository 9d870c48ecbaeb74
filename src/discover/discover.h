// The discovery of every minimal functional dependency that holds in a table
// of data, and of its minimal keys.
//
// A dependency X -> a holds when no two rows agree on every column of X and
// differ on a; it is minimal when no proper subset of X does it too, and
// non-trivial when a is not in X. Every such dependency is found, not a
// sample of them, unless a bound (size of left sides, time) cuts the search,
// and then the answer says which sizes are whole.
#pragma once

#include "coded_table.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// A column's place in the table, from 0.
using columnId = std::uint32_t;

// left -> right, the left side sorted by column and without `right`.
struct foundDependency {
  std::vector<columnId> left;
  columnId right = 0;

  friend bool operator==(const foundDependency&, const foundDependency&) = default;
};

// How far a search has come, for a progress line: what it is doing, and a
// count of it (rows compared, candidates checked).
using discoveryProgress = std::function<void(std::string_view what, std::size_t count)>;

struct discoveryOptions {
  // Left sides of at most this many columns; none when empty.
  std::optional<std::size_t> maxLeft;
  // The search stops cleanly once this much time has passed; none when empty.
  std::optional<std::chrono::steady_clock::duration> timeLimit;
  // Also find the minimal keys of the table.
  bool keys = false;
  // Threads that may check candidates against the data; 1 keeps it on the
  // calling thread.
  unsigned threads = 1;
  // Called now and then from the calling thread; may be empty.
  discoveryProgress progress;
};

// What a search found. `dependencies` are ordered by right-hand column, then
// by the size of the left side, then by the left side's columns in order.
// Every dependency whose left side has at most `wholeUpTo` columns is there;
// `complete` says that all are (no bound cut the search), and then
// `wholeUpTo` is the number of columns.
struct discovery {
  std::vector<foundDependency> dependencies;
  // When asked: the minimal keys (sets of columns on which no two rows
  // agree), ordered by size, then by columns. None when two rows are equal,
  // and then `equalRows` says so.
  std::vector<std::vector<columnId>> keys;
  bool equalRows = false;
  bool complete = true;
  std::size_t wholeUpTo = 0;
};

// Every minimal non-trivial dependency of `table` within the options' bounds.
// With no rows, or one, every column depends on the empty set.
discovery discoverDependencies(const codedTable& table, const discoveryOptions& options = {});
