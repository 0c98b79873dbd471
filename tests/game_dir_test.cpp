// Choosing and stocking the game directory.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/host/files.h"
#include "platform/host/game_dir.h"
#include "tests/support/rig.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Scratch tree for one test: an empty `cwd` and an `installed` directory holding each picture file
// with five bytes, "0,5\r\n". The root is named after the process id, so test programs running
// side by side keep apart, while tests within one process reuse the same path one after another.
struct Dirs {
  fs::path root = fs::temp_directory_path() / ("zv-gamedir-" + std::to_string(::getpid()));
  Dirs() {
    // A run that was killed may have left a tree under the same process id; the tests below count
    // and compare files, so they must start from nothing.
    fs::remove_all(root);
    fs::create_directories(root / "cwd");
    fs::create_directories(root / "installed");
    for (const auto& name : gamePictureFiles()) std::ofstream(root / "installed" / name) << "0,5\r\n";
  }
  ~Dirs() { fs::remove_all(root); }
};

TEST(GameDirectory, AGivenDirectoryWithoutPicturesIsStockedOrTheStartSaysWhereItLooked) {
  Dirs d;
  // With both the data directory and the home directory null, the given path alone decides. It
  // need not exist yet: the stocking below makes it, parents included.
  auto given = chooseGameDirectory(d.root / "new" / "dir", d.root / "cwd", nullptr, nullptr);
  // An empty string means success; otherwise the text is the problem to show.
  EXPECT_EQ(prepareGameDirectory(given, d.root / "installed"), "");
  EXPECT_TRUE(holdsPictureFiles(given.directory));

  // One that holds a picture of its own is left as it is: the game says what is missing.
  auto own = chooseGameDirectory(d.root / "own", d.root / "cwd", nullptr, nullptr);
  fs::create_directories(own.directory);
  // One picture is enough for the directory to count as the player's own, so the absence of
  // Bixm2.dat afterwards shows that no copying took place.
  std::ofstream(own.directory / "Bixm1.dat") << "mine";
  EXPECT_EQ(prepareGameDirectory(own, d.root / "installed"), "");
  EXPECT_FALSE(fs::exists(own.directory / "Bixm2.dat"));

  auto empty = chooseGameDirectory(d.root / "empty", d.root / "cwd", nullptr, nullptr);
  // No source to copy from, so the call can only report. The last argument is the list of places
  // searched, and it has to come back in the message word for word.
  std::string problem = prepareGameDirectory(empty, std::nullopt, false, "/a, /b");
  EXPECT_NE(problem.find("empty: holds none of the picture files (Bixm1.dat, "), std::string::npos) << problem;
  EXPECT_NE(problem.find("in /a, /b"), std::string::npos) << problem;
}

TEST(GameDirectory, DirOptionThenPicturesHereThenPerUser) {
  Dirs d;
  // The given path wins over both other candidates, even though nothing exists at /x/y.
  auto given = chooseGameDirectory(fs::path("/x/y"), d.root / "cwd", "/data", "/home/p");
  EXPECT_EQ(given.directory, fs::path("/x/y"));
  EXPECT_FALSE(given.perUser);

  auto xdg = chooseGameDirectory(std::nullopt, d.root / "cwd", "/data", "/home/p");
  EXPECT_EQ(xdg.directory, fs::path("/data/zorvandeliskas"));
  EXPECT_TRUE(xdg.perUser);
  auto home = chooseGameDirectory(std::nullopt, d.root / "cwd", nullptr, "/home/p");
  EXPECT_EQ(home.directory, fs::path("/home/p/.local/share/zorvandeliskas"));
  // A relative data directory is passed over, and the result is the same as with none set.
  auto relative = chooseGameDirectory(std::nullopt, d.root / "cwd", "rel", "/home/p");
  EXPECT_EQ(relative.directory, fs::path("/home/p/.local/share/zorvandeliskas"));

  // The picture files in the current directory, in other letter case, keep the game there.
  for (const auto& name : gamePictureFiles()) {
    std::string upper = name;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::ofstream(d.root / "cwd" / upper) << "0,5\r\n";
  }
  // These are the arguments that gave /data/zorvandeliskas above; the pictures now lying in `cwd`
  // are the one difference.
  auto here = chooseGameDirectory(std::nullopt, d.root / "cwd", "/data", "/home/p");
  EXPECT_EQ(here.directory, d.root / "cwd");
  EXPECT_FALSE(here.perUser);
}

TEST(GameDirectory, PerUserDirectoryIsMadeAndStockedOnce) {
  Dirs d;
  // The temporary path behind c_str() lives until the end of this statement, long enough for the
  // call.
  auto choice = chooseGameDirectory(std::nullopt, d.root / "cwd", (d.root / "xdg").c_str(), nullptr);
  ASSERT_TRUE(choice.perUser);
  EXPECT_EQ(prepareGameDirectory(choice, d.root / "installed"), "");
  EXPECT_TRUE(holdsPictureFiles(choice.directory));
  // A file the player already has is kept.
  std::ofstream(choice.directory / "Bixm1.dat") << "mine";
  // The second start finds "mine", four bytes where the installed file has five. It is shorter but
  // not a beginning of that file, and it stays.
  EXPECT_EQ(prepareGameDirectory(choice, d.root / "installed"), "");
  std::ifstream in(choice.directory / "Bixm1.dat");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "mine");
}

