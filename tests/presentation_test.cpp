// The presentation core that the window and the page share: both frame layouts give the same
// colours, one arrow serves the window's frame and the page's overlay, and the clock arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "platform/pc/presentation.h"

namespace zv {
namespace {

constexpr size_t kPixels = static_cast<size_t>(kScreenWidth) * kScreenHeight;

TEST(Presentation, WindowAndPageFramesShowTheSameColours) {
  Screen s;
  s.setGraphicsMode();
  // The three parts of a colour differ in most entries, so a swap of red and blue in one layout
  // would show.
  const int levels[][3] = {{0, 0, 0}, {63, 63, 63}, {1, 2, 3}, {32, 31, 16}, {62, 0, 47}};
  for (int a = 0; a < 5; ++a) s.setPalette(a, levels[a][0], levels[a][1], levels[a][2]);
  // One pixel in each column, with the row starting again at 0 from x = 480, uses all 16 colours
  // over the whole width and height.
  for (int x = 0; x < kScreenWidth; ++x) s.setPixel(x, x % kScreenHeight, x % 16);
  std::vector<uint8_t> rgba(4 * kPixels);
  std::vector<uint32_t> argb(kPixels);
  frameToRgba(s, rgba.data());
  frameToArgb(s, argb.data());
  for (size_t i = 0; i < kPixels; ++i) {
    // One layout is bytes in the order red, green, blue, alpha; the other is a number with alpha
    // in its top byte. Shifts build the expected number without depending on the byte order of the
    // machine.
    uint32_t want = 0xFF000000u | uint32_t{rgba[4 * i]} << 16 | uint32_t{rgba[4 * i + 1]} << 8 | rgba[4 * i + 2];
    ASSERT_EQ(argb[i], want) << "pixel " << i;
    ASSERT_EQ(rgba[4 * i + 3], 255);
  }
  // 6-bit levels spread over the 8 bits: the ends reach 0 and 255.
  const uint8_t expanded[][2] = {{0, 0}, {1, 4}, {16, 65}, {31, 125}, {32, 130}, {62, 251}, {63, 255}};
  // The expected values are the level times 4 plus its sixteenth part, rounded down: 31 gives 124
  // + 1 = 125 and 62 gives 248 + 3 = 251.
  for (const auto& e : expanded) EXPECT_EQ(expandLevel(e[0]), e[1]) << int{e[0]};
}

uint32_t pixel(const std::vector<uint32_t>& frame, int x, int y) {
  return frame[static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x)];
}

TEST(Presentation, OneArrowForTheWindowsFrameAndThePagesOverlay) {
  // A background that is neither black nor white lets every pixel the arrow leaves alone be
  // recognised.
  constexpr uint32_t kBackground = 0xFF123456u;
  std::vector<uint32_t> frame(kPixels, kBackground);
  drawPointer(frame.data(), 100, 150);
  // The tip is black, one pixel right and two down is white, as the window test sees it.
  EXPECT_EQ(pixel(frame, 100, 150), 0xFF000000u);
  EXPECT_EQ(pixel(frame, 101, 152), 0xFFFFFFFFu);
  // The sprite has four bytes a pixel, with alpha either 0 or 255. Where it is 0 the frame must
  // keep its background; elsewhere both forms must have the same colour.
  auto sprite = pointerRgba();
  for (int y = 0; y < kPointerHeight; ++y) {
    for (int x = 0; x < kPointerWidth; ++x) {
      SCOPED_TRACE(::testing::Message() << x << "," << y);
      const uint8_t* p = &sprite[4 * (static_cast<size_t>(y) * kPointerWidth + static_cast<size_t>(x))];
      uint32_t drawn = pixel(frame, 100 + x, 150 + y);
      if (p[3] == 0) {
        EXPECT_EQ(drawn, kBackground);
      } else {
        EXPECT_EQ(p[3], 255);
        EXPECT_EQ(drawn, 0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
      }
    }
  }
}

TEST(Presentation, ArrowAtTheEdgesIsClippedNotWrapped) {
  struct Case {
    int x, y;
    size_t inked;  // pixels of the arrow that land on the screen
  };
  // The empty frame is 0, and even the arrow's black has its alpha bits set, so counting values
  // other than 0 counts every pixel of the arrow.
  std::vector<uint32_t> whole(kPixels, 0);
  drawPointer(whole.data(), 0, 0);
  size_t all = 0;
  for (uint32_t v : whole) all += v != 0;
  // At (639, 479) only the tip is left. At (-7, -16) the arrow's column 7 of row 16 falls on the
  // top left corner. At x = 640 nothing may show, although the plain index would run on into the
  // next row.
  const Case cases[] = {{639, 479, 1}, {-7, -16, 1}, {-100, 50, 0}, {640, 0, 0}, {0, 479, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    std::vector<uint32_t> frame(kPixels, 0);
    drawPointer(frame.data(), c.x, c.y);
    size_t inked = 0;
    for (uint32_t v : frame) inked += v != 0;
    EXPECT_EQ(inked, c.inked);
  }
  size_t opaque = 0;
  auto sprite = pointerRgba();
  for (size_t i = 3; i < sprite.size(); i += 4) opaque += sprite[i] == 255;
  EXPECT_EQ(all, opaque) << "the whole arrow fits at the top left corner";
}

TEST(Presentation, ClockOfTheDayAndWaits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Day {
    double atStart, elapsed, want;
  };
  // The time wraps at 86400 seconds: 86399 + 2 gives 1, and three whole days plus 7 seconds give
  // 7. A NaN gives 0 instead of spreading into the clock.
  for (const Day& d : {Day{100, 5.5, 105.5}, Day{86399, 2, 1}, Day{0, 86400 * 3 + 7, 7}, Day{0, nan, 0}})
    EXPECT_DOUBLE_EQ(timeOfDayAfter(d.atStart, d.elapsed), d.want) << d.atStart << " + " << d.elapsed;
  struct Wait {
    double seconds;
    int ms;
  };
  // A wait is at least 1 ms, also for zero, negative and NaN input, and at most an hour, so a huge
  // number of seconds cannot overflow the integer. 0.0015 s gives 2 ms and not 1.
  for (const Wait& w : {Wait{0, 1}, Wait{-3, 1}, Wait{nan, 1}, Wait{0.0001, 1}, Wait{0.0015, 2}, Wait{0.25, 250},
                        Wait{1e12, 3600000}})
    EXPECT_EQ(waitMilliseconds(w.seconds), w.ms) << w.seconds;
  // This reads the real clock, so only its range can be checked.
  double now = localTimeOfDay();
  EXPECT_GE(now, 0);
  EXPECT_LT(now, 86400);
}

// The frame as the window keeps it, the pointer drawn in: only the areas each update names are
// converted again; `want` is the box round all of them.
TEST(Presentation, OnlyWhatChangedSinceTheLastFrameIsShownAgain) {
  struct Step {
    const char* what;
    std::function<void(Screen&, PointerView&, ChangedAreas&)> change;
    std::optional<PixelRect> want;  // unset: only checked against the whole frame
  };
  const PixelRect none{};
  const Step steps[] = {
      {"the first frame", [](Screen&, PointerView&, ChangedAreas&) {}, kWholeScreen},
      {"nothing", [](Screen&, PointerView&, ChangedAreas&) {}, none},
      {"one pixel", [](Screen& s, PointerView&, ChangedAreas&) { s.setPixel(5, 7, 4); }, PixelRect{5, 7, 1, 1}},
      {"a pixel drawn again as it is", [](Screen& s, PointerView&, ChangedAreas&) { s.setPixel(5, 7, 4); }, none},
      {"a word", [](Screen& s, PointerView&, ChangedAreas&) { s.moveCursor(3, 10); s.printText("Ab", false); }, {}},
      {"opposite corners",
       [](Screen& s, PointerView&, ChangedAreas&) {
         s.setPixel(0, 479, 2);
         s.setPixel(639, 0, 3);
       },
       kWholeScreen},
      {"a box", [](Screen& s, PointerView&, ChangedAreas&) { s.fillBox(200, 100, 209, 104, 9); }, PixelRect{200, 100, 10, 5}},
      {"the pointer shows",
       [](Screen&, PointerView& p, ChangedAreas&) { p = {true, 100, 150}; }, PixelRect{100, 150, 12, 17}},
      {"the pointer moves to the corner",
       [](Screen&, PointerView& p, ChangedAreas&) { p = {true, 630, 470}; }, PixelRect{100, 150, 540, 330}},
      {"a pixel under the pointer that stays",
       [](Screen& s, PointerView&, ChangedAreas&) { s.setPixel(631, 472, 12); }, PixelRect{631, 472, 1, 1}},
      {"the pointer hides", [](Screen&, PointerView& p, ChangedAreas&) { p.visible = false; }, PixelRect{630, 470, 10, 10}},
      {"a hidden pointer moves", [](Screen&, PointerView& p, ChangedAreas&) { p.x = 10; }, none},
      {"one palette entry", [](Screen& s, PointerView&, ChangedAreas&) { s.setPalette(1, 10, 20, 30); }, kWholeScreen},
      {"the screen cleared under a shown pointer",
       [](Screen& s, PointerView& p, ChangedAreas& f) {
         p = {true, 320, 240};
         f.update(s, p);
         s.clearScreen();
       },
       kWholeScreen},
  };
  Screen screen;
  screen.setGraphicsMode();
  PointerView pointer{};
  ChangedAreas shown;
  std::vector<uint32_t> kept(kPixels, 0), whole(kPixels, 0);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(screen, pointer, shown);
    const std::vector<PixelRect>& areas = shown.update(screen, pointer);
    const PixelRect area = shown.bounds();
    if (step.want) {
      EXPECT_EQ(area.x, step.want->x);
      EXPECT_EQ(area.y, step.want->y);
      EXPECT_EQ(area.w, step.want->w);
      EXPECT_EQ(area.h, step.want->h);
    }
    for (const PixelRect& a : areas) {
      EXPECT_FALSE(a.empty());
      frameToArgb(screen, kept.data(), a);
    }
    if (pointer.visible) drawPointer(kept.data(), pointer.x, pointer.y);
    frameToArgb(screen, whole.data());
    if (pointer.visible) drawPointer(whole.data(), pointer.x, pointer.y);
    ASSERT_TRUE(kept == whole) << "the kept frame differs from the whole one";
  }
}

// Each update names the box round what changed in each 32x16 tile, and only those pixels are
// converted again (as the page does, in RGBA); what is kept is the whole frame's conversion
// every time.
TEST(Presentation, ChangedAreasAreTheChangedBoxOfEachTile) {
  struct Step {
    const char* what;
    std::function<void(Screen&)> change;
    std::optional<std::vector<PixelRect>> want;  // unset: only checked against the whole frame
  };
  const Step steps[] = {
      {"the first frame", [](Screen&) {}, std::vector<PixelRect>{kWholeScreen}},
      {"nothing", [](Screen&) {}, std::vector<PixelRect>{}},
      {"one pixel", [](Screen& s) { s.setPixel(5, 7, 4); }, std::vector<PixelRect>{{5, 7, 1, 1}}},
      {"a pixel drawn again as it is", [](Screen& s) { s.setPixel(5, 7, 4); }, std::vector<PixelRect>{}},
      {"two pixels of one tile", [](Screen& s) { s.setPixel(40, 20, 3); s.setPixel(60, 30, 3); },
       std::vector<PixelRect>{{40, 20, 21, 11}}},
      // Eight pixels are compared at a time: each edge of a word and of a tile.
      {"either side of tile edges", [](Screen& s) {
         s.setPixel(31, 15, 2); s.setPixel(32, 16, 2); s.setPixel(39, 16, 2); s.setPixel(40, 16, 2);
       }, std::vector<PixelRect>{{31, 15, 1, 1}, {32, 16, 9, 1}}},
      {"the last pixel", [](Screen& s) { s.setPixel(639, 479, 12); }, std::vector<PixelRect>{{639, 479, 1, 1}}},
      {"a box over four tiles", [](Screen& s) { s.fillBox(20, 10, 40, 20, 9); },
       std::vector<PixelRect>{{20, 10, 12, 6}, {32, 10, 9, 6}, {20, 16, 12, 5}, {32, 16, 9, 5}}},
      {"a star in every tile", [](Screen& s) {
         for (int y = 3; y < kScreenHeight; y += 16)
           for (int x = 7 + y % 5; x < kScreenWidth; x += 32) s.setPixel(static_cast<float>(x), static_cast<float>(y), 15);
       }, std::nullopt},
      {"a word", [](Screen& s) { s.moveCursor(3, 10); s.printText("Ab", false); }, std::nullopt},
      {"one palette entry", [](Screen& s) { s.setPalette(1, 10, 20, 30); }, std::vector<PixelRect>{kWholeScreen}},
  };
  Screen screen;
  screen.setGraphicsMode();
  ChangedAreas shown;
  std::vector<uint8_t> kept(4 * kPixels, 0x5A), whole(4 * kPixels, 0);
  std::vector<uint8_t> before(screen.pixels(), screen.pixels() + kPixels);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(screen);
    const std::vector<PixelRect>& areas = shown.update(screen);
    for (const PixelRect& a : areas) frameToRgba(screen, kept.data(), a);
    if (step.want) {
      EXPECT_EQ(areas, *step.want);
    } else if (areas.size() != 1 || areas[0] != kWholeScreen) {
      // Every area inside one tile, every edge of it holding a changed pixel.
      for (const PixelRect& a : areas) {
        EXPECT_EQ(a.x / 32, (a.x + a.w - 1) / 32);
        EXPECT_EQ(a.y / 16, (a.y + a.h - 1) / 16);
        auto changed = [&](int x, int y) {
          size_t i = static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x);
          return screen.pixels()[i] != before[i];
        };
        bool left = false, right = false, top = false, bottom = false;
        for (int y = a.y; y < a.y + a.h; ++y) left |= changed(a.x, y), right |= changed(a.x + a.w - 1, y);
        for (int x = a.x; x < a.x + a.w; ++x) top |= changed(x, a.y), bottom |= changed(x, a.y + a.h - 1);
        EXPECT_TRUE(left && right && top && bottom) << a.x << "," << a.y << " " << a.w << "x" << a.h;
      }
    }
    frameToRgba(screen, whole.data());
    ASSERT_TRUE(kept == whole) << "the kept frame differs from the whole one";
    before.assign(screen.pixels(), screen.pixels() + kPixels);
  }
}

