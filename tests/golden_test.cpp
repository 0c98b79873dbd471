// Golden pictures of a few screens, played with a fixed seed and compared pixel for pixel.
// ZV_UPDATE_GOLDEN=1 writes the current pictures into tests/golden/ instead; look at them before
// committing them.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/pc/png.h"
#include "tests/support/rig.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// The name is used three times: for the screenshot, for the file in tests/golden/ and as the
// test's name, so it may hold only letters, digits and underscores.
struct Golden {
  const char* name;
  std::function<void(Rig&)> play;
};

void toStartScreen(Rig& rig) {
  rig.run(2);
  rig.key(" ");
  rig.run(4);
}

// The keys are typed on the start screen; "NL7", for example, goes through the options page opened
// by N.
void toBoard(Rig& rig, const std::string& keys) {
  toStartScreen(rig);
  rig.type(keys);
  rig.run(4);
}

const Golden kGoldens[] = {
    {"title_banner", [](Rig& rig) { rig.run(1.5); }},
    {"start_screen", toStartScreen},
    {"options_page", [](Rig& rig) { toStartScreen(rig); rig.type("N"); rig.run(2); }},
    {"board_level1_split", [](Rig& rig) { toBoard(rig, "P"); }},
    {"board_level7_spiral", [](Rig& rig) { toBoard(rig, "NL7"); }},
    {"game_menu", [](Rig& rig) { toBoard(rig, "P"); rig.move(600, 10); rig.type("M"); rig.run(1); }},
    {"quit_dialog", [](Rig& rig) { toBoard(rig, "P"); rig.type("\x1b"); rig.run(1); }},
};

// The RGB pixels of a PNG file, empty when it cannot be read.
std::vector<uint8_t> readRgb(const fs::path& path, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint8_t> rgb;
  // On failure the sizes keep the caller's values, here 0.
  if (!png_image_begin_read_from_file(&image, path.c_str())) return rgb;
  // Must be set between the two read calls: libpng then delivers three bytes per pixel whatever
  // the file stores, and the size below follows from it, 640 x 480 x 3 = 921600 bytes for example.
  image.format = PNG_FORMAT_RGB;
  rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) rgb.clear();
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  png_image_free(&image);
  return rgb;
}

class GoldenScreens : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenScreens, MatchTheirPictures) {
  const Golden& golden = GetParam();
  Rig rig;
  rig.start();
  golden.play(rig);
  ASSERT_FALSE(rig.ended()) << rig.failure();
  fs::path actual = rig.screenshot(std::string("golden_") + golden.name);
  fs::path expected = fs::path(ZV_SOURCE_DIR) / "tests" / "golden" / (std::string(golden.name) + ".png");
  const char* update = std::getenv("ZV_UPDATE_GOLDEN");
  // Just the value "1" updates. The test then ends as skipped, so a run that wrote pictures does
  // not pass for one that compared them.
  if (update && std::string(update) == "1") {
    fs::create_directories(expected.parent_path());
    fs::copy_file(actual, expected, fs::copy_options::overwrite_existing);
    GTEST_SKIP() << "wrote " << expected;
  }
  int ew = 0, eh = 0, aw = 0, ah = 0;
  std::vector<uint8_t> want = readRgb(expected, ew, eh);
  ASSERT_FALSE(want.empty()) << "no golden picture " << expected << " (ZV_UPDATE_GOLDEN=1 makes it)";
  std::vector<uint8_t> got = readRgb(actual, aw, ah);
  // The sizes must stop the test here, because the loop below indexes `got` by the length of
  // `want`. An unreadable screenshot has width 0 and also ends here.
  ASSERT_EQ(aw, ew);
  ASSERT_EQ(ah, eh);
  size_t differing = 0;
  // Steps by whole pixels, so one that differs in all three colours counts once.
  for (size_t i = 0; i < want.size(); i += 3)
    if (want[i] != got[i] || want[i + 1] != got[i + 1] || want[i + 2] != got[i + 2]) ++differing;
  EXPECT_EQ(differing, 0u) << differing << " pixels differ; the screen as it is now: " << actual;
}

INSTANTIATE_TEST_SUITE_P(Seed1, GoldenScreens, ::testing::ValuesIn(kGoldens),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zv
