// A person at the game on the rig: keys, clicks on numbers, the usual ways to a screen.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/pc/screen.h"
#include "state/game.h"
#include "tests/support/rig.h"

namespace zv::test {

class Player {
  std::unique_ptr<Rig> own_;  // the rig, when the player brings its own

 public:
  // A player on a rig of its own, or at a rig the test holds.
  explicit Player(const RigOptions& options = {}) : own_(std::make_unique<Rig>(options)), rig(*own_) {}
  explicit Player(Rig& at) : rig(at) {}

  Rig& rig;

  Game& g() { return rig.game(); }
  ButtonRecord button(int n) { return g().ButtonTable[static_cast<size_t>(n)]; }

  // One key, then `settle` seconds.
  void press(const std::string& key, double settle = 0.3) {
    rig.key(key);
    rig.run(settle);
  }
  // Keys typed one by one, then `settle` seconds.
  void keys(const std::string& typed, double settle = 1) {
    rig.type(typed);
    rig.run(settle);
  }
  void settle(double seconds = 4) { rig.run(seconds); }

  // The pointer to the middle of number button n.
  void pointAt(int n) {
    ButtonRecord b = button(n);
    rig.move((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
    rig.run(0.1);
  }
  // A click in the middle of number button n.
  void clickNumber(int n) {
    ButtonRecord b = button(n);
    rig.click((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
  }
  // Numbers 1 to 100 clicked in order, each found.
  void playWholeBoard() {
    for (int n = 1; n <= 100; ++n) {
      clickNumber(n);
      ASSERT_EQ(g().round.foundCount, n) << "number " << n;
    }
  }

  // From the title to the start screen.
  void toStartScreen() { keys("x", 4); }
  // From the title to a drawn board of level 1, with the analysis on when asked.
  void toRound(bool analysis = false) {
    toStartScreen();
    keys(analysis ? "NA1" : "N1", 6);
  }
  // Whether a graph with this background is shown.
  bool showingGraph(Rgb6 background) { return rig.screen().palette(0) == background; }
};

}  // namespace zv::test
