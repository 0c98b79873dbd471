// The title screen: banner, starfield and dissolve.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/screen.h"
#include "screens/title.h"
#include "tests/support/rig.h"

namespace zv {
namespace {

std::vector<uint8_t> pixelsOf(const Screen& s) {
  return std::vector<uint8_t>(s.pixels(), s.pixels() + kScreenWidth * kScreenHeight);
}

bool bannerPaletteSet(const Screen& s) { return s.palette(1) == Rgb6{0, 0, 49}; }

// The title as the whole program shows it, paused when the stars are about to start.
class TitleShown : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.start([this](Game& g) {
      g.scr.setGraphicsMode();
      runTitleScreen(g);
      returned = true;
      keyAfterTitle = g.m.pollKey();
    });
    ASSERT_TRUE(rig.runUntil([this] { return bannerPaletteSet(rig.screen()); }, 10));
    banner = pixelsOf(rig.screen());
  }

  // Every pixel the banner, its mirror and the bar are made of.
  std::vector<size_t> bannerPixels() const {
    std::vector<size_t> lit;
    for (size_t i = 0; i < banner.size(); ++i)
      if (banner[i] != 0) lit.push_back(i);
    return lit;
  }

  Rig rig;
  std::vector<uint8_t> banner;
  bool returned = false;
  std::string keyAfterTitle = "unset";
};

TEST_F(TitleShown, BannerMirrorAndBar) {
  const Screen& s = rig.screen();
  // Only the banner (y 145-192), its mirror (211-258) and the bar (200-204) are drawn.
  for (size_t i : bannerPixels()) {
    int y = static_cast<int>(i) / kScreenWidth, x = static_cast<int>(i) % kScreenWidth;
    bool inBanner = x >= 69 && x <= 521 && y >= 145 && y <= 192;
    bool inMirror = x >= 69 && x <= 521 && y >= 211 && y <= 258;
    bool inBar = x >= 75 && x <= 526 && y >= 200 && y <= 204;
    ASSERT_TRUE(inBanner || inMirror || inBar) << x << "," << y;
  }
  EXPECT_EQ(s.readPixel(75, 200), 4);
  EXPECT_EQ(s.readPixel(76, 202), 7);
  EXPECT_EQ(s.readPixel(526, 202), 7);
  EXPECT_EQ(s.readPixel(300, 202), 0);
  // The mirror is the banner upside down: a block at Y comes back at 400 - Y.
  for (int x = 69; x <= 521; ++x)
    for (int Y = 145; Y <= 192; ++Y) ASSERT_EQ(s.readPixel(x, Y), s.readPixel(x, 403 - Y)) << x << "," << Y;
  // Rows shaded from the top of the letters down.
  struct Shade {
    int attribute, blue;
  };
  for (Shade sh : {Shade{1, 49}, Shade{2, 49}, Shade{3, 47}, Shade{5, 46}, Shade{6, 43}, Shade{9, 41},
                   Shade{10, 38}, Shade{11, 34}, Shade{12, 31}, Shade{13, 27}, Shade{14, 22}})
    EXPECT_EQ(s.palette(sh.attribute), (Rgb6{0, 0, static_cast<uint8_t>(sh.blue)})) << sh.attribute;
  EXPECT_EQ(s.palette(15), standardPalette()[15]);
  EXPECT_EQ(s.palette(4), standardPalette()[4]);
  rig.screenshot("title_banner");
}

TEST_F(TitleShown, StarsPassBehindTheBannerAndEndOnAKeyThatIsConsumed) {
  auto lit = bannerPixels();
  ASSERT_GT(lit.size(), 3000u);
  int starsSeen = 0;
  for (int second = 0; second < 20; ++second) {
    rig.run(1);
    auto now = pixelsOf(rig.screen());
    for (size_t i : lit) ASSERT_EQ(now[i], banner[i]) << "pixel " << i << " after " << second << " s";
    for (size_t i = 0; i < now.size(); ++i)
      if (now[i] != 0 && banner[i] == 0) ++starsSeen;
    if (second == 3) rig.screenshot("title_stars");
  }
  EXPECT_GT(starsSeen, 20 * 50);  // most of the 160 stars are visible at any moment
  ASSERT_FALSE(rig.ended());

  rig.key("z");
  // Catch the screen after the dissolve, before the final clear.
  bool dissolved = rig.runUntil(
      [&] {
        const uint8_t* p = rig.screen().pixels();
        for (size_t i : lit)
          if (p[i] != 0) return false;
        return true;
      },
      10);
  ASSERT_TRUE(dissolved);
  auto after = pixelsOf(rig.screen());
  int starsLeft = 0;
  for (uint8_t p : after) starsLeft += p != 0;
  EXPECT_GT(starsLeft, 0) << "the screen was cleared before it could be looked at";
  rig.screenshot("title_dissolved");

  rig.run(2);
  ASSERT_TRUE(rig.ended());
  EXPECT_TRUE(returned);
  EXPECT_EQ(keyAfterTitle, "");
  EXPECT_EQ(pixelsOf(rig.screen()), std::vector<uint8_t>(after.size(), 0));
  EXPECT_EQ(rig.screen().paletteEntries(), standardPalette());
}

TEST_F(TitleShown, DissolveTakesPartOfTheBannerAtATime) {
  rig.run(1);
  rig.key("z");
  rig.run(0.4);
  const uint8_t* p = rig.screen().pixels();
  size_t remaining = 0;
  auto lit = bannerPixels();
  for (size_t i : lit) remaining += p[i] != 0;
  EXPECT_GT(remaining, 0u);
  EXPECT_LT(remaining, lit.size());
  rig.screenshot("title_dissolving");
}

TEST_F(TitleShown, MouseButtonEndsTheStars) {
  rig.run(1);
  rig.setButtons(2);
  rig.run(3);
  EXPECT_TRUE(rig.ended());
  EXPECT_TRUE(returned);
}

TEST_F(TitleShown, IdleStarsLeadToTheShutdownCountdown) {
  rig.run(250);
  rig.move(100, 100);  // restarts the idle time
  rig.run(100);
  ASSERT_FALSE(rig.ended());
  rig.run(240);  // 300 s idle and the 26 s count
  EXPECT_TRUE(rig.ended());
  EXPECT_FALSE(returned);
  EXPECT_EQ(rig.exitCode(), 0);
}

// At start-up the menus are built first and leave their text colour behind: the title must
// still sample as lit.
TEST(TitleAtStartUp, BannerIsDrawnAfterTheMenusAreBuilt) {
  Rig rig;
  rig.start();
  ASSERT_TRUE(rig.runUntil([&] { return bannerPaletteSet(rig.screen()); }, 30));
  auto pixels = pixelsOf(rig.screen());
  size_t lit = 0;
  for (uint8_t p : pixels) lit += p != 0;
  EXPECT_GT(lit, 3000u);
}

}  // namespace
}  // namespace zv
