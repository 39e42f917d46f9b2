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
// 2^x with x clamped to [-126, 127]: never infinite, never denormal.
float exp2Approx(float x);
float expApprox(float x);
