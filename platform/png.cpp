// NOT BUILT YET
#include "platform/png.h"

namespace zv {

void writeScreenPng(const Screen&, const std::filesystem::path&, int) {}

}  // namespace zv
