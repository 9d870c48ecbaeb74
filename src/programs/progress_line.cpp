/*
 * Redraws a single terminal line in place: a call that passes the time checks erases and rewrites
 * it, and the destructor erases what is left.
 */
#include "progress_line.h"

#include <unistd.h>

#include <cstdio>

progressLine::progressLine(std::string_view program, std::string file)
    : program_(program), file_(std::move(file)), terminal_(isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()) {}

progressLine::~progressLine() {
  if (shown_) {
    std::fputs("\r\033[K", stderr);
  }
}

void progressLine::operator()(std::string_view what, std::size_t done, std::size_t total) {
  if (!terminal_) {
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  // last_ holds no drawing time until shown_ is set, so shown_ is tested first.
  if (now - start_ < std::chrono::seconds(1) ||
      (shown_ && now - last_ < std::chrono::milliseconds(200))) {
    return;
  }
  last_ = now;
  shown_ = true;
  // With no LF the cursor stays on this line, and clearing it first keeps a shorter text from
  // leaving a longer one's tail.
  std::string line = "\r\033[K" + program_ + ": " + file_ + ": " + std::string(what);
  if (total > 0) {
    line += " (" + std::to_string(done) + " of " + std::to_string(total) + ")";
  } else if (done > 0) {
    line += " (" + std::to_string(done) + ")";
  }
  std::fputs(line.c_str(), stderr);
}
