// Lake cells, their caches, the lake bowl and the lake table (processor side); shader twins
// in shaders/prelude/40_lakes.glsl. Records hold local coordinates: a cache slot is valid
// only for the seed and origin block it was computed for.
#include "world/mountain_lakes.h"
#include "world/noise.h"
#include "world/river_profile.h"
#include "world/side_valleys.h"
#include "world/terrain_height.h"
#include "world/world_origin.h"

struct LakeSlot {
    LakeRecord record;
    int64_t keyA, keyB;
    uint64_t tag;  // seed + 1 in 64 bits: never 0, so a zeroed slot is never taken as valid
    int64_t bx, bz;
};

// Direct-mapped by the low bits of both cell indices, so that any square of up to 32 x 32 cells
// (a 9 km table search covers at most 10 x 10) lands in distinct slots and stays cached.
enum { MOUNTAIN_SLOT_BITS = 5, MOUNTAIN_SLOT_MASK = (1 << MOUNTAIN_SLOT_BITS) - 1 };
static LakeSlot gMountainSlots[1 << (2 * MOUNTAIN_SLOT_BITS)];
static LakeSlot gBankSlots[32];

static bool slotValid(const LakeSlot& s, int64_t a, int64_t b)
{
    return s.tag == (uint64_t)gWorld.seed + 1u && s.keyA == a && s.keyB == b && s.bx == gWorld.originBx &&
           s.bz == gWorld.originBz;
}

static void claimSlot(LakeSlot* s, int64_t a, int64_t b, const LakeRecord& record)
{
    s->record = record;
    s->keyA = a;
    s->keyB = b;
    s->tag = (uint64_t)gWorld.seed + 1u;
    s->bx = gWorld.originBx;
    s->bz = gWorld.originBz;
}

float lakeRimLevel(LakeRecord* record, float reach, float drop)
{
    float lowest = 0.0f, highest = 0.0f, angle = 0.0f;
    for (int32_t i = 0; i < 8; ++i) {
        float a = (float)i * 0.78539819f + 0.3f;
        Vec2 point = vec2(record->x, record->z) + (record->R + reach) * vec2(cosApprox(a), sinApprox(a));
        float h = mainH0(point, 3.0f);
        if (i == 0 || h < lowest) {
            lowest = h;
            angle = a;
        }
        if (i == 0 || h > highest) highest = h;
    }
    record->outflowAngle = angle;
    record->level = lowest - drop;
    return highest - record->level;
}

static LakeRecord computeMountainLake(int64_t cx, int64_t cz)
{
    LakeRecord r = {};
    r.kind = 0;
    r.cx = cx;
    r.cz = cz;
    uint32_t h = hashCell((int32_t)cx, (int32_t)cz, gWorld.seed + 700u);
    if (svRnd(h, 0) > 0.75f) return r;
    // The centre lies in the middle half of its cell, so the lake's influence never leaves it.
    r.x = localFromWorldX(2048.0 * (double)cx + 512.0 + 1024.0 * (double)svRnd(h, 8));
    r.z = localFromWorldZ(2048.0 * (double)cz + 512.0 + 1024.0 * (double)svRnd(h, 16));
    r.R = 60.0f + 90.0f * svRnd(h, 24);
    if (absf(r.x - riverX(r.z)) < 1.8f * valleyOpenW(r.z) + 250.0f + r.R) return r;
    lakeRimLevel(&r, 70.0f, 3.0f);
    if (r.level < 60.0f) return r;
    Vec2 centre = vec2(r.x, r.z);
    if (mainH0(centre, 3.0f) > r.level + 90.0f) return r;  // a hill top holds no water
    if (sideCarve(centre) < r.level + 30.0f) return r;     // a side valley drains it
    r.phase = (float)(hashCell((int32_t)cx, (int32_t)cz, gWorld.seed + 701u) & 255u) * 0.024639944f;
    r.active = true;
    return r;
}

