// The letters the font draws beyond code page 437: each is its base letter with its mark, unlike
// any other glyph, and a protocol text that uses them shows them on the screen.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "platform/host/text.h"
#include "platform/pc/font.h"
#include "platform/pc/png.h"
#include "platform/pc/screen.h"
#include "session/study_run.h"
#include "study/protocol.h"
#include "tests/support/rig.h"
#include "tests/support/screen_text.h"

namespace zv {
namespace {

// A glyph with no lit row gives kCellHeight, one past the last row, so a loop starting there does
// nothing.
int topOf(const uint8_t* g) {
  for (int r = 0; r < kCellHeight; ++r)
    if (g[r]) return r;
  return kCellHeight;
}

// A blank glyph gives -1 here, so the result can index a row only when the glyph is known to have
// a lit one.
int bottomOf(const uint8_t* g) {
  for (int r = kCellHeight - 1; r >= 0; --r)
    if (g[r]) return r;
  return -1;
}

// Compares the bitmaps row by row, so two numbers count as the same glyph when they look the same,
// whatever characters they stand for.
bool sameGlyph(int a, int b) {
  for (int r = 0; r < kCellHeight; ++r)
    if (kFont8x16[a][r] != kFont8x16[b][r]) return false;
  return true;
}

// Selects which shape rules a letter is held to: untouched down to the foot, a gap under the mark,
// or a stroke laid over the base.
enum class Place { Above, Below, Through };

TEST(FontLetters, EachIsItsBaseLetterWithItsMarkAndLooksLikeNoOtherGlyph) {
  struct Case {
    const char* letter;
    char base;
    Place mark;
  };
  constexpr Place A = Place::Above, B = Place::Below;
  const Case cases[] = {
      {"ą", 'a', B}, {"č", 'c', A}, {"ę", 'e', B}, {"ė", 'e', A}, {"į", 'i', B}, {"š", 's', A}, {"ų", 'u', B},
      {"ū", 'u', A}, {"ž", 'z', A}, {"Ą", 'A', B}, {"Č", 'C', A}, {"Ę", 'E', B}, {"Ė", 'E', A}, {"Į", 'I', B},
      {"Š", 'S', A}, {"Ų", 'U', B}, {"Ū", 'U', A}, {"Ž", 'Z', A},
      {"À", 'A', A}, {"Â", 'A', A}, {"Á", 'A', A}, {"È", 'E', A}, {"Ê", 'E', A}, {"Ë", 'E', A}, {"Î", 'I', A},
      {"Ï", 'I', A}, {"Í", 'I', A}, {"Ô", 'O', A}, {"Ó", 'O', A}, {"Ù", 'U', A}, {"Û", 'U', A}, {"Ú", 'U', A},
      {"ć", 'c', A}, {"ń", 'n', A}, {"ś", 's', A}, {"ź", 'z', A}, {"ż", 'z', A}, {"ł", 'l', Place::Through},
      {"Ć", 'C', A}, {"Ń", 'N', A}, {"Ś", 'S', A}, {"Ź", 'Z', A}, {"Ż", 'Z', A}, {"Ł", 'L', Place::Through},
  };
  // Collects the glyph numbers met, both to catch two letters sharing one and to compare the total
  // with kAddedLetterCount at the end, so a letter added to the font without a row in this table
  // fails the test.
  std::set<int> seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    const GlyphText text = glyphText(c.letter);
    // Must stop the test on failure, since text[0] is read next and the glyph number then indexes
    // the font.
    ASSERT_EQ(text.size(), 1u);
    const int glyph = text[0];
    // The added letters are numbered after the code page 437 glyphs, so a lower number would mean
    // the letter fell back to a code page character or a question mark.
    ASSERT_GE(glyph, kCp437Glyphs);
    ASSERT_LT(glyph, kGlyphCount);
    EXPECT_TRUE(seen.insert(glyph).second) << "two letters on one glyph";
    EXPECT_EQ(glyphsToUtf8(text), c.letter);
    EXPECT_EQ(cp437(c.letter), "?") << "code page 437 text stays what it was";
    // Runs over the code page glyphs as well as the added ones, so a letter left as a plain copy
    // of its base fails too.
    for (int other = 0; other < kGlyphCount; ++other)
      if (other != glyph) {
        EXPECT_FALSE(sameGlyph(glyph, other)) << "drawn as glyph " << other;
      }

    const uint8_t* g = kFont8x16[glyph];
    const uint8_t* base = kFont8x16[static_cast<uint8_t>(c.base)];
    // Row 15 stays blank, so a letter never touches the text row below it.
    EXPECT_EQ(g[15], 0);
    EXPECT_EQ(g[bottomOf(base)], base[bottomOf(base)]) << "the letter stands on its base's foot";
    if (c.mark == Place::Below) {
      for (int r = 0; r <= bottomOf(base); ++r) EXPECT_EQ(g[r], base[r]) << "row " << r;
      EXPECT_GT(bottomOf(g), bottomOf(base)) << "an ogonek hangs below the foot";
      EXPECT_LE(bottomOf(g), bottomOf(base) + 3);
    } else if (c.mark == Place::Through) {
      // Masking with the base must give the base back, which lets the stroke light new pixels but
      // not clear one; the two checks after it keep the height unchanged.
      for (int r = 0; r < kCellHeight; ++r) EXPECT_EQ(g[r] & base[r], base[r]) << "the stroke only adds, row " << r;
      EXPECT_EQ(topOf(g), topOf(base));
      EXPECT_EQ(bottomOf(g), bottomOf(base));
    } else {
      EXPECT_EQ(bottomOf(g), bottomOf(base)) << "nothing below the foot";
      // The mark stands apart: a blank row between it and the letter, as the font's accents do.
      int blank = -1;
      // The row at topOf is lit, so the first blank row found is the gap. When mark and letter
      // touch, blank stays -1 and the assertion below stops the test before the row counts are
      // taken from it.
      for (int r = topOf(g); r < bottomOf(g) && blank < 0; ++r)
        if (!g[r]) blank = r;
      ASSERT_GT(blank, topOf(g)) << "no gap under the mark";
      // With a mark on rows 1 and 2, a gap on row 3 and the foot on row 11, markRows is 3 - 1 = 2
      // and letterRows is 11 - 3 = 8, rows 4 to 11.
      const int markRows = blank - topOf(g), letterRows = bottomOf(g) - blank;
      int baseRows = bottomOf(base) - topOf(base) + 1;
      if (c.base == 'i') baseRows = letterRows;
      // A small letter keeps every row; a capital gives up one to make room, two under a mark of
      // three rows, as the font's Ä and É do.
      EXPECT_EQ(letterRows, c.base >= 'a' ? baseRows : baseRows - (markRows >= 3 ? 2 : 1));
      EXPECT_LE(markRows, 3);
    }
  }
  EXPECT_EQ(static_cast<int>(seen.size()), kAddedLetterCount) << "a letter the table here does not check";
}

TEST(FontLetters, TextConvertsBothWaysAndUnknownCharactersShowAsQuestionMarks) {
  const std::string word = "Ačiū, Žemaitija! ±";
  const GlyphText glyphs = glyphText(word);
  EXPECT_EQ(glyphs.size(), 18u) << "a cell per character";
  EXPECT_EQ(glyphs[0], u'A');
  EXPECT_EQ(glyphs[17], 0xF1) << "a code page 437 character is its byte";
  EXPECT_EQ(glyphsToUtf8(glyphs), word);
  // An unsupported character gives one question mark however many bytes it takes, and a stray byte
  // gives one of its own.
  EXPECT_EQ(glyphText("ő€\xFF"), u"???");
  EXPECT_EQ(fontGlyph(U'ő'), -1);
  EXPECT_EQ(fontGlyph(U'é'), 0x82);
  EXPECT_EQ(glyphCharacter(kGlyphCount), 0xFFFDu);
  // The result is a glyph number, not Unicode: 0xF1 here is the plus-minus sign's byte, although
  // U+00F1 as a character is another letter. The literal is split so that the hex escape does not
  // take in the a.
  EXPECT_EQ(glyphsOfCp437("\xF1" "a"), GlyphText(u"\u00F1a"));
}

// Printing glyphs 0-255 is printing the bytes: nothing drawn as code page 437 changes.
TEST(FontLetters, GlyphTextDrawsCodePage437AsItsBytesAndTheLettersFromTheTable) {
  Screen bytes, glyphs;
  bytes.setGraphicsMode();
  glyphs.setGraphicsMode();
  std::string all;
  GlyphText wide;
  // Appending one at a time keeps the zero and the control codes in both strings, so they are
  // compared as well.
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c), wide += static_cast<char16_t>(c);
  bytes.printText(all, true);
  glyphs.printText(wide, true);
  EXPECT_EQ(0, std::memcmp(bytes.pixels(), glyphs.pixels(), kScreenWidth * kScreenHeight));
  EXPECT_EQ(bytes.cursorRow(), glyphs.cursorRow());

