// First lines, room on the disk and questions about paths, for the parts of the game that read
// and write the results tables and the report. Problems come back in the system's words
// (strerror); nothing here throws.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zv {

// The first line of a file without its line end, looking at no more than `limit` bytes; nullopt
// when it cannot be read.
std::optional<std::string> readFirstLine(const std::filesystem::path& file, size_t limit);

bool pathExists(const std::filesystem::path& path);
bool isDirectory(const std::filesystem::path& path);
// An entry that is, or leads to, a regular file holding at least one byte.
bool isNonEmptyRegularFile(const std::filesystem::path& path);
// Whether the disk holding `file` has room for a rewritten copy of it (an eighth larger, and
// 64 KiB more); true when that cannot be told.
bool roomForCopyOf(const std::filesystem::path& file);

}  // namespace zv
