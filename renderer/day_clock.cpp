// Day phase and clock hours.
#include "renderer/day_clock.h"
#include <math.h>

// Turns simulation time into a day phase and converts between phases and clock hours; setClockHour
// moves the one offset that dayPhase adds.
static float gPhaseOffset;

static float fraction(float v) { return v - floorf(v); }

float dayPhase(double simTime)
{
    float p = fraction((float)(simTime / 1200.0) + gPhaseOffset);
    return p < 0.0f ? p + 1.0f : (p >= 1.0f ? 0.0f : p);
}

float phaseFromHour(float hours)
{
    float h = hours - 24.0f * floorf(hours / 24.0f);
    // A tiny negative hour can round up to exactly 24 above.
    if (h >= 24.0f) h = 0.0f;
    if (h >= 6.0f && h <= 18.0f) return (h - 6.0f) * 0.075f;
    // For 20:00, 26 mod 24 is 2, and 2 / 120 + 0.9 is about 0.917.
    return fmodf(h + 6.0f, 24.0f) / 120.0f + 0.9f;
}

float hourFromPhase(float phase)
{
    if (phase < 0.9f) return 6.0f + 13.333334f * phase;
    return fmodf(18.0f + 120.0f * (phase - 0.9f), 24.0f);
}

void setClockHour(float hours, double simTime) { gPhaseOffset = phaseFromHour(hours) - (float)(simTime / 1200.0); }
