// --export psych-ds DIR: the dataset results/psychds makes, written into a new or empty directory.
#pragma once

#include <filesystem>
#include <string>

#include "results/psychds.h"

namespace zv {

// Writes `dataset` into `directory` (made when missing). A directory that holds anything, or a
// path that is no directory, is refused, so that nothing is overwritten. Empty, or the problem in
// one line.
std::string writePsychDsDataset(const PsychDsDataset& dataset, const std::filesystem::path& directory);

}  // namespace zv
