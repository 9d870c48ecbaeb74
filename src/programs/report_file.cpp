#include "report_file.h"

#include "attrs.h"
#include "failure.h"
#include "report.h"

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

void writeReport(const char* inputName, const char* reportName, bool verdict) {
  errno = 0;
  std::ifstream input(inputName);
  if (!input) {
    throw failure(inputName, failure::reasonOf(errno, "cannot open"));
  }
  // Opening the report empties it: if it is the input under another name (a
  // link, "./name"), the copy would find nothing left to copy.
  std::error_code ignored;
  if (std::filesystem::equivalent(inputName, reportName, ignored)) {
    throw failure(reportName, "is the input file; not overwriting it");
  }
  errno = 0;
  std::ofstream report(reportName, std::ios::out | std::ios::trunc);
  if (!report) {
    throw failure(reportName, failure::reasonOf(errno, "cannot open for writing"));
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
      throw failure(reportName, failure::reasonOf(errno, "write error"));
    }
  }
  report << reportEnding(verdict);
  errno = 0;
  report.close();
  if (!report) {
    throw failure(reportName, failure::reasonOf(errno, "write error"));
  }
}

void attrs::write(const char* inputName, const char* outputName, bool verdict) const {
  writeReport(inputName, outputName, verdict);
}
