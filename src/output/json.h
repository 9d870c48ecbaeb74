// A writer of JSON documents into an outputBuffer, shared by the programs
// that write one. The caller says what goes where (begin and end of objects
// and arrays, keys, values); the writer places every separator and escapes
// every string, so that no caller writes a comma or a quote by hand.
//
// What it promises: when the calls are balanced (every begin has its end,
// every key its value) and each call keeps to its REQUIRES below, the bytes
// written are exactly one JSON value followed by one line end, and they are
// valid UTF-8 whatever bytes the strings were given. Keys are the caller's:
// the writer does not look for a key written twice in one object. The
// REQUIRES are checked by assertions in builds that keep them.
//
// A byte string (a string value, or a key that is not fixed in the program)
// is written as text in this way: if it is valid UTF-8 as a whole it is kept;
// if it is not (a byte that begins no sequence, a sequence cut short, an
// overlong form, a surrogate, a code point past U+10FFFF), it is read as
// ISO 8859-1, each byte the character of that code point, so that the byte F6
// becomes U+00F6 (ö). Within the quotes, " and \ are escaped with a
// backslash, tab, CR and LF are \t, \r and \n, the other bytes below 20 (hex)
// are \u00XX with lower-case hex digits; DEL and all else go as they are.
//
// Layout: ": " after a key, ", " between the members of an object and between
// the elements of an array, nothing just inside the brackets, and nothing
// else, except where lineBreak() asks for a line end.
#pragma once

#include "output.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <string>
#include <string_view>

// `bytes` as a JSON string, quotes included, escaped as described above.
void putJsonString(outputBuffer& out, std::string_view bytes);

// The JSON string of a byte string, escaped once to be written many times:
// a million dependencies name a few dozen names over and over.
class jsonText {
public:
  explicit jsonText(std::string_view bytes);
  // The string as written, quotes included.
  std::string_view text() const { return text_; }

private:
  std::string text_;
};

// A key fixed when the program is compiled, and checked then: printable
// ASCII without " and \, so that it needs no escape, and at most 60 bytes.
// It is kept as it is written, quotes and colon included, so that a key costs
// one copy in a document that writes tens of millions of them. Made from a
// string literal where key() is called: json.key("line").
class jsonKey {
public:
  // Implicit, so that a literal serves as a key; consteval, so that a key that
  // breaks the rule above fails to compile (a throw is no constant expression).
  template <std::size_t N>
  // NOLINTNEXTLINE(google-explicit-constructor,hicpp-explicit-conversions)
  consteval jsonKey(const char (&name)[N]) : size_(N - 1 + 4) {
    if (N - 1 > text_.size() - 4) {
      throw "a JSON key longer than 60 bytes";
    }
    text_[0] = '"';
    for (std::size_t i = 0; i + 1 < N; ++i) {
      if (name[i] < ' ' || name[i] > '~' || name[i] == '"' || name[i] == '\\') {
        throw "a JSON key that needs an escape";
      }
      text_[i + 1] = name[i];
    }
    text_[N] = '"';
    text_[N + 1] = ':';
    text_[N + 2] = ' ';
  }
  // The key as written: "name": (with the blank).
  std::string_view text() const { return {text_.data(), size_}; }

private:
  std::array<char, 64> text_{};
  std::size_t size_;
};

// Writes one document into `out`, which must outlive the writer. The writer
// holds which objects and arrays are open and whether the next member or
// element is the first of its object or array; it writes as it is called and
// keeps nothing back, so what it has written is in `out` at once.
class jsonWriter {
public:
  explicit jsonWriter(outputBuffer& out) : out_(out) {}

  // A value. REQUIRES: at the top, nothing has been written yet; in an
  // object, key() came just before; in an array, always allowed.
  void beginObject() {
    beforeValue();
    out_.put('{');
    open_.push_back('{');
    first_ = true;
  }
  void beginArray() {
    beforeValue();
    out_.put('[');
    open_.push_back('[');
    first_ = true;
  }
  void string(std::string_view bytes) {
    beforeValue();
    putJsonString(out_, bytes);
    afterValue();
  }
  void string(const jsonText& text) {
    beforeValue();
    out_.put(text.text());
    afterValue();
  }
  void number(unsigned long long value) {
    beforeValue();
    out_.putNumber(value);
    afterValue();
  }
  void boolean(bool value) {
    beforeValue();
    out_.put(value ? std::string_view("true") : std::string_view("false"));
    afterValue();
  }
  void null() {
    beforeValue();
    out_.put("null");
    afterValue();
  }
  // An array of strings, one per element of `items` (a container of byte
  // strings or of jsonTexts), in their order, as a name list is written.
  template <class Strings> void strings(const Strings& items) {
    beginArray();
    for (const auto& item : items) {
      string(item);
    }
    endArray();
  }

  // The key of the next member: one fixed in the program, or any byte string
  // escaped as a jsonText. REQUIRES: the innermost open value is an object,
  // and its last key, if any, has its value.
  void key(const jsonKey& name) {
    beforeKey();
    out_.put(name.text());
  }
  void key(const jsonText& name) {
    beforeKey();
    out_.put(name.text());
    out_.put(": ");
  }

  // REQUIRES: the innermost open value is an object whose last key has its
  // value (for endObject), or an array (for endArray).
  void endObject() {
    assert(!open_.empty() && open_.back() == '{' && !afterKey_);
    end('}');
  }
  void endArray() {
    assert(!open_.empty() && open_.back() == '[');
    end(']');
  }

  // The next member or element, if one comes in the innermost open value,
  // begins a line: a line end takes the place of the blank after the comma,
  // or comes just after the bracket before the first. Large documents are
  // read by people too: one dependency a line keeps them readable.
  // REQUIRES: not between a key and its value.
  void lineBreak() {
    assert(!afterKey_);
    lineBreak_ = true;
  }

private:
  void separate() {
    if (first_) {
      if (lineBreak_) {
        out_.put('\n');
      }
      first_ = false;
    } else {
      out_.put(lineBreak_ ? std::string_view(",\n") : std::string_view(", "));
    }
    lineBreak_ = false;
  }
  void beforeKey() {
    assert(!open_.empty() && open_.back() == '{' && !afterKey_);
    separate();
    afterKey_ = true;
  }
  void beforeValue() {
    assert(open_.empty() ? first_ : open_.back() == '[' || afterKey_);
    if (afterKey_) {
      afterKey_ = false;
    } else {
      separate();
    }
  }
  // The document is one value, and a text file ends in a line end.
  void afterValue() {
    if (open_.empty()) {
      out_.put('\n');
    }
  }
  void end(char bracket) {
    out_.put(bracket);
    open_.pop_back();
    // A line break asked for after the last member or element has nothing to
    // go before.
    lineBreak_ = false;
    first_ = false;
    afterValue();
  }

  outputBuffer& out_;
  std::string open_;      // the brackets of the open objects and arrays, outermost first
  bool first_ = true;     // nothing written yet in the innermost open value (or at the top)
  bool afterKey_ = false; // a key was written, its value not yet
  bool lineBreak_ = false;
};
