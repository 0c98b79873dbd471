// Plays the browser test's script on the headless backend and writes what the page must show:
// the steps with the click positions of the board it lays out, the button rectangles, a hash
// of every settled screen on the way, and the final frame (attributes and palette).
//
//   headless_script --seed N --pictures DIR --out DIR
//
// Each step waits until the screen has settled (nothing but the clock changed for a second),
// as the browser test waits on the page. Writes OUT/script.json, OUT/frame.bin (640x480
// attributes), OUT/palette.bin (16 x r, g, b, 0-63) and OUT/frame.png. The tones go in as the
// speaker makes them, their starts counted from the first.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "platform/host/files.h"
#include "platform/pc/font.h"
#include "platform/host/game_dir.h"
#include "platform/backends/headless/headless.h"
#include "platform/pc/machine.h"
#include "platform/pc/png.h"
#include "platform/pc/presentation.h"
#include "state/game.h"
#include "session/program.h"

namespace {

namespace fs = std::filesystem;

// The clock of a round, text row 1, columns 1-20: real time, so the page's differs.
constexpr int kClockRight = 20 * 8;
constexpr int kClockBottom = 16;
constexpr double kSettleSeconds = 1.0;
constexpr double kTimeLimitSeconds = 900.0;

struct Step {
  enum class Kind { Key, Click } kind;
  std::string key;  // a key the page types as it stands: a lower-case letter or a digit
  int row = 0;      // the button to click: its row of the button table
  bool quick = false;  // pressed and released at once: both reach the game between two polls
  int x = 0, y = 0;  // filled in when the board is there
  uint32_t settledHash = 0;  // the screen the step was taken on
};

// Title dismissed by a key typed while the page loads; the face button (its strip sounds two
// tones), the help and its second page (three tones back to back), the options page, level 1,
// then the numbers 1 to 3, the last with a click shorter than a poll.
std::vector<Step> script() {
  using K = Step::Kind;
  return {{K::Key, "a"}, {K::Click, {}, zv::cmd::kFace}, {K::Key, "t"}, {K::Key, "?"},
          {K::Key, "x"}, {K::Key, "n"},                  {K::Key, "1"}, {K::Click, {}, 1},
          {K::Click, {}, 2}, {K::Click, {}, 3, true}};
}

// FNV-1a over the attributes outside the clock, then the palette; the page's test computes
// the same.
uint32_t settledScreenHash(const zv::Screen& s) {
  uint32_t h = 2166136261u;
  auto mix = [&h](uint8_t v) { h = (h ^ v) * 16777619u; };
  const uint8_t* p = s.pixels();
  for (int y = 0; y < zv::kScreenHeight; ++y)
    for (int x = 0; x < zv::kScreenWidth; ++x)
      if (y >= kClockBottom || x >= kClockRight) mix(p[y * zv::kScreenWidth + x]);
  for (int a = 0; a < 16; ++a) {
    zv::Rgb6 c = s.palette(a);
    mix(c.r);
    mix(c.g);
    mix(c.b);
  }
  return h;
}

struct ScriptDone {};

class ScriptPlayer {
 public:
  ScriptPlayer(zv::Game& g, zv::HeadlessBackend& be) : g_(g), be_(be), steps_(script()) {}

  // The first step is typed ahead, before the program starts.
  void typeAhead() {
    be_.keyAt(be_.now(), steps_[0].key);
    next_ = 1;
    lastChange_ = be_.now();
  }

  // At every pump: once the screen has settled, the next step, or the end.
  void onPump() {
    double now = be_.now();
    if (g_.scr.generation() != seenGeneration_) {
      seenGeneration_ = g_.scr.generation();
      uint32_t h = settledScreenHash(g_.scr);
      if (h != hash_) {
        hash_ = h;
        lastChange_ = now;
      }
    }
    if (now - lastChange_ < kSettleSeconds) return;
    if (next_ == steps_.size()) {
      finalHash_ = hash_;
      throw ScriptDone{};
    }
    take(steps_[next_++], now);
    lastChange_ = now;
  }

  const std::vector<Step>& steps() const { return steps_; }
  uint32_t finalHash() const { return finalHash_; }

 private:
  void take(Step& step, double now) {
    step.settledHash = hash_;
    if (step.kind == Step::Kind::Key) {
      be_.keyAt(now, step.key);
      return;
    }
    const zv::ButtonRecord& r = g_.ButtonTable[static_cast<size_t>(step.row)];
    step.x = (r.x1 + r.x2) / 2;
    step.y = (r.y1 + r.y2) / 2;
    if (!step.quick) return be_.clickAt(now, step.x, step.y);
    be_.moveAt(now, step.x, step.y);
    be_.buttonsAt(now, 1);
    be_.buttonsAt(now, 0);
  }

  zv::Game& g_;
  zv::HeadlessBackend& be_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  uint64_t seenGeneration_ = 0;
  uint32_t hash_ = 0;
  uint32_t finalHash_ = 0;
  double lastChange_ = 0;
};

struct Arguments {
  uint64_t seed = 1;
  fs::path pictures;
  fs::path out;
};

[[noreturn]] void usage(const std::string& problem) {
  std::cerr << "headless_script: " << problem << "\nUsage: headless_script --seed N --pictures DIR --out DIR\n";
  std::exit(2);
}

Arguments parseArguments(int argc, char** argv) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (i + 1 >= argc) usage(name + " needs a value");
    std::string value = argv[++i];
    if (name == "--seed") {
      char* end = nullptr;
      a.seed = std::strtoull(value.c_str(), &end, 10);
      if (value.empty() || *end) usage("--seed takes a whole number");
    } else if (name == "--pictures") {
      a.pictures = value;
    } else if (name == "--out") {
      a.out = value;
    } else {
      usage("unknown option " + name);
    }
  }
  if (a.pictures.empty() || a.out.empty()) usage("--pictures and --out are needed");
  return a;
}

