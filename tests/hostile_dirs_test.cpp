// Game directories that someone else can write into, or that cannot take what the game writes:
// links planted in the files' places, FIFOs and devices, a full disk, a read-only directory, the
// lock held by another program. Nothing is written outside the directory, nothing hangs, no row
// is left cut or dropped.
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <sstream>

#include "platform/host/files.h"
#include "platform/host/game_dir.h"
#include "platform/host/journal.h"
#include "results/history.h"
#include "results/report.h"
#include "results/summary.h"
#include "tests/support/rig.h"
#include "tests/support/scratch.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Sets up real links, FIFOs, sockets, devices, locks and mounts, runs the game or one of its
// writers against them, and gathers whatever went wrong as text, where an empty string is a pass.
// The table cases receive a Place whose outside file starts as kOutsideText, so outsideKept() can
// tell afterwards whether it changed. playTwoBoards() drives a game on a Rig and lets a case alter
// the directory between two keys. Checks that could block, or that change limits or mounts, go
// through inChild(), which brings their text back over a pipe.
constexpr const char* kOutsideText = "someone else's file\n";

// Both paths lie under one scratch root, so a case can put more files beside `outside` and they go
// when the root is removed.
struct Place {
  fs::path dir;      // the game directory, with the pictures
  fs::path outside;  // a file of someone else's, beside it
};

// The stream is a temporary and closes at the end of the statement, so the text is in the file on
// return; binary mode keeps the line ends as given.
void writeText(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Runs `check` in a child that is killed after `seconds`: a hang or a runaway read fails the case
// instead of the whole suite. "" or what went wrong.
std::string inChild(const std::function<std::string()>& check, unsigned seconds = 10) {
  int pipefd[2];
  if (::pipe(pipefd) != 0) return "no pipe";
  // The child works on a copy of the memory: `check` can read what it captured by reference, but
  // what it sets there is lost. Only its text, and what it did to files and mounts, reaches the
  // parent.
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipefd[0]);
    ::alarm(seconds);
#if !defined(__SANITIZE_ADDRESS__)
    // A read that grows without end stops here (the address sanitizer needs far more room).
    struct rlimit memory {1ul << 30, 1ul << 30};
    ::setrlimit(RLIMIT_AS, &memory);
#endif
    std::string failure = check();
    ssize_t put = ::write(pipefd[1], failure.data(), failure.size());
    (void)put;
    // Leaves without running exit handlers or flushing the output buffers copied from the parent,
    // so the child neither goes on with the suite nor prints the parent's pending output again.
    std::_Exit(0);
  }
  ::close(pipefd[1]);
  std::string failure;
  char buf[512];
  // The loop ends at end of file, which comes only because the parent has closed its own write
  // end. Reading before waiting also keeps a child with a long text from blocking on a full pipe.
  for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;) failure.append(buf, static_cast<size_t>(n));
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The alarm ends a hanging child with SIGALRM, so the signal has to be looked at before the
  // text, which would be empty and read as a pass.
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status)) + " (a hang or a runaway read)";
  return failure;
}

// Gives "" when the part is found and otherwise a whole line, so that several checks can be joined
// with + and still compare equal to "" when all of them pass.
std::string expectIn(const std::string& what, const std::string& text, const std::string& part) {
  return text.find(part) == std::string::npos ? what + " does not say \"" + part + "\": " + text + "\n" : "";
}

// Compares the whole content, so an appended, overwritten or emptied file is noticed alike.
std::string outsideKept(const Place& p) {
  std::string now = test::readAll(p.outside);
  return now == kOutsideText ? "" : "the file outside was written: \"" + now + "\"\n";
}

// The game played to its start screen and a board, K, and the next board: whether it went on.
struct Played {
  bool ended = false;
  int code = 0;
  std::string failure;
  // Stays false when the first board never appears, so it stands for both boards.
  bool secondBoard = false;
};

