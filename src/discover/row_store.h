// A table's codes row by row, and the stripped partition of each column: its
// clusters of two or more rows with equal codes (a row alone in its value
// cannot agree with another on any set holding that column).
#pragma once

#include "coded_table.h"
#include "column_sets.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class rowStore {
public:
  explicit rowStore(const codedTable& table);

  std::size_t rows() const { return rows_; }
  std::size_t columns() const { return columns_; }
  std::span<const std::uint32_t> row(std::size_t r) const {
    return {codes_.data() + r * columns_, columns_};
  }
  std::uint32_t code(std::size_t r, columnId c) const { return codes_[r * columns_ + c]; }

  // The clusters of column c, each a run of rows in increasing order.
  std::size_t clusterCount(columnId c) const { return starts_[c].size() - 1; }
  std::span<const std::uint32_t> cluster(columnId c, std::size_t k) const {
    return {members_[c].data() + starts_[c][k], starts_[c][k + 1] - starts_[c][k]};
  }
  // How many rows lie in column c's clusters.
  std::size_t clusteredRows(columnId c) const { return members_[c].size(); }
  // The size of the largest cluster of any column.
  std::size_t largestCluster() const { return largest_; }
  // Whether every row has the same code in column c.
  bool constant(columnId c) const {
    return rows_ <= 1 || (members_[c].size() == rows_ && clusterCount(c) == 1);
  }

  // The columns on which rows r and s agree, into `set` (wordsFor(columns())).
  void agreeSet(std::size_t r, std::size_t s, std::span<setWord> set) const;
  // Whether two rows agree on every column.
  bool hasEqualRows() const;

private:
  std::size_t rows_;
  std::size_t columns_;
  std::vector<std::uint32_t> codes_;
  std::vector<std::vector<std::uint32_t>> members_;
  std::vector<std::vector<std::size_t>> starts_;
  std::size_t largest_ = 0;
};
