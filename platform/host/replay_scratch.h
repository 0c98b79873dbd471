// Where a replay plays: a scratch game directory of its own under the system's temporary
// directory, stocked with the pictures, so that no row it writes reaches the real tables; and
// the record it plays, read whole.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace zv {

// The largest record a replay reads: the page holds it whole in its memory, and a board played
// with the pointer gliding all the while records about 3 KB a second, so this is more than
// twenty hours of play.
inline constexpr size_t kMaxRecordBytes = size_t{1} << 28;

// A scratch directory's name: this prefix, the making process's id, '-' and six letters or digits
// (mkdtemp's). One that a killed program left is known by its name and its process being gone.
inline constexpr const char* kScratchPrefix = "zorvandeliskas-replay-";

// A new empty directory under the temporary directory (TMPDIR), removed with all it holds when
// the object goes.
class ScratchDirectory {
 public:
  static std::optional<ScratchDirectory> make(std::string& problem);
  ~ScratchDirectory();
  ScratchDirectory(ScratchDirectory&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  ScratchDirectory& operator=(ScratchDirectory&&) = delete;
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit ScratchDirectory(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// A replay's game directory: a scratch directory stocked with the pictures from `pictures`;
// nullopt and `problem` when it cannot be made or stocked (nothing is left behind).
std::optional<ScratchDirectory> makeReplayDirectory(const std::optional<std::filesystem::path>& pictures,
                                                    std::string& problem);

// Removes the scratch directories under `base` (the temporary directory when empty) that a
// program killed while it replayed left behind: only directories of this user named exactly as
// ScratchDirectory names them whose process is gone. Returns how many were removed.
int removeLeftScratchDirectories(std::filesystem::path base = {});

}  // namespace zv
