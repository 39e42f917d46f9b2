// The height of the ground: the river valley and canyons of the profile, the mountain field,
// then the lakes and side valleys cut in. Twins of shaders/prelude/50_terrain.glsl.
// oct is a real number of mountain detail octaves (0..12); its fraction fades the last in.
#pragma once
#include "base/small_math.h"

float mountains(Vec2 p, float oct);
// Valley, canyon and mountains, without lakes and side valleys.
float mainH0(Vec2 p, float oct);
float mainH(Vec2 p, float oct);
// The ground height at the local point p in metres; the river's surface is at 0.
float terrainH(Vec2 p, float oct);
