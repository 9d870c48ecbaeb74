// fddiscover [OPTIONS] TABLE [OUTPUT]
//
// Finds every minimal functional dependency that holds in a CSV table, and
// writes them as an input file for fdpreserve, fdexplain and fddesign (to
// OUTPUT, or to the standard output), or as JSON. TABLE is only read.
#include "column_names.h"
#include "csv_table.h"
#include "discover.h"
#include "discovery_writers.h"
#include "failure.h"
#include "output_file.h"
#include "program.h"
#include "progress_line.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace {

constexpr std::string_view usage = "usage: fddiscover [OPTIONS] TABLE [OUTPUT]";

constexpr std::string_view help =
    R"(usage: fddiscover [OPTIONS] TABLE [OUTPUT]
Finds every minimal functional dependency X->a that holds in the CSV table
TABLE, and writes an input file for fdpreserve, fdexplain and fddesign into
OUTPUT (or on the standard output): one component of all the columns, the
empty line, the dependencies.

  --group           one line per left side, not one per dependency
  --json            write one JSON document instead of the input file
  --keys            also list the minimal keys of the table (beside OUTPUT,
                    or in the JSON document)
  --max-lhs K       only left sides of at most K columns
  --time-limit S    stop after S seconds, with what is complete by then
  --threads N       check candidates on N threads (default: up to 2)
  --no-header       the first row is data; the columns are c1, c2, ...
  --separator C     the byte between fields: , (default) ; | or tab
  --null TOKEN      a field TOKEN is a null too, as an empty one is
                    (may be given more than once)
  --null-distinct   a null equals nothing, not even another null
  --skip-bad-rows   leave out a row with the wrong number of fields, with
                    a warning, instead of stopping
  --help            show this help and exit
  --version         show the version and exit

A TABLE of - is the standard input; -- ends the options. Values are
compared as bytes; an empty field is a null, and nulls equal each other.
Column names that the input format cannot hold are written with "_" and
told on the standard error.
Exit status: 0 when OUTPUT holds every dependency asked for, 1 when the
time limit stopped the search first, 2 on any error. See fddiscover(1),
fddesign(1) and fdpreserve(1).
)";

constexpr programText text{"fddiscover", usage, help, "TABLE"};
constexpr std::string_view program = text.name;

struct options {
  bool group = false;
  bool json = false;
  bool keys = false;
  std::optional<std::size_t> maxLeft;
  std::optional<double> timeLimit;
  unsigned threads = 0; // 0: the default
  csvOptions csv;
  std::string table;
  std::optional<std::string> output;
};

// A whole number from 0 on, as --max-lhs takes it.
std::optional<std::size_t> wholeNumber(std::string_view value) {
  std::size_t number = 0;
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, number);
  if (value.empty() || error != std::errc() || stop != end) {
    return std::nullopt;
  }
  return number;
}

// Seconds, as --time-limit takes them: a number above 0, a fraction allowed.
std::optional<double> seconds(std::string_view value) {
  double number = 0;
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, number);
  if (value.empty() || error != std::errc() || stop != end || !(number > 0) || number > 1e9) {
    return std::nullopt;
  }
  return number;
}

std::optional<std::string> readSeparator(std::string_view value, options& o) {
  if (value == "tab" || value == "\t") {
    o.csv.separator = '\t';
  } else if (value == "," || value == ";" || value == "|") {
    o.csv.separator = value[0];
  } else {
    return "--separator takes , ; | or tab, not '" + std::string(value) + "'";
  }
  return std::nullopt;
}

