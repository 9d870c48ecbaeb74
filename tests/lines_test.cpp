// Line reading and name splitting. splitNames scans eight bytes at a time, so
// a cut or an end byte at the last byte of a word (7, 15), at the first of the
// next (8), or a text that ends there, is where a scan that is off by one
// shows; padded text has readable bytes after its end that are not text.
#include "failure.h"
#include "lines.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct split {
  std::vector<std::string> names;
  std::size_t end;
  bool operator==(const split&) const = default;
};

void PrintTo(const split& s, std::ostream* out) {
  *out << "end " << s.end << ", names";
  for (const auto& name : s.names) {
    *out << " \"" << name << '"';
  }
}

// The text lies in a buffer followed by eight bytes of "," and the end byte,
// which a padded scan may load but must not take for text.
template <slack S> split splitOf(std::string_view text, char end) {
  std::string buffer(text);
  buffer.append(4, ',').append(4, end);
  split result;
  result.end = splitNames<S>(std::string_view(buffer.data(), text.size()), end,
                             [&](std::string_view name) { result.names.emplace_back(name); });
  return result;
}

// What splitNames promises, byte by byte.
split plainSplit(std::string_view text, char end) {
  const std::size_t stop = std::min(text.find(end), text.size());
  split result{{}, stop};
  std::size_t start = 0;
  for (std::size_t at = 0; at < stop; ++at) {
    if (text[at] == ',') {
      result.names.emplace_back(text.substr(start, at - start));
      start = at + 1;
    }
  }
  if (start != stop) {
    result.names.emplace_back(text.substr(start, stop - start));
  }
  return result;
}

TEST(SplitNames, CutsAndEndsAtEveryPositionOfAWord) {
  struct splitCase {
    const char* what;
    std::string text;
    char end;
    split expected;
  };
  const splitCase cases[] = {
      {"empty text", "", '-', {{}, 0}},
      {"no cut", "abcdefghijklmnop", '-', {{"abcdefghijklmnop"}, 16}},
      {"text of 7 bytes", "abcdefg", '-', {{"abcdefg"}, 7}},
      {"text of 8 bytes", "abcdefgh", '-', {{"abcdefgh"}, 8}},
      {"text of 15 bytes", "abcdefghijklmno", '-', {{"abcdefghijklmno"}, 15}},
      {"comma at 7", "abcdefg,ijk", '-', {{"abcdefg", "ijk"}, 11}},
      {"comma at 8", "abcdefgh,jk", '-', {{"abcdefgh", "jk"}, 11}},
      {"comma at 15", "abcdefghijklmno,q", '-', {{"abcdefghijklmno", "q"}, 17}},
      {"comma at 7, 8 and 15", "abcdefg,,jklmno,q", '-', {{"abcdefg", "", "jklmno", "q"}, 17}},
      {"comma as the last byte, at 7", "abcdefg,", '-', {{"abcdefg"}, 8}},
      {"comma as the last byte, at 15", "abcdefghijklmno,", '-', {{"abcdefghijklmno"}, 16}},
      {"end at 7", "abcdefg->ijk", '-', {{"abcdefg"}, 7}},
      {"end at 8", "abcdefgh->jk", '-', {{"abcdefgh"}, 8}},
      {"end at 15", "abc,efghijklmno->", '-', {{"abc", "efghijklmno"}, 15}},
      {"end right after a comma at 7", "abcdefg,-", '-', {{"abcdefg"}, 8}},
      {"end at 0", "-abc", '-', {{}, 0}},
      {"NUL is a name byte before a dash",
       std::string("ab\0d,f", 6),
       '-',
       {{std::string("ab\0d", 4), "f"}, 6}},
      {"right-hand side of 7 bytes, no NUL", "abc,efg", '\0', {{"abc", "efg"}, 7}},
      {"right-hand side of 15 bytes, no NUL",
       "abcdefgh,jklmno",
       '\0',
       {{"abcdefgh", "jklmno"}, 15}},
      {"NUL ends a right-hand side at 8", std::string("abcdefgh\0jk", 11), '\0', {{"abcdefgh"}, 8}},
      {"high bytes are name bytes", "\xFC\xAC,\xFF", '-', {{"\xFC\xAC", "\xFF"}, 4}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitOf<slack::none>(c.text, c.end), c.expected) << c.what << ", unpadded";
    EXPECT_EQ(splitOf<slack::padded>(c.text, c.end), c.expected) << c.what << ", padded";
    EXPECT_EQ(plainSplit(c.text, c.end), c.expected) << c.what << ", byte by byte";
  }
}

