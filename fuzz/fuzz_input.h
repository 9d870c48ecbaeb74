// What the fuzz targets share: reading bytes the way the program reads its
// input file, and stopping at a broken promise so that libFuzzer (or the
// corpus replay) keeps the input that broke it.
#pragma once

#include "input.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

// Both blocks, read from `bytes`. The dependency block is numbered from the
// line after the separator, as the program numbers it in its messages.
// Throws `failure` where the program would reject the file.
struct programInput {
  explicit programInput(std::string bytes) : programInput(readInput(bytes)) {}
  attrs schema;
  relat dependencies;

private:
  explicit programInput(inputModel read)
      : schema(std::move(read.schema)), dependencies(std::move(read.dependencies)) {}
};

inline std::string bytesOf(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Ends the run with `what` and the input in C escapes when `holds` is false.
inline void require(bool holds, const char* what, const std::string& bytes) {
  if (holds) {
    return;
  }
  std::fprintf(stderr, "broken: %s\ninput (%zu bytes): \"", what, bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\' || byte == '"') {
      std::fprintf(stderr, "\\%c", c);
    } else if (byte >= 0x20 && byte < 0x7F) {
      std::fputc(c, stderr);
    } else {
      std::fprintf(stderr, "\\x%02X", byte);
    }
  }
  std::fputs("\"\n", stderr);
  std::abort();
}
