#include "csv_table.h"

#include "failure.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

namespace {

// A hash of a field's bytes, a word at a time: fields are short, and every
// field of the table is hashed once.
std::uint64_t hashOf(std::string_view bytes) {
  constexpr std::uint64_t factor = 0x9E3779B97F4A7C15ULL;
  std::uint64_t h = bytes.size() * factor;
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + at, 8);
    h = (h ^ word) * factor;
    h ^= h >> 29;
  }
  if (at < bytes.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + at, bytes.size() - at);
    h = (h ^ word) * factor;
    h ^= h >> 29;
  }
  return (h ^ (h >> 32)) * factor;
}

// One column's codes: equal bytes get equal codes, numbered from 0 in order
// of first appearance. Holds each distinct value once, back to back, and an
// open-addressing table of them.
class valueCoder {
public:
  std::uint32_t code(std::string_view value) {
    if (2 * (entries_.size() + 1) > slots_.size()) {
      grow();
    }
    const std::uint64_t hash = hashOf(value);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t taken = slots_[slot];
      if (taken == 0) {
        slots_[slot] = static_cast<std::uint32_t>(entries_.size() + 1);
        entries_.push_back({hash, values_.size(), value.size(), next_});
        values_.append(value);
        return next_++;
      }
      const entry& e = entries_[taken - 1];
      if (e.hash == hash && e.size == value.size() &&
          std::string_view(values_).substr(e.start, e.size) == value) {
        return e.code;
      }
    }
  }

  // A code that no value has, nor will have.
  std::uint32_t fresh() { return next_++; }

private:
  struct entry {
    std::uint64_t hash;
    std::size_t start;
    std::size_t size;
    std::uint32_t code;
  };

  void grow() {
    slots_.assign(std::max<std::size_t>(16, 2 * slots_.size()), 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = 0; k < entries_.size(); ++k) {
      std::size_t slot = entries_[k].hash & mask;
      while (slots_[slot] != 0) {
        slot = (slot + 1) & mask;
      }
      slots_[slot] = static_cast<std::uint32_t>(k + 1);
    }
  }

  std::string values_;
  std::vector<entry> entries_;
  std::vector<std::uint32_t> slots_; // an entry's index + 1, or 0 where free
  std::uint32_t next_ = 0;
};

// A field of the row being read: a piece of the input, or of the copies of
// the quoted fields that held doubled quotes.
struct fieldPlace {
  bool copied;
  std::size_t start;
  std::size_t size;
};

// Cuts the input into rows of fields, counting lines as it goes.
class rowReader {
public:
  rowReader(std::string_view bytes, char separator) : bytes_(bytes), separator_(separator) {
    if (bytes_.starts_with("\xEF\xBB\xBF")) {
      at_ = 3;
    }
    for (const char c : {separator, '\n', '\r', '"'}) {
      special_[static_cast<unsigned char>(c)] = true;
    }
  }

  // Reads the next row, passing lines with no byte; false at the end.
  bool next() {
    skipEmptyLines();
    if (at_ == bytes_.size()) {
      return false;
    }
    rowLine_ = line_;
    places_.clear();
    copies_.clear();
    for (;;) {
      if (bytes_[at_] == '"') {
        readQuoted();
      } else {
        readPlain();
      }
      if (at_ == bytes_.size()) {
        break;
      }
      if (bytes_[at_] == separator_) {
        ++at_;
        if (at_ == bytes_.size()) {
          places_.push_back({false, at_, 0}); // the empty last field
          break;
        }
        continue;
      }
      at_ += bytes_[at_] == '\r' ? 2 : 1; // a line end: LF or CR LF
      ++line_;
      break;
    }
    return true;
  }

  std::size_t fields() const { return places_.size(); }
  std::string_view field(std::size_t k) const {
    const fieldPlace& p = places_[k];
    return (p.copied ? std::string_view(copies_) : bytes_).substr(p.start, p.size);
  }
  long rowLine() const { return rowLine_; }

private:
  bool lineEndAt(std::size_t at) const {
    return bytes_[at] == '\n' ||
           (bytes_[at] == '\r' && at + 1 < bytes_.size() && bytes_[at + 1] == '\n');
  }

  void skipEmptyLines() {
    while (at_ < bytes_.size() && lineEndAt(at_)) {
      at_ += bytes_[at_] == '\r' ? 2 : 1;
      ++line_;
    }
  }

  std::string fieldNumber() const { return "field " + std::to_string(places_.size() + 1); }

  // Up to the separator or the line end, which it stops at. Most bytes are
  // none of the four that end or break a field, which one lookup tells.
  void readPlain() {
    const std::size_t start = at_;
    for (; at_ < bytes_.size(); ++at_) {
      const char c = bytes_[at_];
      if (!special_[static_cast<unsigned char>(c)]) {
        continue;
      }
      if (c == separator_ || lineEndAt(at_)) {
        break;
      }
      if (c == '"') {
        throw failure::ofInput("a quote inside an unquoted field (" + fieldNumber() +
                                   "); a field that holds quotes is quoted whole, "
                                   "its quotes doubled",
                               line_);
      }
    }
    places_.push_back({false, start, at_ - start});
  }

