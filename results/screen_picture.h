// The game's screen as a picture inside a page: a data: URI for an <img>.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/screen.h"

namespace zv {

std::string base64(const std::vector<uint8_t>& bytes);

// The screen with its palette in force: a PNG where the build has libpng, else an
// uncompressed 16-colour BMP, which every browser shows as it is.
std::string screenPictureUri(const Screen& screen);

// The 4-bit BMP file of the screen.
std::vector<uint8_t> encodeScreenBmp(const Screen& screen);

}  // namespace zv
