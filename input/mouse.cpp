/*
 * Wraps each driver function in a call that passes four in-out registers and, for the status,
 * turns them into buttons and a position.
 */
#include "input/mouse.h"


namespace zv {

namespace {

// Zeroes the registers first, so callers may pass uninitialised locals.
void callFunction(Game& g, int16_t function, int16_t& bx, int16_t& cx, int16_t& dx) {
  int16_t ax = function;
  bx = cx = dx = 0;
  mouseCall(g, ax, bx, cx, dx);
}

}  // namespace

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

void mouseStatus(Game& g, int& buttons, float& x, float& y) {
  int16_t bx, cx, dx;
  callFunction(g, kMouseStatus, bx, cx, dx);
  // Each status reading is reported here, so polling loops need not do it.
  g.events.pointerRead(cx, dx);
  buttons = bx;
  x = cx;
  y = dx;
}

}  // namespace zv