// Reads in binary so that "\r\n" compares byte for byte. A file that cannot be opened gives "",
// the same as an empty one, so tests that care about the difference also ask fs::exists.
std::string bytesOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Names in `dir` other than the picture files.
std::vector<std::string> strayEntries(const fs::path& dir) {
  std::vector<std::string> stray;
  const auto& pictures = gamePictureFiles();
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename();
    // The comparison is exact in letter case: BIXM3.DAT counts as stray although it serves as a
    // picture. The order of the result is whatever the directory yields, so callers sort before
    // comparing lists.
    if (std::find(pictures.begin(), pictures.end(), name) == pictures.end()) stray.push_back(name);
  }
  return stray;
}

// What a copy cut short, a crash, and the player leave in the per-user directory, and what the
// next start makes of it.
TEST(GameDirectory, InterruptedCopiesAreRepairedAndPlayerFilesKept) {
  Dirs d;
  fs::path src = d.root / "installed";
  // The name at the end makes each picture's contents different, so a copy taken from the wrong
  // source file would show.
  for (const auto& name : gamePictureFiles()) std::ofstream(src / name, std::ios::binary) << "0,5\r\n-7,1\r\n" << name;
  auto choice = chooseGameDirectory(std::nullopt, d.root / "cwd", (d.root / "xdg").c_str(), nullptr);
  fs::path dir = choice.directory;
  fs::create_directories(dir);
  auto put = [&](const std::string& name, const std::string& bytes) { std::ofstream(dir / name, std::ios::binary) << bytes; };
  const std::string whole = bytesOf(src / "Bixm1.dat");
  // Six bytes are "0,5\r\n" and the "-" of the second line, a cut in the middle of a number. Being
  // a beginning of the source file is what sets this one apart from "mine" below.
  put("Bixm1.dat", whole.substr(0, 6));                        // cut short mid-copy
  put("Bixm2.dat", "");                                        // created, nothing written yet
  put("BIXM3.DAT", bytesOf(src / "Bixm3.dat").substr(0, 3));   // cut short, other letter case
  put("Bixm4.dat", "mine");                                    // the player's own picture
  put(partialCopyName("Bixku.dat", 4242), "0,5");              // a crash before the rename
  // Complete contents do not save a leftover: under a partial-copy name it has to go, just like
  // the short one above.
  put(partialCopyName("Bixm1.dat", 1), whole);
  put(".notes.part", "kept");                                  // not of the game's form
  // The length is given because the second byte is zero and would end a plain C string.
  put("DORaz.dat", std::string("\x01\x00", 2));
  put("rezultatai.csv", "started\r\n");

  ASSERT_EQ(prepareGameDirectory(choice, src), "");
  EXPECT_EQ(bytesOf(dir / "Bixm1.dat"), whole);
  EXPECT_EQ(bytesOf(dir / "Bixm2.dat"), bytesOf(src / "Bixm2.dat"));
  // The repair goes into the file under the name it already has, in its own letter case.
  EXPECT_EQ(bytesOf(dir / "BIXM3.DAT"), bytesOf(src / "Bixm3.dat"));
  EXPECT_FALSE(fs::exists(dir / "Bixm3.dat")) << "a second copy beside the one in other case";
  EXPECT_EQ(bytesOf(dir / "Bixm4.dat"), "mine");
  // Bixku.dat had no file of its own, just the leftover "0,5"; it must come from the source and
  // not from that leftover.
  EXPECT_EQ(bytesOf(dir / "Bixku.dat"), bytesOf(src / "Bixku.dat"));
  EXPECT_EQ(bytesOf(dir / "DORaz.dat"), std::string("\x01\x00", 2));
  EXPECT_EQ(bytesOf(dir / "rezultatai.csv"), "started\r\n");
  auto stray = strayEntries(dir);
  std::sort(stray.begin(), stray.end());
  // Neither partial copy is listed, so both were removed, while .notes.part survived. The order is
  // by byte value: "." before capitals, capitals before small letters.
  EXPECT_EQ(stray, (std::vector<std::string>{".notes.part", "BIXM3.DAT", "DORaz.dat", "rezultatai.csv"}));
}

