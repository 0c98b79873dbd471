// PNG pictures of the screen, for tests, screenshots and the icon.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/pc/screen.h"

namespace zv {

// Writes the screen as it looks with its palette in force, scaled by a whole factor.
// Throws FileError when the file cannot be written.
void writeScreenPng(const Screen& screen, const std::filesystem::path& path, int scale = 1);
// The same for the rectangle of `width` x `height` pixels from (left, top).
void writeScreenRegionPng(const Screen& screen, const std::filesystem::path& path, int left, int top, int width,
                          int height, int scale = 1);

// The whole screen as the bytes of a PNG file, for pictures kept in memory.
std::vector<uint8_t> encodeScreenPng(const Screen& screen);

}  // namespace zv
