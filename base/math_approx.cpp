// Polynomial replacements for sin, atan and exp.
#include "base/math_approx.h"

float roundEven(float x)
{
    // Adding and removing 2^23 leaves only the integer part, rounded by the FPU's
    // round-to-nearest-even: from 2^23 on, the spacing of floats is 1. Floats of that size
    // are already integers (and not-a-number passes through).
    if (!(x > -8388608.0f && x < 8388608.0f)) return x;
    float r = x >= 0.0f ? (x + 8388608.0f) - 8388608.0f : (x - 8388608.0f) + 8388608.0f;
    return r == 0.0f ? x * 0.0f : r;  // keeps the sign of a zero result, as rint does
}

float floorApprox(float x)
{
    if (!(x > -8388608.0f && x < 8388608.0f)) return x;
    float t = (float)(int32_t)x;
    return t > x ? t - 1.0f : t;
}

int64_t floorToInt64(double x)
{
    if (!(x > -9.2e18 && x < 9.2e18)) return x > 0.0 ? INT64_MAX : INT64_MIN;  // not-a-number gives the minimum
    int64_t t = (int64_t)x;
    return (double)t > x ? t - 1 : t;
}

float sinApprox(float x)
{
    x = x - roundEven(x * 0.15915494f) * 6.2831855f;
    if (x > 1.5707964f) x = 3.1415927f - x;
    else if (x < -1.5707964f) x = -3.1415927f - x;
    float s = x * x;
    return x * (1.0f - s * (0.16666667f - s * (0.008333334f - s * (0.0001984127f - s * (2.7557319e-6f - s * 2.5052108e-8f)))));
}

float atanApprox(float x)
{
    float a = x < 0.0f ? -x : x;
    float t = a > 1.0f ? 1.0f / a : a;
    float s = t * t;
    float r = t * (0.99997723f + s * (-0.33262348f + s * (0.19354346f + s * (-0.11643287f + s * (0.05265332f - 0.0117212f * s)))));
    if (a > 1.0f) r = 1.5707964f - r;
    return x < 0.0f ? -r : r;
}

float atan2Approx(float y, float x)
{
    if (x > 0.0f) return atanApprox(y / x);
    if (x == 0.0f) return y > 0.0f ? 1.5707964f : y < 0.0f ? -1.5707964f : 0.0f;
    if (x < 0.0f) return atanApprox(y / x) + (y >= 0.0f ? 3.1415927f : -3.1415927f);
    return 0.0f;  // not a number in: a defined angle out
}

float exp2Approx(float x)
{
    if (!(x >= -126.0f)) x = -126.0f;  // also catches not-a-number
    if (x > 127.0f) x = 127.0f;
    float n = floorApprox(x);
    return exp2Split(x - n, n);
}

float expApprox(float x) { return exp2Approx(x * 1.442695f); }