// The x2 test comes before the pixel is read, so an entry of the table that has no place on the
// screen yet is not taken for a drawn button.
bool boardShown(Rig& rig, int level) {
  const ButtonRecord& b = rig.game().ButtonTable[100];
  return rig.game().events.inPlay() && rig.game().level == level && b.x2 > 0 &&
         rig.screen().readPixel(b.x1 + 1, b.y1 + 1) == 15;
}

// onFirstBoard runs after the click and before the first K, betweenBoards after the wait for the
// second board and before the second K. Neither runs if the first board fails to appear within 10
// seconds.
Played playTwoBoards(const fs::path& dir, const std::function<void(Rig&)>& betweenBoards = {},
                     const std::function<void(Rig&)>& onFirstBoard = {}) {
  RigOptions o;
  o.directory = dir;
  Rig rig(o);
  rig.start();
  rig.run(2);
  rig.type("x");
  rig.run(3);
  rig.type("P");
  Played p;
  if (rig.runUntil([&] { return boardShown(rig, 1); }, 10)) {
    const ButtonRecord& one = rig.game().ButtonTable[1];
    // Clicks the middle of the button in entry 1. This is the single press that the read-only test
    // looks for in the press log.
    rig.click((one.x1 + one.x2) / 2, (one.y1 + one.y2) / 2);
    if (onFirstBoard) onFirstBoard(rig);
    rig.type("K");
    // Taken before betweenBoards clears the obstacle, so it tells whether the game went on while
    // the obstacle was still there.
    p.secondBoard = rig.runUntil([&] { return boardShown(rig, 2); }, 10);
    if (betweenBoards) betweenBoards(rig);
    rig.type("K");
    rig.runUntil([&] { return boardShown(rig, 3); }, 10);
  }
  // On a full run the third board is still open here. The callers count history rows after the Rig
  // is destroyed, and the cases that expect 3 rows count that board too.
  p.ended = rig.ended();
  p.code = rig.exitCode();
  p.failure = rig.failure();
  return p;
}

// Five values and an empty hints field, then 100 times, make the 106 columns of the earlier form.
std::string earlierHistory() {
  std::string h = earlierHistoryHeader() + "2025-12-01T09:00:00+01:00,1,split,700.000,0,";
  for (int n = 1; n <= 100; ++n) h.append(",").append(std::to_string(n * 1000));  // no `"," + s`: GCC 12's alarm
  return h + "\r\n";
}

// Counts the lines that parse in the current form; the header adds nothing. A row still in the
// earlier form must have been migrated to be counted.
int historyRows(const fs::path& file) {
  std::istringstream in(test::readAll(file));
  int n = 0;
  for (std::string line; std::getline(in, line);) n += parseHistoryRow(line, HistoryForm::Current).has_value();
  return n;
}

struct HostileCase {
  const char* what;
  std::function<std::string(const Place&)> run;  // "" or what went wrong
};

