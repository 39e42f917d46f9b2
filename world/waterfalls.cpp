// Waterfall records, their caches and the fall queries (processor side). Records keep the lip
// in world coordinates (double); tables are formed in local coordinates when asked for.
#include "world/waterfalls.h"
#include "world/mountain_lakes.h"
#include "world/noise.h"
#include "world/river_profile.h"
#include "world/side_valleys.h"
#include "world/stream_meshes.h"
#include "world/terrain_height.h"
#include "world/world_origin.h"

static_assert(sizeof(WaterfallRecord) == 56, "a waterfall record is 56 bytes");
static_assert(sizeof(FallEntry) == 48, "a falls table entry is three vec4");

static const int64_t NO_KEY = 0x4000000000000000;  // no cell has this key

static uint32_t lo32(int64_t v) { return (uint32_t)(uint64_t)v; }
static uint32_t hi32(int64_t v) { return (uint32_t)((uint64_t)v >> 32); }

static uint32_t fallMix(uint32_t x)
{
    x ^= x >> 15;
    x *= 0x2c1b3c6du;
    x ^= x >> 12;
    x *= 0x297a2d39u;
    x ^= x >> 15;
    return x;
}

uint32_t fallHash(int64_t k, uint32_t s) { return fallMix(s * 0xc2b2ae35u ^ hi32(k) * 0x85ebca6bu ^ lo32(k) * 0x9e3779b9u); }

// ---- Caches ----

struct FallCache {
    WaterfallRecord canyon[CANYON_FALL_SLOTS];
    WaterfallRecord valley[VALLEY_FALL_SLOTS];
    int32_t nextCanyon, nextValley;
    bool ready;  // built for `seed` and origin x block `bx`
    uint32_t seed;
    int64_t bx;
};
static FallCache gFalls;

void clearFallCaches()
{
    for (WaterfallRecord& r : gFalls.canyon) r = WaterfallRecord{}, r.key = NO_KEY;
    for (WaterfallRecord& r : gFalls.valley) r = WaterfallRecord{}, r.key = NO_KEY;
    gFalls.nextCanyon = gFalls.nextValley = 0;
    gFalls.ready = false;
    clearStreamMeshes();
}

bool syncFallCaches()
{
    if (gFalls.ready && gFalls.seed == gWorld.seed && gFalls.bx == gWorld.originBx) return false;
    clearFallCaches();
    gFalls.ready = true;
    gFalls.seed = gWorld.seed;
    gFalls.bx = gWorld.originBx;
    return true;
}

// ---- Records ----

// How far the water flies before it lands: it leaves the lip at 4.5 m/s and falls for
// sqrt(2 h / g) seconds (0.20387359 = 2 / 9.81).
static float fallThrow(float height) { return 4.5f * sqrtf32(maxf(height, 1.0f) * 0.20387359f); }

static float waterOrGround(Vec2 p) { return maxf(lakeLevel(p), terrainH(p, 8.0f)); }

static WaterfallRecord computeCanyonFall(int64_t k)
{
    WaterfallRecord f = {};
    f.key = k;
    uint32_t H = fallHash(k, gWorld.seed + 777u);
    if (svRnd(H, 0) > 0.8f) return f;
    double wz = 240.0 * (double)k + 48.0 + 144.0 * (double)svRnd(H, 8);
    float z = localFromWorldZ(wz);
    if (!(canyon(z) >= 0.9f)) return f;  // deep inside a canyon only
    float s = svRnd(H, 16) >= 0.5f ? 1.0f : -1.0f;
    float g = riverDX(z);
    Vec2 o = s * vec2(1.0f, -g) / sqrtf32(1.0f + g * g);  // across the river, away from it
    Vec2 river = vec2(riverX(z), z);
    // A cross-section up the gorge wall in 1.5 m steps.
    float t0 = riverW(z) + canyonFloor(z) - 12.0f;
    float h[48];
    for (int32_t i = 0; i < 48; ++i) h[i] = terrainH(river + (t0 + 1.5f * (float)i) * o, 8.0f);
    // The lip is where the wall has risen more than 90 m and the ground flattens onto the plateau.
    int32_t lip = -1;
    for (int32_t i = 1; i <= 46 && lip < 0; ++i)
        if (h[i] - h[0] > 90.0f && h[i + 1] - h[i] < 1.2f) lip = i;
    if (lip < 0) return f;
    float D = t0 + 1.5f * (float)lip;
    if (D < 0.0f) return f;
    // A sheer drop of at least 70 m within 18 m.
    if (!(h[lip] - terrainH(river + (D - 18.0f) * o, 8.0f) >= 70.0f)) return f;
    f.lip = h[lip] - 0.5f;
    f.x = worldX(river.x) + (double)D * (double)o.x;
    f.z = wz + (double)D * (double)o.y;
    f.flowX = -o.x;
    f.flowZ = -o.y;
    f.width = 5.0f + 9.0f * svRnd(H, 24);
    Vec2 landing = river + D * o - fallThrow(f.lip) * o;
    f.bottom = waterOrGround(landing);
    // The same for every seed: it only varies the drawing.
    f.random = svRnd(fallMix(hi32(k) * 0x85ebca6bu ^ lo32(k) * 0x9e3779b9u ^ 0x4b195e7fu), 0);
    f.active = 1;
    return f;
}

