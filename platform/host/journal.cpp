#include "platform/host/journal.h"

#include <unistd.h>

namespace zv {

namespace fs = std::filesystem;

Journal::Journal(fs::path directory, std::string name) : directory_(std::move(directory)), name_(std::move(name)) {}

LeftJournal::LeftJournal(LeftJournal&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), text_(std::move(other.text_)) {
  other.fd_ = -1;
}

LeftJournal::~LeftJournal() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace zv
