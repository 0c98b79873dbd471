// The player rig the tests drive the game with; it lives with the tools that play too.
#pragma once

#include "tools/rig/rig.h"