std::variant<options, int> parse(int argc, char** argv) {
  options o;
  bool noHeader = false;
  const optionRule rules[] = {
      flagRule("--group", o.group),
      flagRule("--json", o.json),
      flagRule("--keys", o.keys),
      {"--max-lhs", "a NUMBER",
       [&](std::string_view value) -> std::optional<std::string> {
         o.maxLeft = wholeNumber(value);
         if (!o.maxLeft) {
           return "--max-lhs needs a number from 0 on, not '" + std::string(value) + "'";
         }
         return std::nullopt;
       }},
      {"--time-limit", "SECONDS",
       [&](std::string_view value) -> std::optional<std::string> {
         o.timeLimit = seconds(value);
         if (!o.timeLimit) {
           return "--time-limit needs seconds above 0, not '" + std::string(value) + "'";
         }
         return std::nullopt;
       }},
      {"--threads", "a NUMBER",
       [&](std::string_view value) -> std::optional<std::string> {
         const auto number = positiveNumber(value);
         if (!number || *number > 256) {
           return "--threads needs a number from 1 to 256, not '" + std::string(value) + "'";
         }
         o.threads = static_cast<unsigned>(*number);
         return std::nullopt;
       }},
      flagRule("--no-header", noHeader),
      {"--separator", "a separator C",
       [&](std::string_view value) { return readSeparator(value, o); }},
      {"--null", "a TOKEN",
       [&](std::string_view value) -> std::optional<std::string> {
         o.csv.nullTokens.emplace_back(value);
         return std::nullopt;
       }},
      flagRule("--null-distinct", o.csv.nullDistinct),
      flagRule("--skip-bad-rows", o.csv.skipBadRows),
  };
  auto scanned = scanArguments(text, rules, std::span(argv, static_cast<std::size_t>(argc)));
  if (const int* status = std::get_if<int>(&scanned)) {
    return *status;
  }
  auto& operands = *std::get_if<std::vector<std::string>>(&scanned);
  o.csv.header = !noHeader;
  if (operands.size() > 2) {
    return usageError(text, "only TABLE and OUTPUT are taken, not '" + operands[2] + "'");
  }
  o.table = operands[0];
  if (operands.size() == 2) {
    o.output = operands[1];
  }
  if (o.keys && !o.json && !o.output) {
    return usageError(text, "--keys lists the keys beside OUTPUT or in --json; give either");
  }
  return o;
}

unsigned defaultThreads() {
  // Two threads where two cores are: more rarely pays for the memory each
  // needs, and a tool run beside others should not take the whole machine.
  return std::clamp(std::thread::hardware_concurrency(), 1U, 2U);
}

// A name as a message shows it: control bytes as \xHH.
std::string shownColumn(std::string_view name) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string shown = "'";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      shown.append("\\x").push_back(hex[byte >> 4]);
      shown.push_back(hex[byte & 15]);
    } else {
      shown.push_back(c);
    }
  }
  shown.push_back('\'');
  return shown;
}

// Whether the time limit, not --max-lhs, ended the search short.
bool stoppedByTime(const options& o, const discovery& found) {
  return !found.complete && (!o.maxLeft || found.wholeUpTo < *o.maxLeft);
}

// A table read as a single column whose header holds another of the
// separators was most likely written with that one: a semicolon table read
// with the default comma, say. The likely separator, if so.
std::optional<char> likelySeparator(const options& o, const csvTable& read) {
  if (!o.csv.header || read.table.columns.size() != 1) {
    return std::nullopt;
  }
  const std::string& name = read.table.columns.front();
  for (const char separator : {',', ';', '\t', '|'}) {
    if (separator != o.csv.separator && name.find(separator) != std::string::npos) {
      return separator;
    }
  }
  return std::nullopt;
}

