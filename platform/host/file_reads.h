// Whole-file reads and writes and questions about paths, for the parts of the game that read
// and write the results tables and the report. Problems come back in the system's words
// (strerror); nothing here throws.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zv {

// The whole file, or nullopt with `problem` (when given) saying why it cannot be read. Never
// waits on a FIFO or a device: the file is opened without blocking.
std::optional<std::string> readWholeFile(const std::filesystem::path& file, std::string* problem = nullptr);

// The first line of a file without its line end, looking at no more than `limit` bytes; nullopt
// when it cannot be read.
std::optional<std::string> readFirstLine(const std::filesystem::path& file, size_t limit);

// Writes `data` as the whole of `file` (made or emptied first); false with `problem` on failure.
bool writeWholeFile(const std::filesystem::path& file, std::string_view data, std::string& problem);

bool pathExists(const std::filesystem::path& path);
bool isDirectory(const std::filesystem::path& path);
// An entry that is, or leads to, a regular file holding at least one byte.
bool isNonEmptyRegularFile(const std::filesystem::path& path);

}  // namespace zv