  Screen s;
  s.setGraphicsMode();
  // Two cells remain on this row, columns 79 and 80, so the third character has to land in column
  // 1 of row 3.
  s.moveCursor(2, 79);
  s.printText(glyphText("čŽx"), false);  // wraps as any text does
  EXPECT_EQ(glyphsAt(s, 2, 79, 2, 15), (std::vector<int>{fontGlyph(U'č'), fontGlyph(U'Ž')}));
  EXPECT_EQ(glyphsAt(s, 3, 1, 1, 15), (std::vector<int>{'x'}));
  s.moveCursor(5, 1);
  s.printText(GlyphText(1, static_cast<char16_t>(kGlyphCount)), false);
  EXPECT_EQ(glyphsAt(s, 5, 1, 1, 15), (std::vector<int>{'?'})) << "a number past the font";
}

// Each added letter beside its base letter, four times as large, to look at.
TEST(FontLetters, TheirPictureIsWritten) {
  Screen s;
  s.setGraphicsMode();
  for (int i = 0; i < kAddedLetterCount; ++i) {
    // Fifteen pairs go on a row, each four columns wide: i = 17 gives row 4, column 10. Up to 60
    // letters end by row 8, clear of the sentence on row 9.
    s.moveCursor(2 + 2 * (i / 15), 2 + 4 * (i % 15));
    s.printText(std::string(1, kAddedLetters[i].base), false);
    // Relies on kAddedLetters being in glyph order, entry i being drawn by glyph kCp437Glyphs + i.
    s.printText(GlyphText(1, static_cast<char16_t>(kCp437Glyphs + i)), false);
  }
  s.moveCursor(9, 2);
  s.printText(glyphText("Ačiū! Įėjimas į žaidimą, ŠĘSTŲ ŪKIŲ ŽĄSYS. Čia Ėjo"), false);
  s.moveCursor(10, 2);
  s.printText(glyphText("Zażółć gęślą jaźń. ŻÓŁW, ĆMA, ŹREBIĘ, ŃOŚ. Ça: ÊTRE, ÎLE, ÀÉÈ"), false);
  s.moveCursor(11, 2);
  s.printText(glyphText("ÁÍÓÚ ÔÛÙ ËÏ   ÄÅÉÑ äâéñ (the font's own)"), false);
  const std::filesystem::path out = std::filesystem::path(ZV_SCREENSHOT_DIR) / "font_letters.png";
  std::filesystem::create_directories(out.parent_path());
  writeScreenRegionPng(s, out, 0, 0, 66 * kCellWidth, 12 * kCellHeight, 3);
  EXPECT_TRUE(std::filesystem::exists(out));
}

