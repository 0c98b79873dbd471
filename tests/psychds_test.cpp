// The results as a Psych-DS dataset: a study played headless by two participants in two game
// directories, exported, checked against every documented rule (tests/psychds/psychds_check.py,
// which also breaks each rule in a copy and sees it fail), and read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "app/psychds_export.h"
#include "results/tables.h"
#include "session/study_run.h"
#include "study/protocol.h"
#include "tests/support/csv_rows.h"
#include "tests/support/rig.h"
#include "tests/support/scratch.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// A study name and participant codes with every character a file name's keyword may not hold.
const std::string kStudy = R"({"study": "pool-study", "intro": false, "blocks": [
  {"label": "Praktika", "level": 1, "seed": 11, "practice": true},
  {"label": "Testas", "level": 1, "seed": 31}]})";

// A participant playing kStudy headless in a game directory of their own: the practice whole,
// `found` numbers of the test, then the program closed.
fs::path play(const std::string& code, int found) {
  ProtocolReading r = parseProtocol(kStudy, "studija.json");
  EXPECT_TRUE(r.protocol) << r.problem;
  static std::vector<std::unique_ptr<Rig>> kept;  // their directories live as long as the tests
  kept.push_back(std::make_unique<Rig>());
  Rig& rig = *kept.back();
  static std::vector<Protocol> protocols;
  protocols.reserve(4);
  protocols.push_back(r.protocol.value_or(Protocol{}));
  const Protocol* protocol = &protocols.back();
  rig.game().study.participant = code;
  rig.start([protocol](Game& game) { runStudy(game, *protocol); });
  Game& g = rig.game();
  auto waitForBoard = [&](int n) {
    EXPECT_TRUE(rig.runUntil(
        [&] {
          const ButtonRecord& b = g.ButtonTable[100];
          return g.events.inPlay() && g.events.boardNumber() == n && rig.screen().readPixel(b.x1 + 1, b.y1 + 1) == 15;
        },
        30))
        << "board " << n;
  };
  auto clickNumbers = [&](int upTo) {
    for (int n = 1; n <= upTo; ++n) {
      const ButtonRecord& b = g.ButtonTable[static_cast<size_t>(n)];
      rig.click((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
      rig.run(0.05);
    }
  };
  waitForBoard(1);
  clickNumbers(100);
  waitForBoard(2);
  clickNumbers(found);
  rig.closeWindow();
  rig.runUntil([&] { return rig.ended(); }, 30);
  EXPECT_TRUE(rig.ended());
  return rig.directory();
}

struct Exported {
  std::vector<fs::path> dirs;
  fs::path dataset;
  std::string problem;
  size_t files = 0;
};

const Exported& exported() {
  static const Exported e = [] {
    Exported out;
    out.dirs = {play("P-01", 100), play("lab_2.b", 7)};
    std::vector<ExportSource> sources;
    for (const fs::path& d : out.dirs) {
      std::string problem;
      sources.push_back(exportSourceOf(d, problem));
      EXPECT_EQ(problem, "");
    }
    out.dataset = test::freshDir("psychds", "dataset");
    fs::remove(out.dataset);
    const PsychDsDataset dataset = psychDsDataset(sources, {"9.9", "studija.json", "pool-study", "ab12"});
    out.files = dataset.dataFiles;
    out.problem = writePsychDsDataset(dataset, out.dataset);
    return out;
  }();
  return e;
}

std::string checker() { return std::string(ZV_SOURCE_DIR) + "/tests/psychds/psychds_check.py"; }

TEST(PsychDs, TheExportFollowsEveryRuleAndEachRuleBrokenFails) {
  const Exported& e = exported();
  ASSERT_EQ(e.problem, "");
  // Two participants, four tables each.
  EXPECT_EQ(e.files, 8u);
  const std::string command = "python3 '" + checker() + "' --self-test '" + e.dataset.string() + "' >&2";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(PsychDs, FilesAreNamedByStudyParticipantAndTableWithTheCodesBeside) {
  const Exported& e = exported();
  ASSERT_EQ(e.problem, "");
  // Each code mapped, and the mapping written beside the files.
  const std::vector<test::Row> mapping = test::readTable(e.dataset / "documentation/file_names.csv");
  std::set<std::string> participants, files;
  for (const test::Row& m : mapping) {
    participants.insert(m.at("participant"));
    files.insert(m.at("file"));
    EXPECT_EQ(m.at("study"), "pool-study");
    EXPECT_TRUE(fs::exists(e.dataset / m.at("file"))) << m.at("file");
  }
  EXPECT_EQ(participants, (std::set<std::string>{"P-01", "lab_2.b"}));
  EXPECT_TRUE(files.count("data/study-poolZdstudy_subject-labZu2Zpb_description-rezultatai_data.csv"));
  EXPECT_TRUE(files.count("data/study-poolZdstudy_subject-PZd01_description-paspaudimai_data.csv"));
  // The board rows of one participant, each with a row_id, as the tables hold them.
  const std::vector<test::Row> boards =
      test::readTable(e.dataset / "data/study-poolZdstudy_subject-labZu2Zpb_description-rezultatai_data.csv");
  const std::vector<test::Row> theirs = test::readTable(e.dirs[1] / kHistoryFile);
  ASSERT_EQ(boards.size(), theirs.size());
  for (size_t i = 0; i < boards.size(); ++i) {
    EXPECT_EQ(boards[i].at("row_id"), std::to_string(i + 1));
    EXPECT_EQ(boards[i].at("total_seconds"), theirs[i].at("total_seconds"));
    EXPECT_EQ(boards[i].at("participant"), "lab_2.b");
  }
  EXPECT_EQ(boards.back().at("found"), "7");
  // The description names the study's protocol and the program.
  std::ifstream in(e.dataset / "dataset_description.json");
  std::string json{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(json.find("\"sha256\": \"ab12\""), std::string::npos);
  EXPECT_NE(json.find("\"softwareVersion\": \"9.9\""), std::string::npos);
  EXPECT_NE(json.find("\"name\": \"total_seconds\", \"description\": "), std::string::npos);
  EXPECT_NE(json.find("\"unitText\": \"s\""), std::string::npos);
}

TEST(PsychDs, CodesMapToNamesOneToOne) {
  const struct {
    const char* code;
    const char* name;
  } cases[] = {{"P01", "P01"}, {"P-01", "PZd01"}, {"a_b.c", "aZubZpc"}, {"Z", "ZZ"}, {"Zd", "ZZd"},
               {"", "Ze"},     {"ą", "Zxc4Zx85"}};
  std::set<std::string> names;
  for (const auto& c : cases) {
    EXPECT_EQ(keywordValue(c.code), c.name) << c.code;
    names.insert(keywordValue(c.code));
  }
  EXPECT_EQ(names.size(), std::size(cases));
}

// Two JATOS workers' runs without a participant code stay apart, filed under their workers.
TEST(PsychDs, RunsWithoutACodeAreFiledUnderTheirWorker) {
  const std::string history = test::readAll(exported().dirs[0] / kHistoryFile);
  std::string uncoded = history;
  for (size_t at; (at = uncoded.find(",P-01,")) != std::string::npos;) uncoded.replace(at, 6, ",,");
  ExportSource a{"a", {{kHistoryFile, uncoded}}, "jatos-worker-12"}, b{"b", {{kHistoryFile, uncoded}}, "jatos-worker-14"};
  PsychDsDataset d = psychDsDataset({a, b}, {});
  ASSERT_EQ(d.problem, "");
  EXPECT_EQ(d.dataFiles, 2u);
  EXPECT_TRUE(d.files.count("data/study-poolZdstudy_subject-jatosZdworkerZd12_description-rezultatai_data.csv"));
  EXPECT_NE(d.files.at("documentation/file_names.csv").find(",pool-study,jatos-worker-14,rezultatai.csv"),
            std::string::npos);
}

TEST(PsychDs, ADirectoryThatHoldsAnythingIsNotWrittenInto) {
  const fs::path dir = test::freshDir("psychds", "full");
  std::ofstream(dir / "notes.txt") << "mine";
  ExportSource source;
  source.tables[kHistoryFile] = historyTable().header();
  std::string problem = writePsychDsDataset(psychDsDataset({source}, {}), dir);
  EXPECT_EQ(problem, "no rows to export: the tables hold none");
  source.tables[kHistoryFile] = test::readAll(exported().dirs[0] / kHistoryFile);
  problem = writePsychDsDataset(psychDsDataset({source}, {}), dir);
  EXPECT_NE(problem.find("not empty"), std::string::npos) << problem;
  EXPECT_EQ(test::readAll(dir / "notes.txt"), "mine");
  EXPECT_FALSE(fs::exists(dir / "dataset_description.json"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zv
