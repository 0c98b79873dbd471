// The command line of the window program.
#include <gtest/gtest.h>

#include <optional>

#include "platform/host/options.h"

namespace zv {
namespace {

using Action = Options::Action;

// parseOptions gets the argument list without the program name, so an empty list stands for a
// plain start. The options that were not given must read as unset, which leaves it to the caller
// to pick a value.
TEST(Options, NoArgumentsPlaysWithDefaults) {
  Options o = parseOptions({});
  EXPECT_EQ(o.action, Action::Play);
  EXPECT_FALSE(o.dir);
  EXPECT_FALSE(o.scale);
  EXPECT_FALSE(o.fullscreen);
  EXPECT_FALSE(o.seed);
}

// Both spellings go through the same expectations, so a difference between "--name value" and
// "--name=value" fails here. The space in "my games" stays because each list element is already
// one argument. The seed is 2^64 - 1, the largest 64-bit unsigned value; one more is among the
// refused arguments further down.
TEST(Options, SeparateAndJoinedValuesGiveTheSameResult) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--dir", "my games", "--scale", "3", "--fullscreen", "--seed", "18446744073709551615"},
           {"--dir=my games", "--scale=3", "--fullscreen", "--seed=18446744073709551615"}}) {
    Options o = parseOptions(args);
    // The parser's own message is streamed in, so a failure shows why the line was refused.
    EXPECT_EQ(o.action, Action::Play) << o.problem;
    EXPECT_EQ(o.dir, std::filesystem::path("my games"));
    EXPECT_EQ(o.scale, 3);
    EXPECT_TRUE(o.fullscreen);
    EXPECT_EQ(o.seed, 18446744073709551615ULL);
  }
}

// An option that needs a value takes the next word whatever it looks like, so "--odd" becomes a
// directory and not an unknown option. In the joined form only the first equals sign separates:
// "--dir=a=b" gives the name --dir and the value "a=b".
TEST(Options, ValuesMayLookLikeOptionsOrHoldEquals) {
  Options o = parseOptions({"--dir", "--odd", "--results", "--dir=a=b"});
  EXPECT_EQ(o.action, Action::Results) << o.problem;
  EXPECT_EQ(o.dir, std::filesystem::path("--odd"));  // the first; every one is pooled
  EXPECT_EQ(o.dirs, (std::vector<std::filesystem::path>{"--odd", "a=b"}));
  // A single --dir is fine for playing; the two above are accepted only because --results is there
  // to pool them.
  EXPECT_EQ(parseOptions({"--seed", "0", "--dir=a=b"}).dir, std::filesystem::path("a=b"));
}

// One action comes out even when several are asked for: help wins over version, and version over
// results. --protocol leaves the action at Play, while --check-protocol has an action of its own.
TEST(Options, HelpVersionAndResultsActions) {
  struct Case {
    std::vector<std::string> args;
    Action action;
  };
  const Case cases[] = {
      {{"--help"}, Action::Help},
      {{"--version"}, Action::Version},
      {{"--results", "--dir", "d"}, Action::Results},
      {{"--version", "--help"}, Action::Help},
      {{"--results", "--version"}, Action::Version},
      {{"--protocol", "p.json"}, Action::Play},
      {{"--check-protocol=p.json"}, Action::CheckProtocol},
      {{"--protocol"}, Action::Wrong},
  };
  // front() labels a failure, so every case needs at least one argument.
  for (const auto& c : cases) EXPECT_EQ(parseOptions(c.args).action, c.action) << c.args.front();
  // The table compares actions only; the values are checked here. --check-protocol stores its file
  // in the same field as --protocol, and is given in the separate form because the table has the
  // joined one.
  EXPECT_EQ(parseOptions({"--check-protocol", "p.json"}).protocol, std::filesystem::path("p.json"));
  EXPECT_EQ(parseOptions({"--results", "--dir", "d"}).dir, std::filesystem::path("d"));
}

// The file after --report may be left out, so the next word is taken as its name only if it is not
// an option. This is the opposite of --dir, which swallows "--odd" as its value.
TEST(Options, ReportTakesAnOptionalFileAndTheOpenFlag) {
  struct Case {
    std::vector<std::string> args;
    // nullopt equals only an unset field, so these cases also prove that no file or directory was
    // made up.
    std::optional<std::filesystem::path> file;
    bool open;
    std::optional<std::filesystem::path> dir;
  };
  const Case cases[] = {
      {{"--report"}, std::nullopt, false, std::nullopt},
      {{"--report", "out.html"}, "out.html", false, std::nullopt},
      {{"--report=out.html", "--open"}, "out.html", true, std::nullopt},
      {{"--report", "--dir", "d"}, std::nullopt, false, "d"},  // the next option is no file name
      {{"--open", "--report", "r.html", "--dir=d"}, "r.html", true, "d"},
  };
  for (const auto& c : cases) {
    Options o = parseOptions(c.args);
    EXPECT_EQ(o.action, Action::Report) << c.args.front() << " " << o.problem;
    EXPECT_EQ(o.reportFile, c.file) << c.args.front();
    EXPECT_EQ(o.openReport, c.open) << c.args.front();
    EXPECT_EQ(o.dir, c.dir) << c.args.front();
  }
}

