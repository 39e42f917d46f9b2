// The processor side's own sine, arctangent and exponential. The world never calls the C
// library's transcendental functions: these polynomials give the same bits on every machine
// and in both builds, and agree with the shaders to float precision.
#pragma once
#include <stdint.h>

// Round to nearest, ties to even (the hardware's default rounding).
float roundEven(float x);
float floorApprox(float x);  // exact floor, no library call
// Exact floor of a double as an integer; out-of-range values saturate.
int64_t floorToInt64(double x);
float sinApprox(float x);
inline float cosApprox(float x) { return sinApprox(x + 1.5707964f); }
float atanApprox(float x);
float atan2Approx(float y, float x);
// Floor without the range check, for values well inside the int32 range.
inline float floorSmall(float x)
{
    float t = (float)(int32_t)x;
    return t > x ? t - 1.0f : t;
}

// 2^f 2^n for |f| <= 1 and n in [-126, 127]: the polynomial both exponentials share (relative
// error below 3e-7 for |f| <= 0.5), scaled by building the power of two's bits.
inline float exp2Split(float f, float n)
{
    float poly = 1.0f + f * (0.6931472f + f * (0.2402265f + f * (0.05550411f + f * (0.009618129f + f * (0.0013333558f + f * 0.0001540353f)))));
    union {
        uint32_t bits;
        float value;
    } scale;
    scale.bits = (uint32_t)((int32_t)n + 127) << 23;
    return poly * scale.value;
}

// 2^x with x clamped to [-126, 127]: never infinite, never denormal. The world's: the fraction
// is taken above the floor, f in [0, 1).
float exp2Approx(float x);
// The same clamp, the fraction taken around the nearest integer (|f| <= 0.5): the synthesiser's,
// inline because it runs per sample. Its bits differ from exp2Approx's.
inline float exp2Nearest(float x)
{
    if (!(x >= -126.0f)) x = -126.0f;
    if (x > 127.0f) x = 127.0f;
    float n = floorSmall(x + 0.5f);
    return exp2Split(x - n, n);
}
float expApprox(float x);
