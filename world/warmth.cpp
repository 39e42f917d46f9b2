// Warmth of the climate (processor side): level 0 of the noise texture instead of the
// shaders' mip level 2.
#include "world/warmth.h"
#include "world/noise.h"
#include "world/world_origin.h"

float warmAt(Vec2 p, float h)
{
    // The texture repeats every block, so the local position gives the same texel as the world one.
    Vec2 uv = p / 8192.0f + 0.2125f;
    double wx = worldX(p.x), wz = worldZ(p.y);
    float fromStart = sqrtf32((float)(wx * wx + wz * wz));
    return sampleNoiseTexture(uv.x, uv.y) - maxf(h, 0.0f) / 2500.0f + 0.15f * (1.0f - smoothstep(1500.0f, 3500.0f, fromStart));
}
