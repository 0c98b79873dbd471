// Scratch folders and whole-file reads for the tests of files.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zv::test {

// A new empty folder of this process for one test ("zv-<kind>-<name>-<pid>").
inline std::filesystem::path freshDir(const std::string& kind, const std::string& name) {
  std::filesystem::path d =
      std::filesystem::temp_directory_path() / ("zv-" + kind + "-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d;
}

// The file's bytes; empty when it cannot be read.
inline std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace zv::test