static LakeRecord computeBankLake(int64_t k)
{
    LakeRecord r = {};
    r.kind = 1;
    r.cz = k;
    uint32_t f = hashCell((int32_t)k, 77, gWorld.seed + 710u);
    uint32_t w = hashCell((int32_t)k, 78, gWorld.seed + 710u);
    if (svRnd(f, 0) > 0.8f) return r;
    float z = localFromWorldZ(900.0 * (double)k + 180.0 + 540.0 * (double)svRnd(f, 8));
    if (canyon(z) > 0.02f || lake(z) > 0.02f) return r;
    r.R = 22.0f + 38.0f * svRnd(f, 16);
    float nearW = riverW(z) + 15.0f + 1.2f * r.R;
    float farW = 1.3f * valleyOpenW(z) - r.R;
    if (nearW > farW) return r;
    float s = svRnd(f, 24) >= 0.5f ? 1.0f : -1.0f;
    r.x = riverX(z) + s * (nearW + svRnd(w, 0) * (farW - nearW));
    r.z = z;
    // A terrace must be nearly flat to hold water.
    float spread = lakeRimLevel(&r, 25.0f, 0.6f);
    if (spread > 25.0f || r.level < 0.8f) return r;
    if (sideCarve(vec2(r.x, r.z)) < r.level + 5.0f) return r;
    r.phase = (float)((f >> 4) & 255u) * 0.024639944f;
    r.active = true;
    return r;
}

LakeRecord mountainLakeCell(int64_t cx, int64_t cz)
{
    uint64_t slot = ((uint64_t)cz & MOUNTAIN_SLOT_MASK) << MOUNTAIN_SLOT_BITS | ((uint64_t)cx & MOUNTAIN_SLOT_MASK);
    LakeSlot* s = &gMountainSlots[slot];
    if (!slotValid(*s, cx, cz)) claimSlot(s, cx, cz, computeMountainLake(cx, cz));
    return s->record;
}

LakeRecord riverLakeCell(int64_t k)
{
    LakeSlot* s = &gBankSlots[(uint64_t)k & 31u];
    if (!slotValid(*s, k, 0)) claimSlot(s, k, 0, computeBankLake(k));
    return s->record;
}

void clearLakeCaches()
{
    for (LakeSlot& s : gMountainSlots) s = LakeSlot{};
    for (LakeSlot& s : gBankSlots) s = LakeSlot{};
}

float lakeRadius(float R0, float ph, Vec2 q)
{
    float a = atan2Approx(q.y, q.x);
    return R0 * (1.0f + 0.16f * sinApprox(3.0f * a + ph) + 0.08f * sinApprox(5.0f * a + 2.0f * ph));
}

float lakeDepth0(float R0) { return 4.0f + 0.08f * R0; }

static bool influences(const LakeRecord& r, Vec2 p)
{
    return r.active && distance(p, vec2(r.x, r.z)) < 1.3f * r.R + 110.0f;
}

bool lakeSite(Vec2 p, LakeRecord* out)
{
    // One mountain cell suffices: a mountain lake's influence (at most 305 m) stays inside the
    // middle half of its cell.
    int64_t cx = (int64_t)floorApprox(p.x / 2048.0f) + 4 * gWorld.originBx;
    int64_t cz = (int64_t)floorApprox(p.y / 2048.0f) + 4 * gWorld.originBz;
    LakeRecord r = mountainLakeCell(cx, cz);
    if (influences(r, p)) {
        *out = r;
        return true;
    }
    int64_t k = floorToInt64(worldZ(p.y) / 900.0);
    for (int64_t i = k - 1; i <= k + 1; ++i) {
        r = riverLakeCell(i);
        if (influences(r, p)) {
            *out = r;
            return true;
        }
    }
    return false;
}