TEST(SplitNames, AgreesWithAByteByByteSplitForACutOrAnEndAtAnyPosition) {
  // Texts of up to three words, with a comma at one position and, or, the
  // end byte at another: every pair of positions, padded and not.
  for (std::size_t size = 0; size <= 24; ++size) {
    for (std::size_t comma = 0; comma <= size; ++comma) {
      for (std::size_t end = 0; end <= size; ++end) {
        std::string text(size, 'x');
        if (comma < size) {
          text[comma] = ',';
        }
        if (end < size) {
          text[end] = '\0';
        }
        const split expected = plainSplit(text, '\0');
        ASSERT_EQ(splitOf<slack::none>(text, '\0'), expected)
            << "size " << size << ", comma " << comma << ", end " << end;
        ASSERT_EQ(splitOf<slack::padded>(text, '\0'), expected)
            << "size " << size << ", comma " << comma << ", end " << end << ", padded";
      }
    }
  }
}

TEST(ReadLine, GivesCrLfTheMeaningOfLf) {
  std::istringstream in("a\r\n\r\nb\rc\n\rd\n\nlast\r");
  std::string line;
  EXPECT_EQ(peekLine(in), lineStart::other);
  ASSERT_TRUE(readLine(in, line));
  EXPECT_EQ(line, "a");
  EXPECT_EQ(peekLine(in), lineStart::cr);
  ASSERT_TRUE(readLine(in, line));
  EXPECT_EQ(line, ""); // CR LF alone: an empty line
  ASSERT_TRUE(readLine(in, line));
  EXPECT_EQ(line, "b\rc"); // a CR that no LF follows is a name byte
  EXPECT_EQ(peekLine(in), lineStart::cr);
  ASSERT_TRUE(readLine(in, line));
  EXPECT_EQ(line, "\rd");
  EXPECT_EQ(peekLine(in), lineStart::empty);
  ASSERT_TRUE(readLine(in, line));
  EXPECT_EQ(line, "");
  ASSERT_TRUE(readLine(in, line));
  EXPECT_EQ(line, "last\r"); // the file's last byte: no line end
  EXPECT_EQ(peekLine(in), lineStart::end);
  EXPECT_FALSE(readLine(in, line));
  EXPECT_EQ(line, "");
}

// All lines that lineBlocks hands out. The eight bytes it promises after each
// line are the input's next bytes, or the zeros after what it has read.
std::vector<std::string> blockLines(const std::string& bytes) {
  std::istringstream in(bytes);
  lineBlocks lines(in);
  std::vector<std::string> got;
  std::string_view line;
  std::size_t at = 0; // where the line starts in `bytes`
  while (lines.next(line)) {
    const char* const end = line.data() + line.size(); // the padding lies beyond the view
    for (std::size_t i = 0; i < 8; ++i) {
      const char after = end[i];
      const std::size_t from = at + line.size() + i;
      EXPECT_TRUE(after == '\0' || (from < bytes.size() && after == bytes[from]))
          << "byte " << i << " after line " << got.size() + 1;
    }
    got.emplace_back(line);
    at += line.size() + (bytes.compare(at + line.size(), 2, "\r\n") == 0 ? 2 : 1);
  }
  return got;
}

TEST(LineBlocks, EndsLinesAtEveryPositionOfAWord) {
  struct blockCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string seven(7, 'a');
  const std::string eight(8, 'b');
  const std::string fifteen(15, 'c');
  const blockCase cases[] = {
      {"nothing", "", {}},
      {"LF at 7, 8 and 15 of a word",
       seven + "\n" + seven + "\n" + fifteen + "\n",
       {seven, seven, fifteen}},
      {"CR LF ending at 8 and 15", seven + "\r\n" + "cccccc\r\n", {seven, "cccccc"}},
      {"CR LF alone is an empty line", "\r\n" + eight + "\r\n", {"", eight}},
      {"last line without LF, of 8 bytes", seven + "\n" + eight, {seven, eight}},
      {"last line ends with a CR, a name byte", fifteen + "\r", {fifteen + "\r"}},
      {"lone CR inside a line", "a\rb\n", {"a\rb"}},
      {"empty lines", "\n\n" + seven + "\n", {"", "", seven}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(blockLines(c.bytes), c.lines) << c.what;
  }
}

TEST(LineBlocks, LinesLongerThanABlockComeWhole) {
  // Longer than the first block read (64 KiB), and ending one byte either
  // side of a word, so that the unread rest moves and the buffer grows.
  const std::string longLine(70'001, 'n');
  const std::string longer(140'007, 'm');
  EXPECT_EQ(blockLines(longLine + "\r\n" + longer + "\nz"),
            (std::vector<std::string>{longLine, longer, "z"}));
}

// A stream whose buffer fails on its first read, as a vanished disk would.
class brokenBuffer : public std::streambuf {
protected:
  int_type underflow() override { throw std::runtime_error("device gone"); }
};

TEST(Lines, ReadErrorsAreFailuresNotTheEnd) {
  brokenBuffer buffer;
  std::istream in(&buffer);
  std::string line;
  EXPECT_THROW(readLine(in, line), failure);
  std::istream again(&buffer);
  lineBlocks lines(again);
  std::string_view view;
  EXPECT_THROW(lines.next(view), failure);
}

} // namespace
