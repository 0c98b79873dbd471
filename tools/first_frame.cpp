// Draws the program's first frame on the headless backend, as the page's first visit starts it
// (a game directory holding only the picture files), and writes it as a data: URL of an indexed
// PNG. The page shows it while its program loads (platform/backends/web/shell.html), so the
// picture always comes from the program as built, never from a kept image file.
//
//   first_frame --pictures DIR --out FILE [--png FILE]
//
// --png also writes the picture as a file, to look at.
#include <png.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/host/files.h"
#include "platform/host/game_dir.h"
#include "platform/host/replay_scratch.h"
#include "platform/pc/machine.h"
#include "platform/pc/presentation.h"
#include "session/program.h"
#include "state/game.h"

namespace {

namespace fs = std::filesystem;

// Stars and the rest that depend on chance come out the same in every build.
constexpr uint64_t kSeed = 1;
constexpr double kTimeLimitSeconds = 60.0;
constexpr double kFrameSeconds = 1.0 / 60;

struct Frame {
  std::vector<uint8_t> attributes;
  std::array<zv::Rgb8, 16> colours{};
};

struct Shown {};

// The headless backend that keeps the first frame presented with more than one colour on it
// and stops the program there.
class FirstFrameBackend : public zv::HeadlessBackend {
 public:
  void present(const zv::Screen& screen, const zv::PointerView& pointer) override {
    zv::HeadlessBackend::present(screen, pointer);
    Frame f;
    f.attributes.assign(screen.pixels(), screen.pixels() + static_cast<size_t>(zv::kScreenWidth) * zv::kScreenHeight);
    for (int a = 0; a < 16; ++a) f.colours[static_cast<size_t>(a)] = zv::expandColour(screen.palette(a));
    if (oneColour(f)) return;  // the black screen the program starts on
    frame = std::move(f);
    throw Shown{};
  }
  Frame frame;

 private:
  static bool oneColour(const Frame& f) {
    const zv::Rgb8 first = f.colours[f.attributes[0] & 15];
    for (uint8_t a : f.attributes) {
      const zv::Rgb8 c = f.colours[a & 15];
      if (c.r != first.r || c.g != first.g || c.b != first.b) return false;
    }
    return true;
  }
};

Frame firstFrame(const fs::path& pictures) {
  std::string problem;
  std::optional<zv::ScratchDirectory> scratch = zv::ScratchDirectory::make(problem);
  if (!scratch) throw std::runtime_error(problem);
  const fs::path dir = scratch->path();
  zv::GameFiles source(pictures);
  for (const auto& name : zv::gamePictureFiles()) fs::copy_file(source.resolve(name), dir / name);
  FirstFrameBackend be;
  be.setTimeLimit(be.now() + kTimeLimitSeconds);
  // Every read takes a frame's time, so each one shows what is drawn: the title comes out as
  // it stands before its first star moves, the same whatever the seed.
  be.setReadCost(kFrameSeconds);
  std::optional<Frame> frame;
  try {
    zv::Machine machine(be, {dir, kSeed});
    zv::Game game(machine);
    zv::runProgram(game);
  } catch (const Shown&) {
    frame = be.frame;
  }
  if (!frame) throw std::runtime_error("the program showed no frame");
  return *frame;
}

// 4 bits a pixel through the frame's own 16 colours: a few kilobytes for the title.
std::vector<uint8_t> indexedPng(const Frame& f) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = zv::kScreenWidth;
  image.height = zv::kScreenHeight;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 16;
  std::array<uint8_t, 16 * 3> colormap{};
  for (size_t a = 0; a < 16; ++a) {
    colormap[3 * a] = f.colours[a].r;
    colormap[3 * a + 1] = f.colours[a].g;
    colormap[3 * a + 2] = f.colours[a].b;
  }
  png_alloc_size_t size = 0;
  std::vector<uint8_t> out;
  // The first call measures, the second writes.
  if (png_image_write_to_memory(&image, nullptr, &size, 0, f.attributes.data(), 0, colormap.data()) && size > 0) {
    out.resize(size);
    if (png_image_write_to_memory(&image, out.data(), &size, 0, f.attributes.data(), 0, colormap.data())) out.resize(size);
    else out.clear();
  }
  const std::string reason = image.message[0] ? image.message : "cannot encode the picture";
  png_image_free(&image);
  if (out.empty()) throw std::runtime_error("PNG: " + reason);
  return out;
}

std::string base64(const std::vector<uint8_t>& bytes) {
  static constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t v = static_cast<uint32_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= bytes[i + 2];
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
  }
  return out;
}

void writeText(const fs::path& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) throw zv::FileError(path.string(), "cannot write");
}

[[noreturn]] void usage(const std::string& problem) {
  std::cerr << "first_frame: " << problem << "\nUsage: first_frame --pictures DIR --out FILE [--png FILE]\n";
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  fs::path pictures, out, png;
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (i + 1 >= argc) usage(name + " needs a value");
    std::string value = argv[++i];
    if (name == "--pictures") pictures = value;
    else if (name == "--out") out = value;
    else if (name == "--png") png = value;
    else usage("unknown option " + name);
  }
  if (pictures.empty() || out.empty()) usage("--pictures and --out are needed");
  try {
    const std::vector<uint8_t> bytes = indexedPng(firstFrame(pictures));
    const std::string url = "data:image/png;base64," + base64(bytes);
    writeText(out, url.data(), url.size());
    if (!png.empty()) writeText(png, bytes.data(), bytes.size());
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "first_frame: " << e.what() << "\n";
    return 1;
  }
}
