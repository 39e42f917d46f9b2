// Small vectors and the shading-language helpers (mix, clamp, smoothstep, fract, ...) that the
// processor-side world functions use, so that each of them reads like its shader twin; the one
// set of vector operators, angle constants and clamps for every layer above.
// Everything here is exact arithmetic or a hardware instruction; sine, arctangent and
// exponential live in math_approx.h.
#pragma once
#include <stdint.h>
#include <xmmintrin.h>
#include "base/math_approx.h"

// A horizontal position or direction: x, and world z in the second field (as the shaders'
// vec2 does), metres local to the origin block unless said otherwise.
struct Vec2 {
    float x, y;
};
struct Vec3 {
    float x, y, z;
};
struct Vec4 {
    float x, y, z, w;
};

// Radians. The float constants are pi and 2 pi rounded to float; the double one serves the
// reductions of large world coordinates.
constexpr float PI_F = 3.1415927f;
constexpr float TWO_PI_F = 6.2831855f;
constexpr double TWO_PI_D = 6.283185307179586;

inline Vec2 vec2(float x, float y) { return Vec2{x, y}; }
inline Vec3 vec3(float x, float y, float z) { return Vec3{x, y, z}; }
inline Vec2 operator+(Vec2 a, Vec2 b) { return Vec2{a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return Vec2{a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, Vec2 b) { return Vec2{a.x * b.x, a.y * b.y}; }
inline Vec2 operator*(Vec2 a, float s) { return Vec2{a.x * s, a.y * s}; }
inline Vec2 operator*(float s, Vec2 a) { return Vec2{s * a.x, s * a.y}; }
inline Vec2 operator+(Vec2 a, float s) { return Vec2{a.x + s, a.y + s}; }
inline Vec2 operator-(Vec2 a, float s) { return Vec2{a.x - s, a.y - s}; }
inline Vec2 operator-(float s, Vec2 a) { return Vec2{s - a.x, s - a.y}; }
inline Vec2 operator/(Vec2 a, float s) { return Vec2{a.x / s, a.y / s}; }
inline Vec2& operator+=(Vec2& a, Vec2 b) { a = a + b; return a; }

inline float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
// The hardware square root (no library call, no error handling).
inline float sqrtf32(float x) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x))); }
inline float length(Vec2 a) { return sqrtf32(dot(a, a)); }
inline float distance(Vec2 a, Vec2 b) { return length(a - b); }
inline Vec2 normalize(Vec2 a) { return a / length(a); }

inline Vec3 operator+(Vec3 a, Vec3 b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return Vec3{a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(float s, Vec3 a) { return Vec3{a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator/(Vec3 a, float s) { return Vec3{a.x / s, a.y / s, a.z / s}; }
inline float dot3(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float length3(Vec3 a) { return sqrtf32(dot3(a, a)); }
inline Vec3 cross3(Vec3 a, Vec3 b) { return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// Unit vector of a; the zero vector stays as it is.
inline Vec3 normalize3(Vec3 a)
{
    float l = sqrtf32(dot3(a, a));
    return l > 0.0f ? Vec3{a.x / l, a.y / l, a.z / l} : a;
}

inline float absf(float x) { return x < 0.0f ? -x : x; }
inline float minf(float a, float b) { return b < a ? b : a; }
inline float maxf(float a, float b) { return a < b ? b : a; }
inline float clampf(float x, float lo, float hi) { return minf(maxf(x, lo), hi); }
inline float fract(float x) { return x - floorApprox(x); }
inline float ceilApprox(float x) { return -floorApprox(-x); }
inline float mix(float a, float b, float t) { return a + (b - a) * t; }
// Smoothstep of the clamped value: c^2 (3 - 2c) with c = clamp(v, 0, 1).
inline float smooth01(float v)
{
    float c = clampf(v, 0.0f, 1.0f);
    return c * c * (3.0f - 2.0f * c);
}
// Clamped Hermite step between two edges (edge0 < edge1).
inline float smoothstep(float edge0, float edge1, float x)
{
    float t = clampf((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

inline bool isFiniteF(float v) { return v - v == 0.0f; }

// Two ways of wrapping an angle into (-pi, pi]. One divides and floors, the other multiplies by
// the reciprocal and rounds, so their bits may differ; each is part of what a seed does, so both
// stay, under their own names.
// By the floor of whole turns; anything not finite becomes 0 (the flight's headings).
inline float wrapAngle(float a)
{
    if (!isFiniteF(a)) return 0.0f;
    a = a - TWO_PI_F * floorApprox(a / TWO_PI_F);  // [0, 2 pi)
    return a > PI_F ? a - TWO_PI_F : a;
}
// By the nearest whole turn (the birds' headings).
inline float wrapAngleNearest(float a)
{
    a -= roundEven(a * 0.15915494f) * TWO_PI_F;
    return a <= -PI_F ? a + TWO_PI_F : a;
}
