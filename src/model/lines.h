// Line reading and name splitting shared by the two readers.
//
// The input format was made for a platform whose text-mode streams turn every
// CR LF pair into a single LF. This program runs where streams hand on bytes
// unchanged, so the functions here give CR LF that meaning themselves: a line
// ended by CR LF is read without the CR, and a CR LF on its own is an empty
// line. A CR that no LF follows stays an ordinary byte of its line.
#pragma once

#include "sets.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What the next line of `in` looks like, without consuming anything.
enum class lineStart {
  end,   // no byte left
  empty, // the next byte is LF
  cr,    // the next byte is CR: a CR LF empty line, or a line beginning with a lone CR
  other,
};
lineStart peekLine(std::istream& in);

// Reads the next line into `line`, without its line end (LF or CR LF), and
// consumes the line end. Returns false, with `line` empty, when no byte was
// left. A CR LF alone therefore reads as an empty line.
// Throws `failure` (with no file name) when the stream reports a read error:
// a reader must never take a broken read for the end of its input.
bool readLine(std::istream& in, std::string& line);

// Hands out the lines of `in` from large blocks read at once, for the
// dependency block, which may hold millions of lines. It reads ahead of the
// line it hands out, so it suits only the last reader of a stream; it stops
// reading ahead as soon as the caller stops asking.
class lineBlocks {
public:
  explicit lineBlocks(std::istream& in) : in_(in) {}

  // The next line, without its line end: a LF, or a CR LF (a CR LF alone
  // gives an empty line). Returns false when no byte is left. The view stays
  // valid until the next call, and at least eight readable bytes follow it
  // (slack::padded).
  // Throws `failure` (with no file name) when the stream reports a read error.
  bool next(std::string_view& line);

private:
  bool fill();

  std::istream& in_;
  std::unique_ptr<char[]> buffer_; // capacity_ bytes, not zeroed
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0; // the unread bytes are buffer_[begin_, end_)
  std::size_t end_ = 0;
  bool atEnd_ = false;
};

namespace bytescan {
// Marks (bit 7 of each byte) the zero bytes of x, exactly.
constexpr std::uint64_t zeroBytes(std::uint64_t x) {
  constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
  return ~(((x & low7) + low7) | x | low7);
}
constexpr std::uint64_t commas = 0x2C2C2C2C2C2C2C2CULL;
} // namespace bytescan

// Comma splitting: cuts `text` at every "," and hands each name to `each`.
// The text ends at its first `end` byte, if it holds one (a dependency's
// left-hand side ends at its "-", its right-hand side at a NUL); returns
// where it ended: the position of that byte, or text.size(). An empty text
// yields no name, and a "," as its last byte yields no empty name after it;
// otherwise every cut yields a name, possibly empty.
//
// The text is scanned eight bytes at a time: large inputs are mostly names,
// and this is the innermost loop of reading them.
template <slack S = slack::none, typename Each>
std::size_t splitNames(std::string_view text, char end, Each&& each) {
  const char* const base = text.data();
  const std::size_t size = text.size();
  const std::uint64_t endBytes = bytescan::commas / ',' * static_cast<unsigned char>(end);
  std::size_t start = 0;
  for (std::size_t i = 0; i < size; i += 8) {
    const std::size_t n = std::min<std::size_t>(8, size - i);
    const std::uint64_t word = loadWord<S>(base + i, n);
    std::uint64_t hits =
        bytescan::zeroBytes(word ^ bytescan::commas) | bytescan::zeroBytes(word ^ endBytes);
    if (n < 8) {
      hits &= (std::uint64_t{1} << (8 * n)) - 1; // the padding is no text
    }
    for (; hits != 0; hits &= hits - 1) {
      const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(hits) >> 3);
      if (base[at] != ',') { // the end byte
        if (at != start) {
          each(text.substr(start, at - start));
        }
        return at;
      }
      each(text.substr(start, at - start));
      start = at + 1;
    }
  }
  if (start != size) {
    each(text.substr(start));
  }
  return size;
}
