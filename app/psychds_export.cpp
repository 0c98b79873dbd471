/*
 * Writes a finished dataset to disk: it passes on the dataset's own problem first, then checks the
 * target directory, and only then creates folders and files.
 */
#include "app/psychds_export.h"

#include <system_error>

#include "platform/host/files.h"

namespace zv {

namespace fs = std::filesystem;

std::string writePsychDsDataset(const PsychDsDataset& dataset, const fs::path& directory) {
  if (!dataset.problem.empty()) return dataset.problem;
  std::error_code ec;
  // Looks at the path itself without following it, so a symbolic link is refused even when it
  // leads to an empty directory.
  const fs::file_status status = fs::symlink_status(directory, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return directory.string() + ": " + ec.message();
  if (fs::exists(status)) {
    if (!fs::is_directory(status))
      return directory.string() + ": not a directory: the dataset is written into a new or empty one";
    if (!fs::is_empty(directory, ec) || ec)
      return directory.string() +
             ": not empty: the dataset is written only into a new or empty directory, so nothing is overwritten";
  }
  for (const auto& [name, bytes] : dataset.files) {
    const fs::path path = directory / name;
    // A name may contain folders; those already there are no error.
    fs::create_directories(path.parent_path(), ec);
    if (ec) return path.parent_path().string() + ": " + ec.message();
    std::string problem;
    if (!replaceFileWhole(path, bytes, problem)) return problem;
  }
  return {};
}

}  // namespace zv
