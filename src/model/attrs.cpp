#include "attrs.h"

#include "failure.h"
#include "lines.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

std::string_view reportEnding(bool preserved) {
  return preserved ? "\nf\xFCgg\xF6seg\xF6rz\xF6\n" : "\nnem f\xFCgg\xF6seg\xF6rz\xF6\n";
}

attrs::attrs(std::istream& in) {
  if (!in) {
    std::perror("ifstream()");
    std::exit(1);
  }
  // A first line that begins with a lone CR is a component line; after a
  // component line, a line that begins with a CR ends the block.
  const auto first = peekLine(in);
  if (first == lineStart::other || first == lineStart::cr) {
    std::string line;
    readLine(in, line);
    if (first == lineStart::cr && line.empty()) {
      return; // a CR LF empty line: it was the separator line itself
    }
    // A line's names are looked up together (nameTable::internAll): the
    // components of a schema of thousands of tables hold more names than the
    // caches do, and a lookup of a new name is a miss too.
    std::vector<std::string_view> cut;
    std::vector<nameId> ids;
    do {
      cut.clear();
      splitNames(line, '\0', [&](std::string_view name) { cut.push_back(name); });
      ids.resize(cut.size());
      names.internAll<slack::none>(cut, ids.data());
      attrLists.append(ids);
    } while (peekLine(in) == lineStart::other && readLine(in, line));
  }
  std::string separator;
  readLine(in, separator);
}

int attrs::numberOfAttrs() const { return static_cast<int>(attrLists.size()); }

attrSet attrs::current(int i) const {
  // A negative index turns into a huge unsigned one, which is rejected too.
  if (static_cast<std::size_t>(i) >= attrLists.size()) {
    throw std::out_of_range("attrs::current: no component " + std::to_string(i));
  }
  return attrLists.names(static_cast<std::size_t>(i), names);
}

void attrs::write(const char* inputName, const char* outputName, bool verdict) const {
  errno = 0;
  std::ifstream input(inputName);
  if (!input) {
    throw failure(inputName, failure::reasonOf(errno, "cannot open"));
  }
  // Opening the report empties it: if it is the input under another name (a
  // link, "./name"), the copy would find nothing left to copy.
  std::error_code ignored;
  if (std::filesystem::equivalent(inputName, outputName, ignored)) {
    throw failure(outputName, "is the input file; not overwriting it");
  }
  errno = 0;
  std::ofstream report(outputName, std::ios::out | std::ios::trunc);
  if (!report) {
    throw failure(outputName, failure::reasonOf(errno, "cannot open for writing"));
  }

  // Copying line by line and ending every line with a LF gives the input's
  // bytes followed by exactly one LF, so the copy is made in blocks instead.
  // Left uninitialised: only what a read fills is ever written out, and a
  // short input then touches one page of it, not sixteen.
  std::array<char, 1 << 16> block;
  while (input) {
    errno = 0;
    input.read(block.data(), block.size());
    if (input.bad()) {
      throw failure(inputName, failure::reasonOf(errno, "read error"));
    }
    report.write(block.data(), input.gcount());
    if (!report) {
      throw failure(outputName, failure::reasonOf(errno, "write error"));
    }
  }
  report << reportEnding(verdict);
  errno = 0;
  report.close();
  if (!report) {
    throw failure(outputName, failure::reasonOf(errno, "write error"));
  }
}