// Refreshing from a newer build: every picture that differs is replaced, one that is the same is
// not written again, and nothing else is touched.
TEST(GameDirectory, RefreshReplacesStalePicturesOnly) {
  Dirs d;
  fs::path src = d.root / "installed";
  for (const auto& name : gamePictureFiles()) std::ofstream(src / name, std::ios::binary) << "new " << name;
  auto choice = chooseGameDirectory(std::nullopt, d.root / "cwd", (d.root / "xdg").c_str(), nullptr);
  fs::path dir = choice.directory;
  fs::create_directories(dir);
  for (const auto& name : gamePictureFiles())
    std::ofstream(dir / name, std::ios::binary) << "an older and longer picture " << name;
  // One picture is made identical to the source after the loop wrote the old text, to see whether
  // the refresh leaves it alone.
  fs::copy_file(src / "Bixku.dat", dir / "Bixku.dat", fs::copy_options::overwrite_existing);
  std::ofstream(dir / "DORaz.dat", std::ios::binary) << std::string(130, '\x01');
  std::ofstream(dir / "rezultatai.csv", std::ios::binary) << "started\r\n";
  std::ofstream(dir / "notes.txt") << "mine";
  // A file replaced by renaming a new copy over it gets another inode number, so an unchanged
  // number shows that no such replacement happened even where the bytes are equal.
  auto inode = [](const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_ino;
  };
  auto sameBefore = inode(dir / "Bixku.dat");

  // Without refresh the longer pictures count as whole and are kept.
  ASSERT_EQ(prepareGameDirectory(choice, src), "");
  EXPECT_EQ(bytesOf(dir / "Bixm1.dat"), "an older and longer picture Bixm1.dat");

  // The third argument asks for the refresh. Bixm1.dat goes from the 37-byte old text to the 13
  // bytes "new Bixm1.dat", so no tail of the longer file may remain.
  ASSERT_EQ(prepareGameDirectory(choice, src, true), "");
  for (const auto& name : gamePictureFiles()) EXPECT_EQ(bytesOf(dir / name), "new " + name) << name;
  EXPECT_EQ(inode(dir / "Bixku.dat"), sameBefore);
  EXPECT_EQ(bytesOf(dir / "DORaz.dat"), std::string(130, '\x01'));
  EXPECT_EQ(bytesOf(dir / "rezultatai.csv"), "started\r\n");
  EXPECT_EQ(bytesOf(dir / "notes.txt"), "mine");
  // The three are DORaz.dat, rezultatai.csv and notes.txt; a temporary copy left behind would make
  // it four.
  EXPECT_EQ(strayEntries(dir).size(), 3u);
}

// Two game processes started together on an empty per-user directory, stocking it from the
// build's real picture files, over and over: every first run must succeed and leave whole copies.
TEST(GameDirectory, TwoFirstRunsAtOnceBothSucceed) {
  Dirs d;
  const fs::path source = generatedDataDirectory();
  constexpr int kRounds = 150;
  int failedRuns = 0, badDirectories = 0;
  std::string firstProblem;
  for (int round = 0; round < kRounds; ++round) {
    // A new directory each round, since a stocked one would no longer be a first run.
    fs::path xdg = d.root / ("xdg" + std::to_string(round));
    auto choice = chooseGameDirectory(std::nullopt, d.root / "cwd", xdg.c_str(), nullptr);
    // `go` holds the children back until both exist; `report` carries their problem text to the
    // parent.
    int go[2], report[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(report), 0);
    pid_t children[2];
    for (pid_t& child : children) {
      child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        char c;
        ::close(go[1]);
        // Blocks until the parent writes. Each child takes one of the two bytes. Having closed its
        // own write end, a child sees end of file if the parent dies, and leaves with 3 instead of
        // waiting forever.
        if (::read(go[0], &c, 1) != 1) ::_exit(3);
        std::string problem = prepareGameDirectory(choice, source);
        // At most 200 bytes per child fit in the pipe without a reader, so neither child blocks
        // while the parent waits for it. Leaving by _exit skips the destructor of `d`, which would
        // delete the tree under the other process.
        if (!problem.empty()) (void)!::write(report[1], problem.data(), std::min<size_t>(problem.size(), 200));
        ::_exit(problem.empty() ? 0 : 1);
      }
    }
    ::close(go[0]);
    ::close(report[1]);
    (void)!::write(go[1], "xx", 2);  // both start at once
    ::close(go[1]);
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failedRuns;
    }
    char buf[256];
    // Both children are gone and the parent closed its write end, so this returns 0 when nothing
    // was reported and cannot hang.
    ssize_t n = ::read(report[0], buf, sizeof buf);
    if (n > 0 && firstProblem.empty()) firstProblem.assign(buf, static_cast<size_t>(n));
    ::close(report[0]);
    bool whole = strayEntries(choice.directory).empty();
    // A missing picture reads as "" and so differs from its source.
    for (const auto& name : gamePictureFiles()) whole = whole && bytesOf(choice.directory / name) == bytesOf(source / name);
    if (!whole) ++badDirectories;
    fs::remove_all(xdg);
  }
  EXPECT_EQ(failedRuns, 0) << "of " << 2 * kRounds << " first runs; the first problem: " << firstProblem;
  EXPECT_EQ(badDirectories, 0) << "of " << kRounds << " directories were left with a missing, short or stray file";
}

}  // namespace
}  // namespace zv
