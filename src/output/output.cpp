/*
 * Collects bytes and hands them to a sink; the buffer grows only after a flush, when no pending
 * bytes remain.
 */
#include "output.h"

#include <charconv>
#include <iterator>
#include <utility>

outputBuffer::outputBuffer(sink to, std::size_t capacity)
    : to_(std::move(to)), capacity_(capacity), buffer_(capacity, '\0') {}

void outputBuffer::putNumber(unsigned long long number) {
  // The largest 64-bit value has 20 digits, so the conversion fits.
  char digits[24];
  auto* const end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
  put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void outputBuffer::makeRoom(std::size_t size) {
  flush();
  if (size > buffer_.size()) {
    buffer_.resize(size);
  }
}

void outputBuffer::flush() {
  if (used_ > 0) {
    to_(std::string_view(buffer_.data(), used_));
    used_ = 0;
  }
}
