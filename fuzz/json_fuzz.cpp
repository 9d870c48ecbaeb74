// Fuzz target: the JSON writer. The input is read as a program of writer
// calls (objects and arrays nested at will, keys, strings of arbitrary bytes,
// numbers, booleans, nulls, line breaks); the target makes the calls and
// notes, as it goes, what the document must hold. It then reads the output
// back with a strict parser of its own, which holds it to JSON's grammar,
// to valid UTF-8 and to the writer's layout, and decodes every string; the
// values read must be the values written, each string as its bytes when they
// are valid UTF-8 and as their ISO 8859-1 reading when they are not. Any
// difference stops the run with the input.
//
// The UTF-8 rules are written here afresh, from code points, rather than
// taken from the writer, so that a mistake in one is not hidden by the same
// mistake in the other.
#include "json.h"
#include "output.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Ends the run with `what`, the output and the input, when `holds` is false.
struct judge {
  std::string_view input;
  std::string_view output;
  void require(bool holds, const char* what) const {
    if (holds) {
      return;
    }
    std::fprintf(stderr, "broken: %s\n", what);
    show("output", output);
    show("input", input);
    std::abort();
  }
  static void show(const char* what, std::string_view bytes) {
    std::fprintf(stderr, "%s (%zu bytes): \"", what, bytes.size());
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
        std::fputc(c, stderr);
      } else {
        std::fprintf(stderr, "\\x%02X", byte);
      }
    }
    std::fputs("\"\n", stderr);
  }
};

// The code point of the UTF-8 sequence at bytes[at], and its length; nothing
// when no valid sequence starts there: a bad lead byte, a missing or bad
// continuation byte, a longer form than the code point needs, a surrogate, or
// a code point past U+10FFFF.
struct codePoint {
  char32_t value;
  std::size_t length;
};
std::optional<codePoint> decodeUtf8(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  std::size_t length = 0;
  char32_t value = 0;
  if (lead < 0x80) {
    return codePoint{lead, 1};
  }
  if ((lead & 0xE0U) == 0xC0) {
    length = 2;
    value = lead & 0x1FU;
  } else if ((lead & 0xF0U) == 0xE0) {
    length = 3;
    value = lead & 0x0FU;
  } else if ((lead & 0xF8U) == 0xF0) {
    length = 4;
    value = lead & 0x07U;
  } else {
    return std::nullopt;
  }
  if (bytes.size() - at < length) {
    return std::nullopt;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(bytes[at + k]);
    if ((next & 0xC0U) != 0x80) {
      return std::nullopt;
    }
    value = (value << 6U) | (next & 0x3FU);
  }
  constexpr std::array<char32_t, 5> least = {0, 0, 0x80, 0x800, 0x10000};
  if (value < least[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return std::nullopt;
  }
  return codePoint{value, length};
}

void appendUtf8(std::string& text, char32_t value) {
  const auto unit = [&](char32_t bits) { text.push_back(static_cast<char>(bits)); };
  if (value < 0x80) {
    unit(value);
  } else if (value < 0x800) {
    unit(0xC0 | (value >> 6U));
    unit(0x80 | (value & 0x3FU));
  } else if (value < 0x10000) {
    unit(0xE0 | (value >> 12U));
    unit(0x80 | ((value >> 6U) & 0x3FU));
    unit(0x80 | (value & 0x3FU));
  } else {
    unit(0xF0 | (value >> 18U));
    unit(0x80 | ((value >> 12U) & 0x3FU));
    unit(0x80 | ((value >> 6U) & 0x3FU));
    unit(0x80 | (value & 0x3FU));
  }
}

// The text a document must hold for `bytes`: the bytes themselves when they
// are valid UTF-8, else each byte read as the ISO 8859-1 character.
std::string textOf(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const auto point = decodeUtf8(bytes, at);
    if (!point) {
      std::string text;
      for (const char c : bytes) {
        appendUtf8(text, static_cast<unsigned char>(c));
      }
      return text;
    }
    at += point->length;
  }
  return std::string(bytes);
}

