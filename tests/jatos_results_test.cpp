// --results over what a JATOS server hands back: its results archive (made here with libzip in the
// layout JATOS documents) and the folder it unpacks to, pooled with game directories; a damaged
// archive is one line.
#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <map>
#include <sstream>

#include "app/jatos_results.h"
#include "platform/host/diagnostics.h"
#include "results/history.h"
#include "tests/support/scratch.h"

// Builds small histories in memory, lays them out as an archive or a folder in a scratch
// directory, and runs the results printer, the report writer and the source check on them. One map
// of entry names to contents feeds both writers, so the two forms can be held to the same
// expectations. Status, output and errors are caught through string streams; the CSV is parsed
// back into rows by column name, while JSON, text and HTML are searched for exact fragments. Those
// fragments follow from board()'s arguments and the ids in kMetadata, so changing either shifts
// expected strings in several tests.
ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN

namespace zv {
namespace {

namespace fs = std::filesystem;

// Makes one recorded board whose values can be worked out from its arguments. Trial 2 with 61
// found starts at 10:02, has a total of 32 seconds, find times of 300, 600 and so on up to 18300
// ms, -1 in the other 39 places, and belongs to block 2, "Testas". Trial 1 is the practice board.
// The trial must stay a single digit, since it is pasted after "10:0" to make the minutes.
BoardResult board(const std::string& participant, int trial, const std::string& outcome, int found) {
  BoardResult b;
  b.started = "2026-03-02T10:0" + std::to_string(trial) + ":00+01:00";
  b.level = 2;
  b.layout = "split";
  b.totalSeconds = 30 + trial;
  for (int n = 0; n < 100; ++n) b.findMillis[static_cast<size_t>(n)] = n < found ? 300LL * (n + 1) : -1;
  b.participant = participant;
  b.session = "0123456789abcdef0123456789abcdef";
  b.board = participant + "-board-" + std::to_string(trial);
  b.seed = std::to_string(100 + trial);
  b.outcome = outcome;
  b.found = found;
  b.protocol = "online";
  b.protocolSha256 = std::string(64, 'a');
  b.block = trial;
  b.blockLabel = trial == 1 ? "Praktika" : "Testas";
  b.trial = trial;
  b.attempt = 1;
  b.practice = trial == 1;
  return b;
}

// Nothing is put between the header and the rows, so the line ends come from historyHeader() and
// historyRow() themselves. Without boards the text is the header alone.
std::string history(const std::vector<BoardResult>& boards) {
  std::string text = historyHeader();
  for (const BoardResult& b : boards) text += historyRow(b);
  return text;
}

// What JATOS documents for the archive's root: a study, its study results with their workers.
const std::string kMetadata = R"({"apiVersion": "1.0.0", "data": [{"studyId": 4, "studyUuid": "u-4",
  "studyTitle": "Paieška", "studyResults": [
    {"id": 3, "uuid": "r-3", "workerId": 12, "workerType": "GeneralSingle",
     "componentResults": [{"id": 7, "componentId": 1, "path": "/study_result_3/comp_result_7"},
                          {"id": 8, "componentId": 2, "path": "/study_result_3/comp_result_8"}]},
    {"id": 5, "uuid": "r-5", "workerId": 14, "workerType": "GeneralSingle",
     "componentResults": [{"id": 9, "componentId": 1, "path": "/study_result_5/comp_result_9"}]}]}]})";

// The entries of an archive: two participants' runs, a component without the game's tables, and
// the game's other tables beside each history.
std::map<std::string, std::string> studyEntries() {
  // The numbers in the folder names must match the ids in kMetadata: study_result_3/comp_result_7
  // leads to worker 12, study_result_5/comp_result_9 to worker 14. Two components hold a
  // rezultatai.csv with two boards apiece, so readers should find four rows; comp_result_8 adds
  // none.
  return {
      {"metadata.json", kMetadata},
      {"study_result_3/comp_result_7/data.txt", "{\"trial_type\": \"zorvandeliskas\"}\n"},
      {"study_result_3/comp_result_7/files/rezultatai.csv",
       history({board("W01", 1, "completed", 100), board("W01", 2, "time-limit", 61)})},
      {"study_result_3/comp_result_7/files/paspaudimai.csv", "board,event\r\n"},
      {"study_result_3/comp_result_8/data.txt", "{\"rt\": 1200}\n"},
      {"study_result_5/comp_result_9/data.txt", "{}\n"},
      {"study_result_5/comp_result_9/files/rezultatai.csv",
       history({board("W02", 1, "completed", 100), board("W02", 2, "completed", 100)})},
  };
}