// A code of 64 characters is the longest accepted; letters, digits, dots, hyphens and underscores
// are all exercised by the good ones.
TEST(Options, ParticipantCodes) {
  const std::string longest(64, 'x');
  for (const std::string& good : {std::string("P01"), std::string("a-b_c.d"), longest}) {
    Options o = parseOptions({"--participant", good});
    EXPECT_EQ(o.action, Action::Play) << o.problem;
    EXPECT_EQ(o.participant, good);
  }
  // The first is 65 characters, one too many; each of the others holds a character that is not
  // allowed. The joined form makes sure the value itself is refused and not a missing one.
  for (const std::string& bad : {longest + "x", std::string("a b"), std::string("ä"), std::string("a/b"),
                                 std::string("a,b"), std::string("\"x\"")}) {
    Options o = parseOptions({"--participant=" + bad});
    EXPECT_EQ(o.action, Action::Wrong) << bad;
    EXPECT_NE(o.problem.find("--participant"), std::string::npos) << o.problem;
  }
  EXPECT_EQ(parseOptions({"--participant"}).action, Action::Wrong);
}

// The plain words after --results are directories up to the next option, so "a" and "b c" are two
// entries and "--format" ends the list.
TEST(Options, ResultsTakeDirectoriesAndAFormat) {
  Options o = parseOptions({"--results", "a", "b c", "--format", "csv"});
  EXPECT_EQ(o.action, Action::Results) << o.problem;
  EXPECT_EQ(o.resultDirs, (std::vector<std::filesystem::path>{"a", "b c"}));
  EXPECT_EQ(o.format, "csv");
  // --format may stand before --results, so whether the two go together can only be judged once
  // all arguments are read. A directory has no such freedom, as the last case shows.
  EXPECT_EQ(parseOptions({"--format=json", "--results"}).format, "json");
  EXPECT_TRUE(parseOptions({"--results"}).resultDirs.empty());
  EXPECT_EQ(parseOptions({"--results"}).format, "text");
  EXPECT_EQ(parseOptions({"--results", "--format", "xml"}).action, Action::Wrong);
  EXPECT_EQ(parseOptions({"--format", "csv"}).action, Action::Wrong);  // only with --results
  EXPECT_EQ(parseOptions({"a", "--results"}).action, Action::Wrong);   // a directory before --results
}

TEST(Options, WrongArgumentsAreRefusedWithTheirName) {
  struct Case {
    std::vector<std::string> args;
    // Only a part of the message is looked for, mostly the option or the value as it was typed, in
    // quotes. The rest of the wording may change without breaking a case.
    std::string mentions;
  };
  // The numbers sit just outside their ranges: 0 and 17 for the scale, 0 and 1000001 for the
  // order, and 2^64 for the seed. Leading spaces, plus signs and trailing letters are refused too,
  // which lenient number parsing would let through. "--help" followed by "--bogus" shows that
  // asking for help does not hide an unknown option.
  const Case cases[] = {
      {{"--scale", "0"}, "--scale"},
      {{"--scale", "17"}, "'17'"},
      {{"--scale", "2.5"}, "'2.5'"},
      {{"--scale", " 2"}, "--scale"},
      {{"--scale"}, "needs a value"},
      {{"--scale="}, "needs a value"},
      {{"--dir"}, "--dir"},
      {{"--dir="}, "--dir"},
      {{"--seed", "-1"}, "'-1'"},
      {{"--seed", "+1"}, "'+1'"},
      {{"--seed", "18446744073709551616"}, "--seed"},
      {{"--seed", "12x"}, "'12x'"},
      {{"--fullscreen=yes"}, "takes no value"},
      {{"--help=1"}, "--help"},
      {{"--bogus"}, "'--bogus'"},
      {{"--bogus=1"}, "'--bogus'"},
      {{"-h"}, "'-h'"},
      {{"--"}, "'--'"},
      {{"game.dat"}, "'game.dat'"},
      {{"--help", "--bogus"}, "'--bogus'"},
      {{"--open"}, "--open goes with --report"},
      {{"--report="}, "needs a file name"},
      {{"--report", "a.html", "b.html"}, "'b.html'"},
      {{"--protocol", "s.json", "--order", "0"}, "option --order wants a whole number from 1 to 1000000, not '0'"},
      {{"--protocol", "s.json", "--order", "1000001"}, "'1000001'"},
      {{"--protocol", "s.json", "--order=x"}, "'x'"},
      {{"--protocol", "s.json", "--order"}, "option --order needs a value"},
      {{"--order", "2"}, "option --order goes with --protocol"},
      {{"--check-protocol", "s.json", "--order", "2"}, "option --order goes with --protocol"},
      {{"--replay", "r.zvr", "--check", "--protocol", "s.json", "--order", "2"}, "--protocol and --order do not go"},
  };
  for (const auto& c : cases) {
    Options o = parseOptions(c.args);
    EXPECT_EQ(o.action, Action::Wrong) << c.args.front();
    EXPECT_NE(o.problem.find(c.mentions), std::string::npos) << o.problem;
  }
}

