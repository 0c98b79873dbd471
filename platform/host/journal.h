// A program's own log beside the shared files of the game directory: what it is about to put in
// them, written at once (no sync), read back only by a later program after this one died. It is
// held locked while its program lives, so another program can tell a journal that was left.
// On the page the log lives in the browser's synchronous storage instead, and the page puts the
// journals of closed tabs back into the directory as files before the program starts.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

class Journal {
 public:
  // Made exclusively (never through a link) as `name` in `directory`; nothing is made until the
  // first append.
  Journal(std::filesystem::path directory, std::string name);
  ~Journal();  // the file stays; remove() takes it away
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  const std::string& problem() const { return problem_; }
  // The whole text or, when it cannot all go in, none of it.
  bool append(std::string_view text);
  // Empties it (what it held is safely elsewhere now).
  bool clear();
  void remove();

 private:
  bool open();
  std::filesystem::path directory_;
  std::string name_;
  [[maybe_unused]] int fd_ = -1;
  bool written_ = false;
  [[maybe_unused]] bool torn_ = false;  // an append was cut and is not taken back yet
  [[maybe_unused]] long long size_ = 0;  // the bytes of its whole appends
  std::string problem_;
};

// A journal that its program left: locked for the taker while it lives, its text read.
class LeftJournal {
 public:
  LeftJournal(LeftJournal&& other) noexcept;
  LeftJournal& operator=(LeftJournal&&) = delete;
  LeftJournal(const LeftJournal&) = delete;
  ~LeftJournal();

  const std::filesystem::path& path() const { return path_; }
  const std::string& text() const { return text_; }
  // Once its contents are where they belong.
  void remove();

 private:
  friend std::vector<LeftJournal> leftJournals(const std::filesystem::path&, std::string_view, std::string_view,
                                               const std::string&);
  LeftJournal(std::filesystem::path path, int fd, std::string text)
      : path_(std::move(path)), fd_(fd), text_(std::move(text)) {}
  std::filesystem::path path_;
  int fd_ = -1;
  std::string text_;
};

// The journals named `prefix`...`suffix` in `directory` (other than `own`) that no living program
// holds. Links, FIFOs and devices under such a name are left alone.
std::vector<LeftJournal> leftJournals(const std::filesystem::path& directory, std::string_view prefix,
                                      std::string_view suffix, const std::string& own);

}  // namespace zv