// Values, as both the maker and the parser note them: {...} and [...] around
// members and elements, a member's key as K and a string, S<length>:<text>
// for a string, N<digits>; for a number, T, F and Z for true, false and null,
// and L before a member or element that the document begins on a line of
// its own.
void noteString(std::string& notes, char tag, std::string_view text) {
  notes += tag;
  notes += std::to_string(text.size());
  notes += ':';
  notes += text;
}

// A strict reader of one JSON document as the writer lays it out: ": " after
// a key, ", " or ",\n" between members and elements, nothing or "\n" after an
// opening bracket, nothing before a closing one, and one "\n" after the value.
class strictParser {
public:
  strictParser(std::string_view document, const judge& j) : doc_(document), judge_(j) {}

  std::string read() {
    value(0);
    judge_.require(at_ + 1 == doc_.size() && doc_[at_] == '\n',
                   "the document does not end in one line end after its value");
    return notes_;
  }

private:
  char peek() const {
    judge_.require(at_ < doc_.size(), "the document ends inside a value");
    return doc_[at_];
  }
  void expect(std::string_view bytes) {
    judge_.require(doc_.substr(at_, bytes.size()) == bytes, "a token is not as JSON spells it");
    at_ += bytes.size();
  }

  void value(int depth) {
    judge_.require(depth < 1000, "nesting deeper than the maker makes");
    switch (peek()) {
    case '{':
      container('}', depth);
      break;
    case '[':
      container(']', depth);
      break;
    case '"':
      noteString(notes_, 'S', string());
      break;
    case 't':
      expect("true");
      notes_ += 'T';
      break;
    case 'f':
      expect("false");
      notes_ += 'F';
      break;
    case 'n':
      expect("null");
      notes_ += 'Z';
      break;
    default:
      number();
    }
  }

  void container(char close, int depth) {
    const bool object = close == '}';
    notes_ += doc_[at_++];
    if (peek() == close) {
      notes_ += doc_[at_++];
      return;
    }
    bool lineBegins = peek() == '\n';
    at_ += lineBegins ? 1 : 0;
    while (true) {
      if (lineBegins) {
        notes_ += 'L';
      }
      if (object) {
        judge_.require(peek() == '"', "a member does not begin with its key");
        noteString(notes_, 'K', string());
        expect(": ");
      }
      value(depth + 1);
      if (peek() == close) {
        notes_ += doc_[at_++];
        return;
      }
      expect(",");
      lineBegins = peek() == '\n';
      judge_.require(lineBegins || peek() == ' ',
                     "a comma is followed by neither blank nor line end");
      ++at_;
    }
  }

