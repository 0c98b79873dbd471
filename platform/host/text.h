// Text rules shared by every layer: UTF-8 in and out, numbers read from text, and printf-style
// formatting into a string (so that no part above the platform needs the C stream header).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv {

// Decodes one UTF-8 character at s[i] (i < s.size()), advancing i. Malformed input (a stray or
// missing continuation byte, an overlong form, a surrogate, past U+10FFFF) gives U+FFFD and
// advances one byte, so decoding always moves on.
char32_t decodeUtf8(std::string_view s, size_t& i);
constexpr char32_t kReplacementCharacter = 0xFFFD;

// The UTF-8 form of a code point of the Basic Multilingual Plane or beyond.
std::string encodeUtf8(char32_t cp);

// Numbers that are the whole of `text`, in decimal: nothing before or after them, no blank.
// A signed integer takes an optional '-'; an unsigned one digits only; a decimal is finite.
std::optional<long long> parseInteger(std::string_view text);
std::optional<uint64_t> parseUnsigned(std::string_view text);
std::optional<double> parseDecimal(std::string_view text);

// Outside text (a file's value, a name, an option) as a one-line message quotes it: every control
// character shown as an escape, so that a value can neither break the line nor reach the terminal
// as a command. A line end reads \n, other C0 controls and DEL \xNN (escape: \x1b, NUL: \x00),
// C1 controls \u0080 to \u009f, a byte that is not UTF-8 \xNN; the rest passes as it is. Applied
// twice it changes nothing more, so a whole line may be passed again where it is written.
std::string shownText(std::string_view text);

// printf's formatting into a string.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
// sscanf's reading of a string: how many items were assigned, or a negative number.
int scanned(const std::string& text, const char* format, ...) __attribute__((format(scanf, 2, 3)));

}  // namespace zv
