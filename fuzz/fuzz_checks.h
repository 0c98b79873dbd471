// What any input must give, shared by the fuzz targets and the regression test: the reader's
// result or a clear FileError, never anything else. Each check returns "" or what went wrong.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "menus/start_screen.h"
#include "pictures/picture.h"
#include "platform/host/files.h"
#include "results/history.h"
#include "results/summary.h"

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

}  // namespace zv
