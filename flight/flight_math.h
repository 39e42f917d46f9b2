// Vector helpers and the few inverse functions the flight needs, built only on the world's
// polynomial sine, arctangent and exponential, so that a seed flies the same path in every
// build. Nothing here knows about routes or cameras.
#pragma once
#include <stdint.h>
#include "base/small_math.h"

// Unit vector of v, or the fallback when v is too short (or not finite) to have a direction.
inline Vec3 unitOr(Vec3 v, Vec3 fallback)
{
    float l2 = dot3(v, v);
    if (!(l2 > 1e-20f && l2 < 1e30f)) return fallback;
    return v / sqrtf32(l2);
}

inline bool isFinite3(Vec3 v) { return isFiniteF(v.x) && isFiniteF(v.y) && isFiniteF(v.z); }
inline float signf(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

// The share of the remaining difference that a rate k moves a smoothed value in dt.
inline float approachShare(float k, float dt) { return 1.0f - expApprox(-k * dt); }

inline float asinApprox(float s)
{
    s = clampf(s, -1.0f, 1.0f);
    return atan2Approx(s, sqrtf32(maxf(1.0f - s * s, 0.0f)));
}
inline float acosApprox(float c)
{
    c = clampf(c, -1.0f, 1.0f);
    return atan2Approx(sqrtf32(maxf(1.0f - c * c, 0.0f)), c);
}
inline float tanApprox(float a) { return sinApprox(a) / cosApprox(a); }

// Sine of a double argument reduced into one period in double precision first, so that large
// world coordinates keep their fine phase.
inline float sinReduced(double arg)
{
    double r = arg - (double)floorToInt64(arg / TWO_PI_D) * TWO_PI_D;
    return sinApprox((float)r);
}
inline float cosReduced(double arg) { return sinReduced(arg + 1.5707963267948966); }

inline double floorD(double v) { return (double)floorToInt64(v); }
inline double absD(double v) { return v < 0.0 ? -v : v; }
inline double minD(double a, double b) { return b < a ? b : a; }
inline double maxD(double a, double b) { return a < b ? b : a; }
