// The day clock and the sky that follows from it. A whole day passes in 1200 s of simulation
// time: phase 0 is 06:00, 0.45 noon, 0.9 is 18:00, and 0.9..1 the two-minute night. The phase
// offset and the optional fixed sun are the only state; the sky state is recomputed from the
// time whenever it is needed, so the renderer and the simulation always agree. Turning the sky
// state into pixels is the sky pass's business, not this file's.
#pragma once
#include "base/small_math.h"

float dayPhase(float simTime);
float phaseFromHour(float hours);
float hourFromPhase(float phase);
// Sets the offset so that the phase at simTime is this hour.
void setClockHour(float hours, float simTime);
// A fixed sun (degrees) for the whole run; an elevation of -90 or less switches it off.
void setSunOverride(float elevationDeg, float azimuthDeg);

// The sky block of the frame uniforms, fields in upload order.
struct SkyState {
    Vec3 sunDir;      // unit, towards the sun, or towards the moon once the sun is 4 degrees down
    Vec3 sunCol;      // colour and strength of the direct light
    Vec3 skyZenith;
    Vec3 skyHorizon;
    Vec3 haze;
    Vec2 glowDir;     // horizontal direction of the sunset glow
    Vec4 fog;         // density and height falloff (per metre) of a high and a ground layer
    float stars;
    float exposure;
    float sunset;
    float night;
    float fireflies;
    float mist;
};

// The sky at simulation time T; skyAtPhase is the same for a given phase.
SkyState skyState(float simTime);
SkyState skyAtPhase(float phase);
