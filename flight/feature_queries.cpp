// Interim answers until waterfalls and birds exist in the world: none of them anywhere.
#include "flight/feature_queries.h"

bool canyonFallBetween(double, double, double*) { return false; }
void resetFlocks(uint32_t) {}
void stepFlocks(float, const CameraView&, int32_t, float, float) {}
int32_t visibleBirds(const CameraView&, float) { return 0; }
int32_t waterfallViewPoints(Vec3, Vec3*, bool*, int32_t* fallCount)
{
    *fallCount = 0;
    return 0;
}