// The cases capture nothing and each gets a fresh Place, so they do not depend on their order.
const HostileCase kCases[] = {
    {"the settings file a link to someone else's file: read, never written through; the program ends",
     [](const Place& p) {
       fs::create_symlink(p.outside, p.dir / "DORaz.dat");
       Played r = playTwoBoards(p.dir);
       return outsideKept(p) + (r.ended && r.code == 1 ? "" : "the program did not end with status 1\n") +
              expectIn("the message", r.failure, "DORaz.dat: is a symbolic link; the game writes no file through a link");
     }},
    {"the settings file a link to nowhere: refused, nothing made where it points",
     [](const Place& p) {
       // The folder the link points into exists, so creating a file through the link would succeed
       // and leave this target behind.
       fs::path target = p.outside.parent_path() / "made-by-the-game";
       fs::create_symlink(target, p.dir / "DORaz.dat");
       Played r = playTwoBoards(p.dir);
       // The first piece is made a std::string because two C strings cannot be joined with +.
       return std::string(fs::exists(target) ? "the link's target was made\n" : "") +
              (r.ended && r.code == 1 ? "" : "the program did not end with status 1\n") +
              expectIn("the message", r.failure, "DORaz.dat: is a symbolic link");
     }},
    {"the history a link to someone else's file: nothing appended through it, the game goes on",
     [](const Place& p) {
       fs::create_symlink(p.outside, p.dir / kHistoryFile);
       Played r = playTwoBoards(p.dir);
       // Unlike a linked settings file, which ends the program with status 1, a linked history
       // must leave the game running.
       return outsideKept(p) + (r.secondBoard && !r.ended ? "" : "the game did not go on\n");
     }},
    {"the report's file a link: refused with one line, nothing written through it",
     [](const Place& p) {
       fs::create_symlink(p.outside, p.dir / "rezultatai.html");
       std::ostringstream out, err;
       // No output path is given, so the report goes to its default name, which is where the link
       // stands.
       int code = writeReport({p.dir, std::nullopt, false}, out, err);
       return outsideKept(p) + (code == 1 ? "" : "the report was written\n") +
              expectIn("stderr", err.str(), "rezultatai.html: cannot write the report: is a symbolic link");
     }},
    {"a link planted under a temporary name: the migration writes its own file, not through it",
     [](const Place& p) {
       // A history in the earlier form makes the append rewrite the whole file instead of adding
       // to its end, and that rewrite is what needs a temporary file.
       writeText(p.dir / kHistoryFile, earlierHistory());
       fs::create_symlink(p.outside, p.dir / "rezultatai.csv.tmp");
       BoardResult r;
       r.started = "2026-01-05T10:00:00+01:00";
       r.level = 1;
       r.layout = "split";
       r.findMillis.fill(1);
       std::string problem;
       std::vector<std::string> problems;
       bool ok = appendTables(p.dir, {{kHistoryFile, historyHeader(), historyRow(r)}}, problems);
       if (!problems.empty()) problem = problems.front();
       // The row count of 2 covers the migrated row and the new one. The link test is separate
       // because a planted link renamed into place would leave the history itself a link.
       return outsideKept(p) + (ok ? "" : "not appended: " + problem + "\n") +
              (fs::is_symlink(p.dir / kHistoryFile) ? "the link was renamed over the history\n" : "") +
              (historyRows(p.dir / kHistoryFile) == 2 ? "" : "the history does not hold both rows\n");
     }},
    {"the history a FIFO: --results refuses it at once, naming it",
     [](const Place& p) {
       ::mkfifo((p.dir / kHistoryFile).c_str(), 0644);
       // Opening a FIFO for reading blocks until a writer comes, and none does here, so a missing
       // refusal shows as a killed child.
       return inChild([&] {
         std::ostringstream out, err;
         printResults({p.dir}, ResultsFormat::Text, out, err);
         return expectIn("the output", out.str() + err.str(), "is a FIFO, not a regular file");
       });
     }},
    {"the history a link to /dev/zero: --results and --report refuse it, no memory eaten",
     [](const Place& p) {
       // /dev/zero has no end of file, so a reader that takes the whole file would grow until the
       // child's memory limit or alarm stops it.
       fs::create_symlink("/dev/zero", p.dir / kHistoryFile);
       return inChild([&] {
         std::ostringstream out, err, rout, rerr;
         printResults({p.dir}, ResultsFormat::Text, out, err);
         // The report gets an ordinary output path of its own, so a refusal can only concern the
         // history it reads.
         writeReport({p.dir, p.dir / "r.html", false}, rout, rerr);
         return expectIn("--results", out.str() + err.str(), "is a device, not a regular file") +
                expectIn("--report", rerr.str(), "is a device, not a regular file");
       });
     }},
    {"a picture a FIFO in the per-user directory: the start names it and does not hang",
     [](const Place& p) {
       fs::path user = p.outside.parent_path() / "user" / "zorvandeliskas";
       fs::create_directories(user);
       ::mkfifo((user / "Bixm2.dat").c_str(), 0644);
       return inChild([&] {
         GameDirectoryChoice choice{user, "per-user", true};
         std::string problem = prepareGameDirectory(choice, generatedDataDirectory());
         return expectIn("the problem", problem, "Bixm2.dat: is a FIFO, not a regular file: refused");
       });
     }},
    {"the lock held by another program: the game goes on at once, and the rows follow when it is free",
     [](const Place& p) {
       // An flock belongs to the open file description, not to the process. This separate open of
       // the directory therefore shuts out the game's own lock although both run in one process.
       int holder = ::open(p.dir.c_str(), O_RDONLY | O_DIRECTORY);
       ::flock(holder, LOCK_EX);
       // Remains -1 if the callback never runs, which fails the check for 0 as well.
       int rowsWhileHeld = -1;
       Played r = playTwoBoards(p.dir, [&](Rig&) {
         rowsWhileHeld = historyRows(p.dir / kHistoryFile);
         ::close(holder);  // released: the next board's rows take the waiting ones along
       });
       int rows = historyRows(p.dir / kHistoryFile);
       return std::string(r.secondBoard ? "" : "the game waited for the lock\n") +
              (rowsWhileHeld == 0 ? "" : "rows were written under another's lock\n") +
              (rows == 3 ? "" : "the history holds " + std::to_string(rows) + " rows, not the 3 boards played\n");
     }},
};

