#include <emscripten.h>

#include "platform/host/journal.h"

namespace zv {

namespace fs = std::filesystem;

// The page may be closed at any moment and its files reach IndexedDB only later: the journal goes
// into localStorage, which takes each line at once.
EM_JS(int, zvweb_journal_append, (const char* name, const char* text, int length), {
  return ZV.journalAppend ? ZV.journalAppend(UTF8ToString(name), UTF8ToString(text, length)) : 0;
});
EM_JS(void, zvweb_journal_clear, (const char* name), {
  if (ZV.journalClear) ZV.journalClear(UTF8ToString(name));
});
EM_JS(void, zvweb_journal_recovered, (const char* name), {
  if (ZV.journalRecovered) ZV.journalRecovered(UTF8ToString(name));
});

Journal::~Journal() = default;
bool Journal::open() { return true; }

bool Journal::append(std::string_view text) {
  if (zvweb_journal_append(name_.c_str(), text.data(), static_cast<int>(text.size())) == 0) {
    problem_ = "the browser's storage refused the journal";
    return false;
  }
  written_ = true;
  return true;
}

bool Journal::clear() {
  if (written_) zvweb_journal_clear(name_.c_str());
  return true;
}

void Journal::remove() { clear(); }

// The journals of the page's tabs that were closed, "name\x1ftext" each, separated by \x1e.
EM_JS(int, zvweb_journal_left_size, (), {
  return lengthBytesUTF8(ZV.journalLeftText ? ZV.journalLeftText() : "") + 1;
});
EM_JS(void, zvweb_journal_left, (char* out, int size), {
  stringToUTF8(ZV.journalLeftText ? ZV.journalLeftText() : "", out, size);
});

void LeftJournal::remove() {
  // Forgotten by the page once the tables it went into are saved.
  zvweb_journal_recovered(path_.filename().c_str());
}

std::vector<LeftJournal> leftJournals(const fs::path& directory, std::string_view prefix, std::string_view suffix,
                                      const std::string& own) {
  std::vector<LeftJournal> found;
  std::string all(static_cast<size_t>(zvweb_journal_left_size()), '\0');
  zvweb_journal_left(all.data(), static_cast<int>(all.size()));
  all.resize(all.size() - 1);
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find('\x1e', pos);
    if (end == std::string::npos) end = all.size();
    std::string entry = all.substr(pos, end - pos);
    pos = end + 1;
    size_t cut = entry.find('\x1f');
    if (cut == std::string::npos) continue;
    std::string name = entry.substr(0, cut);
    if (name == own || !name.starts_with(prefix) || !name.ends_with(suffix)) continue;
    found.push_back(LeftJournal(directory / name, -1, entry.substr(cut + 1)));
  }
  return found;
}

}  // namespace zv
