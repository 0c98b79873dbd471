// The hint-key screen, the help pages and the About panel.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/pc/font.h"
#include "platform/backends/headless/headless.h"
#include "platform/pc/machine.h"
#include "platform/pc/numeric.h"
#include "screens/hint.h"
#include "screens/info.h"
#include "screens/ornaments.h"
#include "tests/support/rig.h"
#include "tests/support/screen_text.h"
#include "tests/support/bench.h"

namespace zv {
namespace {

// Runs the hint, help and About screens and judges them by the pixels, tones and leftover keys
// they produce. Tests built on Bench call a screen function directly on the test's own thread, so
// the closing key or click has to be scheduled before the call, and the checks see what remains
// after it returns. Tests built on Rig start the screen as a program, advance time with run, and
// read the picture while the screen is still waiting for input. Text is read back through textAt,
// which gets the dot grid as a predicate where dots can share cells with letters.
bool onDotGrid(int x, int y) { return x % 10 == 1 && y % 5 == 1; }

// Copies the whole frame, so drawing done later cannot change a saved picture. Pixel (x, y) sits
// at index y * kScreenWidth + x, which the comparisons below rely on.
std::vector<uint8_t> pixelsOf(const Screen& s) {
  return std::vector<uint8_t>(s.pixels(), s.pixels() + kScreenWidth * kScreenHeight);
}

// The machine seeds its random numbers as the game asks.
struct Bench : test::Bench {
  Bench() : test::Bench({.seed = std::nullopt}) {}
};

// A grey board with coloured buttons and the clock text at the top left.
void drawBoardFixture(Screen& s) {
  s.fillBox(0, 0, 639, 479, 8);
  // The remainders keep each button on the screen and below the clock: x is at most 599 and y lies
  // between 40 and 459. Button 7, for example, starts at x = 679 % 600 = 79 and y = 40 + 371 =
  // 411. Colours run from 1 to 15, so black found here later was put there by the screen under
  // test.
  for (int i = 0; i < 40; ++i) {
    float x = static_cast<float>((i * 97) % 600), y = static_cast<float>(40 + (i * 53) % 420);
    s.fillBox(x, y, x + 30, y + 18, 1 + i % 15);
    s.drawBox(x, y, x + 30, y + 18, 15);
  }
  s.setTextColour(15);
  s.moveCursor(1, 1);
  s.printText("0:12:05", false);
}

// --- Hint-key screen ---

TEST(HintLetter, CoversAToYAndNeverK) {
  struct Case {
    float r;
    char letter;
  };
  // The cases fit 25 equal slices for A to Y, with K's slice giving A. 0.399 * 25 = 9.975 falls in
  // slice 9, J; 0.4 opens slice 10 and gives A; 0.45 gives 11.25, L. The largest float below 1
  // must still fall in the last slice, Y.
  for (Case c : {Case{0.0f, 'A'}, Case{0.05f, 'B'}, Case{0.399f, 'J'}, Case{0.4f, 'A'}, Case{0.45f, 'L'},
                 Case{0.97f, 'Y'}, Case{std::nextafter(1.0f, 0.0f), 'Y'}}) {
    EXPECT_EQ(hintLetter(c.r), std::string(1, c.letter)) << c.r;
  }
}

TEST(HintLetter, AComesUpTwiceAsOftenAsAnyOtherLetter) {
  Bench b;
  std::map<char, int> count;
  const int draws = 250000;
  // Each of the 50 seeds contributes 5000 draws. A slice expects 250000 / 25 = 10000 hits, so A
  // should come near 20000 and may miss by 1000, while the other letters may miss by 800.
  for (int seed = 0; seed < 50; ++seed) {
    b.machine.seedRandom(seed * 0.0549);
    for (int i = 0; i < draws / 50; ++i) ++count[hintLetter(b.machine.randomUnit())[0]];
  }
  EXPECT_EQ(count.size(), 24u);
  // Looked up with count, because operator[] would insert the missing letter.
  EXPECT_EQ(count.count('K'), 0u);
  EXPECT_EQ(count.count('Z'), 0u);
  const double expected = draws / 25.0;
  for (auto [letter, n] : count) {
    double share = n / expected;
    if (letter == 'A')
      EXPECT_NEAR(share, 2.0, 0.1) << letter;
    else
      EXPECT_NEAR(share, 1.0, 0.08) << letter;
  }
}

TEST(HintScreen, ShowsTheArmedLetterOverATexturedDialog) {
  for (uint64_t seed : {1, 2, 3}) {
    RigOptions options;
    options.seed = seed;
    Rig rig(options);
    rig.start([](Game& g) {
      g.scr.setGraphicsMode();
      drawBoardFixture(g.scr);
      showHintScreen(g);
    });
    rig.run(1);
    ASSERT_FALSE(rig.ended());
    const Screen& s = rig.screen();
    // The letter depends on the seed, so the expected text is built from the game's own state.
    const std::string& key = rig.game().round.hintKey;
    ASSERT_EQ(key.size(), 1u);
    // Row 14 is read in three pieces because the key has colour 10 and the sentence colour 11:
    // columns 25 to 43, the key at 48 to 50, and the rest from 54.
    EXPECT_EQ(textAt(s, 14, 48, 3, 10), "<" + key + ">");
    EXPECT_EQ(textAt(s, 10, 25, 35, 11), "  Geriau to nedaryti, bet jei labai");
    EXPECT_EQ(textAt(s, 12, 25, 33, 11), "norite, kai sis uzrasas pradings,");
    EXPECT_EQ(textAt(s, 14, 25, 19, 11), "paspauskite klavisa");
    EXPECT_EQ(textAt(s, 14, 54, 4, 11), ", ir");
    EXPECT_EQ(textAt(s, 16, 25, 37, 11), "ieskomas skaicius-mygtukas nusispaus.");
    // Frame and shadow.
    EXPECT_EQ(s.readPixel(180, 130), 15);
    EXPECT_EQ(s.readPixel(181, 131), 7);
    EXPECT_EQ(s.readPixel(300, 300), 8);
    EXPECT_EQ(s.readPixel(503, 200), 0);
    // Three pixels below the bottom edge at y = 300. The fixture has no black here, so 0 can only
    // come from the shadow.
    EXPECT_EQ(s.readPixel(300, 303), 0);
    // Inside the frame every second column carries the pattern wherever it was black; the
    // columns between stay black.
    for (int y = 132; y <= 298; ++y) {
      for (int x = 182; x <= 498; ++x) {
        int p = s.readPixel(x, y);
        // Pixels in the two text colours are skipped, since letters may stand on either kind of
        // column.
        if (p == 10 || p == 11) continue;
        ASSERT_EQ(p, x % 2 == 0 ? patternColour(x, y) : 0) << x << "," << y;
      }
    }
    if (seed == 1) rig.screenshot("hint_screen");
    rig.key("x");
    rig.run(0.5);
    EXPECT_TRUE(rig.ended());
  }
}

TEST(HintScreen, RestoresTheDialogAreaAndGreysTheClockText) {
  Bench b;
  drawBoardFixture(b.g.scr);
  auto before = pixelsOf(b.g.scr);
  // Must come before the call, which returns only once a key has arrived.
  b.keySoon("q");
  showHintScreen(b.g);
  auto after = pixelsOf(b.g.scr);
  // The clock text has seven characters, so it covers seven cells of the first row; both limits
  // are inclusive.
  const int clockRight = 7 * kCellWidth - 1, clockBottom = kCellHeight - 1;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      size_t i = static_cast<size_t>(y) * kScreenWidth + x;
      if (x <= clockRight && y <= clockBottom)
        ASSERT_EQ(after[i], 8) << x << "," << y;  // the flood fill reaches every clock pixel
      else
        ASSERT_EQ(after[i], before[i]) << x << "," << y;
    }
  }
  EXPECT_EQ(b.machine.pendingKeys(), 0u);  // the closing key is consumed
  EXPECT_EQ(b.machine.pollKey(), "");
  EXPECT_FALSE(b.machine.pointerVisible());
}

