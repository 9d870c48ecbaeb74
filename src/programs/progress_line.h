// A progress line on the standard error, for runs long enough that someone
// waits: shown only when the standard error is a terminal and the run has
// taken more than a second, rewritten in place at most five times a second,
// and wiped when the object goes. Never a byte on a pipe or a file.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

class progressLine {
public:
  // `program` and `file` begin the line: "PROGRAM: FILE: WHAT (...)".
  progressLine(std::string_view program, std::string file);
  progressLine(const progressLine&) = delete;
  progressLine& operator=(const progressLine&) = delete;
  ~progressLine();

  // What the run is doing, and how much of it is done: "(done of total)"
  // when the total is known, "(done)" when only a count is, nothing when
  // neither (both 0).
  void operator()(std::string_view what, std::size_t done, std::size_t total);

private:
  std::string program_;
  std::string file_;
  bool terminal_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_, last_;
};
