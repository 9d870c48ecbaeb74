// The forms in which fdexplain writes an explanation: the full text for one
// input, a summary line per input with a total, and a JSON document.
//
// Names are shown byte for byte. In text, a name that is empty or holds a
// blank, a control byte, or one of the bytes " { } that would blur where it
// begins and ends is quoted, with \" \\ \t \r and \xHH escapes inside the
// quotes. JSON strings are valid UTF-8 whatever the input bytes: a byte
// string that is not valid UTF-8 as a whole is read as ISO 8859-1.
#pragma once

#include "explain.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Gathers output in a large buffer and hands it on in large pieces, so that a
// million lines cost a few writes. Only flush() hands anything on, and the
// destructor does not: the owner decides, and looks at, every write.
class outputBuffer {
public:
  using sink = std::function<void(std::string_view)>;
  explicit outputBuffer(sink to, std::size_t capacity = std::size_t{1} << 20);

  void put(std::string_view bytes) {
    if (buffer_.size() + bytes.size() > capacity_) {
      flush();
    }
    buffer_.append(bytes);
  }
  void put(char byte) { put(std::string_view(&byte, 1)); }
  void putNumber(unsigned long long number);
  void flush();

private:
  sink to_;
  std::size_t capacity_;
  std::string buffer_;
};

// A name as the text shows it (see above).
void putName(outputBuffer& out, std::string_view name);
// A set of names as the text shows it: {a, b}, in byte order.
void putNames(outputBuffer& out, const nameTable& names, std::span<const nameId> ids);
// `bytes` as a JSON string, quotes included.
void putJsonString(outputBuffer& out, std::string_view bytes);

// The dependency whose trace is asked for, with its trace.
struct tracedDependency {
  std::size_t dependency;
  std::vector<explanation::stage> stages;
};

// The full explanation of one input: every dependency with both verdicts,
// the trace if one is given, and the overall verdicts.
void writeText(outputBuffer& out, std::string_view fileName, const inputFile& input,
               const explanation& explained, const tracedDependency* traced);

// Counts of the inputs seen, for the total.
struct tally {
  void add(const explanation& explained);
  void addUnchecked() { ++files, ++unchecked; }
  unsigned long long files = 0, stagedPreserved = 0, stagedLost = 0, textbookPreserved = 0,
                     textbookLost = 0, unchecked = 0;
};

// One line per input, and the closing total.
void writeSummary(outputBuffer& out, std::string_view fileName, const inputFile& input,
                  const explanation& explained);
void writeUnchecked(outputBuffer& out, std::string_view fileName, std::string_view reason);
void writeTotal(outputBuffer& out, const tally& seen);

// One JSON document, {"files": [...], "total": {...}}, one object per input.
class jsonDocument {
public:
  explicit jsonDocument(outputBuffer& out);
  void add(std::string_view fileName, const inputFile& input, const explanation& explained,
           const tracedDependency* traced);
  void addUnchecked(std::string_view fileName, std::string_view reason);
  void finish(const tally& seen);

private:
  void next();
  outputBuffer& out_;
  bool first_ = true;
};