static WaterfallRecord computeValleyFall(int64_t k)
{
    WaterfallRecord f = {};
    f.key = k;
    SideValley v = sideValley(k);
    if (!svStepVisible(v)) return f;  // inactive, without a step, or the step filled in
    float b = v.L + 6.5f;
    Vec2 P = svPoint(v, b);
    Vec2 flow = normalize(svPoint(v, b - 4.0f) - svPoint(v, b + 4.0f));
    f.lip = terrainH(P, 8.0f) - 0.3f;
    Vec2 landing = P + fallThrow(v.stp) * flow;
    f.bottom = waterOrGround(landing);
    if (!(f.lip - f.bottom >= 20.0f)) return f;
    uint32_t H = fallHash(k, gWorld.seed + 778u);
    f.width = 4.5f + 3.0f * svRnd(H, 0);
    f.random = svRnd(H, 8);
    f.x = worldX(P.x);
    f.z = worldZ(P.y);
    f.flowX = flow.x;
    f.flowZ = flow.y;
    f.active = 1;
    return f;
}

static WaterfallRecord cachedFall(WaterfallRecord* slots, int32_t count, int32_t* next, int64_t k,
                                  WaterfallRecord (*compute)(int64_t))
{
    syncFallCaches();
    for (int32_t i = 0; i < count; ++i)
        if (slots[i].key == k) return slots[i];
    WaterfallRecord* s = &slots[*next];
    *next = (*next + 1) % count;
    *s = compute(k);
    return *s;
}

WaterfallRecord canyonFall(int64_t k)
{
    return cachedFall(gFalls.canyon, CANYON_FALL_SLOTS, &gFalls.nextCanyon, k, computeCanyonFall);
}

WaterfallRecord sideValleyFall(int64_t k)
{
    return cachedFall(gFalls.valley, VALLEY_FALL_SLOTS, &gFalls.nextValley, k, computeValleyFall);
}

// ---- Queries ----

static FallEntry entryOf(const WaterfallRecord& f, float kind)
{
    FallEntry e = {};
    e.lipX = localFromWorldX(f.x);
    e.lipY = f.lip;
    e.lipZ = localFromWorldZ(f.z);
    e.width = f.width;
    e.flowX = f.flowX;
    e.flowZ = f.flowZ;
    e.drop = f.lip - f.bottom;
    e.random = f.random;
    e.bottom = f.bottom;
    e.kind = kind;
    return e;
}

struct FallList {
    FallEntry* out;
    double dist2[FALL_TABLE_MAX];
    int32_t count, n;
};

// Nearest first; a newcomer at an equal distance goes behind, one not nearer than the last of a
// full list is dropped.
static void insertFall(FallList* list, const FallEntry& e, double d2)
{
    if (list->count == list->n && !(d2 < list->dist2[list->n - 1])) return;
    int32_t i = list->count < list->n ? list->count++ : list->n - 1;
    while (i > 0 && d2 < list->dist2[i - 1]) {
        list->out[i] = list->out[i - 1];
        list->dist2[i] = list->dist2[i - 1];
        --i;
    }
    list->out[i] = e;
    list->dist2[i] = d2;
}

