// Damaged, missing and odd data files, each read by the screen that uses it: the game asks
// whether to go on, goes on, or ends naming the file and the problem. Never a crash or a hang.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "board/buttons.h"
#include "fuzz/fuzz_checks.h"
#include "fuzz/record_checks.h"
#include "menus/start_screen.h"
#include "platform/host/diagnostics.h"
#include "results/history.h"
#include "tests/support/rig.h"
#include "tests/support/start_screen_rig.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// A colour none of the game's own pictures uses, so every pixel of it on the screen is ours.
constexpr int kOurColour = 13;
constexpr uintmax_t kHugeBytes = uintmax_t{50} << 20;
constexpr uid_t kNobody = 65534;
constexpr int kMissingFileTone = 4000;

struct Point {
  int x, y;
};

// ---- game directories and files -----------------------------------------------------------------

// A game directory with the game's own files, open to every user so that a run without the
// rights of root can create files in it.
struct GameDir {
  fs::path path;
  GameDir() {
    static int counter = 0;
    path = fs::temp_directory_path() / ("zv-bad-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(path);
    fs::create_directories(path);
    copyPictureFiles({}, path);
    fs::permissions(path, fs::perms::all);
  }
  ~GameDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path operator/(const std::string& name) const { return path / name; }
};

void writeFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// `head`, then a hole up to kHugeBytes: reads as NUL bytes, costs no disk.
void writeSparse(const fs::path& p, const std::string& head) {
  writeFile(p, head);
  fs::resize_file(p, kHugeBytes);
}

// `head`, then ",0" until the file is kHugeBytes long: every byte real text.
void writeDense(const fs::path& p, const std::string& head) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << head;
  std::string block;
  for (int i = 0; i < 32768; ++i) block += ",0";
  for (uintmax_t written = head.size(); written < kHugeBytes; written += block.size()) out << block;
}

// "Bixm1.dat" -> "bIXM1.DAT"
std::string otherCase(std::string name) {
  for (char& c : name) {
    auto u = static_cast<unsigned char>(c);
    c = static_cast<char>(std::isupper(u) ? std::tolower(u) : std::toupper(u));
  }
  return name;
}

// How a case puts its file in place.
enum class Form { Text, Missing, Directory, ReadOnly, Unreadable, SparseHuge, DenseHuge, OtherCase };

// Root may read and write anything: these cases run as an ordinary user.
bool needsOrdinaryUser(Form f) { return f == Form::ReadOnly || f == Form::Unreadable; }
bool isHuge(Form f) { return f == Form::SparseHuge || f == Form::DenseHuge; }

void putFile(const GameDir& dir, const std::string& name, Form form, const std::string& text) {
  fs::path p = dir / name;
  fs::remove(p);
  switch (form) {
    case Form::Text: writeFile(p, text); break;
    case Form::Missing: break;
    case Form::Directory: fs::create_directory(p); break;
    case Form::ReadOnly:
      writeFile(p, text);
      fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      break;
    case Form::Unreadable:
      writeFile(p, text);
      fs::permissions(p, fs::perms::none);
      break;
    case Form::SparseHuge: writeSparse(p, text); break;
    case Form::DenseHuge: writeDense(p, text); break;
    case Form::OtherCase: writeFile(dir / otherCase(name), text); break;
  }
}

// ---- running as an ordinary user ----------------------------------------------------------------

