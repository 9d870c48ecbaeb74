#include "json.h"

#include <algorithm>

namespace {

// The length of the UTF-8 sequence that starts `bytes`, or 0 if none does
// (overlong forms, surrogates and code points past U+10FFFF included).
// REQUIRES: `bytes` is not empty.
std::size_t utf8Length(std::string_view bytes) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) {
    return 1;
  }
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (bytes.size() < length || at(1) < low || at(1) > high) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) {
      return 0;
    }
  }
  return length;
}

bool isUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t length = utf8Length(bytes);
    if (length == 0) {
      return false;
    }
    bytes.remove_prefix(length);
  }
  return true;
}

constexpr char hexDigits[] = "0123456789abcdef";

// Writes `bytes` as a JSON string through `put`, which takes string_views:
// into the output buffer, or into a jsonText.
template <class Put> void escape(std::string_view bytes, Put put) {
  put("\"");
  // Most text is printable ASCII without quotes or backslashes: it goes as it is.
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= ' ' && byte < 0x80 && c != '"' && c != '\\';
      })) {
    put(bytes);
    put("\"");
    return;
  }
  const bool utf8 = isUtf8(bytes);
  // Bytes that go as they are go in runs, between the ones that change.
  std::size_t run = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= ' ' && c != '"' && c != '\\' && (byte < 0x80 || utf8)) {
      continue;
    }
    put(bytes.substr(run, i - run));
    run = i + 1;
    if (c == '"' || c == '\\') {
      const char escaped[] = {'\\', c};
      put(std::string_view(escaped, sizeof escaped));
    } else if (c == '\t') {
      put("\\t");
    } else if (c == '\r') {
      put("\\r");
    } else if (c == '\n') {
      put("\\n");
    } else if (byte < ' ') {
      const char escaped[] = {'\\', 'u', '0', '0', hexDigits[byte >> 4], hexDigits[byte & 15]};
      put(std::string_view(escaped, sizeof escaped));
    } else {
      // ISO 8859-1: the byte is the code point, U+0080 to U+00FF.
      const char encoded[] = {static_cast<char>(0xC0 | (byte >> 6)),
                              static_cast<char>(0x80 | (byte & 0x3F))};
      put(std::string_view(encoded, sizeof encoded));
    }
  }
  put(bytes.substr(run));
  put("\"");
}

} // namespace

void putJsonString(outputBuffer& out, std::string_view bytes) {
  escape(bytes, [&](std::string_view piece) { out.put(piece); });
}

jsonText::jsonText(std::string_view bytes) {
  escape(bytes, [&](std::string_view piece) { text_.append(piece); });
}
