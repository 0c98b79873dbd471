// NOT BUILT YET
#include "platform/font.h"

namespace zv {

char32_t cp437ToUnicode(uint8_t) { return 0; }
int unicodeToCp437(char32_t) { return -1; }
std::string cp437(std::string_view s) { return std::string(s); }

}  // namespace zv
