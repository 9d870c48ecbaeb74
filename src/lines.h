// Line reading and name splitting shared by the two readers.
//
// The input format was made for a platform whose text-mode streams turn every
// CR LF pair into a single LF. This program runs where streams hand on bytes
// unchanged, so the functions here give CR LF that meaning themselves: a line
// ended by CR LF is read without the CR, and a CR LF on its own is an empty
// line. A CR that no LF follows stays an ordinary byte of its line.
#pragma once

#include <istream>
#include <string>
#include <string_view>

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

// Comma splitting: cuts `text` at every "," and hands each name to `each`.
// The text ends at its first NUL byte when `nulEnds` is set. An empty text
// yields no name, and a "," as its last byte yields no empty name after it;
// otherwise every cut yields a name, possibly empty.
template <typename Each> void splitNames(std::string_view text, bool nulEnds, Each&& each) {
  if (nulEnds) {
    text = text.substr(0, text.find('\0'));
  }
  while (!text.empty()) {
    const auto comma = text.find(',');
    each(text.substr(0, comma));
    if (comma == std::string_view::npos) {
      break;
    }
    text.remove_prefix(comma + 1);
  }
}
