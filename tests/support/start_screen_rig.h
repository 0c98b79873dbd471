// The start screen alone on the rig, as the session runs it: set up, run, then wait for a key so
// that the test can look at what it left.
#pragma once

#include <filesystem>
#include <functional>

#include "board/buttons.h"
#include "menus/start_screen.h"
#include "tests/support/rig.h"

namespace zv {

struct StartScreenRig {
  Rig rig;
  bool returned = false;  // the start screen returned to start a board

  // `prepare` may change the game directory before the game starts.
  explicit StartScreenRig(RigOptions options = {},
                          const std::function<void(const std::filesystem::path&)>& prepare = {})
      : rig(std::move(options)) {
    if (prepare) prepare(rig.directory());
    rig.start([this](Game& g) {
      g.scr.setGraphicsMode();
      writeFixedRows(g, 111, 129);
      g.level = 1;
      runStartScreen(g);
      returned = true;
      g.m.waitKey();
    });
    rig.move(600, 300);
  }
  StartScreenRig(const StartScreenRig&) = delete;
  StartScreenRig& operator=(const StartScreenRig&) = delete;

  Game& g() { return rig.game(); }
};

}  // namespace zv