// A failed ASSERT returns from this helper but not from the test that called it, which then goes
// on with whatever is on disk.
void writeArchive(const fs::path& file, const std::map<std::string, std::string>& entries, bool compress = true) {
  int code = 0;
  // ZIP_TRUNCATE drops the contents of an earlier file of that name, so the archive holds just
  // these entries.
  zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(z, nullptr) << code;
  for (const auto& [name, text] : entries) {
    // The final 0 leaves the buffer with the caller: libzip does not free it and reads it as late
    // as zip_close(), so entries must live until then. A temporary map passed in does, because it
    // lasts to the end of the calling statement.
    zip_source_t* source = zip_source_buffer(z, text.data(), text.size(), 0);
    ASSERT_NE(source, nullptr);
    // A source that was added belongs to the archive from here on, so it is not freed in this
    // function.
    zip_int64_t index = zip_file_add(z, name.c_str(), source, ZIP_FL_OVERWRITE);
    ASSERT_GE(index, 0) << zip_strerror(z);
    // A stored entry keeps its text byte for byte in the archive, which is what lets a test find a
    // board's name in the file and overwrite it.
    if (!compress) zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

void writeFolder(const fs::path& root, const std::map<std::string, std::string>& entries) {
  for (const auto& [name, text] : entries) {
    // An output stream does not create directories, so the entry's parent has to exist first. For
    // metadata.json that parent is the root itself.
    fs::create_directories((root / name).parent_path());
    // Binary mode keeps the "\r\n" line ends as given, and the temporary stream is flushed and
    // closed at the end of the statement, before anything reads the file.
    std::ofstream(root / name, std::ios::binary) << text;
  }
}

struct Printed {
  int status = 0;
  std::string out, err;
};

// Runs the printer with both streams caught, so that a test can check that errors stay out of the
// table and the table out of the errors.
Printed print(const std::vector<fs::path>& paths, ResultsFormat format) {
  std::ostringstream out, err;
  Printed p;
  p.status = printResultsWithArchives(paths, format, out, err);
  p.out = out.str();
  p.err = err.str();
  return p;
}

// The CSV's rows as column -> value.
std::vector<std::map<std::string, std::string>> csvRows(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  // The first line names the columns. getline() takes off the "\n" and leaves the "\r", which
  // would otherwise become part of the last column's name.
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::vector<std::string> columns = splitCsv(line);
  std::vector<std::map<std::string, std::string>> rows;
  // Lines are cut before fields are, so a quoted field with a line break inside would come out as
  // two rows. The boards made here have none.
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> f = splitCsv(line);
    std::map<std::string, std::string> row;
    // A row shorter than the header lacks its last columns. Looking one up with [] then gives "",
    // the same as an empty field, so a test that expects "" does not tell the two apart.
    for (size_t i = 0; i < f.size() && i < columns.size(); ++i) row[columns[i]] = f[i];
    rows.push_back(row);
  }
  return rows;
}

TEST(JatosResults, AnArchiveAndItsFolderPoolTheirParticipantsWithTheirIds) {
  const fs::path dir = test::freshDir("jatos", "pooled");
  const fs::path archive = dir / "results_20260302.jrzip", folder = dir / "unpacked";
  writeArchive(archive, studyEntries());
  writeFolder(folder, studyEntries());
  // Both forms go through the same checks; the trace says which of them failed.
  for (const fs::path& source : {archive, folder}) {
    SCOPED_TRACE(source.string());
    ASSERT_TRUE(isJatosResults(source));
    Printed csv = print({source}, ResultsFormat::Csv);
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.err, "");
    // The id columns come after the history's own last column, and "\r\n" in the search proves
    // that nothing follows them.
    EXPECT_NE(csv.out.find(",hint_used,jatos_worker_id,jatos_study_result_id,jatos_component_result_id\r\n"),
              std::string::npos);
    auto rows = csvRows(csv.out);
    ASSERT_EQ(rows.size(), 4u);
    struct Expected {
      const char* participant;
      const char* worker;
      const char* study;
      const char* component;
      const char* outcome;
    };
    // Rows come by study result, then in the order of the history: 3 before 5, trial 1 before
    // trial 2. The ids are text because the CSV is compared as text.
    const Expected expected[] = {{"W01", "12", "3", "7", "completed"}, {"W01", "12", "3", "7", "time-limit"},
                                 {"W02", "14", "5", "9", "completed"}, {"W02", "14", "5", "9", "completed"}};
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i]["participant"], expected[i].participant);
      EXPECT_EQ(rows[i]["jatos_worker_id"], expected[i].worker);
      EXPECT_EQ(rows[i]["jatos_study_result_id"], expected[i].study);
      EXPECT_EQ(rows[i]["jatos_component_result_id"], expected[i].component);
      EXPECT_EQ(rows[i]["outcome"], expected[i].outcome);
      // For an archive the directory is the archive's path with the entry's folder joined to it, a
      // path that does not exist on disk but has the same shape as the unpacked one.
      EXPECT_EQ(rows[i]["directory"], (source / ("study_result_" + std::string(expected[i].study)) /
                                       ("comp_result_" + std::string(expected[i].component)) / "files")
                                          .string());
    }
    Printed json = print({source}, ResultsFormat::Json);
    // In JSON the ids are bare numbers, and the closing brace in the search shows that they end
    // the object.
    EXPECT_NE(json.out.find("\"jatos_worker_id\": 14, \"jatos_study_result_id\": 5, \"jatos_component_result_id\": 9}"),
              std::string::npos)
        << json.out;
    // The text: a summary per participant's run, named with its ids, their blocks listed.
    Printed text = print({source}, ResultsFormat::Text);
    EXPECT_NE(text.out.find("Results from " + (source / "study_result_3/comp_result_7/files").string() +
                            " (JATOS worker 12, study result 3, component result 7)\nParticipant W01:\n"),
              std::string::npos)
        << text.out;
    // The figures come from board("W01", 2, "time-limit", 61): its total of 30 + 2 seconds prints
    // as 32.0.
    EXPECT_NE(text.out.find("  trial 2, attempt 1: level 2 split, time-limit, 61 found within the limit, 32.0 s\n"),
              std::string::npos);
    EXPECT_NE(text.out.find("(JATOS worker 14, study result 5, component result 9)\nParticipant W02:\n"),
              std::string::npos);
  }
}

