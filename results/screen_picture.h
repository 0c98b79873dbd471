// The game's screen as a picture inside a page: a data: URI for an <img>.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/screen.h"

namespace zv {

std::string base64(const std::vector<uint8_t>& bytes);

// The screen with its palette in force: a PNG where the build has libpng, else an
// run-length coded 16-colour BMP, which browsers show as it is.
std::string screenPictureUri(const Screen& screen);

// The 4-bit BMP file of the screen.
std::vector<uint8_t> encodeScreenBmp(const Screen& screen);
// The same, its rows run-length coded (BI_RLE4).
std::vector<uint8_t> encodeScreenBmpRle4(const Screen& screen);

}  // namespace zv
