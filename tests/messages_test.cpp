// Messages a person reads: whatever outside text they quote, one line with its control characters
// shown; numbers, links and the replay's options said in words that fit the case.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/host/console.h"
#include "platform/host/files.h"
#include "platform/host/options.h"
#include "platform/host/text.h"
#include "study/protocol.h"
#include "tests/support/scratch.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// What a hostile value tries (a line of the program's own, a colour for the terminal), and what
// the message must show instead.
const std::string kForged = "\nzorvandeliskas: protocol ok\x1b[31m";
// The same text as kForged once escaped: the doubled backslashes are real characters, so this
// string holds no control characters and can be searched for in a message.
const std::string kShown = "\\nzorvandeliskas: protocol ok\\x1b[31m";

// Compares shownText's whole output for each input, so a byte escaped needlessly fails just as one
// let through does.
TEST(Messages, ShownTextEscapesEveryControlCharacterAndNothingElse) {
  struct Case {
    std::string text, shown;
  };
  const Case cases[] = {
      {"plain text, 'quoted' \"too\"", "plain text, 'quoted' \"too\""},
      {"a\nb", "a\\nb"},
      {"\x1b[2J", "\\x1b[2J"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\t\r\x7f\x01", "\\x09\\x0d\\x7f\\x01"},
      {"Ačiū, žaidėjau", "Ačiū, žaidėjau"},     // letters of any language pass
      {"\xC2\x9B" "31m", "\\u009b31m"},         // a C1 control in UTF-8: the terminal's CSI
      {"\xFF\x9B" "ok", "\\xff\\x9bok"},         // bytes that are not UTF-8
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},          // a replacement character as written stays
      {"\xE2\x82", "\\xe2\\x82"},                // a character cut short
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shownText(c.text), c.shown) << c.shown;
    // Escaping must be stable, since a text may be quoted by one message and then by another. A
    // line end becomes a backslash and an n, and a second pass must leave those two as they are,
    // so a backslash is not itself escaped.
    EXPECT_EQ(shownText(c.shown), c.shown) << "shown again: " << c.shown;
  }
}

// Every kind of message that quotes outside text, fed a line end and an escape sequence.
TEST(Messages, EveryMessageThatQuotesOutsideTextStaysOneLine) {
  const fs::path dir = test::freshDir("messages", "one-line");
  // The file name is a parameter because some cases put the hostile text in the JSON and others in
  // the name.
  auto protocolProblem = [](const std::string& json, const std::string& file = "p.json") {
    return parseProtocol(json, file).problem;
  };
  // JSON allows no raw control characters inside a string, so they are written as JSON escapes.
  // The parser turns them back into a real line end and escape byte, and the message is then built
  // from the hostile value, not from a syntax error.
  auto jsonText = [](std::string s) {
    std::string out;
    for (char c : s) out += c == '\n' ? "\\n" : c == '\x1b' ? "\\u001b" : std::string(1, c);
    return out;
  };
  const std::string forgedJson = jsonText(kForged);
  struct Case {
    const char* what;
    // Run only when the loop reaches its case, which keeps the capture of the error stream around
    // that one call.
    std::function<std::string()> message;
  };
  const Case cases[] = {
      {"a protocol's after_last",
       [&] { return protocolProblem(R"({"study": "s", "after_last": ")" + forgedJson + R"(", "blocks": []})"); }},
      {"a protocol's layout",
       [&] {
         return protocolProblem(R"({"study": "s", "blocks": [{"label": "a", "layout": ")" + forgedJson + R"("}]})");
       }},
      {"a protocol's field name",
       [&] { return protocolProblem(R"({"study": "s", "blocks": [{"label": "a", ")" + forgedJson + R"(": 1}]})"); }},
      {"a protocol's file name (a record's protocol-file)",
       [&] { return protocolProblem(R"({"study": 1})", "p" + kForged + ".json"); }},
      {"a protocol's file name in the plan",
       [&] {
         // A plan has lines of its own, so only its first, which quotes the file name, is checked.
         // Were the name's line end left raw, the cut would fall there and the search for the rest
         // of the forged text would fail.
         std::string plan = planText(*parseProtocol(R"({"study": "s", "blocks": [{"label": "a"}]})", kForged).protocol);
         return plan.substr(0, plan.find('\n'));
       }},
      {"a missing protocol file", [&] { return readProtocolFile(dir / ("none" + kForged)).problem; }},
      {"a file that is not JSON", [&] { return protocolProblem("{", "p" + kForged); }},
      {"an option's value", [&] { return parseOptions({"--format", kForged}).problem; }},
      {"a scale", [&] { return parseOptions({"--scale=2" + kForged}).problem; }},
      {"a seed", [&] { return parseOptions({"--seed", "1" + kForged}).problem; }},
      {"a participant code", [&] { return parseOptions({"--participant", "P" + kForged}).problem; }},
      {"a speed", [&] { return parseOptions({"--replay", "r", "--speed", "2" + kForged}).problem; }},
      {"an unknown option", [&] { return parseOptions({"--x" + kForged}).problem; }},
      {"an unexpected argument", [&] { return parseOptions({"x" + kForged}).problem; }},
      {"a page's parameter", [&] { return parseOptions({"--seed=x" + kForged}, {"?seed="}).problem; }},
      {"a warning on the error stream",
       [&] {
         testing::internal::CaptureStderr();
         writeDiagnosticLine("zorvandeliskas: warning: " + (dir / kForged).string() + ": cannot write");
         std::string said = testing::internal::GetCapturedStderr();
         // The writer ends its line itself. That one line end is required here, then cut off, so
         // that any other left in the text fails the check below.
         EXPECT_EQ(said.back(), '\n');
         return said.substr(0, said.size() - 1);
       }},
  };
  for (const Case& c : cases) {
    std::string m = c.message();
    EXPECT_EQ(m.find('\n'), std::string::npos) << c.what << ": " << m;
    EXPECT_EQ(m.find('\x1b'), std::string::npos) << c.what << ": " << m;
    // Looks for the forged text from its first word on; the escaped line end before it is checked
    // on the next line. Together they show that the value was quoted, not dropped.
    EXPECT_NE(m.find(kShown.substr(kShown.find("zorvandeliskas"))), std::string::npos) << c.what << ": " << m;
    EXPECT_TRUE(m.find("\\n") != std::string::npos && m.find("\\x1b") != std::string::npos) << c.what << ": " << m;
  }
  fs::remove_all(dir);
}