class HostileDirectories : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileDirectories, NothingWrittenOutsideNothingHangs) {
  // The name comes from the parameter's address because `what` is a sentence, and one of them
  // contains slashes, which cannot stand in a file name.
  fs::path root = test::freshDir("hostile", std::to_string(reinterpret_cast<uintptr_t>(&GetParam()) % 100000));
  Place p{root / "game", root / "outside.txt"};
  fs::create_directories(p.dir);
  copyPictureFiles({}, p.dir);
  writeText(p.outside, kOutsideText);
  EXPECT_EQ(GetParam().run(p), "") << GetParam().what;
  fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileDirectories, ::testing::ValuesIn(kCases));

// ---- a FIFO, a socket or a device where a whole file goes --------------------------------------

struct NodeKind {
  // Serves as the scratch folder's name and as the suffix of the test's name, so it must keep to
  // letters, digits and underscores.
  const char* what;
  // The phrase that the report, the whole-file write and the journal must each use in their
  // message.
  const char* said;
  bool needsRoot;
  std::function<bool(const fs::path&)> make;
};

class NotARegularFile : public ::testing::TestWithParam<NodeKind> {};

// Every write that renames a finished file into place (the report, the dictionary beside it, the
// settings, a copied picture) and the journal's making refuse it, name it, and leave it as it was.
TEST_P(NotARegularFile, IsRefusedAndLeftInPlace) {
  const NodeKind& kind = GetParam();
  if (kind.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "making a device node needs the rights of root";
  fs::path dir = test::freshDir("notregular", kind.what);
  fs::path node = dir / kReportFile;
  ASSERT_TRUE(kind.make(node)) << kind.what << ": " << std::strerror(errno);
  // lstat looks at the name itself without following a link, so a link put in the node's place
  // would show as a change of type.
  struct stat before {};
  ASSERT_EQ(::lstat(node.c_str(), &before), 0);
  // The three writers run one after another on the same node, so each must leave it intact for the
  // next.
  const std::function<std::string()> writes[] = {
      [&] {
        std::ostringstream out, err;
        int code = writeReport({dir, node, false}, out, err);
        return (code == 1 ? "" : "--report wrote it\n") +
               expectIn("--report", err.str(), node.string() + ": cannot write the report: " + kind.said +
                                                    "; the game replaces only a regular file");
      },
      [&] {
        std::string problem;
        bool written = replaceFileWhole(node, "text\n", problem);
        return (written ? "a whole-file write replaced it\n" : "") + expectIn("the problem", problem, kind.said);
      },
      [&] {
        Journal journal(dir, kReportFile);
        bool written = journal.append("text\n");
        return (written ? "the journal was made over it\n" : "") +
               expectIn("the journal's problem", journal.problem(), kind.said);
      },
  };
  for (const auto& write : writes) {
    EXPECT_EQ(write(), "") << kind.what;
    struct stat after {};
    ASSERT_EQ(::lstat(node.c_str(), &after), 0) << kind.what << ": gone";
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << kind.what << ": replaced";
    // A node removed and made again can have the same type; the inode number helps to tell it from
    // the first one.
    EXPECT_EQ(after.st_ino, before.st_ino) << kind.what << ": replaced";
    EXPECT_EQ(after.st_rdev, before.st_rdev) << kind.what;
  }
  // Nothing made beside it: no dictionary, no temporary file left.
  std::vector<std::string> entries;
  for (const auto& e : fs::directory_iterator(dir)) entries.push_back(e.path().filename().string());
  EXPECT_EQ(entries, std::vector<std::string>{kReportFile}) << kind.what;
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NotARegularFile,
    ::testing::Values(
        NodeKind{"fifo", "is a FIFO, not a regular file", false,
                 [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; }},
        NodeKind{"socket", "is a socket, not a regular file", false,
                 [](const fs::path& p) {
                   int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                   sockaddr_un address{};
                   address.sun_family = AF_UNIX;
                   // The path and its closing zero must fit into sun_path, so a path just as long
                   // as the array is already too long.
                   if (fd < 0 || p.string().size() >= sizeof address.sun_path) return false;
                   std::strcpy(address.sun_path, p.c_str());
                   bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
                   ::close(fd);  // the socket's name stays in the directory
                   return bound;
                 }},
        // Made like /dev/full, in the scratch folder only.
        NodeKind{"device", "is a device, not a regular file", true,
                 [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) == 0; }}),
    [](const ::testing::TestParamInfo<NodeKind>& info) { return std::string(info.param.what); });

