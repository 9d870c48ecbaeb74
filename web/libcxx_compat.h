// Included before every source of the web build: the C++ library that
// Debian's Emscripten ships (libc++ 14) lacks three C++20 pieces that the
// library uses. Each stand-in does what the standard says for the calls made
// here (whole ranges, the default comparison), and steps aside as soon as
// the C++ library has its own.
#pragma once

#include <algorithm>
#include <iterator>
#include <memory>
#include <version>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000
namespace std {
namespace ranges {
inline constexpr struct {
  template <class A, class B> constexpr bool operator()(A&& a, B&& b) const {
    return std::equal(std::begin(a), std::end(a), std::begin(b), std::end(b));
  }
} equal{};
inline constexpr struct {
  template <class A, class B> constexpr bool operator()(A&& a, B&& b) const {
    return std::includes(std::begin(a), std::end(a), std::begin(b), std::end(b));
  }
} includes{};
} // namespace ranges

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
template <class T>
requires std::is_unbounded_array_v<T> unique_ptr<T> make_unique_for_overwrite(size_t size) {
  return unique_ptr<T>(new remove_extent_t<T>[size]);
}
#endif
} // namespace std
#endif