// --- Help ---

TEST(SprinkleDots, DotsOnlyBlackGridPointsWithThePattern) {
  Bench b;
  Screen& s = b.g.scr;
  s.setTextColour(2);
  s.moveCursor(3, 1);
  s.printText("      Visa kita siulau issiaiskinti patiems.", true);
  // A grid point, since 21 % 10 and 6 % 5 are both 1, so only its colour keeps a dot away.
  s.setPixel(21, 6, 3);
  s.setPixel(11, 11, 5);  // a pixel already lit keeps its colour
  s.setPixel(12, 11, 6);  // off the grid: never touched
  auto before = pixelsOf(s);
  sprinkleDots(b.g);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      size_t i = static_cast<size_t>(y) * kScreenWidth + x;
      // 631 and 476 are the last grid positions on a 640 by 480 screen, so these limits drop no
      // grid point.
      bool dot = onDotGrid(x, y) && x <= 631 && y <= 476 && before[i] == 0;
      ASSERT_EQ(s.readPixel(x, y), dot ? patternColour(x, y) : before[i]) << x << "," << y;
    }
  }
  EXPECT_EQ(s.readPixel(11, 11), 5);
  EXPECT_FALSE(b.machine.pointerVisible());
}

TEST(SprinkleDots, KnownPointsOnABlackScreen) {
  Bench b;
  sprinkleDots(b.g);
  EXPECT_EQ(b.g.scr.readPixel(11, 11), 8);
  // Also a grid point; it stays black because the pattern's colour there is 0.
  EXPECT_EQ(b.g.scr.readPixel(1, 1), 0);
}