// Root reads any file; the permission cases need a process that cannot.
bool canLeaveRoot() {
  if (::geteuid() != 0) return true;
  pid_t child = ::fork();
  if (child == 0) std::_Exit(::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 ? 0 : 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs `check` in a child without the rights of root; `check` gives "" or what went wrong.
void expectAsOrdinaryUser(const std::function<std::string()>& check) {
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
          std::_Exit(2);
        std::string failure = check();
        std::fputs(failure.c_str(), stderr);
        std::_Exit(failure.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Runs `check` here, or as an ordinary user when the case needs it; false when it was skipped.
bool runCheck(bool asOrdinaryUser, const std::function<std::string()>& check) {
  if (!asOrdinaryUser) {
    std::string failure = check();
    EXPECT_EQ(failure, "");
    return true;
  }
  if (!canLeaveRoot()) return false;
  expectAsOrdinaryUser(check);
  return true;
}

std::string mismatch(const std::string& what, const std::string& got, const std::string& want) {
  return got == want ? "" : what + ": got \"" + got + "\", want \"" + want + "\"\n";
}
std::string mismatch(const std::string& what, long got, long want) {
  return got == want ? "" : what + ": got " + std::to_string(got) + ", want " + std::to_string(want) + "\n";
}

// Resident memory, from the second field of /proc/self/statm (pages).
double residentBytes() {
  std::ifstream statm("/proc/self/statm");
  double size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

// A reader that kept a huge file in memory would grow by its size.
std::string memoryGrowth(double before) {
  constexpr double kAllowance = 16 << 20;
  double grown = residentBytes() - before;
  return grown < kAllowance ? "" : "memory grew by " + std::to_string(grown / (1 << 20)) + " MB\n";
}

// ---- the start screen, alone ------------------------------------------------------------------

// The start screen as the session runs it, on a prepared game directory.
struct StartScreenRun : StartScreenRig {
  explicit StartScreenRun(const GameDir& dir) : StartScreenRig(RigOptions{.directory = dir.path}) {}
  size_t questions() {
    const auto& tones = rig.backend().tones();
    return static_cast<size_t>(std::count_if(tones.begin(), tones.end(),
                                             [](const ToneRecord& t) { return t.frequency == kMissingFileTone; }));
  }
  // Lets the screen run until it asks, ends, or `seconds` pass; true when it asked.
  bool runUntilAskedOrEnded(double seconds) {
    size_t before = questions();
    rig.runUntil([&] { return rig.ended() || questions() > before; }, seconds);
    return questions() > before;
  }
  int pixelsOf(int colour) {
    int n = 0;
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x) n += rig.screen().readPixel(x, y) == colour;
    return n;
  }
};

// ---- picture files ------------------------------------------------------------------------------

// Where each picture file is read and where its top-left corner lands on the screen (the start
// screen places its pictures itself; the dialogs draw theirs where the file says).
enum class Reader { StartScreen, OptionsPage, QuitDialog, Countdown };
struct PictureUse {
  const char* name;
  Reader reader;
  Point at;
};
constexpr PictureUse kPictureUses[] = {
    {"Bixm1.dat", Reader::StartScreen, {26, 22}}, {"Bixm2.dat", Reader::OptionsPage, {254, 86}},
    {"Bixm3.dat", Reader::OptionsPage, {140, 86}}, {"Bixm4.dat", Reader::OptionsPage, {254, 175}},
    {"Bixklau.dat", Reader::QuitDialog, {160, 140}}, {"BIXekm.dat", Reader::Countdown, {70, 66}},
};

// Columns of 4 pixels for small pictures, of 100 for large ones, so both fit on the screen.
int columnHeight(int count) { return count > 100 ? 100 : 4; }

// A picture of `count` pixels at `at`: its first column and one pixel more in colour 0, the rest
// in our colour, and three pixels more than the count, which the reader must drop.
std::string pictureText(int count, Point at) {
  int h = columnHeight(std::max(count, 0));
  int pixels = std::max(count, 6) + 3;
  std::ostringstream s;
  s << "0," << count << "," << at.x << "," << at.x + 400 << "," << at.y << "," << at.y + h - 1 << ",-" << h + 1
    << ",0,-" << pixels - h - 1 << "," << kOurColour;
  return s.str();
}

// The screen position of pixel k of such a picture.
Point pixelOf(int k, int count, Point at) {
  int h = columnHeight(count);
  return {at.x + (k - 1) / h, at.y + (k - 1) % h};
}

// What a case must give.
enum class Outcome {
  Drawn,  // the first `count` pixels shown, the ones after them dropped
  Empty,  // nothing drawn, no question
  Asked,  // the missing-file question; after "t" the screen goes on without the picture
  Fails,  // the program ends with exit status 1 and "<file>: <problem>"
};

struct PictureCase {
  const char* what;
  Form form;
  std::string (*text)(Point at);
  Outcome outcome;
  int count = 0;        // Drawn
  std::string problem;  // Fails
};

const std::vector<PictureCase>& pictureCases() {
  static const std::vector<PictureCase> cases = {
      {"empty", Form::Text, [](Point) { return std::string(); }, Outcome::Asked, 0, ""},
      {"missing", Form::Missing, nullptr, Outcome::Asked, 0, ""},
      {"count 0", Form::Text, [](Point at) { return pictureText(0, at); }, Outcome::Asked, 0, ""},
      {"count 3", Form::Text, [](Point at) { return pictureText(3, at); }, Outcome::Asked, 0, ""},
      {"count 5", Form::Text, [](Point at) { return pictureText(5, at); }, Outcome::Empty, 0, ""},
      {"count 6", Form::Text, [](Point at) { return pictureText(6, at); }, Outcome::Drawn, 6, ""},
      {"count 32767", Form::Text, [](Point at) { return pictureText(32767, at); }, Outcome::Drawn, 32767, ""},
      {"count 32768", Form::Text, [](Point at) { return pictureText(32768, at); }, Outcome::Fails, 0,
       "picture count out of range"},
      {"negative count", Form::Text, [](Point at) { return pictureText(-6, at); }, Outcome::Asked, 0, ""},
      {"text that is not a number", Form::Text, [](Point) { return std::string("picture of a cat\r\n"); },
       Outcome::Fails, 0, "item 1 is not a number: \"picture\""},
      {"a run without its colour", Form::Text, [](Point at) { return pictureText(6, at) + ",-4"; }, Outcome::Fails,
       0, "reading past the end of the file"},
      {"ends right after the header", Form::Text, [](Point) { return std::string("0,6,10,20,10,12"); },
       Outcome::Fails, 0, "reading past the end of the file"},
      {"binary garbage", Form::Text, [](Point) { return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16); },
       Outcome::Fails, 0, "item 1 is not a number: \"?PNG\""},
      {"50 MB, a hole after the header", Form::SparseHuge, [](Point at) { return pictureText(6, at); },
       Outcome::Fails, 0, "item 10 is longer than 256 characters: \"13" + std::string(18, '?') + "...\""},
      {"50 MB of pixels beyond the count", Form::DenseHuge, [](Point at) { return pictureText(6, at); },
       Outcome::Drawn, 6, ""},
      {"a directory in its place", Form::Directory, nullptr, Outcome::Fails, 0, "cannot open: Is a directory"},
      {"read-only", Form::ReadOnly, [](Point at) { return pictureText(6, at); }, Outcome::Drawn, 6, ""},
      {"no read permission", Form::Unreadable, [](Point at) { return pictureText(6, at); }, Outcome::Fails, 0,
       "cannot open: Permission denied"},
      {"name in other letter case", Form::OtherCase, [](Point at) { return pictureText(6, at); }, Outcome::Drawn, 6, ""},
  };
  return cases;
}

// Opens the screen that reads the picture; answers its question with "t" if it asks.
struct PictureVisit {
  bool asked = false;
};

PictureVisit visitPicture(StartScreenRun& s, Reader reader) {
  PictureVisit v;
  if (reader == Reader::StartScreen) {
    v.asked = s.runUntilAskedOrEnded(4);
  } else {
    s.rig.run(4);
    if (reader == Reader::OptionsPage) s.rig.key("N");
    if (reader == Reader::QuitDialog) s.rig.key("B");
    // The countdown opens after five idle minutes.
    v.asked = s.runUntilAskedOrEnded(reader == Reader::Countdown ? 305 : 4);
  }
  if (v.asked) {
    s.rig.key("t");
    s.rig.run(3);
  }
  return v;
}

std::string checkPictureCase(const GameDir& dir, const PictureUse& use, const PictureCase& c) {
  double before = residentBytes();
  StartScreenRun s(dir);
  PictureVisit v = visitPicture(s, use.reader);
  std::string f;
  if (isHuge(c.form)) f += memoryGrowth(before);
  f += mismatch("asked", v.asked, c.outcome == Outcome::Asked);
  if (c.outcome == Outcome::Fails) {
    f += mismatch("ended", s.rig.ended(), true);
    f += mismatch("exit status", s.rig.exitCode(), 1);
    f += mismatch("message", s.rig.failure(), std::string(use.name) + ": " + c.problem);
    return f;
  }
  f += mismatch("ended", s.rig.ended(), false);
  if (!s.rig.failure().empty()) f += "failure: " + s.rig.failure() + "\n";
  if (c.outcome == Outcome::Drawn) {
    Point last = pixelOf(c.count, c.count, use.at), dropped = pixelOf(c.count + 1, c.count, use.at);
    f += mismatch("colour of the last pixel", s.rig.screen().readPixel(last.x, last.y), kOurColour);
    f += mismatch("a dropped pixel drawn", s.rig.screen().readPixel(dropped.x, dropped.y) == kOurColour, false);
  } else {
    f += mismatch("pixels of the picture", s.pixelsOf(kOurColour), 0);
  }
  if (c.form == Form::Missing) {
    f += mismatch("created", fs::is_regular_file(dir / use.name), true);
    f += mismatch("created empty", static_cast<long>(readFile(dir / use.name).size()), 0);
  }
  return f;
}

// The cases of each table below that need an ordinary user (a file that cannot be read or
// written, which root reads and writes all the same) run in a test of their own, skipped where
// this process can neither be one nor become one.
#define ZV_ONLY_AS_AN_ORDINARY_USER() \
  if (!canLeaveRoot()) GTEST_SKIP() << "cannot run without the rights of root"

void pictureFileCases(bool ordinaryUser) {
  for (const PictureUse& use : kPictureUses) {
    for (const PictureCase& c : pictureCases()) {
      if (needsOrdinaryUser(c.form) != ordinaryUser) continue;
      // Reading 50 MB of text takes seconds and is the same reader for every file: once will do.
      if (c.form == Form::DenseHuge && &use != &kPictureUses[0]) continue;
      SCOPED_TRACE(std::string(use.name) + ", " + c.what);
      GameDir dir;
      putFile(dir, use.name, c.form, c.text ? c.text(use.at) : std::string());
      runCheck(ordinaryUser, [&] { return checkPictureCase(dir, use, c); });
    }
  }
}

TEST(BadInputs, PictureFiles) { pictureFileCases(false); }

TEST(BadInputs, PictureFilesAsAnOrdinaryUser) {
  ZV_ONLY_AS_AN_ORDINARY_USER();
  pictureFileCases(true);
}

TEST(BadInputs, MissingPictureAnsweredNoEndsWithStatusZero) {
  GameDir dir;
  fs::remove(dir / "Bixm1.dat");
  StartScreenRun s(dir);
  ASSERT_TRUE(s.runUntilAskedOrEnded(4));
  s.rig.key("n");
  s.rig.run(1);
  EXPECT_TRUE(s.rig.ended());
  EXPECT_EQ(s.rig.exitCode(), 0);
  EXPECT_EQ(s.rig.failure(), "");
}

// ---- the face strip -----------------------------------------------------------------------------

// A strip of `numbers` numbers; every third lit with `lit`.
std::string stripText(int numbers, const std::string& lit = "1") {
  std::string text;
  for (int i = 0; i < numbers; ++i) text += (i ? "," : "") + (i % 3 ? std::string("0") : lit);
  return text;
}

struct StripCase {
  const char* what;
  Form form;
  std::string text;
  std::string problem;  // "" when the strip slides out and is wiped
};

void faceStripCases(bool ordinaryUser) {
  constexpr int kColumns = 17;
  const std::vector<StripCase> cases = {
      {"empty", Form::Text, "", "reading past the end of the file"},
      {"missing", Form::Missing, "", "cannot open: No such file or directory"},
      {"3 numbers", Form::Text, stripText(3), "reading past the end of the file"},
      {"values 3, 5, 6, 32767, 32768 and -1 are lit", Form::Text,
       "3,5,6,32767,32768,-1," + stripText(kColumns * 5 - 6), ""},
      {"text that is not a number", Form::Text, "strip", "item 1 is not a number: \"strip\""},
      {"binary garbage", Form::Text, std::string("\x7f" "ELF\x02\x01\x01\0", 8),
       "item 1 is not a number: \"?ELF????\""},
      {"the widest strip", Form::Text, stripText(kColumns * 637), ""},
      {"wider than the screen", Form::Text, stripText(kColumns * 641),
       "the strip is wider than the screen (more than 10829 numbers)"},
      {"50 MB of numbers", Form::DenseHuge, "0", "the strip is wider than the screen (more than 10829 numbers)"},
      {"50 MB, a hole after one number", Form::SparseHuge, "1,",
       "item 2 is longer than 256 characters: \"" + std::string(20, '?') + "...\""},
      {"a directory in its place", Form::Directory, "", "cannot open: Is a directory"},
      {"no read permission", Form::Unreadable, stripText(kColumns * 5), "cannot open: Permission denied"},
      {"name in other letter case", Form::OtherCase, stripText(kColumns * 5), ""},
  };
  for (const StripCase& c : cases) {
    if (needsOrdinaryUser(c.form) != ordinaryUser) continue;
    SCOPED_TRACE(c.what);
    GameDir dir;
    putFile(dir, "Bixku.dat", c.form, c.text);
    runCheck(ordinaryUser, [&] {
      double before = residentBytes();
      StartScreenRun s(dir);
      s.rig.run(4);
      s.rig.click(606, 446);  // the face
      s.rig.runUntil([&] { return s.rig.ended(); }, 30);
      std::string f;
      if (isHuge(c.form)) f += memoryGrowth(before);
      if (!c.problem.empty()) {
        f += mismatch("exit status", s.rig.ended() ? s.rig.exitCode() : -2, 1);
        f += mismatch("message", s.rig.failure(), "Bixku.dat: " + c.problem);
        return f;
      }
      f += mismatch("ended", s.rig.ended(), false);
      f += mismatch("last tone", static_cast<long>(s.rig.backend().tones().back().frequency), 2500);
      for (int x = 527; x <= 583; ++x)
        for (int y = 440; y <= 456; ++y)
          if (s.rig.screen().readPixel(x, y) != 8) return f + "the strip was not wiped\n";
      return f;
    });
  }
}

TEST(BadInputs, FaceStrip) { faceStripCases(false); }

TEST(BadInputs, FaceStripAsAnOrdinaryUser) {
  ZV_ONLY_AS_AN_ORDINARY_USER();
  faceStripCases(true);
}

// ---- the settings file --------------------------------------------------------------------------

std::string int16Bytes(int16_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((static_cast<uint16_t>(v) >> 8) & 0xFF)};
}

// A settings file of `size` bytes holding the two values, the rest `filler`.
std::string settingsBytes(int16_t analysis, int16_t layout, size_t size = 130, char filler = '\0') {
  std::string b(size, filler);
  b.replace(0, 2, int16Bytes(analysis));
  b.replace(128, 2, int16Bytes(layout));
  return b;
}

// `before` with the two values written and nothing else changed.
std::string afterWrites(std::string before, int16_t analysis, int16_t layout) {
  if (before.size() < 130) before.resize(130, '\0');
  before.replace(0, 2, int16Bytes(analysis));
  before.replace(128, 2, int16Bytes(layout));
  return before;
}

struct SettingsCase {
  const char* what;
  Form form;
  std::string bytes;
  int16_t analysis, layout;       // as read on entry
  std::string keys;               // on the options page, before "3" leaves
  int16_t analysisAfter, layoutAfter;
  std::string problem;            // "" when the screen is left and the file written
  bool failsOnEntry = false;
};

int plusPixels(const Screen& s, int x, int y) {
  int n = 0;
  for (int dx = 0; dx <= 10; ++dx)
    for (int dy = 0; dy <= 13; ++dy) n += s.readPixel(x + dx, y + dy) == 7;
  return n;
}

void settingsFileCases(bool ordinaryUser) {
  const std::vector<SettingsCase> cases = {
      {"missing", Form::Missing, "", 0, 0, "", 0, 0, ""},
      {"one byte", Form::Text, "\x01", 1, 0, "", 1, 0, ""},
      {"129 bytes", Form::Text, settingsBytes(0, 0x0301).substr(0, 129), 0, 1, "", 0, 1, ""},
      {"1 MB", Form::Text, settingsBytes(1, 1, 1 << 20, '\x55'), 1, 1, "A", 0, 1, ""},
      {"analysis 5, layout -1", Form::Text, settingsBytes(5, -1), 5, -1, "", 5, -1, ""},
      {"analysis 5 switched", Form::Text, settingsBytes(5, -1), 5, -1, "A", 0, -1, ""},
      {"32767 both", Form::Text, settingsBytes(32767, 32767), 32767, 32767, "L", 32767, 1, ""},
      {"read-only", Form::ReadOnly, settingsBytes(1, 0), 1, 0, "E", 1, 0, "cannot write: Permission denied"},
      {"no permission at all", Form::Unreadable, settingsBytes(1, 0), 0, 0, "", 0, 0, "cannot open: Permission denied",
       true},
      {"a directory in its place", Form::Directory, "", 0, 0, "", 0, 0, "cannot open: Is a directory", true},
      {"name in other letter case", Form::OtherCase, settingsBytes(1, 1), 1, 1, "E", 1, 0, ""},
  };
  for (const SettingsCase& c : cases) {
    if (needsOrdinaryUser(c.form) != ordinaryUser) continue;
    SCOPED_TRACE(c.what);
    GameDir dir;
    putFile(dir, "DORaz.dat", c.form, c.bytes);
    fs::path file = dir / (c.form == Form::OtherCase ? otherCase("DORaz.dat") : "DORaz.dat");
    runCheck(ordinaryUser, [&] {
      StartScreenRun s(dir);
      s.rig.run(4);
      std::string f;
      if (c.failsOnEntry) {
        f += mismatch("exit status", s.rig.ended() ? s.rig.exitCode() : -2, 1);
        return f + mismatch("message", s.rig.failure(), "DORaz.dat: " + c.problem);
      }
      if (c.form == Form::Missing) f += mismatch("created empty on entry", static_cast<long>(fs::file_size(file)), 0);
      f += mismatch("analysis read", s.g().analysisOn, c.analysis);
      f += mismatch("layout read", s.g().layoutMode, c.layout);
      s.rig.key("N");
      s.rig.run(2);
      f += mismatch("analysis mark", plusPixels(s.rig.screen(), 147, 129) > 0, c.analysis == 1);
      f += mismatch("L mark", plusPixels(s.rig.screen(), 147, 161) > 0, c.layout == 1);
      f += mismatch("E mark", plusPixels(s.rig.screen(), 147, 193) > 0, c.layout != 1);
      s.rig.type(c.keys + "3");
      s.rig.run(1);
      if (!c.problem.empty()) {
        f += mismatch("exit status", s.rig.ended() ? s.rig.exitCode() : -2, 1);
        f += mismatch("message", s.rig.failure(), "DORaz.dat: " + c.problem);
        return f + mismatch("file kept", readFile(file), c.bytes);
      }
      f += mismatch("left the screen", s.returned, true);
      f += mismatch("level", s.g().level, 3);
      std::string after = readFile(file);
      std::string want = afterWrites(c.bytes, c.analysisAfter, c.layoutAfter);
      f += mismatch("file size", static_cast<long>(after.size()), static_cast<long>(want.size()));
      if (after != want) f += "the file holds other bytes than the two values written\n";
      f += mismatch("one settings file", std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 8);
      return f;
    });
  }
}

TEST(BadInputs, SettingsFile) { settingsFileCases(false); }

TEST(BadInputs, SettingsFileAsAnOrdinaryUser) {
  ZV_ONLY_AS_AN_ORDINARY_USER();
  settingsFileCases(true);
}

// ---- the results history ------------------------------------------------------------------------

// Collects what is written to the standard error while it lives (the death tests that run the
// cases as an ordinary user read it themselves, so gtest's own capture cannot be used there).
class StderrCatcher {
 public:
  StderrCatcher() : path_(fs::temp_directory_path() / ("zv-stderr-" + std::to_string(::getpid()))) {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    int fd = ::open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~StderrCatcher() { finish(); }
  std::string finish() {
    if (saved_ < 0) return "";
    std::cerr.flush();
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
    std::string text = readFile(path_);
    fs::remove(path_);
    return text;
  }

 private:
  fs::path path_;
  int saved_ = -1;
};

// A history that cannot be written costs the record of the board, never the game.
void unwritableHistoryCases(bool ordinaryUser) {
  struct HistoryCase {
    const char* what;
    Form form;
    std::string problem;
  };
  const std::vector<HistoryCase> cases = {
      {"a directory in its place", Form::Directory, "Is a directory"},
      {"read-only", Form::ReadOnly, "Permission denied"},
  };
  for (const HistoryCase& c : cases) {
    if (needsOrdinaryUser(c.form) != ordinaryUser) continue;
    SCOPED_TRACE(c.what);
    GameDir dir;
    putFile(dir, kHistoryFile, c.form, historyHeader());
    runCheck(ordinaryUser, [&] {
      StderrCatcher catcher;
      RigOptions o;
      o.directory = dir.path;
      Rig rig(o);
      auto buttonDrawn = [&](int n) {
        const ButtonRecord& b = rig.game().ButtonTable[n];
        return b.x2 > 0 && rig.screen().readPixel(b.x1 + 1, b.y1 + 1) == 15;
      };
      auto newBoard = [&] { return rig.game().round.foundCount == 0 && buttonDrawn(100); };
      rig.start();
      rig.run(2);
      rig.type("x");
      rig.run(4);
      rig.type("N");
      rig.run(2);
      rig.type("1");
      rig.runUntil(newBoard, 10);
      for (int n = 1; n <= 100; ++n) {
        const ButtonRecord& b = rig.game().ButtonTable[n];
        rig.click((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
      }
      bool next = rig.runUntil([&] { return rig.game().level == 2 && newBoard(); }, 10);
      std::string err = catcher.finish();
      std::string f;
      f += mismatch("ended", rig.ended(), false);
      f += mismatch("next board", next, true);
      f += mismatch("warning", err,
                    "zorvandeliskas: warning: " + (dir / kHistoryFile).string() + ": result not saved: " + c.problem +
                        "\n");
      if (c.form == Form::ReadOnly) f += mismatch("file kept", readFile(dir / kHistoryFile), historyHeader());
      return f;
    });
  }
}

TEST(BadInputs, HistoryThatCannotBeWrittenKeepsTheGameGoing) { unwritableHistoryCases(false); }

TEST(BadInputs, HistoryThatCannotBeWrittenKeepsTheGameGoingAsAnOrdinaryUser) {
  ZV_ONLY_AS_AN_ORDINARY_USER();
  unwritableHistoryCases(true);
}

// ---- fuzz regressions ---------------------------------------------------------------------------

// Every input the fuzzers ever found a fault with, fed again to the same reader and check.
TEST(BadInputs, FuzzRegressionsStayFixed) {
  using Check = std::string (*)(FuzzBench&, const uint8_t*, size_t);
  const std::pair<const char*, Check> targets[] = {
      {"number_reader_fuzz", checkNumberReader},
      {"picture_reader_fuzz", checkPictureReader},
      {"strip_reader_fuzz", checkStripReader},
      {"history_reader_fuzz", checkHistoryReader},
      {"record_reader_fuzz", checkRecordReader},
      {"protocol_reader_fuzz", checkProtocolReader},
      {"table_reader_fuzz", checkTableReader},
      {"journal_recovery_fuzz", checkJournalRecovery},
  };
  fs::path root = fs::path(ZV_SOURCE_DIR) / "fuzz" / "regressions";
  int inputs = 0;
  for (auto [target, check] : targets) {
    if (!fs::is_directory(root / target)) continue;
    FuzzBench bench;
    for (const auto& entry : fs::directory_iterator(root / target)) {
      std::string bytes = readFile(entry.path());
      SCOPED_TRACE(entry.path().string());
      EXPECT_EQ(check(bench, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "");
      ++inputs;
    }
  }
  if (inputs == 0) GTEST_SKIP() << "no fuzz findings kept under " << root;
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// A game directory that cannot be written: every board still ends and the next one starts, each
// table says once per board why it was not written, and the history already there is untouched.
ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN
TEST(BadInputs, AGameDirectoryThatCannotBeWrittenKeepsWhatItHolds) {
  GameDir dir;
  std::string earlier = earlierHistoryHeader() + "2025-12-01T09:00:00+01:00,1,split,700.000,0,";
  for (int n = 1; n <= 100; ++n) earlier += "," + std::to_string(n * 1000);
  earlier += "\r\n";
  writeFile(dir / kHistoryFile, earlier);
  writeFile(dir / "DORaz.dat", std::string(130, '\0'));
  fs::permissions(dir / "DORaz.dat", fs::perms::all);
  fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  bool ran = runCheck(true, [&] {
    StderrCatcher catcher;
    RigOptions o;
    o.directory = dir.path;
    Rig rig(o);
    auto newBoard = [&](int level) {
      const ButtonRecord& b = rig.game().ButtonTable[100];
      return rig.game().level == level && rig.game().events.inPlay() && b.x2 > 0 &&
             rig.screen().readPixel(b.x1 + 1, b.y1 + 1) == 15;
    };
    rig.start();
    rig.run(2);
    rig.type("x");
    rig.run(3);
    rig.type("P");
    bool first = rig.runUntil([&] { return newBoard(1); }, 10);
    rig.type("K");
    bool next = rig.runUntil([&] { return newBoard(2); }, 10);
    std::string err = catcher.finish();
    std::string f;
    f += mismatch("first board", first, true);
    f += mismatch("next board", next, true);
    f += mismatch("ended", rig.ended(), false);
    f += mismatch("history kept", readFile(dir / kHistoryFile), earlier);
    for (const char* name : {kBoardFile, kPressLogFile})
      if (fs::exists(dir / name)) f += std::string(name) + " was made\n";
    // The earlier history cannot be rewritten: its rows would go beside it, which cannot be made either.
    for (const std::string& says : {(dir / kBoardFile).string() + ": result not saved: Permission denied",
                                    (dir / kHistoryFile).string() + ": cannot rewrite under the new header: Permission denied",
                                    (dir / "rezultatai-nauji.csv").string() + ": result not saved: Permission denied"})
      if (err.find(says) == std::string::npos) f += "stderr does not say \"" + says + "\": " + err + "\n";
    return f;
  });
  fs::permissions(dir.path, fs::perms::all);
  if (!ran) GTEST_SKIP() << "cannot run without the rights of root";
}
ZV_STRING_RESTRICT_FALSE_ALARM_END

}  // namespace
}  // namespace zv