TEST(Options, AnOrderGoesWithAProtocol) {
  Options o = parseOptions({"--protocol", "s.json", "--order", "2", "--participant", "P1"});
  EXPECT_EQ(o.action, Action::Play) << o.problem;
  EXPECT_EQ(o.order, 2);
  // The upper limit itself is accepted, and --order may come before the --protocol it depends on.
  EXPECT_EQ(parseOptions({"--order=1000000", "--protocol=s.json"}).order, 1000000);
  EXPECT_FALSE(parseOptions({"--protocol", "s.json"}).order);
}

// A second value would silently win over the first, and options that do not go together would
// leave one passed over: both are refused in one line naming them.
TEST(Options, RepeatsAndOptionsThatDoNotGoTogetherAreRefused) {
  struct Case {
    std::vector<std::string> args;
    // Compared whole, unlike the fragments in the test before, so any change to the parser's
    // wording has to be made here as well.
    std::string problem;
  };
  // A repeat is refused even when both values agree, as with "A" and "A". The message names every
  // option that does not fit: --seed and --scale with --report give the plural form, one alone the
  // singular. A --dir does not stand in for the directory that --export psych-ds needs.
  const Case cases[] = {
      {{"--participant", "A", "--participant", "B"}, "option --participant is given twice"},
      {{"--participant=A", "--participant=A"}, "option --participant is given twice"},
      {{"--seed", "1", "--scale", "2", "--seed=2"}, "option --seed is given twice"},
      {{"--fullscreen", "--fullscreen"}, "option --fullscreen is given twice"},
      {{"--results", "--format", "csv", "--format", "json"}, "option --format is given twice"},
      {{"--results", "a", "--results", "b"}, "option --results is given twice"},
      {{"--report", "--report"}, "option --report is given twice"},
      {{"--replay", "a", "--replay", "b"}, "option --replay is given twice"},
      {{"--protocol", "a", "--check-protocol", "b"}, "options --protocol and --check-protocol do not go together"},
      {{"--dir", "a", "--dir", "b"},
       "option --dir is given twice: more than one directory goes only with --results, --report or --export"},
      {{"--check-protocol", "p", "--dir", "a", "--dir", "b"},
       "option --dir is given twice: more than one directory goes only with --results, --report or --export"},
      {{"--results", "a", "b", "--report", "f"}, "options --results and --report do not go together"},
      {{"--report", "--replay", "r"}, "options --report and --replay do not go together"},
      {{"--results", "--participant", "A"}, "option --participant does not go with --results, which only reads the results"},
      {{"--report", "--seed", "1", "--scale", "2"},
       "options --seed and --scale do not go with --report, which only reads the results"},
      {{"--partial"}, "option --partial goes with --replay --check"},
      {{"--replay", "r", "--partial"}, "option --partial goes with --replay --check"},
      {{"--export", "csv", "d"}, "option --export wants psych-ds DIR, not 'csv'"},
      {{"--export", "psych-ds"}, "option --export psych-ds needs a directory"},
      {{"--export", "psych-ds", "--dir", "a"}, "option --export psych-ds needs a directory"},
      {{"--export", "psych-ds", "d", "--seed", "1"}, "option --seed does not go with --export, which only reads the results"},
      {{"--results", "--export", "psych-ds", "d"}, "options --results and --export do not go together"},
      {{"--study-package", "p.zip"}, "option --study-package needs --protocol FILE"},
      {{"--study-package", "p.zip", "--protocol", "s.json", "--dir", "d"},
       "option --dir does not go with --study-package, which plays the protocol's reference session itself"},
  };
  for (const Case& c : cases) {
    Options o = parseOptions(c.args);
    EXPECT_EQ(o.action, Action::Wrong) << c.args.front();
    EXPECT_EQ(o.problem, c.problem);
  }
  // Directories to pool, given either way, and --help over everything but a wrong option.
  Options pooled = parseOptions({"--report", "r.html", "--dir", "a", "--dir=b"});
  EXPECT_EQ(pooled.action, Action::Report) << pooled.problem;
  // The pooled directories keep the order in which they were given, across both spellings.
  EXPECT_EQ(pooled.dirs, (std::vector<std::filesystem::path>{"a", "b"}));
  // Directories named after --results and by --dir may be mixed.
  EXPECT_EQ(parseOptions({"--results", "a", "--dir", "b", "--dir", "c"}).action, Action::Results);
  // A repeated option counts as a wrong one and outranks --help, while two options that merely
  // clash, as in the next line, give way to it.
  EXPECT_EQ(parseOptions({"--participant", "A", "--participant", "B", "--help"}).action, Action::Wrong);
  EXPECT_EQ(parseOptions({"--results", "--report", "--help"}).action, Action::Help);
  // The sharing options, taken.
  Options exported = parseOptions({"--export", "psych-ds", "out", "--dir", "a", "--dir", "b", "--protocol", "p.json"});
  // --protocol is accepted beside --export, though --seed is not. The word after psych-ds goes to
  // exportDir and stays out of dirs.
  EXPECT_EQ(exported.action, Action::Export) << exported.problem;
  EXPECT_EQ(exported.exportDir, std::filesystem::path("out"));
  EXPECT_EQ(exported.dirs, (std::vector<std::filesystem::path>{"a", "b"}));
  Options partial = parseOptions({"--replay", "r.zvr", "--check", "--partial", "--dir", "d"});
  // --partial needs both --replay and --check; the table above has it refused with --replay alone.
  EXPECT_EQ(partial.action, Action::Replay) << partial.problem;
  EXPECT_TRUE(partial.partial);
  Options package = parseOptions({"--study-package", "p.zip", "--protocol", "s.json"});
  EXPECT_EQ(package.action, Action::StudyPackage) << package.problem;
  EXPECT_EQ(package.studyPackage, std::filesystem::path("p.zip"));
}