// Everything told on the standard error after the output, in this order:
// what bounded the search, a likely separator, an empty table, the rows left
// out, the renamings.
std::vector<std::string> notesOf(const options& o, const csvTable& read, const writableNames& names,
                                 const discovery& found) {
  std::vector<std::string> notes;
  const std::string file = shownName(o.table) + ": ";
  if (stoppedByTime(o, found)) {
    notes.push_back(file + "warning: the time limit stopped the search; the dependencies " +
                    "with left sides of up to " + std::to_string(found.wholeUpTo) +
                    (found.wholeUpTo == 1 ? " column" : " columns") + " are complete [time-limit]");
  } else if (!found.complete) {
    notes.push_back(file + "warning: left sides of at most " + std::to_string(*o.maxLeft) +
                    (*o.maxLeft == 1 ? " column" : " columns") +
                    " (--max-lhs): larger ones were not looked for [max-lhs]");
  }
  if (const auto separator = likelySeparator(o, read)) {
    const bool tab = *separator == '\t';
    const std::string option = tab ? "tab" : std::string(1, *separator);
    const std::string held = tab ? "a tab" : "'" + option + "'";
    notes.push_back(file + "warning: the table has one column, whose name holds " + held +
                    ": is that its separator (--separator " + option + ")? [one-column]");
  }
  if (read.table.rows == 0) {
    notes.push_back(file + "warning: the table has no rows, so every column holds a single " +
                    "value: ->a for each [no-rows]");
  }
  constexpr std::size_t listed = 20;
  for (std::size_t k = 0; k < std::min(listed, read.skipped.size()); ++k) {
    notes.push_back(file + "line " + std::to_string(read.skipped[k].line) +
                    ": warning: " + read.skipped[k].message + " [bad-row]");
  }
  if (read.skipped.size() > listed) {
    notes.push_back(file + std::to_string(read.skipped.size()) + " rows left out, the first " +
                    std::to_string(listed) + " shown");
  }
  for (const auto& r : names.renamed) {
    notes.push_back(file + "column " + std::to_string(r.column + 1) + " " + shownColumn(r.from) +
                    " is written as " + shownColumn(r.to));
  }
  return notes;
}

// What one search of the table found: the table, its names as written, and
// the dependencies.
struct searched {
  csvTable read;
  writableNames names;
  discovery found;
};

// Reads the table and searches it, with a progress line that is wiped
// before anything else is written.
searched search(const options& o) {
  progressLine progress(program, shownName(o.table));
  csvTable read = [&] {
    const std::string bytes = readInputBytes(o.table);
    return readCsvTable(bytes, o.csv, [&](std::size_t rows) { progress("rows read", rows, 0); });
  }();
  writableNames names = writableNamesOf(read.table.columns, o.maxLeft == 0U);
  discoveryOptions asked;
  asked.maxLeft = o.maxLeft;
  if (o.timeLimit) {
    asked.timeLimit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(*o.timeLimit));
  }
  asked.keys = o.keys;
  asked.threads = o.threads > 0 ? o.threads : defaultThreads();
  asked.progress = [&](std::string_view what, std::size_t count) { progress(what, count, 0); };
  discovery found = discoverDependencies(read.table, asked);
  return {std::move(read), std::move(names), std::move(found)};
}

int discover(const options& o, standardOutput& stdOut) {
  std::vector<std::string> notes;
  bool stopped = false;
  const auto why = attempt([&] {
    const searched s = search(o);
    const csvTable& read = s.read;
    const writableNames& names = s.names;
    const discovery& found = s.found;
    const discoveryReport report{o.table, read.table.rows, names, found, o.keys};
    std::string bytes;
    outputBuffer out([&](std::string_view piece) { bytes.append(piece); });
    if (o.json) {
      writeDiscoveryJson(out, report);
    } else {
      writeDiscoveredInput(out, report, o.group);
    }
    out.flush();
    if (o.output) {
      // The file is written whole first; the standard output then says
      // what it holds (the JSON document says it itself).
      writeWhole(o.table, *o.output, bytes);
      bytes.clear();
      if (!o.json) {
        writeDiscoverySummary(out, report, *o.output);
        out.flush();
      }
    }
    stdOut.write(bytes);
    notes = notesOf(o, read, names, found);
    stopped = stoppedByTime(o, found);
  });
  if (why) {
    // What names no file (the reader's failures, memory) concerns the table.
    tellFailure(program, o.table, *why);
    return exitStatus::error;
  }
  for (const auto& note : notes) {
    tell(program, note);
  }
  return stopped ? exitStatus::notice : exitStatus::success;
}

} // namespace

int main(int argc, char** argv) {
  const auto parsed = parse(argc, argv);
  if (const int* code = std::get_if<int>(&parsed)) {
    return *code;
  }
  const auto& o = *std::get_if<options>(&parsed);

  prepareMemory();
  standardOutput stdOut;
  const int result = discover(o, stdOut);
  return stdOut.closeTold(program) ? result : exitStatus::error;
}
