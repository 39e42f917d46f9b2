// Terrain height (processor side); shader twins in shaders/prelude/50_terrain.glsl.
#include "world/terrain_height.h"
#include "world/mountain_lakes.h"
#include "world/noise.h"
#include "world/river_profile.h"
#include "world/side_valleys.h"
#include "world/world_origin.h"

// The sample point is first shifted by low-frequency noise, then a broad octave picks the relief
// scale between 260 and 980 m. With oct 0 the loop is skipped and 0.55 of that scale remains.
float mountains(Vec2 p, float oct)
{
    oct = clampf(oct, 0.0f, 12.0f);
    Vec2 w = vec2(octave(p, 0, gWorld.seed + 11u).x, octave(p, 0, gWorld.seed + 23u).x);
    Vec2 q = p + 260.0f * w;
    float big = 0.5f + octave(q, 0, gWorld.seed + 37u).x;
    float scale = mix(260.0f, 980.0f, smoothstep(0.15f, 0.85f, big));
    float a = 0.0f;
    float b = 1.0f;
    Vec2 D = vec2(0.0f, 0.0f);
    int32_t n = (int32_t)ceilApprox(oct);
    for (int32_t i = 0; i < n; ++i) {
        Vec3 o = octave(q, 1 + i, gWorld.seed + (uint32_t)(7 * i + 101));
        D += vec2(o.y, o.z);
        // With oct 6.3, n is 7 and the last octave counts 0.3, so detail grows without a jump.
        float weight = i == n - 1 ? oct - (float)(n - 1) : 1.0f;
        // Summed slopes damp the finer octaves: sharp ridges, smooth valleys.
        a += b * weight * o.x / (1.0f + dot(D, D));
        b *= 0.5f;
    }
    return scale * (0.55f + a);
}

float mainH0(Vec2 p, float oct)
{
    float z = p.y;
    float lk = lake(z);
    float d = riverDist(p, lk);
    float W = valleyOpenW(z);
    float rw = riverW(z);
    float cf = canyon(z);
    float e = d - rw;
    float bed;
    // A parabola that reaches 0 at d = rw, where the bank branch also starts at 0, so the bed has
    // no step at the water's edge.
    if (e < 0.0f) {
        float r = d / rw;
        bed = -(3.2f + 6.0f * lk) * (1.0f - r * r);
    } else {
        bed = 1.6f * (1.0f - exp2Approx(-0.36067376f * e)) + 0.05f * e;
    }
    float bank = smoothstep(rw + 3.0f, 0.8f * W + rw, d);
    if (bank > 0.0f)
        bed += bank * 5.0f * (octave(p, 5, gWorld.seed + 211u).x + 0.5f * octave(p, 6, gWorld.seed + 223u).x + 0.3f);
    float cs = cf * cf * (3.0f - 2.0f * cf);
    float depth = CANYON_DEPTH * cs;
    float wc = 0.0f;
    if (cf > 0.0f)
        wc = mix(W + 20.0f, rw + canyonFloor(z), cs) + 6.0f * octave(p, 6, gWorld.seed + 301u).x +
             3.0f * octave(p, 8, gWorld.seed + 302u).x;
    // The mountains are the costly term: skip them where they are multiplied by zero anyway.
    float M = 0.0f;
    // M is the height above the bed. Both ramps below are zero wherever this test fails, so
    // changing a ramp's start means changing the test too.
    if (d > W || (cf > 0.0f && d > wc + 22.0f)) M = maxf(mountains(p, oct) - bed, 0.0f);
    float open = bed + smoothstep(W, 2.2f * W + 100.0f, d) * M;
    if (cf <= 0.0f) return open;
    // The wall has already risen by depth, so only the excess is added: depth 100 and M 250 end at
    // bed + 250.
    float gorge = bed + smoothstep(wc, wc + 22.0f, d) * depth + smoothstep(wc + 22.0f, 2.2f * W + 122.0f, d) * maxf(M - depth, 0.0f);
    // Shallow canyon values blend the two profiles, half each at cf = 0.125.
    return mix(open, gorge, smoothstep(0.0f, 0.25f, cf));
}

float mainH(Vec2 p, float oct)
{
    float level;
    return withLake(p, mainH0(p, oct), &level);
}

// Without a valley nearby sideCarve returns 1e5, so the minimum keeps mainH; valleys can only
// lower the ground.
float terrainH(Vec2 p, float oct) { return minf(mainH(p, oct), sideCarve(p)); }
