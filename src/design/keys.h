// The candidate keys of a schema.
#pragma once

#include "oracle.h"

#include <cstddef>
#include <span>
#include <vector>

// How many steps the search for the keys of U may take (dependencies and
// names looked at, names of keys compared): far beyond what schemas of tens
// of thousands of tables need.
constexpr std::size_t keyBudget = std::size_t{1} << 26;

// The candidate keys of U under `cover`, at most `most` of them, each sorted
// by id, in the order found; `complete` says whether these are all. When the
// search needed more than `budget` steps, it stops with the
// keys found so far (none, if the first was not complete), and `budget` is
// set; otherwise it is 0. Each new key is compared with those found, name by
// name, and those steps count too.
struct keyList {
  std::vector<std::vector<nameId>> keys;
  bool complete = true;
  std::size_t budget = 0;
};
keyList candidateKeys(std::size_t nameCount, std::span<const singleDependency> cover,
                      std::size_t most, std::size_t budget = keyBudget);

// One key of U under `cover`, sorted by id, whatever the size of U: from all
// of U, each name in id order dropped where the names left still derive it;
// so at most one closure per name (only the names that no dependency yields
// are never tried: every key holds them).
std::vector<nameId> oneKey(std::size_t nameCount, std::span<const singleDependency> cover);