TEST(JatosResults, PooledWithAGameDirectoryOnlyTheArchivesRowsHaveIds) {
  const fs::path dir = test::freshDir("jatos", "with-dir");
  const fs::path archive = dir / "study.jrzip", game = dir / "lab";
  // Without compression, so that reading stored entries is covered as well as the compressed ones
  // of the other tests.
  writeArchive(archive, studyEntries(), false);
  fs::create_directories(game);
  std::ofstream(game / kHistoryFile, std::ios::binary) << history({board("P01", 1, "completed", 100)});
  Printed csv = print({game, archive}, ResultsFormat::Csv);
  ASSERT_EQ(csv.status, 0) << csv.err;
  auto rows = csvRows(csv.out);
  // One row from the game directory and four from the archive, in the order the paths are given:
  // row 0 is P01's and row 4 is W02's second board.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0]["directory"], game.string());
  EXPECT_EQ(rows[0]["participant"], "P01");
  EXPECT_EQ(rows[0]["jatos_worker_id"], "");
  EXPECT_EQ(rows[4]["jatos_worker_id"], "14");
  // A worker JATOS did not number is no id: the JSON stays JSON, with null for it.
  std::map<std::string, std::string> entries = studyEntries();
  const std::string numbered = "\"workerId\": 14";
  // Changes the copy at the position found in kMetadata, which is the same in both. If the
  // metadata's spacing were edited so that the search failed, replace() would throw and not leave
  // the worker numbered.
  entries["metadata.json"] = std::string(kMetadata).replace(kMetadata.find(numbered), numbered.size(), "\"workerId\": \"x\"");
  writeArchive(dir / "odd.jrzip", entries);
  Printed json = print({dir / "odd.jrzip"}, ResultsFormat::Json);
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("\"jatos_worker_id\": null, \"jatos_study_result_id\": 5,"), std::string::npos) << json.out;
  // The odd worker costs just its own id; the other participant keeps 12.
  EXPECT_NE(json.out.find("\"jatos_worker_id\": 12, \"jatos_study_result_id\": 3,"), std::string::npos);
  // Without an archive the table is as it always was: no JATOS columns.
  Printed plain = print({game}, ResultsFormat::Csv);
  EXPECT_EQ(plain.out.find("jatos_"), std::string::npos);
}

