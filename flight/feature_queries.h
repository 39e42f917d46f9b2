// The questions the flight asks about ruins, waterfalls and birds, in the shapes the route and
// the camera use them. Until those features exist in the world, every query answers "none".
#pragma once
#include <stdint.h>
#include "flight/flight_state.h"

struct RuinSite {
    double x, z;     // world position of the centre
    float R;         // radius
    bool visitable;  // any type but the small stone field
};

// The river ruin of 800-m row i, if the row has one.
bool riverRuinSite(int64_t row, RuinSite* out);
// World z of the first canyon waterfall scanning down from upperZ to lowerZ, if any.
bool canyonFallBetween(double upperZ, double lowerZ, double* outZ);
// Highest ruin box top over the local point, -1e9 when none.
float ruinTopHeight(float x, float z);
// Horizontal distance to the nearest ruin centre within 1500 m, else 1e9.
float nearestRuinDist(float x, float z);
// The rain-forest warmth at a local point and ground height (above 0.47 is jungle).
float warmth(float x, float z, float h);

// Birds: reset for a seed, one update per step, and the birds in view for the statistics.
void resetFlocks(uint32_t seed);
void stepFlocks(float dt, const CameraView& view, int32_t maxFlocks, float day, float dusk);
int32_t visibleBirds(const CameraView& view, float scale);

enum { VIEW_POINTS_MAX = 28 };
// Points whose visibility counts as "a waterfall in view" (the middle of each fall near the
// camera, then the cascades), with a flag for falls at a side valley's end. Returns the count.
int32_t waterfallViewPoints(Vec3 camera, Vec3 out[VIEW_POINTS_MAX], bool valleyEnd[VIEW_POINTS_MAX], int32_t* fallCount);
// The nearest ruin within 2500 m as a local point (x, base, z).
bool nearestRuinPoint(float x, float z, Vec3* out);