// The pointer's areas follow the tiles': where it was and where it is, clipped, each once it
// moved, showed or hid; none while it stays or moves hidden.
TEST(Presentation, ThePointerAddsWhereItWasAndWhereItIs) {
  struct Step {
    const char* what;
    PointerView pointer;
    std::function<void(Screen&)> change;
    std::vector<PixelRect> want;
  };
  const auto same = [](Screen&) {};
  const Step steps[] = {
      {"the first frame, the pointer shown", {true, 100, 150}, same, {kWholeScreen}},
      {"it stays", {true, 100, 150}, same, {}},
      {"it moves as a pixel changes", {true, 300, 200}, [](Screen& s) { s.setPixel(5, 7, 4); },
       {{5, 7, 1, 1}, {100, 150, 12, 17}, {300, 200, 12, 17}}},
      {"it hides", {false, 300, 200}, same, {{300, 200, 12, 17}}},
      {"it moves hidden", {false, 10, 10}, same, {}},
      {"it shows in the corner", {true, 635, 475}, same, {{635, 475, 5, 5}}},
      {"it moves as the palette changes", {true, 0, 0}, [](Screen& s) { s.setPalette(2, 1, 2, 3); }, {kWholeScreen}},
  };
  Screen screen;
  screen.setGraphicsMode();
  ChangedAreas shown;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(screen);
    EXPECT_EQ(shown.update(screen, step.pointer), step.want);
  }
}

