#pragma once
// Shared by the two fountain fills: the step count the host asks for and
// the colours of the fountain.
#include <cstdint>

#include "filter/fill/fill.h"

// Request 15; -1 (and any answer below 1) means 40. `least` is the smallest
// count the fill can cut (fewer would divide by zero).
int ClpFountainSteps(int least);
std::uint32_t ClpColour(const ColorSpecS* c);
// Which RECT to cut: the given one or the box of the points.
RECT ClpBox(const POINT* points, int n, const RECT* lpRect);
