// SHA-256 of a byte string, as lowercase hex: what names a protocol file's exact bytes in every
// row it produced. Our own few lines, as no library from Debian reaches the page's build.
#pragma once

#include <string>
#include <string_view>

namespace zv {

std::string sha256Hex(std::string_view bytes);

}  // namespace zv
