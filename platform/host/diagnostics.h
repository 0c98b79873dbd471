// GCC 12 reports -Wrestrict inside std::string's operator+ and insert when it inlines them with
// a short literal (a known false alarm of that compiler). These marks silence that one warning
// around the code that triggers it, and nothing else, so any other warning still fails a build.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#define ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"")
#define ZV_STRING_RESTRICT_FALSE_ALARM_END _Pragma("GCC diagnostic pop")
#else
#define ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN
#define ZV_STRING_RESTRICT_FALSE_ALARM_END
#endif