  // From the opening quote past the closing one, which the separator or the
  // line end must follow.
  void readQuoted() {
    const long startLine = line_;
    ++at_;
    std::size_t start = at_;
    std::optional<std::size_t> copied; // where the copy begins, once there is one
    for (;;) {
      const std::size_t quote = bytes_.find('"', at_);
      if (quote == std::string_view::npos) {
        throw failure::ofInput("a quoted field (" + fieldNumber() +
                                   ") is not closed by the end of the input",
                               startLine);
      }
      line_ += std::count(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                          bytes_.begin() + static_cast<std::ptrdiff_t>(quote), '\n');
      at_ = quote + 1;
      if (at_ < bytes_.size() && bytes_[at_] == '"') {
        // A doubled quote stands for one: the field is copied without the other.
        if (!copied) {
          copied = copies_.size();
        }
        copies_.append(bytes_.substr(start, at_ - start));
        ++at_;
        start = at_;
        continue;
      }
      if (copied) {
        copies_.append(bytes_.substr(start, quote - start));
        places_.push_back({true, *copied, copies_.size() - *copied});
      } else {
        places_.push_back({false, start, quote - start});
      }
      break;
    }
    if (at_ < bytes_.size() && bytes_[at_] != separator_ && !lineEndAt(at_)) {
      places_.pop_back();
      throw failure::ofInput("text after the closing quote of " + fieldNumber() +
                                 "; a field that holds quotes is quoted whole, its quotes doubled",
                             line_);
    }
  }

  std::string_view bytes_;
  char separator_;
  std::array<bool, 256> special_{};
  std::size_t at_ = 0;
  long line_ = 1;
  long rowLine_ = 0;
  std::vector<fieldPlace> places_;
  std::string copies_;
};

// A NUL byte is in no text, and a binary file holds many.
void refuseNul(std::string_view bytes) {
  const void* nul = std::memchr(bytes.data(), '\0', bytes.size());
  if (nul == nullptr) {
    return;
  }
  const auto at = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data());
  const long line =
      1 + std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at), '\n');
  throw failure::ofInput("a NUL byte: probably not a CSV text file", line);
}

// The codes of every column, and how nulls are told apart from values.
class tableCoder {
public:
  tableCoder(const csvOptions& options, std::size_t columns)
      : options_(options), coders_(columns), nullCodes_(columns) {}

  std::uint32_t code(std::size_t column, std::string_view value) {
    if (!isNull(value)) {
      return coders_[column].code(value);
    }
    if (options_.nullDistinct) {
      return coders_[column].fresh();
    }
    auto& null = nullCodes_[column];
    if (!null) {
      null = coders_[column].fresh();
    }
    return *null;
  }

private:
  bool isNull(std::string_view value) const {
    return value.empty() || std::find(options_.nullTokens.begin(), options_.nullTokens.end(),
                                      value) != options_.nullTokens.end();
  }

  const csvOptions& options_;
  std::vector<valueCoder> coders_;
  std::vector<std::optional<std::uint32_t>> nullCodes_;
};

} // namespace

csvTable readCsvTable(std::string_view bytes, const csvOptions& options,
                      const csvProgress& progress) {
  refuseNul(bytes);
  rowReader rows(bytes, options.separator);
  if (!rows.next()) {
    throw failure::ofInput("the input holds no row, so the table has no columns");
  }
  csvTable read;
  codedTable& table = read.table;
  const std::size_t columns = rows.fields();
  for (std::size_t c = 0; c < columns; ++c) {
    table.columns.push_back(options.header ? std::string(rows.field(c))
                                           : std::string("c").append(std::to_string(c + 1)));
  }
  table.codes.resize(columns);
  tableCoder coder(options, columns);
  const std::string first = options.header ? "the header has" : "the first row has";
  for (bool more = !options.header; more || rows.next(); more = false) {
    if (rows.fields() != columns) {
      std::string reason =
          std::to_string(rows.fields()) + (rows.fields() == 1 ? " field" : " fields");
      reason.append(", where ").append(first).append(" ").append(std::to_string(columns));
      if (!options.skipBadRows) {
        throw failure::ofInput(reason, rows.rowLine());
      }
      read.skipped.push_back({rows.rowLine(), reason + "; row left out"});
      continue;
    }
    for (std::size_t c = 0; c < columns; ++c) {
      table.codes[c].push_back(coder.code(c, rows.field(c)));
    }
    ++table.rows;
    if (progress && table.rows % 65536 == 0) {
      progress(table.rows);
    }
  }
  return read;
}