  // JSON's number grammar; the writer writes unsigned integers only.
  void number() {
    const std::size_t begin = at_;
    const auto digits = [&] {
      const std::size_t first = at_;
      while (at_ < doc_.size() && doc_[at_] >= '0' && doc_[at_] <= '9') {
        ++at_;
      }
      judge_.require(at_ > first, "a number without digits where JSON needs them");
      return at_ - first;
    };
    at_ += peek() == '-' ? 1 : 0;
    const bool leadingZero = peek() == '0';
    const std::size_t integerDigits = digits();
    judge_.require(!leadingZero || integerDigits == 1, "a number with a leading zero");
    if (peek() == '.') {
      ++at_;
      digits();
    }
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      at_ += peek() == '+' || peek() == '-' ? 1 : 0;
      digits();
    }
    notes_ += 'N';
    notes_ += doc_.substr(begin, at_ - begin);
    notes_ += ';';
  }

  unsigned hexDigit() {
    const char c = peek();
    ++at_;
    if (c >= '0' && c <= '9') {
      return static_cast<unsigned>(c - '0');
    }
    if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) {
      return static_cast<unsigned>((c | 0x20) - 'a' + 10);
    }
    judge_.require(false, "\\u is not followed by four hex digits");
    return 0;
  }
  char32_t unicodeEscape() {
    char32_t unit = 0;
    for (int k = 0; k < 4; ++k) {
      unit = (unit << 4U) | hexDigit();
    }
    return unit;
  }

  // The text of the string at the cursor, escapes decoded.
  std::string string() {
    std::string text;
    ++at_; // the opening quote
    while (true) {
      const auto byte = static_cast<unsigned char>(peek());
      if (byte == '"') {
        ++at_;
        return text;
      }
      judge_.require(byte >= 0x20, "a control byte inside a string");
      if (byte != '\\') {
        const auto point = decodeUtf8(doc_, at_);
        judge_.require(point.has_value(), "a string that is not valid UTF-8");
        text += doc_.substr(at_, point->length);
        at_ += point->length;
        continue;
      }
      ++at_;
      const char escape = peek();
      ++at_;
      constexpr std::string_view named = "\"\"\\\\//b\bf\fn\nr\rt\t";
      if (escape != 'u') {
        const auto found = named.find(escape);
        judge_.require(found != std::string_view::npos && found % 2 == 0, "an unknown escape");
        text += named[found + 1];
        continue;
      }
      char32_t unit = unicodeEscape();
      judge_.require(unit < 0xDC00 || unit > 0xDFFF, "a lone low surrogate escaped");
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        expect("\\u");
        const char32_t low = unicodeEscape();
        judge_.require(low >= 0xDC00 && low <= 0xDFFF, "a lone high surrogate escaped");
        unit = 0x10000 + ((unit - 0xD800) << 10U) + (low - 0xDC00);
      }
      appendUtf8(text, unit);
    }
  }

  std::string_view doc_;
  const judge& judge_;
  std::size_t at_ = 0;
  std::string notes_;
};

// Pieces that random bytes rarely make: valid sequences of each length, and
// the ways a sequence goes wrong.
constexpr std::array<std::string_view, 24> pieces = {
    // valid: one to four bytes, the highest code points of three and four bytes
    "A",
    "\xC3\xBC",
    "\xE2\x82\xAC",
    "\xF0\x9F\x98\x80",
    "\xEF\xBF\xBF",
    "\xF4\x8F\xBF\xBF",
    // not: a lone byte, cut short, overlong, a surrogate, past U+10FFFF, five
    // bytes, a lone continuation byte, a byte that begins nothing
    "\xF6",
    "\xC3",
    "\xE2\x82",
    "\xC0\x80",
    "\xE0\x80\x80",
    "\xED\xA0\x80",
    "\xF4\x90\x80\x80",
    "\xF8\x88\x80\x80\x80",
    "\x80",
    "\xFF",
    // what must be escaped, and what need not be
    "\"",
    "\\",
    "\x7F",
    "\t\r\n",
    "\x01\x1F",
    " ",
    "/",
    {"\0", 1}};

// Reads the input as writer calls, makes them, and notes what the document
// must hold.
class maker {
public:
  maker(std::string_view input, jsonWriter& json) : input_(input), json_(json) {}

  std::string run() {
    while (at_ < input_.size() && !done_) {
      step();
    }
    if (!done_ && open_.empty()) {
      beforeValue();
      json_.null();
      notes_ += 'Z';
      afterValue();
    }
    while (!open_.empty()) {
      close();
    }
    return notes_;
  }

private:
  unsigned char next() {
    return at_ < input_.size() ? static_cast<unsigned char>(input_[at_++]) : 0;
  }

  std::string rawBytes(std::size_t most) {
    const std::size_t length = next() % (most + 1);
    std::string bytes(input_.substr(at_, length));
    at_ += bytes.size();
    return bytes;
  }
  std::string pieceBytes() {
    std::string bytes;
    for (unsigned count = next() % 8; count > 0; --count) {
      bytes += pieces[next() % pieces.size()];
    }
    return bytes;
  }
  std::string someBytes() { return next() % 2 == 0 ? rawBytes(40) : pieceBytes(); }