class HelpShown : public ::testing::Test {
 protected:
  // A failed assertion here makes GoogleTest skip the test body, so the tests can count on the
  // first page being up and waiting.
  void SetUp() override {
    rig.start([](Game& g) {
      g.scr.setGraphicsMode();
      showHelp(g);
    });
    rig.run(3);  // past the fade
    ASSERT_FALSE(rig.ended());
  }
  Rig rig;
};

TEST_F(HelpShown, FirstPageTextSurvivesTheDots) {
  const Screen& s = rig.screen();
  auto dots = [](int x, int y) { return onDotGrid(x, y); };
  EXPECT_EQ(textAt(s, 2, 1, 71, 2, dots),
            "      Sis TESTAS-ZAIDIMAS skirtas lavinti demesi bei atminti. Jums teks");
  // The literal holds ± in several UTF-8 bytes, but the screen shows it in one cell, hence the
  // conversion.
  EXPECT_EQ(textAt(s, 8, 1, 62, 2, dots), cp437("      Normalus atidumas(pirmo lygio) 16 ± 2 min., labai geras,"));
  EXPECT_EQ(textAt(s, 12, 7, 8, 11, dots), "PASTABA:");
  EXPECT_EQ(textAt(s, 12, 15, 58, 3, dots),
            cp437(" testas gali varginti (≈15 min. issedeti prie monitoriaus "));
  EXPECT_EQ(textAt(s, 13, 1, 75, 3, dots),
            " atidziai i ji ziurint!), todel siulau jo nezaisti pries egzamina(ar pan.).");
  // The signature ends in column 73.
  EXPECT_EQ(textAt(s, 15, 59, 16, 2, dots), " Zorvandeliskas ");
  EXPECT_EQ(textAt(s, 28, 27, 17, 7, dots), "Spauskite klavisa");
  EXPECT_EQ(s.readPixel(11, 11), 8);
  EXPECT_EQ(s.readPixel(1, 1), 0);
  EXPECT_EQ(s.palette(8), (Rgb6{4, 4, 4}));
  // Silence on the first page lets the next test attribute its three tones to the second page.
  EXPECT_TRUE(rig.backend().tones().empty());
  rig.screenshot("help_page1");
}

TEST_F(HelpShown, QuestionMarkOpensTheSecondPageWithThreeRisingTones) {
  rig.key("?");
  rig.run(1);
  ASSERT_FALSE(rig.ended());
  const Screen& s = rig.screen();
  EXPECT_EQ(textAt(s, 1, 1, 8, 7), "Sveikas.");
  EXPECT_EQ(textAt(s, 3, 1, 28, 7), "Greitai baigti = <ctrl>+<x>.");
  EXPECT_EQ(textAt(s, 7, 1, 55, 7), "AUKSTOSIOS NERVINES VEIKLOS FIZIOLOGIJA ir PSICHOLOGIJA");
  EXPECT_EQ(textAt(s, 9, 1, 18, 7), "K.,1981, 159 psl..");
  EXPECT_EQ(textAt(s, 11, 1, 43, 4), "Pastebetas trukumas. Nezaiskite vidurnakti!");
  // Rows count from 1, so this is the first pixel line below text row 11.
  for (int y = 11 * kCellHeight; y < kScreenHeight; ++y)  // no dots on this page
    for (int x = 0; x < kScreenWidth; ++x) ASSERT_EQ(s.readPixel(x, y), 0) << x << "," << y;
  const auto& tones = rig.backend().tones();
  ASSERT_EQ(tones.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(tones[i].frequency, 1000.0 * (i + 1));
    EXPECT_NEAR(tones[i].seconds, 0.5 / kTicksPerSecond, 1e-9);
  }
  rig.screenshot("help_page2");
  rig.key("x");
  rig.run(0.5);
  EXPECT_TRUE(rig.ended());
  EXPECT_EQ(rig.machine().pendingKeys(), 0u);
}

