// The JSON writer: where it puts separators and line ends, how it escapes
// byte strings, and that what it writes is read back by a strict parser with
// the values it was given.
#include "json.h"
#include "json_probe.h"
#include "output.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_literals;

// A writer whose document is gathered through a buffer of a few bytes, so
// that every document crosses many hand-overs.
struct writtenDocument {
  std::string bytes;
  outputBuffer out{[this](std::string_view piece) { bytes.append(piece); }, 8};
  jsonWriter json{out};
  std::string take() {
    out.flush();
    return bytes;
  }
};

TEST(JsonWriter, PlacesSeparatorsBlanksAndLineEnds) {
  const struct {
    const char* what;
    std::function<void(jsonWriter&)> write;
    std::string written;
  } cases[] = {
      {"an empty object", [](jsonWriter& j) { j.beginObject(), j.endObject(); }, "{}\n"},
      {"an empty array", [](jsonWriter& j) { j.beginArray(), j.endArray(); }, "[]\n"},
      {"a string alone", [](jsonWriter& j) { j.string("x"); }, "\"x\"\n"},
      {"a number alone", [](jsonWriter& j) { j.number(0); }, "0\n"},
      {"members of each kind",
       [](jsonWriter& j) {
         j.beginObject();
         j.key("line"), j.number(18446744073709551615ULL);
         j.key("text"), j.string("a");
         j.key("yes"), j.boolean(true);
         j.key("no"), j.boolean(false);
         j.key("none"), j.null();
         j.key(""), j.string("");
         j.endObject();
       },
       R"({"line": 18446744073709551615, "text": "a", "yes": true, "no": false, "none": null, "": ""})"
       "\n"},
      {"nested values",
       [](jsonWriter& j) {
         j.beginArray();
         j.beginArray(), j.endArray();
         j.beginObject(), j.endObject();
         j.beginArray(), j.number(1), j.beginArray(), j.number(2), j.endArray(), j.endArray();
         j.beginObject(), j.key("a"), j.beginObject(), j.endObject(), j.endObject();
         j.number(3);
         j.endArray();
       },
       "[[], {}, [1, [2]], {\"a\": {}}, 3]\n"},
      {"name lists, of byte strings and of texts escaped once",
       [](jsonWriter& j) {
         const jsonText f6("\xF6");
         j.beginObject();
         j.key("names"), j.strings(std::vector<std::string>{"b", "", "a"});
         j.key("none"), j.strings(std::vector<std::string>{});
         j.key("texts"), j.strings(std::vector<jsonText>{jsonText("x"), f6});
         j.key(f6), j.string(f6); // a key that only the run knows, escaped
         j.endObject();
       },
       "{\"names\": [\"b\", \"\", \"a\"], \"none\": [], \"texts\": [\"x\", \"\xC3\xB6\"], "
       "\"\xC3\xB6\": \"\xC3\xB6\"}\n"},
      {"line ends before members and elements, as fdexplain lays out its files",
       [](jsonWriter& j) {
         j.beginObject();
         j.key("files"), j.beginArray();
         j.lineBreak(), j.beginObject(), j.key("a"), j.number(1), j.endObject();
         j.lineBreak(), j.beginObject(), j.key("b"), j.number(2);
         j.lineBreak(), j.key("c"), j.number(3), j.endObject();
         j.endArray();
         j.lineBreak(), j.key("total"), j.number(2);
         j.endObject();
       },
       "{\"files\": [\n{\"a\": 1},\n{\"b\": 2,\n\"c\": 3}],\n\"total\": 2}\n"},
      {"a line end asked for where nothing follows in its array is dropped",
       [](jsonWriter& j) {
         j.beginArray(), j.beginArray(), j.number(1), j.lineBreak(), j.endArray();
         j.number(2), j.endArray();
       },
       "[[1], 2]\n"},
      {"a line end asked for before an inner value goes before it, not inside",
       [](jsonWriter& j) {
         j.beginArray(), j.lineBreak(), j.beginArray(), j.number(1), j.number(2), j.endArray();
         j.endArray();
       },
       "[\n[1, 2]]\n"},
  };
  jsonProbe probe;
  for (const auto& c : cases) {
    writtenDocument d;
    c.write(d.json);
    const std::string written = d.take();
    EXPECT_EQ(written, c.written) << c.what;
    probe.add(written, c.what); // and it is JSON
  }
  probe.run();
}

