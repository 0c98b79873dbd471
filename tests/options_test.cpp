// The command line of the window program.
#include <gtest/gtest.h>

#include <optional>

#include "platform/host/options.h"

namespace zv {
namespace {

using Action = Options::Action;

TEST(Options, NoArgumentsPlaysWithDefaults) {
  Options o = parseOptions({});
  EXPECT_EQ(o.action, Action::Play);
  EXPECT_FALSE(o.dir);
  EXPECT_FALSE(o.scale);
  EXPECT_FALSE(o.fullscreen);
  EXPECT_FALSE(o.seed);
}

TEST(Options, SeparateAndJoinedValuesGiveTheSameResult) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--dir", "my games", "--scale", "3", "--fullscreen", "--seed", "18446744073709551615"},
           {"--dir=my games", "--scale=3", "--fullscreen", "--seed=18446744073709551615"}}) {
    Options o = parseOptions(args);
    EXPECT_EQ(o.action, Action::Play) << o.problem;
    EXPECT_EQ(o.dir, std::filesystem::path("my games"));
    EXPECT_EQ(o.scale, 3);
    EXPECT_TRUE(o.fullscreen);
    EXPECT_EQ(o.seed, 18446744073709551615ULL);
  }
}

TEST(Options, ValuesMayLookLikeOptionsOrHoldEquals) {
  Options o = parseOptions({"--dir", "--odd", "--seed", "0", "--dir=a=b"});
  EXPECT_EQ(o.action, Action::Play) << o.problem;
  EXPECT_EQ(o.dir, std::filesystem::path("a=b"));  // the later one wins
  EXPECT_EQ(o.seed, 0u);
}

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
  for (const auto& c : cases) EXPECT_EQ(parseOptions(c.args).action, c.action) << c.args.front();
  EXPECT_EQ(parseOptions({"--check-protocol", "p.json"}).protocol, std::filesystem::path("p.json"));
  EXPECT_EQ(parseOptions({"--results", "--dir", "d"}).dir, std::filesystem::path("d"));
}

TEST(Options, ReportTakesAnOptionalFileAndTheOpenFlag) {
  struct Case {
    std::vector<std::string> args;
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

TEST(Options, ParticipantCodes) {
  const std::string longest(64, 'x');
  for (const std::string& good : {std::string("P01"), std::string("a-b_c.d"), longest}) {
    Options o = parseOptions({"--participant", good});
    EXPECT_EQ(o.action, Action::Play) << o.problem;
    EXPECT_EQ(o.participant, good);
  }
  for (const std::string& bad : {longest + "x", std::string("a b"), std::string("ä"), std::string("a/b"),
                                 std::string("a,b"), std::string("\"x\"")}) {
    Options o = parseOptions({"--participant=" + bad});
    EXPECT_EQ(o.action, Action::Wrong) << bad;
    EXPECT_NE(o.problem.find("--participant"), std::string::npos) << o.problem;
  }
  EXPECT_EQ(parseOptions({"--participant"}).action, Action::Wrong);
}

TEST(Options, ResultsTakeDirectoriesAndAFormat) {
  Options o = parseOptions({"--results", "a", "b c", "--format", "csv"});
  EXPECT_EQ(o.action, Action::Results) << o.problem;
  EXPECT_EQ(o.resultDirs, (std::vector<std::filesystem::path>{"a", "b c"}));
  EXPECT_EQ(o.format, "csv");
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
    std::string mentions;
  };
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
  };
  for (const auto& c : cases) {
    Options o = parseOptions(c.args);
    EXPECT_EQ(o.action, Action::Wrong) << c.args.front();
    EXPECT_NE(o.problem.find(c.mentions), std::string::npos) << o.problem;
  }
}

TEST(Options, BlocksAreAscendingNumbersBesideAProtocol) {
  struct Case {
    std::vector<std::string> args;
    std::vector<int> blocks;  // empty: refused
    const char* mentions;
  };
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
    if (c.blocks.empty()) {
      EXPECT_EQ(o.action, Action::Wrong) << c.args.back();
      EXPECT_NE(o.problem.find(c.mentions), std::string::npos) << o.problem;
    } else {
      EXPECT_EQ(o.action, Action::Play) << o.problem;
      EXPECT_EQ(o.blocks, c.blocks);
    }
  }
}

TEST(Options, UsageNamesEveryOptionTheParserTakes) {
  const std::string usage = usageText();
  for (std::string name : {"--dir", "--scale", "--fullscreen", "--seed", "--participant", "--results", "--format",
                           "--report", "--open", "--protocol", "--blocks", "--check-protocol", "--help", "--version"})
    EXPECT_NE(usage.find(name), std::string::npos) << name;
  EXPECT_EQ(usage.back(), '\n');
  EXPECT_EQ(versionText(), std::string("zorvandeliskas ") + ZV_VERSION);
}

}  // namespace
}  // namespace zv