// A failed reading is reported with its problem and yields an empty Protocol, because a fatal
// assertion cannot be used in a function that returns a value.
Protocol protocolOf(const std::string& json) {
  ProtocolReading r = parseProtocol(json, "studija.json");
  EXPECT_TRUE(r.protocol) << r.problem;
  return r.protocol.value_or(Protocol{});
}

// The reader takes every letter the font has, and wraps by characters, not by their bytes.
TEST(FontLetters, TheProtocolReaderTakesTheAddedLettersAndWrapsThemByCharacters) {
  std::string all;
  for (const AddedLetter& l : kAddedLetters) all += encodeUtf8(l.character);
  const std::string json = R"({"study": "s", "final_text": ")" + all + R"(", "blocks": [{"label": "Žąsys", "text": "ačiū"}]})";
  ProtocolReading r = parseProtocol(json, "studija.json");
  ASSERT_TRUE(r.protocol) << r.problem;
  EXPECT_EQ(r.protocol->finalText, all);
  EXPECT_EQ(r.protocol->blocks[0].label, "Žąsys");

  // The plan's columns stand where they stand for a label of plain letters.
  auto planRow = [](const std::string& label) {
    ProtocolReading p = parseProtocol(R"({"study": "s", "blocks": [{"label": ")" + label + R"(", "seed": 1}]})", "s.json");
    const std::string plan = p.protocol ? planText(*p.protocol) : "";
    const size_t at = plan.find(label);
    // Skips the label by its byte length and keeps the rest of the line, padding included. The
    // labels compared below both have four characters but seven and four bytes, so padding counted
    // in bytes would make the rows differ.
    return at == std::string::npos ? std::string() : plan.substr(at + label.size(), plan.find('\n', at) - at - label.size());
  };
  EXPECT_EQ(planRow("Čiąū"), planRow("Ciau"));
  // Without this, two failed readings would both give an empty string and pass as equal.
  EXPECT_FALSE(planRow("Ciau").empty());

  std::string row;
  for (int i = 0; i < kStudyTextColumns; ++i) row += "č";
  // The row is exactly full, so the next word must start a second line, and the space at the break
  // belongs to neither line.
  auto lines = studyTextGlyphs(row + " ū");
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 2u) << "a full row of two-byte letters is one line";
  EXPECT_EQ(glyphsToUtf8((*lines)[0]), row);
  EXPECT_EQ(glyphsToUtf8((*lines)[1]), "ū");
  EXPECT_FALSE(studyTextLines("ū")) << "no code page 437 line holds it";
  ASSERT_TRUE(studyTextLines("16 \xC2\xB1"));
  EXPECT_EQ(studyTextGlyphs("16 \xC2\xB1")->front(), glyphsOfCp437(studyTextLines("16 \xC2\xB1")->front()));
}