// A fresh game directory holding only the picture files, as the page's first visit has.
fs::path freshGameDirectory(const Arguments& a) {
  fs::path dir = a.out / "game";
  fs::remove_all(dir);
  fs::create_directories(dir);
  zv::GameFiles source(a.pictures);
  for (const auto& name : zv::gamePictureFiles()) fs::copy_file(source.resolve(name), dir / name);
  return dir;
}

void writeBytes(const fs::path& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) throw zv::FileError(path.string(), "cannot write");
}

void buttonsJson(std::ostream& o, const zv::Game& g) {
  for (int n = zv::kFirstNumber; n <= zv::kLastNumber; ++n) {
    const zv::ButtonRecord& r = g.ButtonTable[static_cast<size_t>(n)];
    o << "    {\"row\": " << n << ", \"serial\": " << r.serial << ", \"x1\": " << r.x1 << ", \"y1\": " << r.y1
      << ", \"x2\": " << r.x2 << ", \"y2\": " << r.y2 << "}" << (n < zv::kLastNumber ? ",\n" : "\n");
  }
}

// Where the numbers of the second board lie, with the same seed and layout as the script's
// board: the board that follows a completed first one.
void secondBoardJson(std::ostream& o, const zv::Game& played, uint64_t seed) {
  zv::HeadlessBackend be;
  zv::Machine machine(be, {fs::temp_directory_path(), seed});
  zv::Game g(machine);
  g.layoutMode = played.layoutMode;
  machine.startBoardSequence();
  machine.startBoardSequence();
  zv::layOutButtons(g);
  buttonsJson(o, g);
}

std::string json(const ScriptPlayer& player, const zv::Game& g, const Arguments& a,
                 const std::vector<zv::ToneRecord>& tones) {
  std::ostringstream o;
  o << "{\n  \"seed\": " << a.seed << ",\n  \"settleSeconds\": " << kSettleSeconds
    << ",\n  \"clockRegion\": {\"right\": " << kClockRight << ", \"bottom\": " << kClockBottom << "},\n  \"steps\": [\n";
  const auto& steps = player.steps();
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    o << "    {\"settledHash\": " << s.settledHash << ", ";
    if (s.kind == Step::Kind::Key)
      o << "\"key\": \"" << s.key << "\"}";
    else
      o << "\"click\": " << s.row << ", \"x\": " << s.x << ", \"y\": " << s.y
        << ", \"quick\": " << (s.quick ? "true" : "false") << "}";
    o << (i + 1 < steps.size() ? ",\n" : "\n");
  }
  o << "  ],\n  \"finalHash\": " << player.finalHash() << ",\n  \"foundCount\": " << g.round.foundCount
    << ",\n  \"tones\": " << tones.size() << ",\n  \"toneList\": [\n";
  o.precision(17);
  for (size_t i = 0; i < tones.size(); ++i) {
    const zv::ToneRecord& t = tones[i];
    o << "    {\"hz\": " << zv::speakerFrequency(t.frequency) << ", \"start\": " << t.start - tones[0].start
      << ", \"seconds\": " << t.seconds << "}" << (i + 1 < tones.size() ? ",\n" : "\n");
  }
  o << "  ],\n  \"buttons\": [\n";
  buttonsJson(o, g);
  o << "  ],\n  \"secondBoardButtons\": [\n";
  secondBoardJson(o, g, a.seed);
  // The text font's digits, letters and a few signs, so the page's tests can read the screen's
  // text (the count, the hint letter, the graphs' clock).
  o << "  ],\n  \"glyphs\": {";
  const std::string chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz:.,-";
  for (size_t i = 0; i < chars.size(); ++i) {
    o << (i ? ", " : "") << "\"" << chars[i] << "\": [";
    const uint8_t* rows = zv::kFont8x16[static_cast<uint8_t>(chars[i])];
    for (int r = 0; r < 16; ++r) o << (r ? "," : "") << static_cast<int>(rows[r]);
    o << "]";
  }
  o << "}\n}\n";
  return o.str();
}

int run(const Arguments& a) {
  fs::create_directories(a.out);
  zv::HeadlessBackend be;
  be.setTimeLimit(be.now() + kTimeLimitSeconds);
  zv::Machine machine(be, {freshGameDirectory(a), a.seed});
  zv::Game game(machine);
  ScriptPlayer player(game, be);
  be.setPumpHook([&player](zv::InputSink&) {
    player.onPump();
    return false;  // its input is scripted at the present time, delivered by the pump
  });
  player.typeAhead();
  try {
    zv::runProgram(game);
    std::cerr << "headless_script: the program left its session loop\n";
    return 1;
  } catch (const ScriptDone&) {
  } catch (const zv::EndProgram& end) {
    std::cerr << "headless_script: the program ended (code " << end.code << ") before the script did\n";
    return 1;
  }
  const zv::Screen& s = machine.screen();
  writeBytes(a.out / "frame.bin", s.pixels(), static_cast<size_t>(zv::kScreenWidth) * zv::kScreenHeight);
  std::vector<uint8_t> palette;
  for (int i = 0; i < 16; ++i) palette.insert(palette.end(), {s.palette(i).r, s.palette(i).g, s.palette(i).b});
  writeBytes(a.out / "palette.bin", palette.data(), palette.size());
  zv::writeScreenPng(s, a.out / "frame.png");
  std::string text = json(player, game, a, be.tones());
  writeBytes(a.out / "script.json", text.data(), text.size());
  std::cout << text;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(parseArguments(argc, argv));
  } catch (const std::exception& e) {
    std::cerr << "headless_script: " << e.what() << "\n";
    return 1;
  }
}
