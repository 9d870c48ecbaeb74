// The forms in which fdexplain writes an explanation: the full text for one
// input, a summary line per input with a total, and a JSON document.
//
// Names are shown byte for byte. In text, a name that is empty or holds a
// blank, a control byte, or one of the bytes " { } that would blur where it
// begins and ends is quoted, with \" \\ \t \r and \xHH escapes inside the
// quotes. JSON strings are valid UTF-8 whatever the input bytes: a byte
// string that is not valid UTF-8 as a whole is read as ISO 8859-1 (json.h).
#pragma once

#include "explain.h"
#include "json.h"
#include "lint.h"
#include "output.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A name as the text shows it (see above).
void putName(outputBuffer& out, std::string_view name);
// A set of names as the text shows it: {a, b}, in byte order.
void putNames(outputBuffer& out, const nameTable& names, std::span<const nameId> ids);

// How much of a trace is written: a trace grows with the cube of the number
// of components (a 14 KB input can ask for 2 GB), so past so many lines or
// names shown, far beyond what anyone reads, the rest is left out, and said
// to be. JSON counts its entries as the text counts lines: a stage's
// opening, each step, a stage's end.
struct traceLimit {
  std::uint64_t lines = 100'000;
  std::uint64_t names = 10'000'000;
  // The whole trace, whatever its length.
  static constexpr traceLimit none() {
    return {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max()};
  }
};

// The dependency whose trace is asked for: the trace is written as it is
// made, within `limit`.
struct tracedDependency {
  std::size_t dependency;
  traceLimit limit;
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

// The object of an input that was not analysed, on a line of its own:
// {"file": NAME, "error": REASON}, as fdexplain's and fddesign's documents
// both hold it.
void putJsonFailure(jsonWriter& json, std::string_view fileName, std::string_view reason);

// One JSON document, {"files": [...], "total": {...}}, one object per input.
class jsonDocument {
public:
  explicit jsonDocument(outputBuffer& out);
  // The object of one input. Its list of dependencies holds every one, or
  // when `listed` is given, those (indices into the input's list), in that
  // order: for a reader that cannot take a million of them. With `warnings`,
  // the input's warnings too (warning_writers.h).
  void add(std::string_view fileName, const inputFile& input, const explanation& explained,
           const tracedDependency* traced,
           std::optional<std::span<const std::size_t>> listed = std::nullopt,
           const lintFindings* warnings = nullptr);
  void addUnchecked(std::string_view fileName, std::string_view reason);
  void finish(const tally& seen);

private:
  jsonWriter json_;
};
