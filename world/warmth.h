// The processor's warmth of the climate at a point: the rain-forest test of ruin sites, bird
// choice and the music's jungle weight. The shaders' own warmth function reads the same noise
// texture at a coarser mip level, so the two agree only broadly; nothing here draws forest.
#pragma once
#include "base/small_math.h"

// Warmth at the local point p with ground height h: the noise texture at level 0, cooler
// higher up and warmer within a few kilometres of the world's start.
float warmAt(Vec2 p, float h);
