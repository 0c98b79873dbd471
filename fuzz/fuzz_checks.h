// What any input must give, shared by the fuzz targets and the regression test: the reader's
// result or a clear FileError, never anything else. Each check returns "" or what went wrong.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "menus/start_screen.h"
#include "pictures/picture.h"
#include "platform/host/files.h"
#include "platform/host/line_reader.h"
#include "results/history.h"
#include "results/summary.h"
#include "results/write_through.h"

namespace zv {

// Numbers until the end, or a FileError; more items than bytes would mean a stuck reader.
inline std::string checkNumberReader(FuzzBench& bench, const uint8_t* data, size_t size) {
  bench.write("numbers.dat", data, size);
  try {
    NumberReader reader(bench.machine->files(), "numbers.dat");
    for (size_t items = 0; !reader.atEnd(); ++items) {
      reader.next();
      if (items > size + 1) return "more items than bytes: the reader is stuck";
    }
  } catch (const FileError&) {
  }
  return "";
}

// Read, shuffle and draw as a picture, or a FileError; a missing-file question is answered "t".
inline std::string checkPictureReader(FuzzBench& bench, const uint8_t* data, size_t size) {
  bench.write("Bixm1.dat", data, size);
  Game& g = *bench.game;
  std::string fault;
  try {
    bench.machine->keyPressed("t");
    int n = readPicture(g, "Bixm1.dat", g.pictureRect);
    if (n < 5 || n > 32767) fault = "count " + std::to_string(n) + " out of range";
    if (g.pictureColour.size() != static_cast<size_t>(n) + 1) fault = "arrays not sized for the count";
    shufflePictureOrder(g, n);
    drawPictureTransparent(g, n, g.pictureRect.top, g.pictureRect.bottom, g.pictureRect.left);
    drawPicture(g, n, g.pictureRect.top, g.pictureRect.bottom, g.pictureRect.left);
  } catch (const FileError&) {
  } catch (const EndProgram&) {
    fault = "the program ended although the question was answered \"t\"";
  }
  releasePicture(g);
  while (!bench.machine->pollKey().empty()) {
  }
  return fault;
}

// Slid out of the face, or a FileError, within the time the widest strip the screen can show
// takes (about 160 passes of 0.04 s): every pass reads the file from its start again, so a
// longer slide would grow with the square of the file.
inline std::string checkStripReader(FuzzBench& bench, const uint8_t* data, size_t size) {
  constexpr double kLongestSlideSeconds = 10;
  bench.write("Bixku.dat", data, size);
  double start = bench.backend.now();
  try {
    slideFaceStrip(*bench.game);
  } catch (const FileError&) {
  }
  double took = bench.backend.now() - start;
  if (took > kLongestSlideSeconds) return "the slide took " + std::to_string(took) + " s";
  return "";
}

// The results history as --results reads it: a summary and status 0, whatever the rows hold.
inline std::string checkHistoryReader(FuzzBench& bench, const uint8_t* data, size_t size) {
  bench.write("rezultatai.csv", data, size);
  std::ostringstream out, err;
  int status = printResultsSummary(bench.dir / "rezultatai.csv", out, err);
  if (status != 0) return "status " + std::to_string(status) + ": " + err.str();
  std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
  for (std::string line; std::getline(lines, line);) {
    auto row = parseHistoryRow(line);
    if (row && (row->level < 1 || row->level > 10)) return "a row of level " + std::to_string(row->level);
  }
  return "";
}

inline std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Any bytes as each of the four tables, read by header name: every row it takes has a cell for
// each column; a board row read back is written again as it reads, and read again the same, also
// after the one-time rewrite of an earlier format.
inline std::string checkTableReader(FuzzBench&, const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const Table* table : allTables()) {
    const size_t columns = table->names().size();
    RowReader reader(*table);
    TextLines lines(text);
    std::string line;
    std::vector<std::string> values;
    bool terminated = false, tooLong = false, first = true;
    while (lines.next(line, terminated, tooLong)) {
      if (first) {
        first = false;
        if (!tooLong && reader.takeHeader(line)) continue;
      }
      if (tooLong || !reader.fields(line, terminated, values)) continue;
      if (values.size() != columns) return table->file + ": a row with " + std::to_string(values.size()) + " cells";
      if (reader.format() < 1 || reader.format() > kCurrentFormat) return table->file + ": format " + std::to_string(reader.format());
      if (table != &historyTable()) continue;
      auto board = boardFromFields(values, reader.format());
      if (!board) continue;
      const std::string written = historyRow(*board);
      auto again = parseHistoryRow(written, HistoryForm::Current);
      if (!again) return "a board row read does not read back once written: " + written;
      if (historyRow(*again) != written) return "a board row changes when written twice: " + written;
    }
  }
  // Headerless lines, as the rewrite of an earlier history takes them: a row it pads reads back
  // with the values it had.
  TextLines lines(text);
  std::string line;
  bool terminated = false, tooLong = false;
  while (lines.next(line, terminated, tooLong)) {
    if (tooLong || !terminated) continue;
    auto before = parseHistoryRow(line);
    if (!before) continue;
    std::string padded = migratedLine(line, true);
    auto after = parseHistoryRow(padded, HistoryForm::Current);
    if (!after) return "a row rewritten to the current format does not read: " + padded;
    before->format = after->format;
    if (historyRow(*before) != historyRow(*after)) return "a row rewritten to the current format changed: " + padded;
  }
  return "";
}

// Any bytes as the journal a killed program left: recovery puts in only whole rows of the tables
// (every board row readable), takes the journal away, and a second start has nothing to do.
inline std::string checkJournalRecovery(FuzzBench& bench, const uint8_t* data, size_t size) {
  const std::filesystem::path dir = bench.dir / "journal";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir);
  std::ofstream(dir / journalName("fuzz"), std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  std::vector<std::string> problems;
  int interrupted = recoverLeftBoards(dir, problems);
  if (interrupted < 0) return "a negative count of boards";
  if (!problems.empty()) return "recovery failed: " + problems.front();
  if (std::filesystem::exists(dir / journalName("fuzz"))) return "the journal was left";
  std::string before;
  for (const Table* table : allTables()) {
    std::filesystem::path file = dir / table->file;
    if (!std::filesystem::exists(file)) continue;
    FileLines in(file);
    RowReader reader(*table);
    std::string line;
    std::vector<std::string> values;
    bool terminated = false, tooLong = false, first = true;
    while (in.next(line, terminated, tooLong)) {
      if (first) {
        first = false;
        if (line + "\r\n" != table->header()) return table->file + ": not our header: " + line;
        reader.takeHeader(line);
        continue;
      }
      if (!terminated || tooLong || !reader.fields(line, true, values) || reader.format() != kCurrentFormat)
        return table->file + ": a line that is no whole row: " + line;
      if (table == &historyTable() && !boardFromFields(values, reader.format()))
        return table->file + ": a board row that does not read: " + line;
    }
    before += fileBytes(file);
  }
  if (recoverLeftBoards(dir, problems) != 0) return "a second start found boards again";
  std::string after;
  for (const Table* table : allTables())
    if (std::filesystem::exists(dir / table->file)) after += fileBytes(dir / table->file);
  if (after != before) return "a second start changed the tables";
  return "";
}

}  // namespace zv