int32_t gatherFalls(Vec2 camera, float radius, int32_t n, FallEntry out[FALL_TABLE_MAX])
{
    FallList list = {};
    list.out = out;
    list.n = n < FALL_TABLE_MAX ? n : FALL_TABLE_MAX;
    if (list.n <= 0) return 0;
    double X = worldX(camera.x), Z = worldZ(camera.y), r = radius;
    auto consider = [&](const WaterfallRecord& f, float kind) {
        if (!f.active) return;
        double dx = f.x - X, dz = f.z - Z, d2 = dx * dx + dz * dz;
        if (d2 <= r * r) insertFall(&list, entryOf(f, kind), d2);
    };
    for (int64_t k = floorToInt64((Z - r) / 240.0); k <= floorToInt64((Z + r) / 240.0); ++k) consider(canyonFall(k), 0.0f);
    // A valley's step lies up to 1700 m beyond its mouth's cell along z.
    for (int64_t k = floorToInt64((Z - r - 1700.0) / 2600.0); k <= floorToInt64((Z + r) / 2600.0 + 0.6538461538461539); ++k)
        consider(sideValleyFall(k), 1.0f);
    return list.count;
}

void fillFallUniforms(const FallEntry* entries, int32_t count, Vec4 out[FALL_TABLE_MAX])
{
    for (int32_t i = 0; i < FALL_TABLE_MAX; ++i) {
        if (i < count && entries[i].kind < 0.5f) out[i] = Vec4{entries[i].lipX, entries[i].lipZ, entries[i].flowX, entries[i].flowZ};
        else out[i] = Vec4{10000000.0f, 10000000.0f, 1.0f, 0.0f};
    }
}

bool fallBetween(double upperZ, double lowerZ, double* z)
{
    for (int64_t k = floorToInt64(upperZ / 240.0); k >= floorToInt64(lowerZ / 240.0); --k) {
        WaterfallRecord f = canyonFall(k);
        if (f.active && f.z >= lowerZ && f.z <= upperZ) {
            *z = f.z;
            return true;
        }
    }
    return false;
}

static float distance3(Vec3 a, Vec3 b)
{
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return sqrtf32(dx * dx + dy * dy + dz * dz);
}

float nearestWaterfall(Vec3 camera)
{
    float best = 1e9f;
    Vec3 cascades[CASCADE_MAX];
    int32_t n = copyCascades(cascades, CASCADE_MAX);
    for (int32_t i = 0; i < n; ++i) best = minf(best, distance3(camera, cascades[i]) + 60.0f);
    double Z = worldZ(camera.z);
    auto consider = [&](const WaterfallRecord& f) {
        if (!f.active) return;
        Vec3 middle = vec3(localFromWorldX(f.x), (f.lip + f.bottom) / 2.0f, localFromWorldZ(f.z));
        best = minf(best, distance3(camera, middle));
    };
    for (int64_t k = floorToInt64((Z - 800.0) / 240.0); k <= floorToInt64((Z + 800.0) / 240.0); ++k) consider(canyonFall(k));
    for (int64_t k = floorToInt64((Z - 2500.0) / 2600.0); k <= floorToInt64((Z + 800.0) / 2600.0 + 0.6538461538461539); ++k)
        consider(sideValleyFall(k));
    return best;
}

Vec4 fallStream(Vec2 p, const Vec4* falls, int32_t count)
{
    Vec4 best = {1e5f, -50.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < count; ++i) {
        Vec2 q = p - vec2(falls[i].x, falls[i].y);
        Vec2 d = vec2(falls[i].z, falls[i].w);
        float t = -dot(q, d);  // distance upstream of the lip
        float c = d.x * q.y - d.y * q.x;
        if (t < -1.0f || t > 220.0f || absf(c) > 15.0f) continue;
        float e = absf(c - 7.0f * sinApprox(0.035f * t + 2.1f * (float)i) * smoothstep(0.0f, 40.0f, t));
        if (e < best.x) best = Vec4{e, -50.0f, d.x, d.y};
    }
    return best;
}