// A clock that the backend's waits move on, as a real wait for events would.
class WaitingBackend : public OffscreenBackend {
 public:
  // Time stands still except during a pump, so the sums below are exact and no test really waits.
  double monotonicSeconds() override { return now; }
  void pumpEvents(InputSink&, double waitSeconds) override {
    waits.push_back(waitSeconds);
    // An event may end a wait early; a real wait lasts at least a millisecond.
    now += std::min(std::max(waitSeconds, 0.001), wakeAfter);
    if (++pumps == stopAfter && stop) *stop = true;
  }
  double now = 0;
  // The longest a wait lasts before something wakes it; a shorter wait runs to its end.
  double wakeAfter = 1;
  int pumps = 0;
  // The number of pumps after which the flag is set. Pumps count up from 1, so -1 is not reached.
  int stopAfter = -1;
  // Belongs to the test, which must keep the flag alive while the backend is in use.
  bool* stop = nullptr;
  std::vector<double> waits;
};

class NoSink : public InputSink {
 public:
  void keyPressed(const std::string&) override {}
  void pointerMoved(int, int) override {}
  void buttonsChanged(int) override {}
  void quitRequested() override {}
};

TEST(Presentation, PumpingUntilADeadline) {
  NoSink sink;
  {
    // The end is 0.625. Two waits are woken after 0.25, leaving 0.375 and then 0.125, and the last
    // one runs its full length.
    WaitingBackend b;
    b.wakeAfter = 0.25;  // woken every quarter of a second (binary fractions: exact sums)
    pumpFor(b, sink, 0.625, nullptr);
    ASSERT_EQ(b.waits.size(), 3u);
    EXPECT_EQ(b.waits[0], 0.625);
    EXPECT_EQ(b.waits[1], 0.375);
    EXPECT_EQ(b.waits[2], 0.125);  // each wait only as long as what is left
    EXPECT_EQ(b.now, 0.625);
  }
  {
    WaitingBackend b;
    bool stop = false;
    b.wakeAfter = 0.001;
    b.stop = &stop;
    // The flag is set inside the second pump, with nearly all of the 5 seconds left, so it has to
    // be looked at again after each pump.
    b.stopAfter = 2;
    pumpFor(b, sink, 5, &stop);
    EXPECT_EQ(b.pumps, 2) << "the window closed during the wait";
  }
  // With nothing to wait for, not even one pump is made. A NaN has to count as no time, or a
  // comparison with it could keep the loop from ending.
  for (double none : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    WaitingBackend b;
    pumpFor(b, sink, none, nullptr);
    EXPECT_EQ(b.pumps, 0) << none;
  }
  {
    WaitingBackend b;
    // A flag that is already set must be seen before the first wait, not only after it.
    bool stop = true;
    pumpFor(b, sink, 1, &stop);
    EXPECT_EQ(b.pumps, 0) << "closed before the wait";
  }
}

}  // namespace
}  // namespace zv
