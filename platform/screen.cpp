// NOT BUILT YET
#include "platform/screen.h"

namespace zv {

// The static is built at the first call and lives until the program ends, so the reference handed
// out stays good for every Screen made later.
const std::array<Rgb6, 16>& standardPalette() {
  static const std::array<Rgb6, 16> p{};
  return p;
}
// One entry per pixel, kScreenWidth * kScreenHeight of them, each starting at 0; the colours start
// from standardPalette().
Screen::Screen() : pixels_(kScreenWidth * kScreenHeight, 0), palette_(standardPalette()) {}
void Screen::setGraphicsMode() { modeActive_ = true; }
void Screen::clearScreen() {}
void Screen::setPalette(int, long) {}
void Screen::setPalette(int, int, int, int) {}
void Screen::resetPalette() {}
// The mask keeps the low four bits, so whatever number comes in, the index stays within the 16
// entries: 15 gives entry 15, 16 gives entry 0 and -1 gives entry 15.
Rgb6 Screen::palette(int a) const { return palette_[a & 15]; }
void Screen::setPixel(float, float, int) {}
void Screen::setPixel(float, float) {}
int Screen::readPixel(float, float) const { return 0; }
void Screen::drawLine(float, float, float, float, int) {}
void Screen::drawBox(float, float, float, float, int) {}
void Screen::fillBox(float, float, float, float, int) {}
void Screen::floodFill(float, float, int, int) {}
void Screen::drawCircle(float, float, float, int, float) {}
void Screen::drawArc(float, float, float, int, float, float, float) {}
void Screen::saveBlock(float, float, float, float, Block&) const {}
void Screen::restoreBlock(float, float, const Block&, BlitMode) {}
void Screen::moveCursor(int, int) {}
void Screen::setTextColour(int a) { textColour_ = a; }
void Screen::printText(std::string_view, bool) {}
void Screen::printNumber(double, bool) {}
void Screen::printFormatted(std::string_view, double, bool) {}
void Screen::putCell(int, int, uint8_t) {}
void Screen::newLine() {}
std::string formatNumber(double) { return {}; }
std::string formatPicture(std::string_view, double) { return {}; }

}  // namespace zv
