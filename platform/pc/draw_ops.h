// Dialogs and frames drawn from fixed tables of primitives, in the order of the table.
#pragma once

#include <span>

#include "platform/pc/screen.h"

namespace zv {

struct DrawOp {
  enum Kind { Fill, Box, Line, Pixel } kind;
  float x1, y1, x2, y2;  // a Pixel uses (x1, y1)
  int colour;
};

inline void drawOps(Screen& s, std::span<const DrawOp> ops) {
  for (const DrawOp& op : ops) {
    switch (op.kind) {
      case DrawOp::Fill: s.fillBox(op.x1, op.y1, op.x2, op.y2, op.colour); break;
      case DrawOp::Box: s.drawBox(op.x1, op.y1, op.x2, op.y2, op.colour); break;
      case DrawOp::Line: s.drawLine(op.x1, op.y1, op.x2, op.y2, op.colour); break;
      case DrawOp::Pixel: s.setPixel(op.x1, op.y1, op.colour); break;
    }
  }
}

}  // namespace zv