TEST(Help, AnythingButAQuestionMarkReturnsFromTheFirstPage) {
  // The empty string stands for a mouse click instead of a key.
  for (std::string key : {"x", "/", "\r", ""}) {
    SCOPED_TRACE(key);
    Bench b;
    if (key.empty())
      b.backend.clickAt(b.backend.now() + 2, 300, 300);
    else
      b.keySoon(key, 2);
    showHelp(b.g);
    EXPECT_TRUE(b.backend.tones().empty());
    // Returning leaves the first page on the screen, so its prompt is still readable.
    EXPECT_EQ(textAt(b.g.scr, 28, 27, 17, 7, onDotGrid), "Spauskite klavisa");
    EXPECT_FALSE(b.machine.pointerVisible());
  }
}

// --- About ---

TEST(About, PutsBackEveryPixelItCovered) {
  Bench b;
  Screen& s = b.g.scr;
  // Neighbouring pixels mostly differ, so a shifted restore would show: (2, 1) gives 19 % 16 = 3
  // and (3, 1) gives 27 % 16 = 11.
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) s.setPixel(x, y, (x * 7 + y * 3 + x * y) % 16);
  auto before = pixelsOf(s);
  b.keySoon("q");
  showAbout(b.g);
  EXPECT_EQ(pixelsOf(s), before);
  EXPECT_EQ(b.machine.pendingKeys(), 0u);
  EXPECT_FALSE(b.machine.pointerVisible());
}

TEST(About, TextureFillsOnlyBlackPointsAndSparesTextAndFace) {
  // The face drawn alone serves as a mask: wherever it has colour 14, the panel must too.
  Bench reference;
  drawSmiley(reference.g, 280, 200, 14);

  Rig rig;
  rig.start([](Game& g) {
    g.scr.setGraphicsMode();
    drawBoardFixture(g.scr);
    showAbout(g);
  });
  rig.run(1);
  ASSERT_FALSE(rig.ended());
  const Screen& s = rig.screen();
  EXPECT_EQ(textAt(s, 10, 30, 19, 12), "Sukure ir atnaujino");
  EXPECT_EQ(textAt(s, 11, 30, 16, 12), "  Zorvandeliskas");
  EXPECT_EQ(textAt(s, 12, 30, 15, 12), "   2026 metais.");
  // The width of 15 less eight leading and two trailing characters leaves room for a version
  // string of exactly five.
  EXPECT_EQ(textAt(s, 16, 30, 15, 7), std::string("   ver. ") + ZV_VERSION + "  ");
  EXPECT_EQ(s.readPixel(216, 130), 15);
  EXPECT_EQ(s.readPixel(217, 131), 7);
  EXPECT_EQ(s.readPixel(300, 260), 8);
  EXPECT_EQ(s.readPixel(403, 200), 0);  // shadow
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (reference.g.scr.readPixel(x, y) == 14) {
        ASSERT_EQ(s.readPixel(x, y), 14) << x << "," << y;
      }
    }
  }

  int sparedByRed = 0;
  for (int y = 132; y <= 258; ++y) {
    for (int x = 218; x <= 398; ++x) {
      int p = s.readPixel(x, y);
      bool gridPoint = x % 2 == 0 && y % 2 == 0;
      // The non-black colours the texture may use. Off the grid only these are ruled out, because
      // text, face and notice may light those points.
      bool texture = p == 1 || p == 2 || p == 3 || p == 5 || p == 6 || p == 9;
      if (!gridPoint) {
        ASSERT_FALSE(texture) << x << "," << y;
      } else if (p == 0) {
        // A black grid point is left only just right of the red notice.
        bool nextToRed = s.readPixel(x - 1, y) == 12 || s.readPixel(x - 2, y) == 12;
        ASSERT_TRUE(nextToRed) << x << "," << y;
        ++sparedByRed;
      }
    }
  }
  // Proves that the exception for the red notice really occurred, so the check above was not
  // passed without meeting such a point.
  EXPECT_GT(sparedByRed, 0);
  rig.screenshot("about_panel");
}

}  // namespace
}  // namespace zv
