#include "lines.h"

#include "failure.h"

#include <cerrno>
#include <cstring>
#include <memory>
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

bool lineBlocks::fill() {
  // Keep the unread bytes at the front, and make room for at least as many
  // again, so that a long line costs amortised linear time.
  const std::size_t kept = end_ - begin_;
  // Eight bytes after the data are always there and zero: they let names be
  // loaded a word at a time right up to the end of the data.
  constexpr std::size_t padding = 8;
  const std::size_t wanted = std::max<std::size_t>(2 * kept, std::size_t{1} << 16) + padding;
  if (capacity_ < wanted) {
    // Not zeroed: the pages of a buffer that a short input does not fill
    // are then never touched. (A plain new[] rather than
    // make_unique_for_overwrite, which the web build's C++ library lacks.)
    std::unique_ptr<char[]> larger(new char[wanted]); // NOLINT(modernize-make-unique)
    if (kept > 0) {
      std::memcpy(larger.get(), buffer_.get() + begin_, kept);
    }
    buffer_ = std::move(larger);
    capacity_ = wanted;
  } else if (kept > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, kept);
  }
  begin_ = 0;
  end_ = kept;
  errno = 0;
  in_.read(buffer_.get() + end_, static_cast<std::streamsize>(capacity_ - padding - end_));
  throwIfBroken(in_, errno);
  const auto got = static_cast<std::size_t>(in_.gcount());
  end_ += got;
  std::memset(buffer_.get() + end_, 0, padding);
  atEnd_ = !in_;
  return got > 0;
}

bool lineBlocks::next(std::string_view& line) {
  for (;;) {
    // Before the first block there is no buffer yet (begin_ == end_ == 0).
    const char* start = begin_ < end_ ? buffer_.get() + begin_ : nullptr;
    const auto* lf = start != nullptr
                         ? static_cast<const char*>(std::memchr(start, '\n', end_ - begin_))
                         : nullptr;
    if (lf != nullptr) {
      line = std::string_view(start, static_cast<std::size_t>(lf - start));
      begin_ += line.size() + 1;
      if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
      }
      return true;
    }
    if (atEnd_ || !fill()) {
      // The last line has no LF, so a CR at its end is an ordinary byte.
      line = std::string_view(buffer_.get() + begin_, end_ - begin_);
      begin_ = end_;
      return !line.empty();
    }
  }
}
