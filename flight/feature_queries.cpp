// Interim answers until the bird flocks exist in the world: no birds anywhere.
#include "flight/feature_queries.h"

void resetFlocks(uint32_t) {}
void stepFlocks(float, const CameraView&, int32_t, float, float) {}
int32_t visibleBirds(const CameraView&, float) { return 0; }
