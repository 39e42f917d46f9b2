// Side valley records, carving and the uSv table (processor side); shader twins in
// shaders/prelude/30_side_valleys.glsl. World z is formed in double precision here.
#include "world/side_valleys.h"
#include "world/noise.h"
#include "world/river_profile.h"
#include "world/terrain_height.h"
#include "world/world_origin.h"

SideValley sideValley(int64_t k)
{
    SideValley v = {};
    uint32_t seed = gWorld.seed + 500u;
    uint32_t h = hashCell((int32_t)k, 0, seed);
    v.z0 = ((double)k + 0.25 + 0.5 * (double)svRnd(h, 8)) * (double)SV_SPACING;
    float z = localFromWorldZ(v.z0);
    v.active = svRnd(h, 0) < 0.75f && canyon(z) < 0.05f && lake(z) < 0.05f;
    if (!v.active) return v;
    uint32_t h2 = hashCell((int32_t)k, 1, seed);
    uint32_t h3 = hashCell((int32_t)k, 2, seed);
    float s = svRnd(h, 16) < 0.5f ? -1.0f : 1.0f;
    v.d = normalize(vec2(s, (svRnd(h, 24) - 0.5f) * 0.9f));
    v.start = vec2(riverX(z), z);
    v.L = 1500.0f + 1500.0f * svRnd(h2, 0);
    v.wf = 25.0f + 25.0f * svRnd(h2, 8);
    v.grad = 0.045f + 0.03f * svRnd(h2, 16);
    v.ph = svRnd(h2, 24) * 6.28f;
    if (svRnd(h3, 0) < 0.8f) {
        v.stp = 35.0f + 55.0f * svRnd(h3, 8);
        v.L2 = 300.0f + 300.0f * svRnd(h3, 16);
    }
    return v;
}

float svSide(float x)
{
    float a = clampf(x + 20.0f, 0.0f, 40.0f);
    return x > 20.0f ? x : a * a / 80.0f;
}

float svRill(float e) { return 1.2f * (1.0f - smoothstep(0.0f, 3.5f, e)); }

float svJag(float c, float ph)
{
    return (10.0f * (sinApprox(0.045f * c + ph) - sinApprox(ph)) + 5.0f * (sinApprox(0.12f * c + 2.0f * ph) - sinApprox(2.0f * ph))) *
           smoothstep(5.0f, 25.0f, absf(c));
}

bool svInRill(float t, float L, float stp, float L2)
{
    return (t > 0.0f && t < L) || (stp > 0.0f && t > L + SV_STEP_W && t < L + L2);
}

float svFloor(float t, float L, float grad, float stp, float L2, float c, float wf, float ph)
{
    // The floor starts 1.6 m above the river and climbs; behind the mouth it rises steeply.
    float h = 1.6f + grad * maxf(t, 0.0f) + 3.0f * maxf(-t, 0.0f);
    float u = t - L;
    if (stp <= 0.0f) return u <= 0.0f ? h : h + 0.9f * u;
    if (u < -30.0f) return h;
    u -= svJag(c, ph);
    if (u <= 0.0f) return h;
    float taper = 1.0f - smoothstep(wf + 15.0f, wf + 15.0f + maxf(80.0f, 2.0f * stp), absf(c));
    return h + stp * taper * smoothstep(0.0f, SV_STEP_W, u) + 0.1f * minf(u, L2) + 0.9f * maxf(u - L2, 0.0f);
}

float sideCarve(Vec2 p)
{
    // World z in double here; the shader, without doubles, splits the block into whole cells.
    double wz = worldZ(p.y);
    int64_t k0 = floorToInt64(wz / (double)SV_SPACING);
    float best = 1e5f;
    for (int64_t k = k0 - 1; k <= k0 + 1; ++k) {
        SideValley v = sideValley(k);
        if (!v.active) continue;
        Vec2 q = p - v.start;
        float t = dot(q, v.d);
        // L2 never exceeds 600 m, so this one test covers the upper end with and without a step.
        if (t < -60.0f || t > v.L + v.L2 + 800.0f) continue;
        float c = v.d.x * q.y - v.d.y * q.x - 35.0f * sinApprox(0.008f * t + v.ph) * smoothstep(0.0f, 300.0f, t);
        float e = absf(c);
        if (e > 1600.0f) continue;
        float hv = svFloor(t, v.L, v.grad, v.stp, v.L2, c, v.wf, v.ph) + 0.9f * svSide(e - v.wf);
        if (svInRill(t, v.L, v.stp, v.L2)) hv -= svRill(e);
        best = minf(best, hv);
    }
    return best;
}

float svBend(const SideValley& v, float t) { return 35.0f * sinApprox(0.008f * t + v.ph) * smoothstep(0.0f, 300.0f, t); }

Vec2 svPoint(const SideValley& v, float t) { return v.start + t * v.d + svBend(v, t) * vec2(-v.d.y, v.d.x); }

bool svStepVisible(const SideValley& v)
{
    if (!v.active || v.stp <= 0.0f) return false;
    float b = v.L + 6.5f;
    Vec2 P = svPoint(v, b);
    // The foot of the step must really be carved, not filled by the main valley, a lake or
    // another side valley.
    return absf(terrainH(P, 8.0f) - (svFloor(b, v.L, v.grad, v.stp, v.L2, 0.0f, v.wf, v.ph) - 1.2f)) < 1.5f;
}

int32_t fillSideValleyTable(float cameraLocalZ, float out[SV_TABLE_MAX * 12])
{
    int64_t first = floorToInt64(worldZ(cameraLocalZ) / (double)SV_SPACING) - 2;
    int32_t count = 0;
    for (int64_t k = first; k < first + 4; ++k) {
        SideValley v = sideValley(k);
        if (!v.active) continue;
        float* r = out + count * 12;
        r[0] = v.start.x, r[1] = v.start.y, r[2] = v.d.x, r[3] = v.d.y;
        r[4] = v.L, r[5] = v.grad, r[6] = v.wf, r[7] = v.ph;
        r[8] = v.stp, r[9] = v.L2, r[10] = 0.0f, r[11] = 0.0f;
        ++count;
    }
    return count;
}
