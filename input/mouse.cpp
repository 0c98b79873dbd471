#include "input/mouse.h"

#include <array>
#include <cstdlib>
#include <string_view>

#include "results/pointer_path.h"

namespace zv {

namespace {

// The far-call routine that hands four variables to interrupt 33h and brings the registers back,
// as three lines of hexadecimal items: start-up converts them into mouseCode byte by byte.
constexpr std::array<std::string_view, 13> kBridgeLine1 = {
    "55", "89", "E5", "8B", "76", "0C", "8B", "04", "8B", "76", "0A", "8B", "1C"};
constexpr std::array<std::string_view, 17> kBridgeLine2 = {
    "8B", "76", "08", "8B", "0C", "8B", "76", "06", "8B", "14", "CD", "33", "8B", "7E", "0C", "89", "05"};
constexpr std::array<std::string_view, 19> kBridgeLine3 = {
    "8B", "7E", "0A", "89", "1D", "8B", "7E", "08", "89", "0D",
    "8B", "7E", "06", "89", "15", "5D", "CA", "08", "00"};

uint8_t hexByte(std::string_view item) {
  return static_cast<uint8_t>(std::strtoul(std::string(item).c_str(), nullptr, 16));
}

// Byte k of the array's storage: element k/2, low byte first.
void storeCodeByte(Game& g, int k, uint8_t value) {
  auto& word = g.mouseCode[static_cast<size_t>(k / 2)];
  auto bits = static_cast<uint16_t>(word);
  bits = (k % 2 == 0) ? static_cast<uint16_t>((bits & 0xFF00u) | value)
                      : static_cast<uint16_t>((bits & 0x00FFu) | (value << 8));
  word = static_cast<int16_t>(bits);
}

void callFunction(Game& g, int16_t function, int16_t& bx, int16_t& cx, int16_t& dx) {
  int16_t ax = function;
  bx = cx = dx = 0;
  mouseCall(g, ax, bx, cx, dx);
}

}  // namespace

void installMouseBridge(Game& g) {
  int k = 0;
  for (auto item : kBridgeLine1) storeCodeByte(g, k++, hexByte(item));
  for (auto item : kBridgeLine2) storeCodeByte(g, k++, hexByte(item));
  for (auto item : kBridgeLine3) storeCodeByte(g, k++, hexByte(item));
}

void mouseCall(Game& g, int16_t& ax, int16_t& bx, int16_t& cx, int16_t& dx) {
  g.m.mouseDriver(ax, bx, cx, dx);
}

void mouseReset(Game& g) {
  int16_t bx, cx, dx;
  callFunction(g, kMouseReset, bx, cx, dx);
}

void mouseShow(Game& g) {
  int16_t bx, cx, dx;
  callFunction(g, kMouseShow, bx, cx, dx);
}

void mouseHide(Game& g) {
  int16_t bx, cx, dx;
  callFunction(g, kMouseHide, bx, cx, dx);
}

void mouseStatus(Game& g, float& buttons, float& x, float& y) {
  int16_t bx, cx, dx;
  callFunction(g, kMouseStatus, bx, cx, dx);
  notePointerRead(g, cx, dx);
  buttons = bx;
  x = cx;
  y = dx;
}

}  // namespace zv