TEST(JatosResults, ADamagedArchiveIsOneLineAndTheOthersAreStillRead) {
  const fs::path dir = test::freshDir("jatos", "damaged");
  const fs::path good = dir / "lab";
  fs::create_directories(good);
  std::ofstream(good / kHistoryFile, std::ios::binary) << history({board("P01", 1, "completed", 100)});

  std::map<std::string, std::string> noMetadata = studyEntries();
  noMetadata.erase("metadata.json");
  std::map<std::string, std::string> badMetadata = studyEntries();
  // JSON that breaks off in the middle, against the next case's, which parses but lacks the list
  // that the reader looks for.
  badMetadata["metadata.json"] = "{\"data\": [";
  std::map<std::string, std::string> otherMetadata = studyEntries();
  otherMetadata["metadata.json"] = "{\"studies\": []}";

  struct Case {
    std::string name;
    // Puts the damaged file at the given path. Some of these capture the maps above by reference,
    // so those must outlive the cases.
    std::function<void(const fs::path&)> make;
    std::string says;
  };
  const Case cases[] = {
      {"truncated.jrzip",
       [](const fs::path& f) {
         writeArchive(f, studyEntries());
         // A zip file's directory is at its end, so cutting off the second half takes it away
         // while the first entries remain. The expected text stops before libzip's own reason.
         fs::resize_file(f, fs::file_size(f) / 2);
       },
       ": cannot read it as a JATOS results archive: "},
      {"not-a-zip.jrzip", [](const fs::path& f) { std::ofstream(f) << "study_result_1,comp_result_1\n"; },
       ": cannot read it as a JATOS results archive: Not a zip archive"},
      {"flipped.jrzip",
       [](const fs::path& f) {
         // A stored history's bytes changed: its checksum no longer matches.
         writeArchive(f, studyEntries(), false);
         std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
         // The iterators read from the stream's buffer and set no end-of-file state on the stream,
         // so seekp() below works without a clear().
         std::string bytes((std::istreambuf_iterator<char>(io)), {});
         size_t at = bytes.find("W02-board-2");
         ASSERT_NE(at, std::string::npos);
         io.seekp(static_cast<std::streamoff>(at));
         // One byte over another, "W02-board-2" to "X02-board-2": sizes and offsets still agree,
         // so the checksum is what gives the change away.
         io.put('X');
       },
       ": study_result_5/comp_result_9/files/rezultatai.csv: damaged: CRC error"},
      {"no-metadata.jrzip", [&](const fs::path& f) { writeArchive(f, noMetadata); },
       ": no metadata.json at its root: not a JATOS results archive"},
      {"bad-metadata.jrzip", [&](const fs::path& f) { writeArchive(f, badMetadata); }, ": metadata.json is not JSON"},
      {"other-metadata.jrzip", [&](const fs::path& f) { writeArchive(f, otherMetadata); },
       ": metadata.json holds no \"data\" list of studies"},
      {"missing.jrzip", [](const fs::path&) {}, ": cannot read it as a JATOS results archive: No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / c.name;
    c.make(file);
    for (ResultsFormat format : {ResultsFormat::Text, ResultsFormat::Csv}) {
      // The damaged file goes first, so the good directory's output shows that reading went on
      // after the failure. The status is still 1.
      Printed p = print({file, good}, format);
      EXPECT_EQ(p.status, 1);
      ASSERT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << p.err;
      // rfind() from position 0 matches at the very start or not at all, so this is a test for a
      // prefix.
      EXPECT_EQ(p.err.rfind("zorvandeliskas: " + file.string(), 0), 0u) << p.err;
      EXPECT_NE(p.err.find(c.says), std::string::npos) << p.err;
      // The game directory after it is printed all the same.
      EXPECT_NE(p.out.find("P01"), std::string::npos);
    }
  }
  // A folder with a metadata.json that is not JSON says so as the archive does.
  writeFolder(dir / "folder", badMetadata);
  Printed p = print({dir / "folder"}, ResultsFormat::Text);
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.err, "zorvandeliskas: " + (dir / "folder").string() + ": metadata.json is not JSON\n");
}