// The form of a number counts as well as its value: 1e1 equals 10, which a level may be, yet it is
// refused for its exponent.
TEST(Messages, NumbersTheProtocolCannotTakeAreNamedForWhatTheyAre) {
  struct Case {
    const char* member;
    std::string said;
  };
  // The two seeds lie just outside 64 bits: one above the largest unsigned value, one below the
  // smallest signed value. A very long number is quoted only in part, ending in three dots.
  const Case cases[] = {
      {R"("level": 2.5)", "/blocks/0/level: a level is a whole number from 1 to 10, not a number with a fraction"},
      {R"("level": 1e1)", "/blocks/0/level: a level is a whole number from 1 to 10, not a number with an exponent (1e1)"},
      {R"("boards": 1E3)", "/blocks/0/boards: a count is a whole number from 1 to 1000, not a number with an exponent (1E3)"},
      {R"("boards": 2.5e2)",
       "/blocks/0/boards: a count is a whole number from 1 to 1000, not a number with an exponent (2.5e2)"},
      {R"("seed": 18446744073709551616)",
       "/blocks/0/seed: wants a whole number from 0 to 18446744073709551615, not a whole number out of range "
       "(18446744073709551616)"},
      {R"("seed": -9223372036854775809)",
       "/blocks/0/seed: wants a whole number from 0 to 18446744073709551615, not a whole number out of range "
       "(-9223372036854775809)"},
      {R"("boards": 2, "seeds": [1, 1e3])",
       "/blocks/0/seeds/1: wants a whole number from 0 to 18446744073709551615, not a number with an exponent (1e3)"},
      {R"("level": 100000000000000000000000000000000000000000000000000)",
       "/blocks/0/level: a level is a whole number from 1 to 10, not a whole number out of range "
       "(1000000000000000000000000000000000000000...)"},
      {R"("hint": 1e0)", "/blocks/0/hint: wants true or false, not a number with an exponent (1e0)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parseProtocol(R"({"study": "s", "blocks": [{"label": "a", )" + std::string(c.member) + "}]}", "p.json")
                  .problem,
              "p.json: " + c.said);
  // A number written with an exponent is a time limit all the same.
  ProtocolReading r = parseProtocol(R"({"study": "s", "blocks": [{"label": "a", "time_limit_s": 1.2e2}]})", "p.json");
  // Stops the test here on a refusal, as the next line reads through the protocol.
  ASSERT_TRUE(r.protocol) << r.problem;
  EXPECT_EQ(r.protocol->blocks[0].timeLimitSeconds, 120);
}

TEST(Messages, ALinkTheGameWillNotWriteThroughSaysWhatItLeadsTo) {
  const fs::path dir = test::freshDir("messages", "links");
  GameFiles files(dir);
  fs::create_directory(dir / "a-directory");
  ASSERT_EQ(::mkfifo((dir / "a-fifo").c_str(), 0600), 0);
  struct Case {
    const char* target;
    std::string said;
  };
  // The targets are relative, so they are looked up in the link's own directory. The last two
  // endings are the system's wording for its error codes.
  const Case cases[] = {
      {"nowhere", "it leads to no file"},
      {"a-fifo", "what it leads to is a FIFO, not a regular file"},
      {"a-directory", "what it leads to cannot be opened: Is a directory"},
      {"Bixku.dat", "what it leads to cannot be opened: Too many levels of symbolic links"},  // itself
  };
  for (const Case& c : cases) {
    // Removes the link itself, not what it leads to, so the directory and the FIFO last for their
    // cases. Creating a link over an existing name would fail.
    fs::remove(dir / "Bixku.dat");
    fs::create_symlink(c.target, dir / "Bixku.dat");
    std::string said;
    try {
      // The constructor alone must throw. If it does not, the text stays empty and the comparison
      // below fails.
      RecordFile(files, "Bixku.dat");
    } catch (const FileError& e) {
      said = e.what();
    }
    EXPECT_EQ(said, "Bixku.dat: is a symbolic link; the game writes no file through a link (" + c.said + ")");
  }
  fs::remove_all(dir);
}

TEST(Messages, TheReplaysCheckRefusesWhatItCannotUse) {
  struct Case {
    std::vector<std::string> args;
    std::string problem;  // empty: taken
  };
  const std::string why = " with --replay --check, which replays the record's own protocol, participant and seed "
                          "without a window";
  // One option takes "does not go", several take "do not go" and are joined by commas and a last
  // "and". The last case would be refused for its seed, but --help comes first.
  const Case cases[] = {
      {{"--replay", "r.zvr", "--check", "--seed", "1"}, "option --seed does not go" + why},
      {{"--protocol=p.json", "--replay", "r.zvr", "--check"}, "option --protocol does not go" + why},
      {{"--replay", "r.zvr", "--check", "--participant", "P1", "--seed", "2"},
       "options --participant and --seed do not go" + why},
      {{"--replay", "r.zvr", "--check", "--protocol", "p", "--participant", "P1", "--seed", "2", "--scale", "2",
        "--fullscreen"},
       "options --protocol, --participant, --seed, --scale and --fullscreen do not go" + why},
      {{"--replay", "r.zvr", "--check", "--dir", "d"}, ""},  // the pictures it compares with
      {{"--replay", "r.zvr", "--participant", "P1", "--scale", "2"}, ""},  // the page keeps its address's code
      {{"--replay", "r.zvr", "--check", "--seed", "1", "--help"}, ""},
  };
  for (const Case& c : cases) {
    Options o = parseOptions(c.args);
    EXPECT_EQ(o.problem, c.problem) << c.args.back();
    // Checked both ways: a refused line must have the action Wrong, and an accepted one must not.
    EXPECT_EQ(o.action == Options::Action::Wrong, !c.problem.empty()) << c.args.back();
  }
}

// The second list matches the arguments by position. Where it is too short, or its entry is empty,
// the message keeps the command line's name: with "?seed=" and an empty entry, a fault in the
// second argument is told as option --protocol.
TEST(Messages, ThePagesParametersAreNamedAsItsAddressSpellsThem) {
  struct Case {
    std::vector<std::string> args, namedAs;
    std::string problem;
  };
  const Case cases[] = {
      {{"--seed=-1"}, {"?seed="}, "?seed= wants a whole number from 0 to 18446744073709551615, not '-1'"},
      {{"--seed="}, {"?seed="}, "?seed= needs a value"},
      {{"--seed=-1"}, {}, "option --seed wants a whole number from 0 to 18446744073709551615, not '-1'"},
      // The page's own arguments after those of its address keep the command line's names.
      {{"--seed=1", "--seed", "x"}, {"?seed="}, "option --seed wants a whole number from 0 to 18446744073709551615, not 'x'"},
      {{"--seed=1", "--protocol"}, {"?seed=", ""}, "option --protocol needs a value"},
  };
  for (const Case& c : cases) EXPECT_EQ(parseOptions(c.args, c.namedAs).problem, c.problem);
}

}  // namespace
}  // namespace zv
