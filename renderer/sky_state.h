// The sky state that follows from the day phase: sun or moon direction, light and sky colours,
// haze, two fog layers, stars, exposure, sunset glow, night, fireflies and jungle mist.
// Recomputed from the simulation time whenever it is needed; no state of its own.
#pragma once
#include "world/world_math.h"

struct SkyState {
    Vec3 sunDir;  // unit, towards the sun, or the moon at night
    Vec3 sunCol;
    Vec3 skyZenith;
    Vec3 skyHorizon;
    Vec3 haze;
    Vec2 glowDir;  // horizontal direction of the sunset glow
    Vec4 fog;      // density and height falloff of a high and a ground layer
    float stars;
    float exposure;
    float sunset;
    float night;
    float fireflies;
    float mist;
};

// Sky state at simulation time T (seconds), with the --sun override when it is set.
SkyState skyState(double simTime);
// The same from a day phase in [0, 1).
SkyState skyStateForPhase(float phase);