// The glyphs of one text row of the framed box, as readable text for a failure's message.
std::string shownRow(const Screen& s, int row, int length) {
  GlyphText shown;
  // A negative entry from glyphsAt has no glyph number to convert, so it is shown as a question
  // mark.
  for (int g : glyphsAt(s, row, 9, length, 15)) shown += static_cast<char16_t>(g < 0 ? '?' : g);
  return glyphsToUtf8(shown);
}

TEST(FontLetters, AProtocolsTextsWithLithuanianLettersAreShownInThem) {
  const std::string text = "Ačiū! Žaiskite: ąčęėįšųūž ĄČĘĖĮŠŲŪŽ";
  const std::string notice = "Laikas baigėsi, žaidžiame toliau.";
  const std::string json = R"({"study": "raides", "intro": false, "final_text": "Ačiū",
    "time_limit_text": ")" + notice + R"(",
    "blocks": [{"label": "Čia", "seed": 1, "time_limit_s": 2, "text": ")" + text + R"("}]})";
  Rig rig;
  Protocol protocol = protocolOf(json);
  EXPECT_NE(planText(protocol).find("|" + text), std::string::npos) << "the plan shows the text as written";
  rig.game().study.participant = "P1";
  rig.start([&](Game& game) { runStudy(game, protocol); });
  // Compares glyph numbers cell by cell, taking the width from the converted text, since the byte
  // length would be too long for these letters.
  auto shows = [&](const std::string& utf8) {
    std::vector<int> want;
    for (char16_t g : glyphText(utf8)) want.push_back(g);
    return glyphsAt(rig.screen(), 14, 9, static_cast<int>(want.size()), 15) == want;
  };
  ASSERT_TRUE(rig.runUntil([&] { return shows(text); }, 5)) << "the block's text shows " << shownRow(rig.screen(), 14, 36);
  rig.screenshot("protocol_lithuanian_text");
  rig.run(0.5);
  rig.key("x");
  // The notice depends on the block's two-second limit running out, so this wait is longer than
  // the limit.
  ASSERT_TRUE(rig.runUntil([&] { return shows(notice); }, 10)) << "the notice shows " << shownRow(rig.screen(), 14, 33);
}

}  // namespace
}  // namespace zv
