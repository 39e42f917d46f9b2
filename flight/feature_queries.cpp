// Interim answers until ruins, waterfalls and birds exist in the world: none of them anywhere.
#include "flight/feature_queries.h"

bool riverRuinSite(int64_t, RuinSite*) { return false; }
bool canyonFallBetween(double, double, double*) { return false; }
float ruinTopHeight(float, float) { return -1e9f; }
float nearestRuinDist(float, float) { return 1e9f; }
float warmth(float, float, float) { return 0.0f; }
void resetFlocks(uint32_t) {}
void stepFlocks(float, const CameraView&, int32_t, float, float) {}
int32_t visibleBirds(const CameraView&, float) { return 0; }
int32_t waterfallViewPoints(Vec3, Vec3*, bool*, int32_t* fallCount)
{
    *fallCount = 0;
    return 0;
}
bool nearestRuinPoint(float, float, Vec3*) { return false; }