TEST(JatosResults, TheReportPoolsAnArchivesParticipantsWithAGameDirectorys) {
  const fs::path dir = test::freshDir("jatos", "report");
  const fs::path archive = dir / "study.jrzip", game = dir / "lab";
  writeArchive(archive, studyEntries());
  fs::create_directories(game);
  std::ofstream(game / kHistoryFile, std::ios::binary) << history({board("P01", 1, "completed", 100)});
  std::ostringstream out, err;
  // No output file is named here.
  ASSERT_EQ(writeReportWithArchives({archive, game}, std::nullopt, false, out, err), 0) << err.str();
  // Beside the archive when no file is named.
  const fs::path file = dir / kReportFile;
  EXPECT_EQ(out.str(), file.string() + "\n");
  const std::string html = test::readAll(file);
  // The archive's label has brackets of its own inside the heading's, hence the two closing ones
  // at its end.
  const std::string w01 = "<h2>Dalyvis W01 (" + (archive / "study_result_3/comp_result_7/files").string() +
                          " (JATOS worker 12, study result 3, component result 7))</h2>";
  const std::string w02 = "<h2>Dalyvis W02 (" + (archive / "study_result_5/comp_result_9/files").string() +
                          " (JATOS worker 14, study result 5, component result 9))</h2>";
  const std::string p01 = "<h2>Dalyvis P01 (" + game.string() + ")</h2>";
  ASSERT_NE(html.find(w01), std::string::npos) << html.substr(0, 1500);
  // Participants follow the order of the paths, archive before game directory, and within the
  // archive that of the study results.
  EXPECT_LT(html.find(w01), html.find(w02));
  EXPECT_LT(html.find(w02), html.find(p01));
  // W01's second board, with its layout "split" and outcome "time-limit" given in the report's
  // Lithuanian words.
  EXPECT_NE(html.find("<td>2 Testas</td><td>2</td><td>1</td><td>2</td><td>padalijimas</td><td>baigėsi laikas</td>"
                      "<td>61 per laiką</td>"),
            std::string::npos);

  // A damaged archive among them: one line, and no report.
  const fs::path broken = dir / "broken.jrzip", elsewhere = dir / "other.html";
  // The two letters a zip file starts with and nothing more, so it has to fail when opened as an
  // archive.
  std::ofstream(broken) << "PK";
  std::ostringstream out2, err2;
  // Unlike the printed results, which go on with the sources that can be read, the report is given
  // up as a whole, though the good directory comes first.
  EXPECT_EQ(writeReportWithArchives({game, broken}, elsewhere, false, out2, err2), 1);
  const std::string said = err2.str();
  EXPECT_EQ(said.rfind("zorvandeliskas: " + broken.string() + ": cannot read it as a JATOS results archive: ", 0), 0u)
      << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
  EXPECT_FALSE(fs::exists(elsewhere));
}

TEST(JatosResults, OnlyArchivesAndTheirFoldersAreTakenForThem) {
  const fs::path dir = test::freshDir("jatos", "which");
  writeFolder(dir / "unpacked", studyEntries());
  fs::create_directories(dir / "game");
  std::ofstream(dir / "game" / "metadata.json") << "{}";  // no study result beside it: a game directory
  std::ofstream(dir / "notes.txt") << "x";
  EXPECT_TRUE(isJatosResults(dir / "unpacked"));
  // Neither this file nor export.zip exists: an archive is known by its extension, in capitals or
  // not, and a missing one is left for the reader to report.
  EXPECT_TRUE(isJatosResults(dir / "Export.JRZIP"));
  EXPECT_TRUE(isJatosResults(dir / "export.zip"));
  EXPECT_FALSE(isJatosResults(dir / "game"));
  EXPECT_FALSE(isJatosResults(dir / "notes.txt"));
  // A file that is no archive stays what it was: not a directory.
  Printed p = print({dir / "notes.txt"}, ResultsFormat::Text);
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.err, "zorvandeliskas: " + (dir / "notes.txt").string() + ": not a directory\n");
  // An archive of a study whose page uploaded no table says so in its place.
  writeArchive(dir / "empty.jrzip", {{"metadata.json", kMetadata}, {"study_result_3/comp_result_7/data.txt", "{}"}});
  Printed empty = print({dir / "empty.jrzip"}, ResultsFormat::Text);
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_EQ(empty.out, "Results from " + (dir / "empty.jrzip").string() + "\nNo completed boards recorded.\n");
}

}  // namespace
}  // namespace zv
