#include "discover.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Whether no two rows agree on `left` and differ on `right`.
bool holds(const codedTable& table, const std::vector<columnId>& left, columnId right) {
  std::unordered_map<std::string, std::uint32_t> seen;
  std::string key;
  for (std::size_t row = 0; row < table.rows; ++row) {
    key.clear();
    for (const columnId c : left) {
      const std::uint32_t code = table.codes[c][row];
      key.append(reinterpret_cast<const char*>(&code), sizeof code);
    }
    const auto [at, fresh] = seen.emplace(key, table.codes[right][row]);
    if (!fresh && at->second != table.codes[right][row]) {
      return false;
    }
  }
  return true;
}

// Whether no two rows agree on `left`.
bool unique(const codedTable& table, const std::vector<columnId>& left) {
  std::unordered_map<std::string, std::uint32_t> seen;
  std::string key;
  for (std::size_t row = 0; row < table.rows; ++row) {
    key.clear();
    for (const columnId c : left) {
      const std::uint32_t code = table.codes[c][row];
      key.append(reinterpret_cast<const char*>(&code), sizeof code);
    }
    if (!seen.emplace(key, 0).second) {
      return false;
    }
  }
  return true;
}

bool contains(const std::vector<columnId>& big, const std::vector<columnId>& small) {
  return std::includes(big.begin(), big.end(), small.begin(), small.end());
}

} // namespace

discovery discoverDependencies(const codedTable& table, const discoveryOptions& options) {
  discovery found;
  const auto columns = static_cast<columnId>(table.columns.size());
  const std::size_t largest =
      std::min<std::size_t>(options.maxLeft.value_or(columns), columns == 0 ? 0 : columns - 1);
  for (columnId right = 0; right < columns; ++right) {
    std::vector<std::vector<columnId>> lefts;
    for (std::size_t size = 0; size <= largest; ++size) {
      std::vector<bool> chosen(columns - 1, false);
      std::fill(chosen.begin(), chosen.begin() + static_cast<std::ptrdiff_t>(size), true);
      do {
        std::vector<columnId> left;
        for (columnId i = 0; i + 1 < columns; ++i) {
          if (chosen[i]) {
            left.push_back(i < right ? i : i + 1);
          }
        }
        const bool minimal = std::none_of(lefts.begin(), lefts.end(),
                                          [&](const auto& l) { return contains(left, l); });
        if (minimal && holds(table, left, right)) {
          lefts.push_back(left);
        }
      } while (std::prev_permutation(chosen.begin(), chosen.end()));
    }
    std::sort(lefts.begin(), lefts.end(), [](const auto& x, const auto& y) {
      return x.size() != y.size() ? x.size() < y.size() : x < y;
    });
    for (auto& left : lefts) {
      found.dependencies.push_back({std::move(left), right});
    }
  }
  if (options.keys) {
    std::vector<columnId> all(columns);
    for (columnId c = 0; c < columns; ++c) {
      all[c] = c;
    }
    found.equalRows = !unique(table, all);
    const std::size_t widest = std::min<std::size_t>(options.maxLeft.value_or(columns), columns);
    for (std::size_t size = 0; size <= widest && !found.equalRows; ++size) {
      std::vector<bool> chosen(columns, false);
      std::fill(chosen.begin(), chosen.begin() + static_cast<std::ptrdiff_t>(size), true);
      do {
        std::vector<columnId> key;
        for (columnId i = 0; i < columns; ++i) {
          if (chosen[i]) {
            key.push_back(i);
          }
        }
        const bool minimal = std::none_of(found.keys.begin(), found.keys.end(),
                                          [&](const auto& k) { return contains(key, k); });
        if (minimal && unique(table, key)) {
          found.keys.push_back(key);
        }
      } while (std::prev_permutation(chosen.begin(), chosen.end()));
    }
    std::sort(found.keys.begin(), found.keys.end(), [](const auto& x, const auto& y) {
      return x.size() != y.size() ? x.size() < y.size() : x < y;
    });
  }
  found.complete =
      largest + 1 >= columns && (!options.keys || options.maxLeft.value_or(columns) >= columns);
  found.wholeUpTo = found.complete ? columns : largest;
  return found;
}