// Each byte string as the writer writes it, and the text a reader decodes:
// valid UTF-8 stays as it is; a string that is not valid UTF-8 as a whole is
// read as ISO 8859-1, every byte of it.
TEST(JsonWriter, EscapesAndReadsInvalidUtf8AsLatin1) {
  const struct {
    std::string bytes;
    std::string written;
    std::string text;
  } cases[] = {
      {"plain", R"("plain")", "plain"},
      {"", R"("")", ""},
      // Quote and backslash escaped, the slash and DEL not.
      {R"(a"b\c/)", R"("a\"b\\c/")", R"(a"b\c/)"},
      {"\x7F", "\"\x7F\"", "\x7F"},
      // Control bytes: the three short escapes, else \u00XX.
      {"\t\r\n", R"("\t\r\n")", "\t\r\n"},
      {"\b\f\x01\x1F"s, R"("\u0008\u000c\u0001\u001f")", "\b\f\x01\x1F"},
      {"A\0B"s, R"("A\u0000B")", "A\0B"s},
      // Valid UTF-8 of each length, at the ends of the ranges, kept.
      {"\xC2\x80", "\"\xC2\x80\"", "\xC2\x80"},
      {"f\xC3\xBCgg\xC5\x91", "\"f\xC3\xBCgg\xC5\x91\"", "f\xC3\xBCgg\xC5\x91"},
      {"\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF", "\"\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF\"",
       "\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF"},
      {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", "\"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\"",
       "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {"\xC3\xBC\"\n", "\"\xC3\xBC\\\"\\n\"", "\xC3\xBC\"\n"},
      // Not UTF-8: each byte is the character of that code point.
      {"f\xFCgg\xF6", "\"f\xC3\xBCgg\xC3\xB6\"", "f\xC3\xBCgg\xC3\xB6"},
      {"\x80", "\"\xC2\x80\"", "\xC2\x80"}, // a lone continuation byte
      {"\xFF", "\"\xC3\xBF\"", "\xC3\xBF"}, // a byte no sequence begins with
      {"\xC3\xBC\xFC", "\"\xC3\x83\xC2\xBC\xC3\xBC\"", "\xC3\x83\xC2\xBC\xC3\xBC"}, // one bad byte
      {"\xC3", "\"\xC3\x83\"", "\xC3\x83"},                                         // cut short
      {"\xE2\x82", "\"\xC3\xA2\xC2\x82\"", "\xC3\xA2\xC2\x82"},                     //
      {"\xF0\x9F\x98", "\"\xC3\xB0\xC2\x9F\xC2\x98\"", "\xC3\xB0\xC2\x9F\xC2\x98"},
      {"\xE2(\xA1", "\"\xC3\xA2(\xC2\xA1\"", "\xC3\xA2(\xC2\xA1"}, // a bad continuation byte
      {"\xC0\x80", "\"\xC3\x80\xC2\x80\"", "\xC3\x80\xC2\x80"},    // overlong
      {"\xC1\xBF", "\"\xC3\x81\xC2\xBF\"", "\xC3\x81\xC2\xBF"},    //
      {"\xE0\x9F\xBF", "\"\xC3\xA0\xC2\x9F\xC2\xBF\"", "\xC3\xA0\xC2\x9F\xC2\xBF"},
      {"\xF0\x8F\xBF\xBF", "\"\xC3\xB0\xC2\x8F\xC2\xBF\xC2\xBF\"",
       "\xC3\xB0\xC2\x8F\xC2\xBF\xC2\xBF"},
      {"\xED\xA0\x80", "\"\xC3\xAD\xC2\xA0\xC2\x80\"", "\xC3\xAD\xC2\xA0\xC2\x80"}, // surrogates
      {"\xED\xBF\xBF", "\"\xC3\xAD\xC2\xBF\xC2\xBF\"", "\xC3\xAD\xC2\xBF\xC2\xBF"},
      {"\xF4\x90\x80\x80", "\"\xC3\xB4\xC2\x90\xC2\x80\xC2\x80\"",
       "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"}, // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", "\"\xC3\xB8\xC2\x88\xC2\x80\xC2\x80\xC2\x80\"",
       "\xC3\xB8\xC2\x88\xC2\x80\xC2\x80\xC2\x80"},
      // Read as ISO 8859-1, and escaped as well.
      {"\xF6\"\\\x01\0"s, R"("ö\"\\\u0001\u0000")", "\xC3\xB6\"\\\x01\0"s},
  };
  jsonProbe probe;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    std::string written;
    outputBuffer out([&](std::string_view piece) { written.append(piece); }, 4);
    putJsonString(out, c.bytes);
    out.flush();
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(jsonText(c.bytes).text(), c.written);
    probe.add(written, testing::PrintToString(c.bytes)).equals(jsonString(c.text));
  }
  probe.run();
}

// A document of many values, nested, with names of every kind, read back by
// the strict parser: what it holds is what was written.
TEST(JsonWriter, DocumentsReadBackAsWritten) {
  writtenDocument d;
  jsonWriter& j = d.json;
  j.beginObject();
  j.key("files"), j.beginArray();
  for (const std::string_view name : {"in\xF6", "in\xC3\xB6", "tab\there", "q\"\\"}) {
    j.lineBreak(), j.beginObject();
    j.key("file"), j.string(name);
    j.lineBreak(), j.key("names"), j.strings(std::vector<std::string>{"A", "\xE2\x82", ""});
    j.key(jsonText(name)), j.beginArray(), j.boolean(true), j.null(), j.number(7), j.endArray();
    j.endObject();
  }
  j.endArray();
  j.lineBreak(), j.key("total"), j.number(4);
  j.endObject();

  jsonProbe probe;
  const jsonPlace document = probe.add(d.take());
  const std::string names = R"(["A", "â\u0082", ""])";
  document.equals(R"({"files": [
      {"file": "inö", "names": )" +
                  names + R"(, "inö": [true, null, 7]},
      {"file": "inö", "names": )" +
                  names + R"(, "inö": [true, null, 7]},
      {"file": "tab\there", "names": )" +
                  names + R"(, "tab\there": [true, null, 7]},
      {"file": "q\"\\", "names": )" +
                  names + R"(, "q\"\\": [true, null, 7]}],
      "total": 4})");
  probe.run();
}

} // namespace
