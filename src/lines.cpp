#include "lines.h"

#include "failure.h"

#include <cerrno>
#include <new>
#include <string>

namespace {

// The stream swallows what its buffer throws and sets badbit instead, memory
// exhaustion included; that one goes on as what it is.
void throwIfBroken(const std::istream& in, int error) {
  if (in.bad()) {
    if (error == ENOMEM) {
      throw std::bad_alloc();
    }
    throw failure::ofInput(failure::reasonOf(error, "read error"));
  }
}

} // namespace

lineStart peekLine(std::istream& in) {
  errno = 0;
  const auto next = in.peek();
  throwIfBroken(in, errno);
  if (next == std::istream::traits_type::eof()) {
    return lineStart::end;
  }
  if (next == '\n') {
    return lineStart::empty;
  }
  return next == '\r' ? lineStart::cr : lineStart::other;
}

bool readLine(std::istream& in, std::string& line) {
  line.clear();
  errno = 0;
  // peek() first, so that a stream already at its end is told apart from an
  // empty last line, and so that no failbit is left behind at the end.
  if (in.peek() == std::istream::traits_type::eof()) {
    throwIfBroken(in, errno);
    return false;
  }
  std::getline(in, line);
  throwIfBroken(in, errno);
  // getline stops either at a LF, which it consumes, or at the end of the
  // input, where it sets eofbit. Only a CR directly before a LF belongs to the
  // line end; a CR as the last byte of the file is an ordinary byte.
  if (!in.eof() && !line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return true;
}
