// The button table's hit rule, the two layouts and the shuffle.
#pragma once

#include "state/game.h"

namespace zv {

// Strict hit rule: x1 < x < x2 and y1 < y < y2.
bool insideButton(const ButtonRecord& r, float x, float y);
// Scans rows first..last in increasing order; returns the first row that holds the point, or
// last + 1.
int scanButtons(const Game& g, int first, int last, float x, float y);
// First of rows 1-101 (the numbers, the menu tab) holding the point, else cmd::kMiss; stored in
// CommandCode and returned.
int hitTestBoard(Game& g, float x, float y);
// First of rows 100-109 holding the point, else 110; stored in CommandCode and returned.
int hitTestMenus(Game& g, float x, float y);
// Writes rows first..last of the fixed rows (101-109, 111-129) with their table values.
void writeFixedRows(Game& g, int first, int last);

void spiralLayout(Game& g);
// One attempt of the spiral layout over rows 1-100; false when it must be thrown away.
bool spiralAttempt(Game& g);
void splitLayout(Game& g);
// The split layout's steps: the lowest-numbered of the largest rows among 1..n, and the cut of
// row k that makes row n (across when it is at least as tall as wide, else down).
int largestButton(const Game& g, int n);
void cutButton(Game& g, int k, int n);
void shuffleButtons(Game& g);

}  // namespace zv
