// The catalogues' format, a language over the default, and finding a language.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lang/catalogue.h"
#include "lang/load.h"
#include "platform/host/options.h"
#include "tests/support/scratch.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Covers what a well-formed line may hold: no room or a room in cells, a hotkey with or without a
// room, an empty text, a "\r\n" line end and a letter of two bytes.
TEST(CatalogueFormat, ReadsKeysRoomsHotkeysAndEscapes) {
  Catalogue c;
  std::string problem;
  ASSERT_TRUE(readCatalogueFile("# a comment\n\n"
                                "a.one\t-\tplain  \n"
                                "a.two\t9x1:r\tPradini\r\n"
                                "a.three\t64x3\ttwo\\nlines\\tand a \\\\ back\n"
                                "a.four\t-:T\t\n"
                                "a.five\t5x1:\xC4\x8D\t\xC4\x8Dia\n",
                                "f.lang", c, false, problem))
      << problem;
  EXPECT_EQ(c.text("a.one"), "plain  ");  // spaces at the end are words too
  EXPECT_EQ(c.entry("a.two").columns, 9);
  EXPECT_EQ(c.entry("a.two").rows, 1);
  EXPECT_EQ(c.entry("a.two").hotkey, "r");
  // The entry keeps the letter as written, "r", while hotkey() gives the capital that keys are
  // compared in.
  EXPECT_EQ(c.hotkey("a.two"), "R");
  EXPECT_EQ(c.text("a.two"), "Pradini");
  EXPECT_EQ(c.text("a.three"), "two\nlines\tand a \\ back");
  // The room is read as columns, then rows: 64x3 is three rows, though the text fills two.
  EXPECT_EQ(c.entry("a.three").rows, 3);
  EXPECT_EQ(c.text("a.four"), "");
  EXPECT_EQ(c.entry("a.four").hotkey, "T");
  EXPECT_EQ(c.entry("a.five").hotkey, "\xC4\x8D");
  EXPECT_EQ(c.entry("a.five").line, 7);
  // A key that is missing throws and does not pass for an empty text, which a.four shows to be a
  // legal value.
  EXPECT_THROW(c.text("a.six"), std::logic_error);
}

TEST(CatalogueFormat, RefusesAFaultyLineNamingItsFileAndLine) {
  struct Case {
    const char* text;
    const char* problem;
  };
  const Case cases[] = {
      {"k\t-\n", "f.lang, line 1: a line is KEY, a tab, ROOM, a tab, TEXT"},
      {"ok\t-\tx\nk -\tx\n", "f.lang, line 2: a line is KEY, a tab, ROOM, a tab, TEXT"},
      {"K\t-\tx\n", "f.lang, line 1: a key is made of a-z, 0-9, '.', '_' and '-'"},
      {"k\t-\ta\tb\n", "f.lang, line 1: a tab inside a text is written \\t"},
      {"k\t10\tx\n", "f.lang, line 1: the room is '-' or COLSxROWS (1 to 200 each), then :L for a hotkey"},
      {"k\t0x1\tx\n", "f.lang, line 1: the room is '-' or COLSxROWS (1 to 200 each), then :L for a hotkey"},
      {"k\t9x1:ab\tx\n", "f.lang, line 1: the room is '-' or COLSxROWS (1 to 200 each), then :L for a hotkey"},
      {"k\t-\tx\\q\n", "f.lang, line 1: a backslash starts \\n, \\t or \\\\ only"},
      {"k\t-\tx\n\nk\t-\ty\n", "f.lang, line 3: the key k was given on line 1"},
      {"k\t-\t\xC4\n", "f.lang: not UTF-8 text"},
  };
  for (const Case& c : cases) {
    // A fresh catalogue for each case, since a key left by an earlier one could be taken for a
    // repeat.
    Catalogue into;
    std::string problem;
    EXPECT_FALSE(readCatalogueFile(c.text, "f.lang", into, false, problem)) << c.text;
    // Whole messages are compared. The one about UTF-8 names no line, because the text is refused
    // as a whole.
    EXPECT_EQ(problem, c.problem) << c.text;
  }
}

TEST(Catalogues, ALanguageLaysItsWordsOverTheDefaultAndRefusesKeysTheDefaultLacks) {
  Catalogue en;
  std::string problem;
  const LanguageFiles files = {{"game.lang", "menu.quit\t9x1:Q\tQuit\n"}};
  ASSERT_TRUE(loadCatalogue("xx", &files, en, problem)) << problem;
  EXPECT_EQ(en.language, "xx");
  EXPECT_EQ(en.text("menu.quit"), "Quit");
  EXPECT_EQ(en.hotkey("menu.quit"), "Q");
  EXPECT_EQ(en.text("menu.next"), defaultCatalogue().text("menu.next"));  // untranslated: the default's
  const std::vector<std::string> missing = missingKeys("xx", &files);
  // One key is translated, so the missing ones are the default's count less one.
  EXPECT_EQ(missing.size(), defaultCatalogue().texts.size() - 1);

  const LanguageFiles typo = {{"game.lang", "# x\nmenu.qiut\t9x1:Q\tQuit\n"}};
  EXPECT_FALSE(loadCatalogue("xx", &typo, en, problem));
  EXPECT_EQ(problem, "languages/xx/game.lang, line 2: no such key as menu.qiut in the default");
}

