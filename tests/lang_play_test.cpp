// The game in another language: its menus take the keys their labels show in red.
#include <gtest/gtest.h>

#include <string>

#include "lang/catalogue.h"
#include "menus/game_menu.h"
#include "tests/support/rig.h"

namespace zv {
namespace {

Catalogue shipped(const char* code) {
  Catalogue c;
  std::string problem;
  EXPECT_TRUE(loadCatalogue(code, nullptr, c, problem)) << problem;
  return c;
}

// The in-round menu answered by keys (the second when the restart menu opened); the code chosen.
int menuChoice(const Catalogue& texts, const std::string& first, const std::string& second) {
  RigOptions o;
  o.dataFiles = false;
  Rig rig(o);
  int code = -1;
  rig.start([&](Game& g) {
    g.texts = texts;
    g.scr.setGraphicsMode();
    for (auto build : {buildGameMenu, buildMenuTab, buildRestartMenu}) {
      g.scr.clearScreen();
      build(g);
    }
    g.scr.clearScreen();
    runGameMenu(g);
    code = g.CommandCode;
    g.m.waitKey();
  });
  rig.move(600, 400);
  rig.run(1);
  rig.key(first);
  rig.run(0.2);
  if (code < 0 && !second.empty()) {
    rig.key(second);
    rig.run(0.2);
  }
  return code;
}

TEST(EnglishMenus, TakeTheKeysTheirLabelsShowAndNotTheDefaultsOnes) {
  struct Case {
    const char* first;
    const char* second;
    int code;
  };
  const Catalogue en = shipped("en");
  for (Case c : {Case{"q", "", cmd::kQuit}, Case{"N", "", cmd::kNextLevel}, Case{"a", "", cmd::kAbout},
                 Case{"h", "", cmd::kHintScreen}, Case{"B", "", cmd::kChoseNothing}, Case{"K", "", cmd::kChoseNothing},
                 Case{"P", "", cmd::kChoseNothing}, Case{"r", "s", cmd::kSameLevel}, Case{"R", "l", cmd::kFromLevelOne},
                 Case{"r", "I", cmd::kToStartScreen}, Case{"r", "q", cmd::kQuit}, Case{"r", "v", cmd::kChoseNothing}})
    EXPECT_EQ(menuChoice(en, c.first, c.second), c.code) << c.first << " " << c.second;
  // The default's keys are as they were.
  EXPECT_EQ(menuChoice(defaultCatalogue(), "B", ""), cmd::kQuit);
  EXPECT_EQ(menuChoice(defaultCatalogue(), "I", "v"), cmd::kToStartScreen);
}

// Lithuanian with its letters keeps the default's red letters ("Iš naujo", "Įvadą"): its menus
// take the default's keys.
TEST(LithuanianMenus, TakeTheKeysTheirLabelsShow) {
  struct Case {
    const char* first;
    const char* second;
    int code;
  };
  const Catalogue lt = shipped("lt");
  for (Case c : {Case{"b", "", cmd::kQuit}, Case{"K", "", cmd::kNextLevel}, Case{"a", "", cmd::kAbout},
                 Case{"P", "", cmd::kHintScreen}, Case{"Q", "", cmd::kChoseNothing}, Case{"i", "t", cmd::kSameLevel},
                 Case{"I", "R", cmd::kFromLevelOne}, Case{"I", "v", cmd::kToStartScreen}, Case{"I", "B", cmd::kQuit},
                 Case{"I", "P", cmd::kHintScreen}, Case{"I", "s", cmd::kChoseNothing}})
    EXPECT_EQ(menuChoice(lt, c.first, c.second), c.code) << c.first << " " << c.second;
}

}  // namespace
}  // namespace zv
