// Output gathered in one large buffer and handed on in large pieces, so that
// a million lines cost a few writes, whichever program writes them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Holds what was put and not yet handed on, in the order it was put. Only
// flush() hands anything on, and the destructor does not: the owner decides,
// and looks at, every write. The sink gets the bytes in pieces of at most the
// capacity, except that a piece put whole that is larger than the capacity
// goes on whole.
class outputBuffer {
public:
  using sink = std::function<void(std::string_view)>;
  explicit outputBuffer(sink to, std::size_t capacity = std::size_t{1} << 20);

  void put(std::string_view bytes) {
    if (used_ + bytes.size() > capacity_) {
      makeRoom(bytes.size());
    }
    // Filled by hand rather than by append(): a put is a compare and a copy,
    // inlined, and a JSON document makes hundreds of millions of small ones.
    std::copy(bytes.begin(), bytes.end(), buffer_.data() + used_);
    used_ += bytes.size();
  }
  void put(char byte) {
    if (used_ < capacity_) {
      buffer_[used_++] = byte;
    } else {
      put(std::string_view(&byte, 1));
    }
  }
  void putNumber(unsigned long long number);
  void flush();

private:
  // Flushes, and grows the buffer for a piece larger than the capacity.
  void makeRoom(std::size_t size);

  sink to_;
  std::size_t capacity_;
  std::string buffer_; // at least capacity_ bytes, of which the first used_ are output
  std::size_t used_ = 0;
};
