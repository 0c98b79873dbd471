// A results table read whole into rows by column name, for tests that check what a game wrote.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "results/tables.h"

namespace zv::test {

using Row = std::map<std::string, std::string>;

// The file's rows under its header line; a missing file gives none.
inline std::vector<Row> readTable(const std::filesystem::path& file) {
  std::vector<Row> rows;
  std::vector<std::string> columns;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f = splitCsv(line);
    if (columns.empty()) {
      columns = f;
      continue;
    }
    Row r;
    for (size_t i = 0; i < f.size() && i < columns.size(); ++i) r[columns[i]] = f[i];
    rows.push_back(r);
  }
  return rows;
}

}  // namespace zv::test
