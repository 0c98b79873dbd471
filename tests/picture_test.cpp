// Picture files: the text syntax, the counts, the missing-file question, placement, the shuffle
// and the two ways of drawing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "pictures/picture.h"
#include "platform/host/files.h"
#include "platform/backends/headless/headless.h"
#include "platform/pc/machine.h"
#include "tests/support/bench.h"

namespace zv {
namespace {

// A game directory of its own, for the picture files a test writes.
struct Bench : test::Bench {
  explicit Bench(uint64_t seed = 1) : test::Bench({.seed = seed, .ownDirectory = true}) {}
  // Binary mode keeps "\r\n" and zero bytes exactly as the test gives them.
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  // Returns the pixel count and leaves the rectangle, colours and order in the game state, where
  // the drawing functions look for them.
  int read(const std::string& name) {
    return readPicture(g, name, g.pictureRect);
  }
  // Colours of pixels 1..n as stored.
  std::vector<int> colours() const { return {g.pictureColour.begin() + 1, g.pictureColour.end()}; }
  // Pixels are numbered from 1, so entry 0 is skipped. The array must hold at least that entry:
  // after releasePicture there is nothing to skip.
  std::vector<int> order() const { return {g.pictureOrder.begin() + 1, g.pictureOrder.end()}; }
};

// The colour of each row follows from its number (row 12 has colour 12, row 20 has 4), so a pixel
// left alone can be told from one painted over.
void fillStripes(Screen& s) {
  for (int y = 0; y < kScreenHeight; ++y) s.drawLine(0, y, kScreenWidth - 1, y, y % 16);
}

// Takes a copy, so that a later drawing does not change the picture it is compared with.
std::vector<uint8_t> pixelsOf(const Screen& s) {
  return {s.pixels(), s.pixels() + kScreenWidth * kScreenHeight};
}

// ---- Reading ----

TEST(PictureRead, StreamSyntaxAndRuns) {
  // The items are a first number, the count, left, right, top, bottom and then the pixels. A
  // negative number starts a run: "3 -4 12 0" gives one 3, four 12s and one 0, which makes the
  // count of 6.
  struct Case {
    const char* name;
    std::string text;
    std::vector<int> colours;
  };
  // Rounding applies to run lengths as well: 2.5 gives colour 2, -2.5 followed by 3.5 gives two
  // pixels of 4, and -1.5 followed by 7 gives two of 7. The sixth pixel has no item and stays 0.
  // Runs and single pixels beyond the count are dropped, so a run of 2000000000 fills just the six
  // places.
  const std::vector<Case> cases = {
      {"blanks", "0 6 20 21 10 12 3 -4 12 0", {3, 12, 12, 12, 12, 0}},
      {"commas", "0,6,20,21,10,12,3,-4,12,0", {3, 12, 12, 12, 12, 0}},
      {"line ends", "0\r\n6\r\n20\r\n21\r\n10\r\n12\r\n3\r\n-4\r\n12\r\n0", {3, 12, 12, 12, 12, 0}},
      {"blanks around commas and before line ends", "0 , 6 ,20, 21   \r\n10 12\r\n3 , -4 ,12   \r\n0",
       {3, 12, 12, 12, 12, 0}},
      {"one line end and blanks after the last item", "0,6,20,21,10,12,3,-4,12,0  \r\n",
       {3, 12, 12, 12, 12, 0}},
      {"comma after the run, last pixel on the next line", "0,7,20,21,10,12\r\n3,-4,12,\r\n0",
       {3, 12, 12, 12, 12, 0, 0}},
      {"a second line end is one more pixel", "0,7,20,21,10,12,3,-4,12,5\r\n\r\n", {3, 12, 12, 12, 12, 5, 0}},
      {"halves round to even", "0,6,20,21,10,12,2.5,-2.5,3.5,-1.5,7", {2, 4, 4, 7, 7, 0}},
      {"fewer pixels than the count", "0,6,20,21,10,12,9,9", {9, 9, 0, 0, 0, 0}},
      {"more pixels than the count", "0,6,20,21,10,12,-5,1,2,3,-9,4", {1, 1, 1, 1, 1, 2}},
      {"a run far longer than the picture", "0,6,20,21,10,12,-2000000000,7", {7, 7, 7, 7, 7, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    b.write("p.dat", c.text);
    int n = b.read("p.dat");
    // The result is the count the file states, even when the file holds fewer pixels.
    EXPECT_EQ(n, static_cast<int>(c.colours.size()));
    EXPECT_EQ(b.colours(), c.colours);
    EXPECT_EQ(b.g.pictureRect.left, 20);
    EXPECT_EQ(b.g.pictureRect.right, 21);
    EXPECT_EQ(b.g.pictureRect.top, 10);
    EXPECT_EQ(b.g.pictureRect.bottom, 12);
    // The missing-file message sounds a tone, so an empty list of tones shows that nothing was
    // asked.
    EXPECT_TRUE(b.backend.tones().empty()) << "no missing-file message";
  }
}

// The count is 6 but only four pixels are stored. The order names pixels 1 to 4 and holds 0 for
// the other two, which marks them as not to be drawn.
TEST(PictureRead, OrderNamesEveryStoredPixelAndZeroForTheRest) {
  Bench b;
  b.write("p.dat", "0,6,0,1,0,2,4,4,4,4");
  EXPECT_EQ(b.read("p.dat"), 6);
  EXPECT_EQ(b.order(), (std::vector<int>{1, 2, 3, 4, 0, 0}));
  EXPECT_EQ(b.g.pictureColour[0], 0);
  EXPECT_EQ(b.g.pictureOrder[0], 0);
}

// A count of 5 stands for the empty picture. Reading stops there: the words that follow are no
// numbers, and the left edge keeps its 77.
TEST(PictureRead, CountOfFiveIsEmptyWithoutMessageAndReadsNoFurther) {
  Bench b;
  b.g.pictureRect.left = 77;
  b.write("p.dat", "9, 5, this is never read");
  EXPECT_EQ(b.read("p.dat"), 5);
  EXPECT_EQ(b.colours(), std::vector<int>(5, 0));
  EXPECT_EQ(b.order(), std::vector<int>(5, 0));
  EXPECT_EQ(b.g.pictureRect.left, 77);
  EXPECT_TRUE(b.backend.tones().empty());
}

// A missing file, an empty one, one whose probed bytes are zero, and a count below 5 all ask
// whether to go on; "t" or "T" goes on with the empty picture.
TEST(PictureRead, UnusablePicturesAskAndGoOnWithTheEmptyPicture) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // nullopt: no file
    const char* answer;
  };
  std::string zeros(200, '\0');
  const std::vector<Case> cases = {
      {"missing", std::nullopt, "t"},
      {"empty", std::string(), "T"},
      {"zero bytes where probed", zeros, "t"},
      {"count of 3", std::string("0,3,1,2,3,4,5"), "T"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    if (c.content) b.write("Pic.dat", *c.content);
    b.g.pictureRect.top = 33;
    // The answer must be queued before the read, because the read itself waits for a key.
    b.backend.keyAt(b.backend.now() + 1, c.answer);
    EXPECT_EQ(b.read("Pic.dat"), 5);
    EXPECT_EQ(b.colours(), std::vector<int>(5, 0));
    EXPECT_EQ(b.order(), std::vector<int>(5, 0));
    ASSERT_EQ(b.backend.tones().size(), 1u);
    EXPECT_EQ(b.backend.tones()[0].frequency, 4000);
    EXPECT_EQ(b.g.scr.textColour(), 4);
    // Looking for a missing file leaves an empty one of that name behind, so a second read would
    // meet the empty file instead.
    if (!c.content) {
      EXPECT_TRUE(std::filesystem::exists(b.dir / "Pic.dat"));
      EXPECT_EQ(std::filesystem::file_size(b.dir / "Pic.dat"), 0u);
    }
    // The old rectangle survives, as no part of the file's own rectangle is taken over. In the
    // last case the file does hold one.
    EXPECT_EQ(b.g.pictureRect.top, 33);
  }
}

// Text rows count from 1: row 6 covers the pixel rows from 5 * kCellHeight up to, but not
// including, 6 * kCellHeight.
int pixelsOfColourInTextRow(const Screen& s, int row, int colour) {
  int found = 0;
  for (int y = (row - 1) * kCellHeight; y < row * kCellHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) found += s.readPixel(x, y) == colour;
  return found;
}

TEST(PictureRead, MissingFileMessageStandsBelowTheCursorInItsColours) {
  Bench b;
  b.g.scr.moveCursor(4, 1);
  b.backend.keyAt(b.backend.now() + 1, "t");
  b.read("nothing.dat");
  // Two empty rows, the warning in light red, an empty row, the question in red.
  EXPECT_EQ(pixelsOfColourInTextRow(b.g.scr, 4, 12) + pixelsOfColourInTextRow(b.g.scr, 5, 12), 0);
  // The limits ask only for about a line's worth of ink, so the wording can change without
  // breaking the test.
  EXPECT_GT(pixelsOfColourInTextRow(b.g.scr, 6, 12), 100);
  EXPECT_EQ(pixelsOfColourInTextRow(b.g.scr, 7, 4), 0);
  EXPECT_GT(pixelsOfColourInTextRow(b.g.scr, 8, 4), 50);
}

TEST(PictureRead, AnyOtherAnswerClearsTheScreenAndEnds) {
  // The second answer is a two-byte key that begins with a zero byte. Its length is given because
  // a plain literal would end at that zero.
  for (std::string answer : {std::string("n"), std::string("\0K", 2), std::string("\r")}) {
    SCOPED_TRACE(answer);
    Bench b;
    b.g.scr.fillBox(0, 0, 100, 100, 9);
    b.backend.keyAt(b.backend.now() + 1, answer);
    // Ending is reported by an exception. The failure line is reached only if the read returns,
    // and it lets the other answers still be tried.
    try {
      b.read("nothing.dat");
      ADD_FAILURE() << "the program should have ended";
    } catch (const EndProgram& e) {
      EXPECT_EQ(e.code, 0);
    }
    EXPECT_EQ(pixelsOf(b.g.scr), std::vector<uint8_t>(kScreenWidth * kScreenHeight, 0))
        << "the box and the message are gone";
  }
}

TEST(PictureRead, DamagedFilesGiveAnErrorNamingTheFile) {
  struct Case {
    const char* name;
    std::string text;
  };
  // These differ from the short files accepted above: at least one pixel must follow the
  // rectangle, and a run must have its colour. 1e30 fits no integer type, so the range has to be
  // checked before the value is converted.
  const std::vector<Case> cases = {
      {"count above 32767", "0,40000,0,1,0,1,1"},
      {"colour above 15", "0,6,0,1,0,2,16"},
      {"run colour below 0", "0,6,0,1,0,2,-2,-1"},
      {"colour far too large", "0,6,0,1,0,2,1e30"},
      {"ends right after the rectangle", "0,6,0,1,0,2"},
      {"ends inside a run", "0,6,0,1,0,2,3,-4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    b.write("Broken.dat", c.text);
    try {
      b.read("Broken.dat");
      ADD_FAILURE() << "expected a file error";
    } catch (const FileError& e) {
      EXPECT_NE(std::string(e.what()).find("Broken.dat"), std::string::npos) << e.what();
    }
  }
}

// The arrays have one entry more than the count, for the unused entry 0. The rectangle covers only
// 2 * 480 = 960 places, so the count is not held against its area.
TEST(PictureRead, LargestCountIsAccepted) {
  Bench b;
  b.write("big.dat", "0,32767,0,1,0,479,-32767,3");
  EXPECT_EQ(b.read("big.dat"), 32767);
  EXPECT_EQ(b.g.pictureColour.size(), 32768u);
  EXPECT_EQ(b.g.pictureColour[32767], 3);
  EXPECT_EQ(b.g.pictureOrder[32767], 32767);
}

// ---- Placement ----

TEST(PicturePlacement, ColumnsTopToBottomThenRight) {
  // The arguments after the pixel number are top, bottom and left. Rows 10 to 12 make columns of
  // 3, so pixel 4 is the first of the second column: x = 20 + 3 / 3 = 21, y = 10.
  const std::vector<std::pair<float, float>> expected = {{20, 10}, {20, 11}, {20, 12},
                                                         {21, 10}, {21, 11}, {21, 12}};
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(pixelPosition(k, 10, 12, 20), expected[k - 1]) << "pixel " << k;
  // One-pixel columns: a row to the right.
  EXPECT_EQ(pixelPosition(7, 5, 5, 100), (std::pair<float, float>{106, 5}));
}

// With bottom 8 above top 10 there is no column height to divide by. Both results are NaN, which
// equals nothing, itself included, hence the isnan test.
TEST(PicturePlacement, ColumnsOfNoHeightPlaceNothing) {
  auto [x, y] = pixelPosition(3, 10, 8, 20);
  EXPECT_TRUE(std::isnan(x) && std::isnan(y));
}

// ---- Shuffle ----

TEST(PictureShuffle, GivesOneCycleThroughAllEntries) {
  // A single cycle means that no entry keeps its own place and that every pixel is still named
  // once, so a shuffled picture is complete.
  for (int n : {2, 3, 7, 500}) {
    for (uint64_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE("n " + std::to_string(n) + " seed " + std::to_string(seed));
      Bench b(seed);
      // The shuffle works on an order that is already filled, so the numbers 0 to n are put in
      // first.
      b.g.pictureOrder.resize(static_cast<size_t>(n) + 1);
      std::iota(b.g.pictureOrder.begin(), b.g.pictureOrder.end(), 0);
      shufflePictureOrder(b.g, n);
      EXPECT_EQ(b.g.pictureOrder[0], 0);
      // Follow the cycle from 1: it must visit every entry before it returns.
      int k = 1, steps = 0;
      // The limit on steps ends the walk if it falls into a loop that does not contain 1; it then
      // stops at n + 1 and the check fails. A cycle that is too short returns to 1 with fewer than
      // n steps.
      do {
        k = b.g.pictureOrder[static_cast<size_t>(k)];
        ++steps;
      } while (k != 1 && steps <= n);
      EXPECT_EQ(steps, n);
    }
  }
}

// ---- Drawing ----

TEST(PictureDraw, EverySettingOfTheStoredColoursInPlace) {
  Bench b;
  // 3 columns of 4: colours 1..12 down the columns.
  b.write("p.dat", "0,12,100,102,50,53,1,2,3,4,5,6,7,8,9,10,11,12");
  int n = b.read("p.dat");
  // The shuffle may change only when a pixel appears, not where. Pixel 7 still belongs at x = 100
  // + 6 / 4 = 101 and y = 50 + 6 % 4 = 52.
  shufflePictureOrder(b.g, n);
  drawPicture(b.g, n, b.g.pictureRect.top, b.g.pictureRect.bottom, b.g.pictureRect.left);
  for (int k = 1; k <= 12; ++k) {
    int x = 100 + (k - 1) / 4, y = 50 + (k - 1) % 4;
    EXPECT_EQ(b.g.scr.readPixel(x, y), k) << x << "," << y;
  }
  EXPECT_EQ(b.g.scr.readPixel(103, 50), 0);
  EXPECT_EQ(b.g.scr.readPixel(100, 54), 0);
}

TEST(PictureDraw, TransparentLeavesColourZeroToTheScreen) {
  Bench b;
  fillStripes(b.g.scr);
  const auto before = pixelsOf(b.g.scr);
  b.write("zero.dat", "0,400,10,29,10,29,-400,0");
  int n = b.read("zero.dat");
  shufflePictureOrder(b.g, n);
  drawPictureTransparent(b.g, n, b.g.pictureRect.top, b.g.pictureRect.bottom, b.g.pictureRect.left);
  EXPECT_EQ(pixelsOf(b.g.scr), before);

  // This second read replaces the 400 pixels of the first. Rows 10 and 12 have colour 0 in the
  // file, so they keep the stripes, while 14 covers the rows between.
  b.write("mixed.dat", "0,6,10,10,10,15,0,14,0,14,0,14");
  n = b.read("mixed.dat");
  drawPictureTransparent(b.g, n, b.g.pictureRect.top, b.g.pictureRect.bottom, b.g.pictureRect.left);
  EXPECT_EQ(b.g.scr.readPixel(10, 10), 10 % 16);
  EXPECT_EQ(b.g.scr.readPixel(10, 11), 14);
  EXPECT_EQ(b.g.scr.readPixel(10, 12), 12);
  EXPECT_EQ(b.g.scr.readPixel(10, 13), 14);
}

TEST(PictureDraw, EmptyPictureChangesNothingAndTakesNoTime) {
  Bench b;
  fillStripes(b.g.scr);
  const auto before = pixelsOf(b.g.scr);
  int n = emptyPicture(b.g);
  double start = b.backend.now();
  shufflePictureOrder(b.g, n);
  // The rectangle given is a real one as high as the screen, so it is the picture's own lack of
  // pixels that leaves the screen alone.
  drawPicture(b.g, n, 0, 479, 0);
  EXPECT_EQ(pixelsOf(b.g.scr), before);
  EXPECT_LT(b.backend.now() - start, 0.01);
}

// Top and bottom must move together. 69 - 20 + 1 is 50 as before, so pixel 51 still starts the
// second column, at x = 401.
TEST(PictureDraw, RectangleMovedAfterReadingKeepsItsColumnHeight) {
  Bench b;
  // Two 50-pixel columns read at rows 100..149, drawn at rows 20..69.
  b.write("p.dat", "0,100,300,301,100,149,-50,5,-50,6");
  int n = b.read("p.dat");
  b.g.pictureRect.top = 20;
  b.g.pictureRect.bottom = 69;
  b.g.pictureRect.left = 400;
  drawPicture(b.g, n, b.g.pictureRect.top, b.g.pictureRect.bottom, b.g.pictureRect.left);
  for (int y = 20; y <= 69; ++y) {
    EXPECT_EQ(b.g.scr.readPixel(400, y), 5) << y;
    EXPECT_EQ(b.g.scr.readPixel(401, y), 6) << y;
  }
  EXPECT_EQ(b.g.scr.readPixel(400, 70), 0);
  EXPECT_EQ(b.g.scr.readPixel(300, 100), 0);
}

// A person must see the dissolve build up: it is spread over a fraction of a second of the
// clock, with frames shown along the way.
TEST(PictureDraw, DissolveIsPacedOverAFractionOfASecond) {
  Bench b;
  b.write("p.dat", "0,10000,0,99,0,99,-10000,3");
  int n = b.read("p.dat");
  shufflePictureOrder(b.g, n);
  double start = b.backend.now();
  int framesBefore = b.backend.presents();
  drawPicture(b.g, n, b.g.pictureRect.top, b.g.pictureRect.bottom, b.g.pictureRect.left);
  double took = b.backend.now() - start;
  // The time is that of the backend's clock, not of the machine running the test. The frame count
  // shows that the pixels appear in steps and not all after one wait.
  EXPECT_GE(took, 0.25);
  EXPECT_LE(took, 0.4);
  EXPECT_GE(b.backend.presents() - framesBefore, 10);
}

TEST(PictureDraw, ReleasedPictureDrawsNothing) {
  Bench b;
  b.write("p.dat", "0,6,0,1,0,2,-6,9");
  int n = b.read("p.dat");
  // The count n is still 6 while both arrays are empty, so shuffling and drawing have to go by
  // what is stored and not by n alone.
  releasePicture(b.g);
  EXPECT_TRUE(b.g.pictureColour.empty());
  EXPECT_TRUE(b.g.pictureOrder.empty());
  shufflePictureOrder(b.g, n);
  drawPicture(b.g, n, 0, 2, 0);
  EXPECT_EQ(b.g.scr.readPixel(0, 0), 0);
}

}  // namespace
}  // namespace zv