TEST(Catalogues, TheDefaultIsTheGamesOwnWordsAndEnAndLtShip) {
  EXPECT_EQ(defaultCatalogue().text("countdown.text"), "Programa atsijungs po    sek. ");
  EXPECT_EQ(defaultCatalogue().hotkey("restart.first"), "R");
  EXPECT_EQ(shippedLanguages(), (std::vector<std::string>{"en", "lt"}));
  Catalogue lt;
  std::string problem;
  ASSERT_TRUE(loadCatalogue("lt", nullptr, lt, problem)) << problem;
  EXPECT_EQ(lt.text("study.final_text"), "Ačiū! Testas baigtas.");
}

TEST(Catalogues, AnUnknownCodeIsRefusedNamingTheCodesThereAre) {
  const fs::path dir = test::freshDir("lang", "unknown");
  Catalogue c;
  std::string problem;
  EXPECT_FALSE(loadLanguage("de", dir, c, problem));
  EXPECT_EQ(problem, "no language 'de': there are en, lt");
  // An empty directory is enough for its name to be listed among the codes.
  fs::create_directories(dir / "languages" / "pl");
  EXPECT_FALSE(loadLanguage("de", dir, c, problem));
  EXPECT_EQ(problem, "no language 'de': there are en, lt, pl");
}

TEST(Catalogues, ALabsLanguageIsReadFromTheGameDirectoryAndWinsOverAShippedOne) {
  const fs::path dir = test::freshDir("lang", "lab");
  fs::create_directories(dir / "languages" / "en");
  // Each rewrite below replaces the whole file, and the temporary stream closes it before the next
  // load.
  std::ofstream(dir / "languages" / "en" / "game.lang") << "menu.quit\t9x1:E\tExit\n";
  Catalogue c;
  std::string problem;
  ASSERT_TRUE(loadLanguage("en", dir, c, problem)) << problem;
  EXPECT_EQ(c.text("menu.quit"), "Exit");
  // The lab's file gives one key, and the rest come from the default, not from the shipped "en":
  // the two are not merged.
  EXPECT_EQ(c.text("menu.next"), defaultCatalogue().text("menu.next"));
  std::ofstream(dir / "languages" / "en" / "game.lang") << "bad line\n";
  EXPECT_FALSE(loadLanguage("en", dir, c, problem));
  EXPECT_EQ(problem, "languages/en/game.lang, line 1: a line is KEY, a tab, ROOM, a tab, TEXT");
  std::ofstream(dir / "languages" / "en" / "game.lang") << "menu.quit\t9x1:E\tExit, at once\n";
  EXPECT_FALSE(loadLanguage("en", dir, c, problem));
  // "Exit, at once" is 13 characters against a room of 9 columns, so a line that parses well can
  // still be refused for its size.
  EXPECT_EQ(problem, "languages/en/game.lang:1: menu.quit takes 13x1 cells, its room is 9x1");
  std::ofstream(dir / "languages" / "en" / "game.lang") << "menu.quit\t9x1:A\tAbandon\n";
  EXPECT_FALSE(loadLanguage("en", dir, c, problem));
  // The file does not give menu.about, so that entry and its key A come from the default. Clashes
  // are therefore looked for after the language is laid over it.
  EXPECT_EQ(problem, "game menu: menu.about and menu.quit both take the key A");
  // An empty code means the built-in words. It loads despite the faulty "en" in the directory and
  // leaves nothing of that language in c.
  ASSERT_TRUE(loadLanguage("", dir, c, problem));
  EXPECT_EQ(c.text("menu.quit"), "Baigti");
}

TEST(Catalogues, FillInPutsValuesInTheirPlaces) {
  EXPECT_EQ(fillIn("{done} of {trials}, {done}", {{"done", "3"}, {"trials", "40"}}), "3 of 40, 3");
  // A value that looks like a place is put in as it is and not filled again, which would otherwise
  // go on without end here.
  EXPECT_EQ(fillIn("{x}", {{"x", "{x}"}}), "{x}");
}

TEST(LanguageOption, TakesACodeAndRefusesAnythingElse) {
  EXPECT_EQ(parseOptions({"--language", "en"}).language, "en");
  EXPECT_EQ(parseOptions({"--language=lt"}).language, "lt");
  EXPECT_EQ(parseOptions({}).language, "");
  EXPECT_EQ(parseOptions({"--language", "default"}).language, "");  // the built-in words, as ?lang=default
  EXPECT_EQ(parseOptions({"--language", "default"}).action, Options::Action::Play);
  // Capitals, a single letter, an underscore and a name that is too long.
  for (const char* bad : {"EN", "e", "en_GB", "toolonglanguage"})
    EXPECT_EQ(parseOptions({"--language", bad}).action, Options::Action::Wrong) << bad;
  // The code itself is good; it is refused for being given along with --results.
  EXPECT_EQ(parseOptions({"--results", "--language", "en"}).action, Options::Action::Wrong);
}

}  // namespace
}  // namespace zv