  // The separator's part: a line break asked for, and in an object the key.
  void beforeValue() {
    if (open_.empty()) {
      return;
    }
    if (lineBreak_) {
      notes_ += 'L';
      lineBreak_ = false;
    }
    if (open_.back() != '{') {
      return;
    }
    const unsigned char choice = next();
    if (choice % 3 == 0) {
      constexpr std::array<std::string_view, 3> fixed = {"line", "a b", ""};
      switch (choice / 3 % fixed.size()) {
      case 0:
        json_.key("line");
        break;
      case 1:
        json_.key("a b");
        break;
      default:
        json_.key("");
        break;
      }
      noteString(notes_, 'K', fixed[choice / 3 % fixed.size()]);
    } else {
      const std::string bytes = someBytes();
      json_.key(jsonText(bytes));
      noteString(notes_, 'K', textOf(bytes));
    }
  }
  void afterValue() { done_ = open_.empty(); }

  void open() {
    beforeValue();
    const char bracket = next() % 2 == 0 ? '{' : '[';
    if (bracket == '{') {
      json_.beginObject();
    } else {
      json_.beginArray();
    }
    notes_ += bracket;
    open_ += bracket;
  }
  void close() {
    const char bracket = open_.back() == '{' ? '}' : ']';
    if (bracket == '}') {
      json_.endObject();
    } else {
      json_.endArray();
    }
    notes_ += bracket;
    open_.pop_back();
    lineBreak_ = false;
    afterValue();
  }

  // One call, read as an operation byte; a value's key, in an object, comes
  // next, then what the value needs.
  void step() {
    constexpr std::size_t deepest = 200;
    switch (next() % 12) {
    case 0:
    case 1:
      if (open_.size() < deepest) {
        open();
      }
      break;
    case 2:
      if (!open_.empty()) {
        close();
      }
      break;
    case 3: {
      beforeValue();
      const std::string bytes = someBytes();
      json_.string(bytes);
      noteString(notes_, 'S', textOf(bytes));
      afterValue();
      break;
    }
    case 4: {
      beforeValue();
      const std::string bytes = someBytes();
      json_.string(jsonText(bytes));
      noteString(notes_, 'S', textOf(bytes));
      afterValue();
      break;
    }
    case 5: {
      beforeValue();
      unsigned long long number = 0;
      for (unsigned k = next() % 9; k > 0; --k) {
        number = (number << 8U) | next();
      }
      json_.number(number);
      notes_ += 'N' + std::to_string(number) + ';';
      afterValue();
      break;
    }
    case 6: {
      beforeValue();
      const bool value = next() % 2 == 0;
      json_.boolean(value);
      notes_ += value ? 'T' : 'F';
      afterValue();
      break;
    }
    case 7:
      beforeValue();
      json_.null();
      notes_ += 'Z';
      afterValue();
      break;
    case 8:
    case 9:
      // Between members or elements only: not at the top, where nothing is open.
      if (!open_.empty()) {
        json_.lineBreak();
        lineBreak_ = true;
      }
      break;
    default:
      nameList();
    }
  }

  // A name list, as byte strings or as texts escaped beforehand.
  void nameList() {
    beforeValue();
    std::vector<std::string> names(next() % 5);
    for (auto& name : names) {
      name = someBytes();
    }
    if (next() % 2 == 0) {
      json_.strings(names);
    } else {
      std::vector<jsonText> texts;
      texts.reserve(names.size());
      for (const auto& name : names) {
        texts.emplace_back(name);
      }
      json_.strings(texts);
    }
    notes_ += '[';
    for (const auto& name : names) {
      noteString(notes_, 'S', textOf(name));
    }
    notes_ += ']';
    afterValue();
  }

  std::string_view input_;
  std::size_t at_ = 0;
  jsonWriter& json_;
  std::string open_; // the brackets of the open objects and arrays
  bool lineBreak_ = false;
  bool done_ = false;
  std::string notes_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string document;
  // A small buffer, so that a document crosses many hand-overs.
  outputBuffer out([&](std::string_view piece) { document += piece; },
                   input.empty() ? 1 : 1 + static_cast<unsigned char>(input[0]) % 64);
  jsonWriter json(out);
  const std::string expected = maker(input, json).run();
  out.flush();
  const judge j{input, document};
  const std::string read = strictParser(document, j).read();
  j.require(read == expected, "the document does not hold the values written");
  return 0;
}
