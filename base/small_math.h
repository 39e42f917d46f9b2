// Small vectors and the shading-language helpers (mix, clamp, smoothstep, fract, ...) that the
// processor-side world functions use, so that each of them reads like its shader twin.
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

inline float absf(float x) { return x < 0.0f ? -x : x; }
inline float minf(float a, float b) { return b < a ? b : a; }
inline float maxf(float a, float b) { return a < b ? b : a; }
inline float clampf(float x, float lo, float hi) { return minf(maxf(x, lo), hi); }
inline float fract(float x) { return x - floorApprox(x); }
inline float ceilApprox(float x) { return -floorApprox(-x); }
inline float mix(float a, float b, float t) { return a + (b - a) * t; }
// Clamped Hermite step between two edges (edge0 < edge1).
inline float smoothstep(float edge0, float edge1, float x)
{
    float t = clampf((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}
