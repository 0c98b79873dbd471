// The parts of C++20's library that the page's toolchain (Debian's Emscripten, libc++ 13) lacks.
// Included before every source of the page; the native build never sees it.
#pragma once

#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <type_traits>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
namespace std {

#ifndef __cpp_lib_bit_cast
template <class To, class From>
  requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
#endif

// Decimal floating point only, as the game's readers use it; the text is a copy, so strtod
// never reads past `last`. The page runs in the "C" locale.
inline from_chars_result from_chars(const char* first, const char* last, double& value) {
  std::string text(first, last);
  char* end = nullptr;
  errno = 0;
  double parsed = std::strtod(text.c_str(), &end);
  size_t used = static_cast<size_t>(end - text.c_str());
  if (used == 0) return {first, errc::invalid_argument};
  if (errno == ERANGE) return {first + used, errc::result_out_of_range};
  value = parsed;
  return {first + used, errc{}};
}

}  // namespace std
#endif
