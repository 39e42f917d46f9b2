// Integer cell hash, gradient noise with derivatives, the origin-aware noise octave, and the
// tileable value-noise texture the renderer uploads as uNoiseTex. Each function has a twin of
// the same name in shaders/prelude/10_noise.glsl. No allocation, no library transcendentals.
#pragma once
#include <stdint.h>
#include "base/hash_mix.h"
#include "base/small_math.h"

// Keyed 32-bit hash of an integer cell (coordinates reinterpreted as unsigned, all wrapping).
uint32_t hashCell(int32_t cx, int32_t cy, uint32_t seed);
// The cell's gradient, each component in [-1, 1] (not normalised).
Vec2 grad2(int32_t cx, int32_t cy, uint32_t seed);
// Quintic gradient noise in cell c at fraction f: (value, d/df.x, d/df.y).
Vec3 gnoised(int32_t cx, int32_t cy, Vec2 f, uint32_t seed);
// One noise level 0..12 at the local position p (metres from the origin block's corner):
// (value, derivatives in the level's rotated cell units). Continuous across origin changes.
Vec3 octave(Vec2 p, int32_t lvl, uint32_t seed);
// Byte s/8 of a hash as a float in [0, 1].
inline float svRnd(uint32_t h, int32_t s) { return (float)((h >> s) & 255u) / 255.0f; }

enum { NOISE_TEX_SIZE = 512 };
// The 512 x 512 row-major texture (row = second coordinate), values in [0, 0.96875).
// Built on the first call; later calls return the same array.
const float* buildNoiseTexture(int32_t* size);
// Bilinear sample of level 0 with repeat wrapping, as the texture unit filters it.
float sampleNoiseTexture(float u, float v);