// ---- a full disk --------------------------------------------------------------------------------

// A small tmpfs when this runs as root; else a file size limit makes the same short writes.
struct SmallDisk {
  fs::path dir;
  // Tells the destructor whether there is a mount to undo, and the tests which way of running out
  // of room to use.
  bool mounted = false;
  explicit SmallDisk(const fs::path& at) : dir(at) {
    fs::create_directories(dir);
    mounted = ::geteuid() == 0 && ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k") == 0;
  }
  ~SmallDisk() {
    if (mounted) ::umount(dir.c_str());
  }
};

TEST(HostileDirectoriesFullDisk, ARowIsWholeOrAbsentAndNothingIsDropped) {
  fs::path root = test::freshDir("hostile", "full");
  std::string failure = inChild([&] {
    SmallDisk disk(root / "disk");
    std::string f;
    AppendOptions noWait{0, true};
    BoardResult r;
    r.started = "2026-01-05T10:01:08+00:00";
    r.level = 6;
    r.layout = "split";
    r.findMillis.fill(123456);
    std::vector<std::string> problems;
    // This first append makes the file and its header, so the next one has only rows to add and
    // `before` is the exact content it must leave behind.
    if (!appendTables(disk.dir, {{kHistoryFile, historyHeader(), historyRow(r)}}, problems, noWait))
      return std::string("the first row was not written\n");
    // The disk fills up; what is left (the slack of the file's last page) takes part of the rows.
    std::string before = test::readAll(disk.dir / kHistoryFile);
    if (disk.mounted) {
      int filler = ::open((disk.dir / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
      std::string block(4096, 'x');
      while (::write(filler, block.data(), block.size()) > 0) {
      }
      ::close(filler);
    } else {
      // Going over the size limit raises SIGXFSZ, which would kill the child; with the signal
      // ignored the write fails with an error instead.
      std::signal(SIGXFSZ, SIG_IGN);
      // Leaves 100 bytes of room. The 124 commas of a row alone need more, so the limit falls
      // inside the first new row.
      struct rlimit size {static_cast<rlim_t>(before.size() + 100), static_cast<rlim_t>(before.size() + 100)};
      ::setrlimit(RLIMIT_FSIZE, &size);
    }
    std::string rows;
    // Twelve rows with a hundred six-digit times each come to over 8,000 bytes, more than the free
    // end of a 4,096-byte page can take.
    for (int i = 0; i < 12; ++i) rows += historyRow(r);
    problems.clear();
    bool ok = appendTables(disk.dir, {{kHistoryFile, historyHeader(), rows}}, problems, noWait);
    std::string after = test::readAll(disk.dir / kHistoryFile);
    if (ok) f += "a row was written to a full disk\n";
    // Comparing the whole content demands that a partly written row is taken out again, not just
    // that the append reports failure.
    if (after != before) f += "the full disk left " + std::to_string(after.size() - before.size()) + " bytes of a row\n";
    return f;
  });
  EXPECT_EQ(failure, "");
  ::umount((root / "disk").c_str());  // left mounted by a child that failed
  // With an error code remove_all does not throw if a mount is still in the way.
  std::error_code ec;
  fs::remove_all(root, ec);
}

// ---- a read-only directory ---------------------------------------------------------------------

TEST(HostileDirectoriesReadOnly, RowsWaitUntilTheDirectoryTakesThemAgain) {
  fs::path root = test::freshDir("hostile", "readonly");
  std::string failure = inChild([&] {
    SmallDisk disk(root / "disk");
    // A skip declared in the child would not reach the parent's test, so the word travels back as
    // the result and is turned into a skip there.
    if (!disk.mounted) return std::string("skip");
    copyPictureFiles({}, disk.dir);
    int rowsWhileReadOnly = -1;
    // The callbacks run in the opposite order to their listing: the second lays the read-only view
    // over the directory on the first board, and the first counts the rows and takes the view off
    // again after the second board appears.
    Played r = playTwoBoards(
        disk.dir,
        [&](Rig&) {
          rowsWhileReadOnly = historyRows(disk.dir / kHistoryFile);
          ::umount(disk.dir.c_str());
        },
        // A read-only view of the directory laid over it: what is open stays open.
        [&](Rig&) {
          ::mount(disk.dir.c_str(), disk.dir.c_str(), nullptr, MS_BIND, nullptr);
          ::mount(nullptr, disk.dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
        });
    int rows = historyRows(disk.dir / kHistoryFile);
    std::istringstream presses(test::readAll(disk.dir / kPressLogFile));
    int pressRows = 0;
    // Counts the press rows alone; exactly one is expected, so a press that was lost or written
    // twice while the directory was read-only is noticed.
    for (std::string line; std::getline(presses, line);) pressRows += line.find(",press,") != std::string::npos;
    return std::string(r.secondBoard && !r.ended ? "" : "the game did not go on\n") +
           (rowsWhileReadOnly == 0 ? "" : "a row was written to a read-only directory\n") +
           (rows == 3 ? "" : "the history holds " + std::to_string(rows) + " rows, not the 3 boards played\n") +
           (pressRows == 1 ? "" : "the press log holds " + std::to_string(pressRows) + " presses, not 1\n");
  });
  ::umount((root / "disk").c_str());
  ::umount((root / "disk").c_str());
  std::error_code ec;
  fs::remove_all(root, ec);
  // Comes after the unmounting and removal because GTEST_SKIP returns from the test at once.
  if (failure == "skip") GTEST_SKIP() << "mounting a file system needs the rights of root";
  EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace zv