TEST(Options, BlocksAreAscendingNumbersBesideAProtocol) {
  struct Case {
    std::vector<std::string> args;
    std::vector<int> blocks;  // empty: refused
    // Looked for only when the case is refused, so the accepted ones leave it empty.
    const char* mentions;
  };
  // Ascending is meant strictly: "2,2" is refused like "3,2". A malformed list is quoted whole, so
  // "1," appears with its trailing comma.
  const Case cases[] = {
      {{"--protocol", "p.json", "--blocks", "2,3"}, {2, 3}, ""},
      {{"--blocks=1", "--protocol=p.json"}, {1}, ""},
      {{"--protocol", "p.json", "--blocks", "3,2"}, {}, "ascending"},
      {{"--protocol", "p.json", "--blocks", "2,2"}, {}, "ascending"},
      {{"--protocol", "p.json", "--blocks", "0"}, {}, "from 1"},
      {{"--protocol", "p.json", "--blocks", "1,"}, {}, "'1,'"},
      {{"--protocol", "p.json", "--blocks", "1;2"}, {}, "'1;2'"},
      {{"--protocol", "p.json", "--blocks"}, {}, "needs a value"},
      {{"--blocks", "1"}, {}, "goes with --protocol"},
      {{"--check-protocol", "p.json", "--blocks", "1"}, {}, "goes with --protocol"},
  };
  for (const auto& c : cases) {
    Options o = parseOptions(c.args);
    // The empty list doubles as the mark of a refused case, so an accepted case must expect at
    // least one block.
    if (c.blocks.empty()) {
      // The last argument is the label here, because most cases begin with the same --protocol.
      EXPECT_EQ(o.action, Action::Wrong) << c.args.back();
      EXPECT_NE(o.problem.find(c.mentions), std::string::npos) << o.problem;
    } else {
      EXPECT_EQ(o.action, Action::Play) << o.problem;
      EXPECT_EQ(o.blocks, c.blocks);
    }
  }
}

// The list of names is kept by hand: a new option is covered only once it is added here.
TEST(Options, UsageNamesEveryOptionTheParserTakes) {
  const std::string usage = usageText();
  for (std::string name : {"--dir", "--scale", "--fullscreen", "--seed", "--participant", "--results", "--format",
                           "--report", "--open", "--protocol", "--order", "--resume", "--blocks",
                           "--check-protocol", "--help", "--version", "--replay", "--speed", "--check",
                           "--partial", "--export", "--study-package"})
    EXPECT_NE(usage.find(name), std::string::npos) << name;
  EXPECT_EQ(usage.back(), '\n');
  // The whole text is compared, so it carries no line end, unlike the usage text.
  EXPECT_EQ(versionText(), std::string("zorvandeliskas ") + ZV_VERSION);
}

}  // namespace
}  // namespace zv
