#include "tools/artwork.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "board/buttons.h"
#include "pictures/picture.h"
#include "platform/backends/headless/headless.h"
#include "platform/pc/machine.h"
#include "state/game.h"

namespace zv {
namespace {

std::filesystem::path tempDirectory(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() /
             ("zv-artwork-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

TEST(Artwork, WriterPutsTheHeaderOnItsOwnLineAndRunsOfThreeOrMore) {
  Artwork p{"x.dat", 10, 20, 2, 4, {3, 12, 12, 12, 12, 0, 0, 5}};
  EXPECT_EQ(pictureFileText(p), "0,8,10,11,20,23\r\n3,-4,12,0,0,5");
}

TEST(Artwork, WriterKeepsLinesShortAndEndsOnTheLastItem) {
  Artwork p{"x.dat", 0, 0, 60, 5, {}};
  for (int i = 0; i < 300; ++i) p.pixels.push_back(static_cast<uint8_t>((i * 7) % 16));
  std::string text = pictureFileText(p);
  std::istringstream lines(text);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    bool last = lines.peek() == EOF;
    if (!last) {
      ASSERT_FALSE(line.empty());
      EXPECT_EQ(line.back(), '\r');
      line.pop_back();
    }
    EXPECT_LT(line.size(), 80u);
    EXPECT_NE(line.front(), ',');
    EXPECT_NE(line.back(), ',');
    EXPECT_EQ(line.find('\r'), std::string::npos);
  }
  EXPECT_GT(count, 5);
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text.back())));
}

// Every generated picture read back by the game's own reader gives what was drawn.
TEST(Artwork, EveryPictureReadsBackToThePixelsDrawn) {
  auto dir = tempDirectory("roundtrip");
  writeDataFiles(dir);
  HeadlessBackend backend;
  Machine machine(backend, {dir, 1});
  Game g(machine);
  for (const Artwork& a : drawPictureFiles()) {
    SCOPED_TRACE(a.fileName);
    ASSERT_LE(a.count(), 32767);
    g.scr.fillBox(0, 0, 639, 479, 0);
    int n = readPicture(g, a.fileName, g.pictureRect);
    ASSERT_EQ(n, a.count());
    EXPECT_EQ(g.pictureRect.left, a.left);
    EXPECT_EQ(g.pictureRect.right, a.right());
    EXPECT_EQ(g.pictureRect.top, a.top);
    EXPECT_EQ(g.pictureRect.bottom, a.bottom());
    shufflePictureOrder(g, n);
    drawPicture(g, n, g.pictureRect.top, g.pictureRect.bottom, g.pictureRect.left);
    releasePicture(g);
    int wrong = 0;
    for (int x = a.left; x <= a.right(); ++x)
      for (int y = a.top; y <= a.bottom(); ++y) wrong += g.scr.readPixel(x, y) != a.at(x, y);
    EXPECT_EQ(wrong, 0);
  }
  std::filesystem::remove_all(dir);
}

TEST(Artwork, StripHoldsFiftySevenColumnsOfSeventeenAndEndsExactly) {
  auto dir = tempDirectory("strip");
  writeDataFiles(dir);
  Artwork strip = drawFaceStrip();
  ASSERT_EQ(strip.height, 17);
  ASSERT_EQ(strip.width, 57);
  GameFiles files(dir);
  NumberReader in(files, "Bixku.dat");
  int lit = 0;
  for (size_t i = 0; i < 969; ++i) {
    double v = in.next();
    EXPECT_EQ(v != 0, strip.pixels[i] != 0) << "number " << i;
    lit += v != 0;
  }
  EXPECT_TRUE(in.atEnd());
  EXPECT_GT(lit, 50);
  std::filesystem::remove_all(dir);
}

// The pixel of the start-screen pictures at a screen point (-1 where none of them lies).
int startScreenPixel(const std::vector<Artwork>& pictures, int x, int y) {
  for (size_t i = 0; i < 4; ++i) {
    const Artwork& a = pictures[i];
    if (x >= a.left && x <= a.right() && y >= a.top && y <= a.bottom()) return a.at(x, y);
  }
  return -1;
}

// A click is taken by the row whose rectangle holds it, so each drawn button must sit on its row:
// black outline on the row's left and right edges, the raised face just inside.
TEST(Artwork, StartScreenButtonsLineUpWithTheirRows) {
  HeadlessBackend backend;
  Machine machine(backend, {});
  Game g(machine);
  writeFixedRows(g, 111, 129);
  auto pictures = drawPictureFiles();
  for (int row = 111; row <= 129; ++row) {
    if (row == 121 || row == 122) continue;  // the column's head and the face are no raised buttons
    SCOPED_TRACE(row);
    const ButtonRecord& r = g.ButtonTable[static_cast<size_t>(row)];
    int y = (r.y1 + r.y2) / 2;
    EXPECT_EQ(startScreenPixel(pictures, r.x1, y), 0);
    EXPECT_EQ(startScreenPixel(pictures, r.x1 + 1, y), 15);
    EXPECT_EQ(startScreenPixel(pictures, r.x2, y), 0);
    EXPECT_EQ(startScreenPixel(pictures, r.x2 - 1, y), 8);
  }
}

TEST(Artwork, DialogPicturesLeaveTheirTextsAndYesAreaRight) {
  auto pictures = drawPictureFiles();
  const Artwork& question = pictures[4];
  const Artwork& countdown = pictures[5];
  ASSERT_EQ(question.fileName, "Bixklau.dat");
  ASSERT_EQ(countdown.fileName, "BIXekm.dat");
  // The yes button covers the yes area and no more on its left and right.
  for (int x = 211; x <= 253; ++x)
    for (int y = 171; y <= 195; ++y) ASSERT_NE(question.at(x, y), 0) << x << "," << y;
  EXPECT_EQ(question.at(209, 183), 0);
  EXPECT_EQ(question.at(255, 183), 0);
  // The countdown's two text rows stay free for the dialog's own texts.
  for (int x = 72; x <= 319; ++x)
    for (int y = 128; y <= 159; ++y) ASSERT_EQ(countdown.at(x, y), 0) << x << "," << y;
  EXPECT_GE(countdown.left, 60);
  EXPECT_LE(countdown.right(), 410);
  EXPECT_GE(countdown.top, 60);
  EXPECT_LE(countdown.bottom(), 170);
}

}  // namespace
}  // namespace zv
