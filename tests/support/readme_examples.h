// The README's analysis examples, taken as written, and what they should give worked out here
// from the press log by hand.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/csv_rows.h"

namespace zv::test {

// The code of the fenced block that follows "<!-- example: NAME -->" in the README; empty when
// there is none.
inline std::string readmeExample(const std::string& name) {
  std::ifstream in(std::filesystem::path(ZV_SOURCE_DIR) / "README.md", std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), {}};
  size_t at = text.find("<!-- example: " + name + " -->\n");
  if (at == std::string::npos) return {};
  size_t fence = text.find("```", at);
  size_t start = fence == std::string::npos ? fence : text.find('\n', fence);
  if (start == std::string::npos) return {};
  size_t end = text.find("\n```", start);
  return end == std::string::npos ? std::string() : text.substr(start + 1, end - start);
}

// A Python that has pandas: Debian's own first (python3-pandas is for it), then the one on PATH.
inline std::string pythonWithPandas() {
  for (const char* python : {"/usr/bin/python3", "python3"})
    if (std::system((std::string(python) + " -c 'import pandas' >/dev/null 2>&1").c_str()) == 0) return python;
  return {};
}

// Runs `command` in `dir`; its stderr, or empty when it exited 0.
inline std::string failureOf(const std::filesystem::path& dir, const std::string& command) {
  int status = std::system(("cd '" + dir.string() + "' && " + command + " > example.out 2> example.err").c_str());
  if (status == 0) return {};
  std::ifstream err(dir / "example.err");
  return "exit " + std::to_string(status) + ": " + std::string(std::istreambuf_iterator<char>(err), {});
}

// The ms of each find of a board, worked out from the press log: from the find before it, less
// the union of the away spans (dialogs, idle warning, hidden page) in between.
inline std::map<int, double> searchTimesByHand(const std::vector<Row>& log, const std::string& board) {
  std::vector<std::pair<double, double>> away;
  std::vector<std::pair<double, int>> finds;
  for (const Row& r : log) {
    if (r.at("board") != board) continue;
    if (r.at("event") != "press") away.emplace_back(std::stod(r.at("ms")), std::stod(r.at("ms_end")));
    else if (r.at("result") == "found" || r.at("result") == "hint")
      finds.emplace_back(std::stod(r.at("ms")), std::stoi(r.at("sought")));
  }
  std::sort(away.begin(), away.end());
  std::map<int, double> out;
  double since = 0;
  for (auto [ms, number] : finds) {
    double covered = 0, reach = since;
    for (auto [a, b] : away) {
      a = std::max(a, reach);
      b = std::min(b, ms);
      if (b > a) {
        covered += b - a;
        reach = b;
      }
    }
    out[number] = ms - since - covered;
    since = ms;
  }
  return out;
}

}  // namespace zv::test
