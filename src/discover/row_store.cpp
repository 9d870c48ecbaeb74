/*
 * Copies the table's codes into one row-major array and groups each column's rows by code,
 * dropping values that occur once. Agree sets and the test for equal rows then read only the row
 * array, while the clusters serve those who need rows that share a value.
 */
#include "row_store.h"

#include <algorithm>
#include <unordered_set>

rowStore::rowStore(const codedTable& table)
    : rows_(table.rows), columns_(table.columns.size()), codes_(rows_ * columns_),
      members_(columns_), starts_(columns_) {
  for (columnId c = 0; c < columns_; ++c) {
    const valueCodes& column = table.codes[c];
    std::uint32_t values = 0;
    for (std::size_t r = 0; r < rows_; ++r) {
      codes_[r * columns_ + c] = column[r];
      values = std::max(values, column[r] + 1);
    }
    // Rows bucketed by code, counting first, so each cluster keeps row order.
    std::vector<std::size_t> count(std::size_t{values} + 1, 0);
    for (std::size_t r = 0; r < rows_; ++r) {
      // Code v is counted at v + 1. Codes 0, 1, 0, 2, 1 give counts 0, 2, 2, 1, then starts 0, 2,
      // 4 and members 0, 2, 1, 4; row 3 is alone and left out.
      ++count[column[r] + 1];
    }
    std::vector<std::size_t> at(values + 1, 0);
    std::size_t kept = 0;
    for (std::uint32_t v = 0; v < values; ++v) {
      at[v] = kept;
      if (count[v + 1] >= 2) {
        starts_[c].push_back(kept);
        kept += count[v + 1];
        largest_ = std::max(largest_, count[v + 1]);
      }
    }
    // The closing start gives the last cluster its end, and a column without clusters a count of
    // zero.
    starts_[c].push_back(kept);
    members_[c].resize(kept);
    for (std::size_t r = 0; r < rows_; ++r) {
      if (count[column[r] + 1] >= 2) {
        members_[c][at[column[r]]++] = static_cast<std::uint32_t>(r);
      }
    }
  }
}

void rowStore::agreeSet(std::size_t r, std::size_t s, std::span<setWord> set) const {
  // Callers reuse the buffer, and the loop below only sets bits.
  std::fill(set.begin(), set.end(), 0);
  const std::uint32_t* x = codes_.data() + r * columns_;
  const std::uint32_t* y = codes_.data() + s * columns_;
  for (std::size_t c = 0; c < columns_; ++c) {
    set[c / 64] |= static_cast<setWord>(x[c] == y[c]) << (c % 64);
  }
}

bool rowStore::hasEqualRows() const {
  struct rowHash {
    const rowStore* store;
    std::size_t operator()(std::size_t r) const {
      std::uint64_t h = 0x9E3779B97F4A7C15;
      for (const std::uint32_t code : store->row(r)) {
        h = (h ^ code) * 0x100000001B3;
      }
      return static_cast<std::size_t>(h ^ h >> 29);
    }
  };
  struct rowEqual {
    const rowStore* store;
    bool operator()(std::size_t r, std::size_t s) const {
      const auto x = store->row(r);
      const auto y = store->row(s);
      return std::equal(x.begin(), x.end(), y.begin());
    }
  };
  // Holds row numbers but hashes and compares the codes behind them, so an insert fails exactly
  // when an earlier row has equal codes; hash collisions are settled by rowEqual.
  std::unordered_set<std::size_t, rowHash, rowEqual> seen(rows_, rowHash{this}, rowEqual{this});
  for (std::size_t r = 0; r < rows_; ++r) {
    if (!seen.insert(r).second) {
      return true;
    }
  }
  return false;
}