float withLake(Vec2 p, float h, float* level)
{
    *level = -1e5f;
    LakeRecord L;
    if (!lakeSite(p, &L)) return h;
    Vec2 centre = vec2(L.x, L.z);
    float R = L.R;
    float lv = L.level;
    Vec2 q = p - centre;
    float d = length(q);
    float Rq = lakeRadius(R, L.phase, q);
    *level = lv;
    if (d < Rq) {
        float r = d / Rq;
        return lv - lakeDepth0(R) * (1.0f - r * r);
    }
    float u = d - Rq;
    float bowl = lv + 0.05f * u + 0.012f * u * u + 12.0f * octave(p, 5, gWorld.seed + 413u).x * smoothstep(10.0f, 50.0f, u);
    // Lowered to the shore bowl, but kept just above the level at the shore so the water
    // never spills; blended back into the ground towards the edge of the influence.
    float r = maxf(minf(h, bowl), lv + 0.5f - 0.35f * u);
    float dB = 1.3f * R + 110.0f;
    return mix(r, h, smoothstep(dB - 30.0f, dB - 2.0f, d));
}

float lakeLevel(Vec2 p)
{
    LakeRecord L;
    if (!lakeSite(p, &L)) return 0.0f;
    Vec2 q = p - vec2(L.x, L.z);
    return length(q) < lakeRadius(L.R, L.phase, q) ? L.level : 0.0f;
}

static void insertByDistance(LakeRecord out[], float dist2[], int32_t* count, int32_t n, const LakeRecord& r, float d2)
{
    if (*count == n && !(d2 < dist2[n - 1])) return;
    int32_t i = *count < n ? (*count)++ : n - 1;
    // Equal distances keep their order of discovery: a newcomer goes behind them.
    while (i > 0 && d2 < dist2[i - 1]) {
        out[i] = out[i - 1];
        dist2[i] = dist2[i - 1];
        --i;
    }
    out[i] = r;
    dist2[i] = d2;
}

int32_t gatherLakes(Vec2 camera, float radius, int32_t n, LakeRecord out[LAKE_GATHER_MAX])
{
    if (n > LAKE_GATHER_MAX) n = LAKE_GATHER_MAX;
    int32_t count = 0;
    if (n <= 0) return 0;
    float dist2[LAKE_GATHER_MAX];
    float r2 = radius * radius;
    double X = worldX(camera.x), Z = worldZ(camera.y);
    int64_t x0 = floorToInt64((X - radius) / 2048.0), x1 = floorToInt64((X + radius) / 2048.0);
    int64_t z0 = floorToInt64((Z - radius) / 2048.0), z1 = floorToInt64((Z + radius) / 2048.0);
    for (int64_t cz = z0; cz <= z1; ++cz) {
        for (int64_t cx = x0; cx <= x1; ++cx) {
            LakeRecord r = mountainLakeCell(cx, cz);
            if (!r.active) continue;
            Vec2 d = vec2(r.x, r.z) - camera;
            if (dot(d, d) <= r2) insertByDistance(out, dist2, &count, n, r, dot(d, d));
        }
    }
    int64_t k0 = floorToInt64((Z - radius) / 900.0), k1 = floorToInt64((Z + radius) / 900.0);
    for (int64_t k = k0; k <= k1; ++k) {
        LakeRecord r = riverLakeCell(k);
        if (!r.active) continue;
        Vec2 d = vec2(r.x, r.z) - camera;
        if (dot(d, d) <= r2) insertByDistance(out, dist2, &count, n, r, dot(d, d));
    }
    return count;
}

int32_t fillLakeTable(Vec2 camera, float drawDistance, bool smallTable, float lakes[LAKE_TABLE_MAX * 4],
                      float phases[LAKE_TABLE_MAX])
{
    LakeRecord found[LAKE_GATHER_MAX];
    int32_t count = gatherLakes(camera, minf(0.7f * drawDistance, 9000.0f), smallTable ? 8 : 12, found);
    for (int32_t i = 0; i < count; ++i) {
        lakes[i * 4 + 0] = found[i].x;
        lakes[i * 4 + 1] = found[i].z;
        lakes[i * 4 + 2] = found[i].R;
        lakes[i * 4 + 3] = found[i].level;
        phases[i] = found[i].phase;
    }
    return count;
}
