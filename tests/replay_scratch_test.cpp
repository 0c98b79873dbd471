// The scratch directories replays play in: made under TMPDIR, gone when the replay is, and those
// a killed replay left removed at the next start, and nothing else.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/host/replay_scratch.h"
#include "tests/support/scratch.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// TMPDIR set to `dir` while it lives.
struct TemporaryDirectoryIs {
  std::optional<std::string> saved;
  explicit TemporaryDirectoryIs(const fs::path& dir) {
    if (const char* old = std::getenv("TMPDIR")) saved = old;
    ::setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TemporaryDirectoryIs() {
    if (saved) ::setenv("TMPDIR", saved->c_str(), 1);
    else ::unsetenv("TMPDIR");
  }
};

// The id of a process that has ended.
long deadProcess() {
  pid_t child = ::fork();
  if (child == 0) std::_Exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

size_t entries(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(ReplayScratch, AReplayKilledBeforeItsEndLeavesAFolderTheNextStartRemoves) {
  const fs::path base = test::freshDir("scratch", "killed");
  {
    TemporaryDirectoryIs tmp(base);
    // A replay killed with its directory made: no destructor runs.
    pid_t child = ::fork();
    if (child == 0) {
      std::string problem;
      auto scratch = ScratchDirectory::make(problem);
      std::ofstream(scratch->path() / "rezultatai.csv") << "rows\n";
      std::_Exit(scratch ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(entries(base), 1u);
    const std::string left = fs::directory_iterator(base)->path().filename().string();
    EXPECT_EQ(left.rfind(kScratchPrefix + std::to_string(child) + "-", 0), 0u) << left;

    // This process's own directory, made the same way, is in use: it stays while it lives.
    std::string problem;
    auto mine = ScratchDirectory::make(problem);
    ASSERT_TRUE(mine) << problem;
    EXPECT_EQ(mine->path().parent_path(), base);
    EXPECT_EQ(removeLeftScratchDirectories(), 1);
    EXPECT_EQ(entries(base), 1u);
    EXPECT_TRUE(fs::is_directory(mine->path()));
    const fs::path gone = mine->path();
    mine.reset();
    EXPECT_FALSE(fs::exists(gone));
  }
  fs::remove_all(base);
}

TEST(ReplayScratch, OnlyFoldersOfThisNameWhoseProcessIsGoneAreRemoved) {
  const fs::path base = test::freshDir("scratch", "names");
  const fs::path elsewhere = test::freshDir("scratch", "elsewhere");
  const std::string dead = std::to_string(deadProcess());
  const std::string prefix = kScratchPrefix;
  struct Case {
    std::string name;
    enum { Directory, File, Link } kind;
    bool removed;
  };
  const Case cases[] = {
      {prefix + dead + "-aZ09xy", Case::Directory, true},
      {prefix + dead + "-Q1w2E3", Case::Directory, true},
      {prefix + "1-aZ09xy", Case::Directory, false},  // init runs
      {prefix + std::to_string(::getpid()) + "-aZ09xy", Case::Directory, false},  // this process
      {prefix + "aZ09xy", Case::Directory, false},  // an older program's name: whose, nobody knows
      {prefix + dead + "-aZ09x", Case::Directory, false},
      {prefix + dead + "-aZ09xyz", Case::Directory, false},
      {prefix + dead + "-aZ0.xy", Case::Directory, false},
      {prefix + "0" + dead + "-aZ09xy", Case::Directory, false},
      {prefix + "-aZ09xy", Case::Directory, false},
      {"x" + prefix + dead + "-aZ09xy", Case::Directory, false},
      {prefix + dead + "-fileAB", Case::File, false},
      {prefix + dead + "-linkAB", Case::Link, false},  // to a directory elsewhere, whose files stay
  };
  std::ofstream(elsewhere / "keep") << "x";
  for (const Case& c : cases) {
    const fs::path p = base / c.name;
    if (c.kind == Case::Directory) {
      fs::create_directory(p);
      std::ofstream(p / "rezultatai.csv") << "rows\n";
    } else if (c.kind == Case::File) {
      std::ofstream(p) << "x";
    } else {
      fs::create_directory_symlink(elsewhere, p);
    }
  }
  EXPECT_EQ(removeLeftScratchDirectories(base), 2);
  for (const Case& c : cases)
    EXPECT_EQ(fs::exists(fs::symlink_status(base / c.name)), !c.removed) << c.name;
  EXPECT_TRUE(fs::exists(elsewhere / "keep"));
  // Another user's directory of the name is theirs to remove.
  if (::geteuid() == 0) {
    const fs::path theirs = base / (prefix + dead + "-Theirs");
    fs::create_directory(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    EXPECT_EQ(removeLeftScratchDirectories(base), 0);
    EXPECT_TRUE(fs::is_directory(theirs));
  }
  fs::remove_all(base);
  fs::remove_all(elsewhere);
}

TEST(ReplayScratch, ADirectoryThatCannotBeStockedIsNotLeftBehind) {
  const fs::path base = test::freshDir("scratch", "unstocked");
  {
    TemporaryDirectoryIs tmp(base);
    std::string problem;
    auto scratch = makeReplayDirectory(base / "no-pictures-here", problem);
    EXPECT_FALSE(scratch);
    EXPECT_NE(problem, "");
    EXPECT_EQ(entries(base), 0u);
  }
  fs::remove_all(base);
}

}  // namespace
}  // namespace zv
