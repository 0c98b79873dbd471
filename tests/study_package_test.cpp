// The study package: the README's example protocol packaged twice gives the same bytes, a zip
// that another reader takes, whose reference record checks identical against its own tables, and
// whose plan is the boards the reference session was shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <algorithm>

#include "app/study_package.h"
#include "platform/host/replay_scratch.h"
#include "results/tables.h"
#include "session/replay.h"
#include "tests/support/csv_rows.h"
#include "tests/support/rig.h"
#include "tests/support/scratch.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// The protocol of the README's Studies section, as a lab would copy it.
std::string readmeProtocol() {
  std::string readme = test::readAll(fs::path(ZV_SOURCE_DIR) / "README.md");
  // Searching from the heading on passes over any JSON block that stands earlier in the README.
  size_t at = readme.find("## Studies");
  size_t start = readme.find("```json\n", at);
  // The opening fence is 8 characters long (three backticks, "json" and a newline), so start + 8
  // is the first byte of the protocol, and a search from there cannot match the opening fence
  // again.
  size_t end = readme.find("```", start + 8);
  EXPECT_NE(start, std::string::npos);
  return readme.substr(start + 8, end - start - 8);
}

Protocol parsed(const std::string& text) {
  // The name given here comes back in the package as the entry protocol/studija.json, which both
  // tests below look for.
  ProtocolReading r = parseProtocol(text, "studija.json");
  EXPECT_TRUE(r.protocol) << r.problem;
  // After a failed parse an empty Protocol is returned, so the test goes on to report its failure
  // instead of reading an optional that holds nothing.
  return r.protocol.value_or(Protocol{});
}

TEST(StudyPackage, TheSameInputsGiveTheSameBytesAndAZipPythonReads) {
  const Protocol protocol = parsed(readmeProtocol());
  const fs::path dir = test::freshDir("package", "twice");
  std::string bytes[2];
  for (int i = 0; i < 2; ++i) {
    // The session is played anew on each pass, so the comparison covers the playing as well as the
    // writing of the zip.
    ReferenceSession reference = playReferenceSession(protocol, generatedDataDirectory());
    ASSERT_EQ(reference.problem, "");
    const fs::path zip = dir / ("p" + std::to_string(i) + ".zip");
    ASSERT_EQ(writeZip(zip, studyPackageFiles(protocol, reference)), "");
    bytes[i] = test::readAll(zip);
  }
  // Two empty reads would compare equal, so the bytes must be there before their equality means
  // anything.
  EXPECT_FALSE(bytes[0].empty());
  EXPECT_EQ(bytes[0], bytes[1]);
  // Read back by another zip reader: every entry whole (its CRC), the names, nothing of the host.
  const std::string script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "names = z.namelist()\n"
      "assert names == sorted(names), names\n"
      "for want in ['README.txt', 'plan.csv', 'protocol.sha256', 'protocol/studija.json', 'version.txt',\n"
      "             'reference/rezultatai.csv']:\n"
      "    assert want in names, want\n"
      "assert all(i.date_time == (1980, 1, 1, 0, 0, 0) for i in z.infolist())\n"
      "assert sum(n.endswith('.zvr') for n in names) == 1\n"
      "for i in z.infolist():\n"
      "    assert sys.argv[2].encode() not in z.read(i), i.filename\n";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before Python opens it.
  std::ofstream(dir / "read.py") << script;
  // The script gets the zip as argv[1] and this directory as argv[2], the path it searches for in
  // each entry. A failed assert makes Python exit with a nonzero status, which the check below
  // sees.
  const std::string command = "python3 '" + (dir / "read.py").string() + "' '" + (dir / "p0.zip").string() + "' '" +
                              dir.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  fs::remove_all(dir);
}

