// The button table's hit rule, the two layouts and the shuffle.
#pragma once

#include "session/game.h"

namespace zv {

// Strict hit rule: x1 < x < x2 and y1 < y < y2.
bool insideButton(const ButtonRecord& r, float x, float y);
// Scans rows first..last in increasing order, copying each examined row into the scratch
// rectangle; returns the first row that holds the point, or last + 1.
int scanButtons(Game& g, int first, int last, float x, float y);
// Writes rows first..last of the fixed rows (101-109, 111-129) with their table values.
void writeFixedRows(Game& g, int first, int last);

void spiralLayout(Game& g);
void splitLayout(Game& g);
void shuffleButtons(Game& g);

}  // namespace zv
