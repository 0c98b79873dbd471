// The page's rules that need no browser: keys, pointer positions, the frame, tones, the query.
#include "platform/backends/web/web_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/host/options.h"
#include "platform/pc/keys.h"
#include "platform/pc/screen.h"

namespace zv {
namespace {

// DOS hands over an extended key as a zero byte and then its scan code, so ext(72) is the two
// bytes 0 and 72. The braces build the string from both characters; made from a C string it would
// end at the zero and come out empty.
std::string ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

// The code is a std::string so that a leading zero byte counts in the comparison.
struct KeyCase {
  const char* key;
  KeyModifiers mods;
  std::string dos;
};

TEST(WebPageKeys, BrowserKeysBecomeDosKeyCodes) {
  // The modifiers stand in the order Ctrl, Alt, meta. AltGr arrives as Ctrl and Alt together,
  // which is why it has both set.
  const KeyModifiers none{}, ctrl{true, false, false}, alt{false, true, false}, altGr{true, true, false};
  // Ctrl with a letter gives the letter's place in the alphabet, in either case: x is the 24th,
  // hence 0x18. Characters beyond ASCII arrive as UTF-8 and leave as one cp437 byte, as the two
  // bytes of ä become 0x84. With AltGr the character typed counts, not a control code.
  const KeyCase cases[] = {
      {"Escape", none, "\x1b"},      {"Enter", none, "\r"},         {"Backspace", none, "\b"},
      {"Tab", none, "\t"},           {"ArrowUp", none, ext(72)},    {"ArrowLeft", none, ext(75)},
      {"ArrowRight", alt, ext(77)},  {"Home", none, ext(71)},       {"PageDown", none, ext(81)},
      {"Delete", none, ext(83)},     {"F1", none, ext(59)},         {"F10", none, ext(68)},
      {"F9", none, ext(67)},         {"F4", none, ext(62)},         {"Enter", ctrl, "\r"},
      {"a", none, "a"},              {"N", none, "N"},              {"1", none, "1"},
      {" ", none, " "},              {"\xc3\xa4", none, "\x84"},    {"\xc2\xb1", none, "\xf1"},
      {"x", ctrl, "\x18"},           {"X", ctrl, "\x18"},           {"a", ctrl, "\x01"},
      {"z", ctrl, "\x1a"},           {"@", altGr, "@"},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(dosKeyForBrowserKey(c.key, c.mods), c.dos) << c.key;
}

TEST(WebPageKeys, KeysTheGameDoesNotTakeAreLeftToTheBrowser) {
  const KeyModifiers none{}, ctrl{true, false, false}, alt{false, true, false}, meta{false, false, true};
  // An empty result means the key is not taken. Alt alone refuses a letter although Ctrl and Alt
  // together let a character through, and Ctrl with a digit has no control code. "ab" is neither
  // one character nor a key's name, and "\xff" is no valid UTF-8.
  const KeyCase cases[] = {
      {"Shift", none, ""},     {"Control", ctrl, ""}, {"Dead", none, ""},      {"Unidentified", none, ""},
      {"", none, ""},          {"ab", none, ""},      {"\xff", none, ""},      {"\xc4\x85", none, ""},  // ą: not in cp437
      {"1", ctrl, ""},         {"a", alt, ""},        {"r", meta, ""},         {"ArrowLeft", meta, ""},
      {"\xe2\x82\xac", none, ""},  // €
      // The browser's own: reload, full screen, its tools, find, print, save, the address bar.
      {"F5", none, ""},        {"F5", ctrl, ""},      {"F11", none, ""},       {"F12", none, ""},
      {"r", ctrl, ""},         {"R", ctrl, ""},       {"f", ctrl, ""},         {"p", ctrl, ""},
      {"s", ctrl, ""},         {"l", ctrl, ""},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(dosKeyForBrowserKey(c.key, c.mods), "") << c.key;
}

// One table names every key for the window, the page and the press log: each browser name gives
// its row's DOS code, each DOS code its press-log name, and the page is handed every name.
TEST(WebPageKeys, EveryNamedKeyMeansTheSameInThePageAndThePressLog) {
  const std::string& json = browserKeyNamesJson();
  int named = 0;
  for (const NamedKey& k : namedKeys()) {
    SCOPED_TRACE(std::string(k.log));
    EXPECT_EQ(keyName(std::string(k.dos)), k.log);
    // A row without a browser name still has its press-log name checked above, but it must not be
    // counted, since the list for the page is measured against this count.
    if (k.browser.empty()) continue;
    ++named;
    EXPECT_EQ(dosKeyForBrowserKey(k.browser, {}), k.dos);
    EXPECT_EQ(dosKeyForBrowserKey(k.browser, {false, false, true}), "") << "the system's shortcuts stay the browser's";
    // The quotes are part of what is searched for; without them F1 would be found inside F10.
    EXPECT_NE(json.find(std::string("\"").append(k.browser).append("\"")), std::string::npos) << json;
  }
  // Names in a list have one comma fewer than there are names, so this catches an extra or a
  // missing entry. It holds as long as no key name contains a comma itself.
  EXPECT_EQ(std::count(json.begin(), json.end(), ','), named - 1) << json;
  EXPECT_EQ(json.front(), '[');
  EXPECT_EQ(json.back(), ']');
}

TEST(WebPagePointer, CanvasPositionsMapToScreenPixelsAtAnyCssSize) {
  struct Case {
    double x, y, w, h;
    // Positions scale by 640/w and 480/h and are cut down, not rounded: at 960 wide, 1.4 gives
    // 0.93 and so pixel 0, while 1.5 gives exactly 1. The results stay within 0-639 and 0-479, so
    // 2000, which scales to 1333, becomes 639.
    int sx, sy;
  } cases[] = {
      {0, 0, 960, 720, 0, 0},           {1.4, 1.4, 960, 720, 0, 0},     {1.5, 1.5, 960, 720, 1, 1},
      {480, 360, 960, 720, 320, 240},   {959.9, 719.9, 960, 720, 639, 479},
      {-5, -5, 960, 720, 0, 0},         {2000, 900, 960, 720, 639, 479},  // off the canvas: the edge
      {200.25, 150.2, 400.5, 300.4, 320, 240},                          // fractional CSS sizes
      {10, 10, 0, 0, 0, 0},                                             // a canvas not laid out
  };
  for (const Case& c : cases) {
    ScreenPoint p = canvasToScreen(c.x, c.y, c.w, c.h);
    EXPECT_EQ(p.x, c.sx) << c.x << "," << c.y << " in " << c.w << "x" << c.h;
    EXPECT_EQ(p.y, c.sy) << c.x << "," << c.y << " in " << c.w << "x" << c.h;
  }
  // NaN compares false with everything, so a plain clamp can let it through, and converting it to
  // an integer is undefined. It has to come out as the corner.
  double nan = std::numeric_limits<double>::quiet_NaN();
  ScreenPoint p = canvasToScreen(nan, nan, 640, 480);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
}

TEST(WebPagePointer, BrowserButtonsBecomeDriverBits) {
  // The browser counts left, middle, right as 0, 1, 2, while the driver's bits are left 1, right
  // 2, middle 4. Shifting 1 by the browser's number would swap the middle and right buttons.
  EXPECT_EQ(buttonBitForBrowserButton(0), 1);
  EXPECT_EQ(buttonBitForBrowserButton(2), 2);
  EXPECT_EQ(buttonBitForBrowserButton(1), 4);
  EXPECT_EQ(buttonBitForBrowserButton(3), 0);  // back and forward buttons
}

TEST(WebPageFrame, AttributesGoThroughThePaletteToOpaqueRgba) {
  Screen s;
  s.setGraphicsMode();
  s.setPalette(3, 63, 0, 32);
  s.setPalette(0, 1, 2, 3);
  s.setPixel(5, 0, 3);
  // The last pixel of the screen: its four bytes are the last of the buffer, so a wrong row width
  // or size shows here.
  s.setPixel(639, 479, 3);
  std::vector<uint8_t> rgba(static_cast<size_t>(kScreenWidth) * kScreenHeight * 4);
  frameToRgba(s, rgba.data());
  auto at = [&](int x, int y) {
    size_t i = (static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x)) * 4;
    return std::vector<int>(rgba.begin() + static_cast<std::ptrdiff_t>(i), rgba.begin() + static_cast<std::ptrdiff_t>(i + 4));
  };
  // A plain shift by two would leave 63 at 252 and 32 at 128; the full range needs 63 to reach
  // 255, which puts 32 at 130.
  EXPECT_EQ(at(5, 0), (std::vector<int>{255, 0, 130, 255}));  // 6-bit levels spread over 8 bits
  EXPECT_EQ(at(639, 479), (std::vector<int>{255, 0, 130, 255}));
  // This pixel was never set, so it holds attribute 0 and shows that entry's colour, not a fixed
  // black.
  EXPECT_EQ(at(4, 0), (std::vector<int>{4, 8, 12, 255}));
}

TEST(WebPageTones, FrequenciesAreThoseThePcTimerMakes) {
  // The timer divides 1193182 Hz by a whole number, and the divisor is rounded to the nearest:
  // 3500 Hz needs 340.9 and gets 341, 20000 Hz needs 59.7 and gets 60.
  EXPECT_NEAR(speakerFrequency(1000), 1193182.0 / 1193, 1e-9);
  EXPECT_NEAR(speakerFrequency(3500), 1193182.0 / 341, 1e-9);
  EXPECT_NEAR(speakerFrequency(20000), 1193182.0 / 60, 1e-9);
  // 19.9 and 20001 lie just outside the audible range, while 20000 above still sounds. Silence is
  // a frequency of 0.
  for (double silent : {0.0, -5.0, 19.9, 20001.0, std::numeric_limits<double>::quiet_NaN()})
    EXPECT_EQ(speakerFrequency(silent), 0) << silent;
}

TEST(WebPageQuery, LangPicksTheLanguageAndIsNamedAsThePageNamesIt) {
  using Args = std::vector<std::string>;
  const Args args = argumentsFromQuery("?lang=en&seed=2");
  EXPECT_EQ(args, (Args{"--language=en", "--seed=2"}));
  EXPECT_EQ(parseOptions(args).language, "en");
  EXPECT_EQ(pageParameterName(args[0]), "?lang=");
  const Args wrong = argumentsFromQuery("?lang=EN");
  // Searching backwards from position 0 can match only at the start, so this tests the message's
  // beginning.
  EXPECT_EQ(parseOptions(wrong, {pageParameterName(wrong[0])}).problem.rfind("?lang= wants a language's code", 0), 0u);
}

TEST(WebPageQuery, OnlyTheSeedTheParticipantTheOrderAndResumeBecomeOptions) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(argumentsFromQuery(""), Args{});
  EXPECT_EQ(argumentsFromQuery("?"), Args{});
  EXPECT_EQ(argumentsFromQuery("?seed=1"), Args{"--seed=1"});
  EXPECT_EQ(argumentsFromQuery("seed=%32%33"), Args{"--seed=23"});
  // Unknown parameters are dropped, dir among them, while repeats are kept in the order of the
  // address.
  EXPECT_EQ(argumentsFromQuery("?utm=x&seed=3&dir=/etc&seed=4"), (Args{"--seed=3", "--seed=4"}));
  // A bare name becomes an option with an empty value, so that the parser refuses it instead of
  // the page ignoring it.
  EXPECT_EQ(argumentsFromQuery("?seed"), Args{"--seed="});

  // The address's repeats are named as the page names them: the later one wins there.
  const Args repeated = argumentsFromQuery("?seed=3&seed=4");
  // The names go by position, one for each argument.
  Options later = parseOptions(repeated, {pageParameterName(repeated[0]), pageParameterName(repeated[1])});
  ASSERT_EQ(later.action, Options::Action::Play);
  EXPECT_EQ(later.seed, 4u);
  EXPECT_FALSE(later.dir);  // the page never takes a directory from its address
  EXPECT_EQ(parseOptions(argumentsFromQuery("?seed=x")).action, Options::Action::Wrong);
  EXPECT_EQ(parseOptions(argumentsFromQuery("?seed")).action, Options::Action::Wrong);

  EXPECT_EQ(argumentsFromQuery("?participant=P-01&seed=2"), (Args{"--participant=P-01", "--seed=2"}));
  EXPECT_EQ(argumentsFromQuery("?protocol=s&resume=restart"), Args{"--resume=restart"});
  EXPECT_EQ(parseOptions(argumentsFromQuery("?participant=ab.c_1")).participant, "ab.c_1");
  // ?order= beside the protocol the page's script names among the arguments.
  Args ordered = argumentsFromQuery("?protocol=s&order=2&participant=P1");
  EXPECT_EQ(ordered, (Args{"--order=2", "--participant=P1"}));
  // The protocol comes as two arguments, the option and then its value, beside the joined form the
  // query gives.
  ordered.insert(ordered.end(), {"--protocol", "/protocol/s.json"});
  EXPECT_EQ(parseOptions(ordered).order, 2);
  std::vector<std::string> alone = argumentsFromQuery("?order=2");
  EXPECT_EQ(parseOptions(alone, {pageParameterName(alone[0])}).problem, "?order= goes with --protocol");
  alone = argumentsFromQuery("?order=0");
  // With the protocol present, the order's range is all that is left to refuse. The list of names
  // below covers only the first argument, so it may be shorter than the arguments.
  alone.insert(alone.end(), {"--protocol", "/protocol/s.json"});
  EXPECT_EQ(parseOptions(alone, {pageParameterName(alone[0])}).problem,
            "?order= wants a whole number from 1 to 1000000, not '0'");
  // A code the rule refuses ends the page with the option's message, never silently dropped.
  for (const char* bad : {"?participant=a%20b", "?participant=", "?participant=%3Cx%3E", "?participant=a/b"}) {
    // No page names are passed here, so the message speaks of the option itself. Decoded, the
    // first code holds a space and the third is "<x>".
    Options o = parseOptions(argumentsFromQuery(bad));
    EXPECT_EQ(o.action, Options::Action::Wrong) << bad;
    EXPECT_NE(o.problem.find("--participant"), std::string::npos) << bad;
  }
}

// ?flash=1 asks for the photodiode's square; any other value, or none, leaves it off.
TEST(WebPageQuery, FlashOneAsksForTheCornerSquare) {
  using Args = std::vector<std::string>;
  const struct {
    const char* query;
    Args args;
  } cases[] = {
      {"?flash=1", {"--flash-corner"}},
      {"?flash=%31&seed=2", {"--flash-corner", "--seed=2"}},
      {"?flash=0", {}},
      {"?flash", {}},
      {"?flash=yes", {}},
      {"?flash-corner=1", {}},
  };
  // The value is compared after decoding, so %31 counts as 1. The option's own name, flash-corner,
  // is no parameter of the address.
  for (const auto& c : cases) EXPECT_EQ(argumentsFromQuery(c.query), c.args) << c.query;
  EXPECT_TRUE(parseOptions(argumentsFromQuery("?flash=1")).flashCorner);
  EXPECT_EQ(pageParameterName("--flash-corner"), "?flash=");
}

// The page's messages name what its address holds, not the command line's options.
TEST(WebPageQuery, MessagesNameTheParameterOfTheAddress) {
  EXPECT_EQ(pageParameterName("--seed=1"), "?seed=");
  EXPECT_EQ(pageParameterName("--participant="), "?participant=");
  // The name is found with or without a value after it.
  EXPECT_EQ(pageParameterName("--seed"), "?seed=");
  std::vector<std::string> args = argumentsFromQuery("?seed=-1");
  std::vector<std::string> names;
  for (const auto& a : args) names.push_back(pageParameterName(a));
  // The upper limit is the largest unsigned 64-bit number, the very value -1 would wrap to if it
  // were converted without a check.
  EXPECT_EQ(parseOptions(args, names).problem, "?seed= wants a whole number from 0 to 18446744073709551615, not '-1'");
  args = argumentsFromQuery("?seed");
  EXPECT_EQ(parseOptions(args, {pageParameterName(args[0])}).problem, "?seed= needs a value");
  args = argumentsFromQuery("?participant=");
  EXPECT_NE(parseOptions(args, {pageParameterName(args[0])}).problem.find("participant"), std::string::npos);
}

}  // namespace
}  // namespace zv
