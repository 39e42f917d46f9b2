// The questions the flight asks about waterfalls and birds, in the shapes the route and the
// camera use them. Until those features exist in the world, every query answers "none".
#pragma once
#include <stdint.h>
#include "flight/flight_state.h"

// World z of the first canyon waterfall scanning down from upperZ to lowerZ, if any.
bool canyonFallBetween(double upperZ, double lowerZ, double* outZ);

// Birds: reset for a seed, one update per step, and the birds in view for the statistics.
void resetFlocks(uint32_t seed);
void stepFlocks(float dt, const CameraView& view, int32_t maxFlocks, float day, float dusk);
int32_t visibleBirds(const CameraView& view, float scale);

enum { VIEW_POINTS_MAX = 28 };
// Points whose visibility counts as "a waterfall in view" (the middle of each fall near the
// camera, then the cascades), with a flag for falls at a side valley's end. Returns the count.
int32_t waterfallViewPoints(Vec3 camera, Vec3 out[VIEW_POINTS_MAX], bool valleyEnd[VIEW_POINTS_MAX], int32_t* fallCount);
