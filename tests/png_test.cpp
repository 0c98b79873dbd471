// Screen pictures written as PNG and read back.
#include "platform/pc/png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <vector>

#include "platform/host/files.h"

namespace zv {
namespace {

// A width and height of 0 mean that the file could not be read. Pixels are three bytes each, row
// by row, so at() is valid only inside a picture that was read.
struct Picture {
  unsigned width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* at(unsigned x, unsigned y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// The size is known after the first call and the pixels after the second. The sizes are copied
// only when both succeed, so a damaged file fails the size checks of the test.
Picture readPng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture p;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
  image.format = PNG_FORMAT_RGB;
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) {
    p.width = image.width;
    p.height = image.height;
  }
  png_image_free(&image);
  return p;
}

class PngTest : public testing::Test {
 protected:
  // The process number and the test name keep tests that run at the same time out of each other's
  // files.
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("zv_png_" + std::to_string(::getpid()) + "_" +
                               testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(PngTest, WritesTheScreenInItsPaletteScaledByAWholeFactor) {
  Screen s;
  s.setPixel(10, 20, 6);  // standard brown (42, 21, 0)
  s.setPixel(639, 479, 8);
  s.setPalette(8, 63, 1, 32);  // palette in force, not the standard one
  writeScreenPng(s, dir / "a.png", 2);
  const Picture p = readPng(dir / "a.png");
  ASSERT_EQ(p.width, 1280u);
  ASSERT_EQ(p.height, 960u);
  // At factor 2 the screen pixel (10, 20) covers columns 20 and 21 of rows 40 and 41; column 22 is
  // already its black neighbour.
  for (auto [x, y] : {std::pair{20u, 40u}, {21u, 41u}}) {
    const uint8_t* c = p.at(x, y);
    EXPECT_EQ((std::vector<int>{c[0], c[1], c[2]}), (std::vector<int>{170, 85, 0}));
  }
  const uint8_t* c = p.at(1279, 959);
  EXPECT_EQ((std::vector<int>{c[0], c[1], c[2]}), (std::vector<int>{255, 4, 130}));
  EXPECT_EQ(p.at(22, 40)[0], 0);
}

TEST_F(PngTest, UnwritablePathThrowsAFileErrorNamingIt) {
  Screen s;
  // The directory "missing" is not created, so the file cannot be opened.
  const auto path = dir / "missing" / "b.png";
  try {
    writeScreenPng(s, path);
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.fileName(), path.string());
  }
}

}  // namespace
}  // namespace zv
