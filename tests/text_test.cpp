// The shared text rules: whole-text numbers, UTF-8 both ways, formatting into a string.
#include "platform/host/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zv {
namespace {

TEST(Text, NumbersAreTheWholeTextOrNothing) {
  struct Case {
    const char* text;
    std::optional<long long> integer;
    std::optional<uint64_t> whole;
    std::optional<double> decimal;
  };
  // A minus sign makes the unsigned reading fail instead of wrapping round. The twenty nines fit
  // neither 64-bit type, so only the decimal reading succeeds, while 1e999 is beyond double and is
  // refused, not turned into infinity.
  const Case cases[] = {
      {"42", 42, 42u, 42.0},
      {"-7", -7, std::nullopt, -7.0},
      {"0", 0, 0u, 0.0},
      {"61.250", std::nullopt, std::nullopt, 61.25},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {" 5", std::nullopt, std::nullopt, std::nullopt},
      {"5 ", std::nullopt, std::nullopt, std::nullopt},
      {"+5", std::nullopt, std::nullopt, std::nullopt},
      {"5x", std::nullopt, std::nullopt, std::nullopt},
      {"inf", std::nullopt, std::nullopt, std::nullopt},
      {"nan", std::nullopt, std::nullopt, std::nullopt},
      {"1e999", std::nullopt, std::nullopt, std::nullopt},
      {"99999999999999999999", std::nullopt, std::nullopt, 1e20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseInteger(c.text), c.integer);
    EXPECT_EQ(parseUnsigned(c.text), c.whole);
    EXPECT_EQ(parseDecimal(c.text), c.decimal);
  }
}

TEST(Text, Utf8DecodesWhatItEncodesAndMovesOnOverMalformedBytes) {
  // One code point for each UTF-8 length, from one byte to four. The index must end exactly behind
  // the bytes that were written.
  for (char32_t cp : {U'a', U'\u00b1', U'\u20ac', U'\U0001F600'}) {
    std::string s = encodeUtf8(cp);
    size_t i = 0;
    EXPECT_EQ(decodeUtf8(s, i), cp);
    EXPECT_EQ(i, s.size());
  }
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case bad[] = {
      {"a stray continuation byte", "\x80"},  {"a lead without its continuation", "\xc2"},
      {"an overlong slash", "\xc0\xaf"},      {"a surrogate", "\xed\xa0\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80"},  {"a lead followed by ASCII", "\xe2" "a"},
  };
  for (const Case& c : bad) {
    size_t i = 0;
    EXPECT_EQ(decodeUtf8(c.bytes, i), kReplacementCharacter) << c.what;
    // Only one byte is passed over, however long the bad sequence is. So the "a" after a broken
    // lead is still there for the next call, and a loop over any such text moves forward.
    EXPECT_EQ(i, 1u) << c.what;
  }
}

TEST(Text, FormattedIsPrintfIntoAStringOfAnyLength) {
  EXPECT_EQ(formatted("%.3f", 61.25), "61.250");
  EXPECT_EQ(formatted("%d:%02d:%02d", 0, 1, 5), "0:01:05");
  // A long result must arrive whole, not cut to a fixed buffer.
  EXPECT_EQ(formatted("%s", std::string(300, 'x').c_str()).size(), 300u);
  EXPECT_EQ(formatted("%s", ""), "");
  int h = 0, m = 0, s = 0;
  // The result is the number of fields converted, as with sscanf: 1, 2 and 3 give 3600 + 120 + 3 =
  // 3723 s.
  EXPECT_EQ(scanned("1:02:03", "%d:%d:%d", &h, &m, &s), 3);
  EXPECT_EQ(h * 3600 + m * 60 + s, 3723);
}

}  // namespace
}  // namespace zv
