// Writes a made-up results history and board file of N boards into a directory, in the
// current column layout, for measuring the report on a long history; with PRESSES 1, the press
// log of every board too (a press per find and a menu opened on every fifth board) and, for the
// newest twenty boards (the report draws no older path), the pointer's path (a glide to each
// button, a reading every 25 ms):
//   history_gen DIR [BOARDS] [LEVELS] [PRESSES]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "results/history.h"

int main(int argc, char** argv) {
  // An option is no directory name: "--help" would otherwise become a folder of that name.
  if (argc < 2 || argv[1][0] == '-') {
    std::cerr << "usage: history_gen DIR [BOARDS] [LEVELS] [PRESSES]\n";
    return 2;
  }
  std::filesystem::path dir = argv[1];
  int boards = argc > 2 ? std::stoi(argv[2]) : 1000;
  int levels = argc > 3 ? std::clamp(std::stoi(argv[3]), 1, 10) : 10;
  bool presses = argc > 4 && std::string(argv[4]) == "1";
  std::filesystem::create_directories(dir);
  std::ofstream history(dir / zv::kHistoryFile, std::ios::binary);
  std::ofstream layout(dir / zv::kBoardFile, std::ios::binary);
  history << zv::historyHeader();
  layout << zv::boardFileHeader();
  std::ofstream log, path;
  if (presses) {
    log.open(dir / zv::kPressLogFile, std::ios::binary);
    log << zv::pressLogHeader();
    path.open(dir / zv::kPathFile, std::ios::binary);
    path << zv::pathHeader();
  }
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0, 1);
  zv::StudyContext study;
  study.session = "0123456789abcdef0123456789abcdef";
  for (int b = 1; b <= boards; ++b) {
    zv::BoardResult r;
    int day = b / 10;
    char started[64];
    std::snprintf(started, sizeof started, "2026-%02d-%02dT%02d:%02d:00+02:00", 1 + day / 28 % 12, 1 + day % 28,
                  9 + b % 10, b % 60);
    r.started = started;
    r.level = 1 + b % levels;
    r.layout = b % 3 ? "split" : "spiral";
    r.wrongPresses = static_cast<int>(unit(random) * 6);
    if (b % 17 == 0) r.hintNumbers = {b % 100 + 1};
    long long ms = 0;
    for (int n = 0; n < 100; ++n) {
      double practice = 1.0 - 0.4 * b / boards;
      ms += 300 + static_cast<long long>(unit(random) * 4000 * practice * (1.0 + 0.5 * std::sin(n)));
      r.findMillis[n] = ms;
    }
    r.totalSeconds = static_cast<double>(ms) / 1000.0;
    r.session = study.session;
    r.board = study.session + "-" + std::to_string(b);
    r.version = ZV_VERSION;
    r.backend = "window";
    r.display = "scale 2";
    r.ended = started;
    history << zv::historyRow(r);
    std::array<zv::ButtonRecord, zv::kButtonRows> table{};
    for (int n = 1; n <= 100; ++n) {
      int x = (n - 1) % 10 * 62 + 10, y = (n * 37 % 100) / 10 * 46 + 16;
      table[static_cast<size_t>(n)] = {static_cast<int16_t>(n), static_cast<int16_t>(x), static_cast<int16_t>(y),
                                       static_cast<int16_t>(x + 60), static_cast<int16_t>(y + 44)};
    }
    layout << zv::boardFileRows(study, r.board, table);
    if (presses) {
      double fromX = 320, fromY = 240, fromMs = 0;
      for (int n = 1; n <= 100; ++n) {
        const zv::ButtonRecord& to = table[static_cast<size_t>(n)];
        const double toMs = static_cast<double>(r.findMillis[static_cast<size_t>(n - 1)]);
        for (double t = fromMs + 25; b > boards - 20 && t < toMs; t += 25) {
          const double k = std::min(1.0, (t - fromMs) / 600.0);
          path << zv::pathRow(study, r.board, t, static_cast<int>(fromX + (to.x1 + 5 - fromX) * k),
                              static_cast<int>(fromY + (to.y1 + 5 - fromY) * k));
          if (k >= 1.0) break;
        }
        fromX = to.x1 + 5;
        fromY = to.y1 + 5;
        fromMs = toMs;
      }
      for (int n = 1; n <= 100; ++n) {
        const zv::ButtonRecord& at = table[static_cast<size_t>(n)];
        zv::PressRecord p{"press", static_cast<double>(r.findMillis[static_cast<size_t>(n - 1)]), -1, at.x1 + 5, at.y1 + 5,
                          std::to_string(n), n, "found", "mouse", ""};
        p.clock = static_cast<float>(p.ms / 1000.0);
        log << zv::pressLogRow(study, r.board, p);
      }
      if (b % 5 == 0) {
        zv::PressRecord menu;
        menu.event = "menu";
        menu.ms = static_cast<double>(r.findMillis[40]) - 900;
        menu.msEnd = static_cast<double>(r.findMillis[40]) - 100;
        log << zv::pressLogRow(study, r.board, menu);
      }
    }
  }
  std::cout << dir.string() << ": " << boards << " boards\n";
  return 0;
}