TEST(StudyPackage, ItsReferenceRecordChecksIdenticalAndItsPlanIsWhatWasPlayed) {
  const Protocol protocol = parsed(readmeProtocol());
  ReferenceSession reference = playReferenceSession(protocol, generatedDataDirectory());
  ASSERT_EQ(reference.problem, "");
  std::map<std::string, std::string> files = studyPackageFiles(protocol, reference);
  EXPECT_EQ(files.at("protocol/studija.json"), protocol.bytes);
  // A line as sha256sum -c reads it: the hash, two spaces, then the path from the package's root.
  EXPECT_EQ(files.at("protocol.sha256"), protocol.sha256 + "  protocol/studija.json\n");
  EXPECT_NE(files.at("version.txt").find("source revision " + sourceRevision() + "\n"), std::string::npos);
  const std::string revision = sourceRevision();
  // Either the word "unknown" or exactly 40 lowercase hex digits; a shortened revision or one with
  // a suffix fails.
  EXPECT_TRUE(revision == "unknown" || (revision.size() == 40 && std::all_of(revision.begin(), revision.end(), [](char c) {
                                          return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                                        })))
      << revision;
  const std::string& readme = files.at("README.txt");
  EXPECT_NE(readme.find("--replay reference/" + reference.recordName + " --check --dir reference"), std::string::npos);
  EXPECT_NE(readme.find("--check-protocol protocol/studija.json"), std::string::npos);

  // The record replays identical, its rows all in the tables beside it.
  std::string problem;
  auto scratch = makeReplayDirectory(generatedDataDirectory(), problem);
  auto beside = ScratchDirectory::make(problem);
  ASSERT_TRUE(scratch && beside) << problem;
  // The record itself is left out, so this directory holds just the other files of the session,
  // for the replay to be checked against.
  for (const auto& [name, bytes] : reference.files)
    if (name != reference.recordName) std::ofstream(beside->path() / name, std::ios::binary) << bytes;
  ReplayOutcome r = checkRecord(reference.files.at(reference.recordName), reference.recordName, scratch->path(),
                                {false, beside->path()});
  ASSERT_FALSE(r.refused) << r.problem;
  EXPECT_EQ(r.difference, "");
  // An empty difference alone would not show that the tables were compared, so that is asked
  // separately.
  EXPECT_TRUE(r.tablesChecked);

  // Every board of the plan was played, completed, and built where the plan says (the board
  // file's rectangles of each number).
  std::ofstream(beside->path() / "plan.csv", std::ios::binary) << files.at("plan.csv");
  const std::vector<test::Row> plan = test::readTable(beside->path() / "plan.csv");
  const std::vector<test::Row> boards = test::readTable(beside->path() / kHistoryFile);
  const std::vector<test::Row> buttons = test::readTable(beside->path() / kBoardFile);
  // Four boards of 100 numbers each give 400 plan rows.
  ASSERT_EQ(plan.size(), 400u);
  ASSERT_EQ(boards.size(), 4u);
  for (const test::Row& b : boards) EXPECT_EQ(b.at("outcome"), "completed");
  std::map<std::pair<std::string, std::string>, std::string> built;  // (trial, number) -> "x1 y1 x2 y2"
  for (const test::Row& b : buttons) {
    // The trial is what follows the last dash of the board's id: an id ending in "-3" gives "3".
    const std::string trial = b.at("board").substr(b.at("board").rfind('-') + 1);
    built[{trial, b.at("number")}] = b.at("x1") + " " + b.at("y1") + " " + b.at("x2") + " " + b.at("y2");
  }
  // Rows with the same trial and number would overwrite each other, so 400 entries also mean that
  // no pair is missing or repeated.
  ASSERT_EQ(built.size(), 400u);
  for (const test::Row& p : plan) {
    const std::string rect = p.at("x1") + " " + p.at("y1") + " " + p.at("x2") + " " + p.at("y2");
    const std::pair<std::string, std::string> key(p.at("trial"), p.at("number"));
    // For a key that was never built, operator[] gives an empty string, which shows up as a
    // mismatch with the planned rectangle.
    EXPECT_EQ(built[key], rect) << p.at("trial") << " " << p.at("number");
  }
}

TEST(StudyPackage, ABoardWithoutASeedIsSaidNotToBePlanned) {
  const Protocol protocol = parsed(R"({"study": "s", "intro": false, "blocks": [
    {"label": "A", "level": 2, "seed": 5}, {"label": "B", "level": 1, "layout": "split"}]})");
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> out;
    std::string csv = boardPlanCsv(protocol);
    // Each line is cut at its CRLF and the position moves 2 past it, so the last line's ending
    // adds no empty entry.
    for (size_t pos = 0; pos < csv.size();) {
      size_t end = csv.find("\r\n", pos);
      out.push_back(csv.substr(pos, end - pos));
      pos = end + 2;
    }
    return out;
  }();
  // One header, 100 rows for the seeded block A and a single row for block B: 1 + 100 + 1 = 102.
  ASSERT_EQ(lines.size(), 102u);
  EXPECT_EQ(lines[1].substr(0, 25), "1,1,A,2,spiral,5,0,1,0,,1");
  // Index 101 follows the header at 0 and block A at 1 to 100. The seed field is empty, and the
  // closing note is quoted because it contains a comma.
  EXPECT_EQ(lines[101], "2,2,B,1,split,,0,1,0,,,,,,,\"no seed: its board is drawn when it is played, so it cannot be planned\"");
}

}  // namespace
}  // namespace zv
