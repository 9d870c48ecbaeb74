// A driver for measuring the discovery on CSV tables: reads a table as
// fddiscover does by default (RFC 4180 quoting, a header row, fields compared
// as raw bytes, an empty field equal to another), runs the discovery, and
// prints what it found and how long each step took, as one line:
//   FILE rows=R columns=C dependencies=D [keys=K] complete=0|1 whole=W read_s=T search_s=T
//   discover_tables [--threads N] [--keys] [--max-lhs K] [--time-limit S] [--progress]
//                   [--list] FILE...
// With --list, the dependencies follow, one per line, as column numbers.
#include "csv_table.h"
#include "discover.h"
#include "failure.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct arguments {
  discoveryOptions options;
  bool list = false;
  std::vector<std::string> files;
};

arguments argumentsOf(int argc, char** argv) {
  arguments args;
  auto& options = args.options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--threads" && i + 1 < argc) {
      options.threads = static_cast<unsigned>(std::stoul(argv[++i]));
    } else if (arg == "--keys") {
      options.keys = true;
    } else if (arg == "--max-lhs" && i + 1 < argc) {
      options.maxLeft = std::stoul(argv[++i]);
    } else if (arg == "--time-limit" && i + 1 < argc) {
      options.timeLimit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(std::stod(argv[++i])));
    } else if (arg == "--progress") {
      const auto start = std::chrono::steady_clock::now();
      options.progress = [start](std::string_view what, std::size_t count) {
        std::cerr << secondsSince(start) << " s: " << what << ' ' << count << '\n';
      };
    } else if (arg == "--list") {
      args.list = true;
    } else {
      args.files.emplace_back(arg);
    }
  }
  return args;
}

} // namespace

int main(int argc, char** argv) {
  const auto [options, list, files] = argumentsOf(argc, argv);
  for (const auto& file : files) {
    const auto start = std::chrono::steady_clock::now();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::cerr << "discover_tables: cannot read " << file << '\n';
      return 2;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    codedTable table;
    try {
      table = std::move(readCsvTable(text, csvOptions{}).table);
    } catch (const failure& error) {
      std::cerr << "discover_tables: " << file << ": line " << error.line() << ": " << error.what()
                << '\n';
      return 2;
    }
    const double read = secondsSince(start);
    const auto searchStart = std::chrono::steady_clock::now();
    const discovery found = discoverDependencies(table, options);
    const double searched = secondsSince(searchStart);
    std::cout << file << " rows=" << table.rows << " columns=" << table.columns.size()
              << " dependencies=" << found.dependencies.size();
    if (options.keys) {
      std::cout << " keys=" << found.keys.size() << (found.equalRows ? " (equal rows)" : "");
    }
    std::cout << " complete=" << found.complete << " whole=" << found.wholeUpTo
              << " read_s=" << read << " search_s=" << searched << '\n';
    if (list) {
      for (const auto& dep : found.dependencies) {
        for (const columnId c : dep.left) {
          std::cout << c << ' ';
        }
        std::cout << "-> " << dep.right << '\n';
      }
    }
  }
  return 0;
}
