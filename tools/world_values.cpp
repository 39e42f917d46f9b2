// mirewing-world-values: prints the world functions at a fixed set of points, seeds and origin
// blocks as hexadecimal bits, one value per line. Two builds (Linux and Windows) must print
// the same text: the world has to be bit for bit the same on every machine.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include "world/bird_flocks.h"
#include "base/math_approx.h"
#include "world/mountain_lakes.h"
#include "world/noise.h"
#include "world/river_profile.h"
#include "world/ruins.h"
#include "world/side_valleys.h"
#include "world/stream_meshes.h"
#include "world/terrain_height.h"
#include "world/waterfalls.h"
#include "world/world_origin.h"

// Turns results of the world code into labelled text lines, so that comparing two runs as text
// shows which value differs. main first runs the approximations and the noise texture, before any
// world is set, then world() for each pairing of seed and origin block, then features() for each
// seed at two origins. Both set the current world with resetWorld and setOriginBlock before they
// sample it, because the functions they call take no world argument. Large arrays are folded into
// one hash, which shows that something differs but not where.
static uint32_t bitsF(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

static void putF(const char* name, float v) { printf("%s %08x\n", name, (unsigned)bitsF(v)); }

// Prints the high half first, so the digits read as one 64-bit number: 1.0 gives 3ff0000000000000.
static void putD(const char* name, double v)
{
    uint64_t u;
    memcpy(&u, &v, 8);
    printf("%s %08x%08x\n", name, (unsigned)(u >> 32), (unsigned)u);
}

// Goes through uint64_t so that the shift is done on an unsigned value; -1 prints as sixteen f
// digits.
static void putI(const char* name, int64_t v)
{
    printf("%s %08x%08x\n", name, (unsigned)((uint64_t)v >> 32), (unsigned)(uint64_t)v);
}

static void approximations()
{
    // Mixes zero, values near multiples of pi/2, negative and very large arguments, and ties such
    // as 0.5 and 4194304.5, where rounding to even differs from rounding up.
    static const float args[] = {0.0f, 1e-6f, 0.5f, -0.75f, 1.5707964f, 3.1415927f, -4.7f, 12.34f, 100.0f, -1234.5f,
                                 65536.25f, 4194304.5f, -8388607.5f, 1e9f, 126.9f, -125.5f, 200.0f};
    char name[64];
    // The label holds the bits of a, not its decimal text, so it names the argument exactly.
    for (float a : args) {
        snprintf(name, sizeof name, "sin(%08x)", (unsigned)bitsF(a));
        putF(name, sinApprox(a));
        snprintf(name, sizeof name, "atan(%08x)", (unsigned)bitsF(a));
        putF(name, atanApprox(a));
        snprintf(name, sizeof name, "atan2(%08x)", (unsigned)bitsF(a));
        // The second argument is fixed and negative, so these angles lie in the half plane where
        // atan2 has to add or subtract pi.
        putF(name, atan2Approx(a, -0.3f));
        snprintf(name, sizeof name, "exp2(%08x)", (unsigned)bitsF(a));
        putF(name, exp2Approx(a));
        snprintf(name, sizeof name, "exp(%08x)", (unsigned)bitsF(a));
        // The argument is scaled by 0.1, although the label shows the unscaled a: the line
        // labelled with 100.0 holds the result for about 10.
        putF(name, expApprox(a * 0.1f));
        snprintf(name, sizeof name, "round(%08x)", (unsigned)bitsF(a));
        putF(name, roundEven(a));
    }
}

static void noiseTexture()
{
    int32_t size = 0;
    const float* tex = buildNoiseTexture(&size);
    uint32_t sum = 2166136261u;
    // FNV-1a folding, but with whole 32-bit words instead of bytes. Each step multiplies after the
    // xor, so the result depends on the order of the texels as well as on their values.
    for (int32_t i = 0; i < size * size; ++i) sum = (sum ^ bitsF(tex[i])) * 16777619u;
    printf("noiseTexture %08x\n", (unsigned)sum);
    putF("sampleNoise(0.3,0.7)", sampleNoiseTexture(0.3f, 0.7f));
    putF("sampleNoise(-12.01,5.999)", sampleNoiseTexture(-12.01f, 5.999f));
}

// Points around the river, in the mountains, along the side valleys and over the lakes of the
// current world.
static void pointsOfWorld(Vec2* pts, int32_t* count)
{
    // pts needs room for 36 fixed points, 9 for each side valley and 3 for each lake; the caller
    // passes an array of 256.
    int32_t n = 0;
    for (int32_t i = 0; i < 12; ++i) {
        float z = -3900.0f + 700.0f * (float)i;
        // Runs from 78 m on one side of the river at z = -3900 to 65 m on the other at z = 3800,
        // so the channel and both banks are sampled.
        pts[n++] = vec2(riverX(z) + 13.0f * (float)(i - 6), z);
        pts[n++] = vec2(riverX(z) + 160.0f * (float)(i % 3 + 1), z + 17.0f);
        pts[n++] = vec2(-3700.0f + 650.0f * (float)i, 2900.0f - 480.0f * (float)i);
    }
    float table[SV_TABLE_MAX * 12];
    int32_t sv = fillSideValleyTable(0.0f, table);
    // A table entry is 12 floats. Only the start, the direction and ph are copied back into the
    // record; its other fields stay zero.
    for (int32_t v = 0; v < sv; ++v) {
        SideValley r = {};
        r.active = true;
        r.start = vec2(table[v * 12], table[v * 12 + 1]);
        r.d = vec2(table[v * 12 + 2], table[v * 12 + 3]);
        r.ph = table[v * 12 + 7];
        // t takes the nine values 50, 500 and so on up to 3650. The small shift moves each point
        // off the exact line that svPoint returns.
        for (float t = 50.0f; t < 4000.0f; t += 450.0f) pts[n++] = svPoint(r, t) + vec2(3.0f, -2.0f);
    }
    LakeRecord lakes[LAKE_GATHER_MAX];
    int32_t nl = gatherLakes(vec2(riverX(0.0f), 0.0f), 6000.0f, 16, lakes);
    for (int32_t l = 0; l < nl; ++l) {
        // Three points for each lake, at growing distance from its centre: with R = 100 they lie
        // 30, 105 and 160 away.
        pts[n++] = vec2(lakes[l].x + 0.3f * lakes[l].R, lakes[l].z);
        pts[n++] = vec2(lakes[l].x, lakes[l].z + 1.05f * lakes[l].R);
        pts[n++] = vec2(lakes[l].x - 1.2f * lakes[l].R - 40.0f, lakes[l].z);
    }
    *count = n;
}

// The world is reset first and the origin set after it; everything printed below belongs to that
// pair. The heading line with seed and origin tells the otherwise equal labels of the sixteen
// blocks apart.
static void world(uint32_t seed, int64_t bx, int64_t bz)
{
    resetWorld(seed);
    setOriginBlock(bx, bz);
    printf("# seed %08x origin %lld %lld\n", (unsigned)seed, (long long)bx, (long long)bz);
    char name[96];
    for (int32_t i = 0; i < 8; ++i) {
        snprintf(name, sizeof name, "phase%d", i);
        putF(name, gWorld.riverPhases[i]);
        snprintf(name, sizeof name, "phaseBase%d", i);
        putD(name, riverPhaseBase(i));
    }
    putI("canyonIndex", canyonIndex(worldZ(1234.5f)));
    for (int32_t lvl = 0; lvl <= 12; ++lvl) {
        Vec3 o = octave(vec2(-1234.567f, 3210.123f), lvl, seed + 5u);
        snprintf(name, sizeof name, "octave%d", lvl);
        putF(name, o.x);
        putF(name, o.y);
        putF(name, o.z);
    }
    Vec3 g = gnoised(-7, 11, vec2(0.3125f, 0.8f), seed);
    putF("gnoised", g.x);
    putF("gnoised", g.y);
    putF("gnoised", g.z);
    printf("hash %08x\n", (unsigned)hashCell(-123456, 789, seed));
    // Gives 25 stations, the last near 3999.2. z is summed up in float, and the label shows the
    // bits actually reached.
    for (float z = -4000.0f; z <= 4000.0f; z += 333.3f) {
        snprintf(name, sizeof name, "profile(%08x)", (unsigned)bitsF(z));
        // The ten values of a station share one label, so only their order tells them apart; a new
        // value in between shifts the rest.
        putF(name, riverX(z));
        putF(name, riverDX(z));
        putF(name, riverW(z));
        putF(name, valleyOpenW(z));
        putF(name, canyon(z));
        putF(name, lake(z));
        putF(name, canyonFloor(z));
        putF(name, valleyFloorW(z));
        putF(name, flightLineX(z));
        putF(name, riverXCoarse(z));
    }
    Vec2 pts[256];
    int32_t n = 0;
    pointsOfWorld(pts, &n);
    for (int32_t i = 0; i < n; ++i) {
        Vec2 p = pts[i];
        snprintf(name, sizeof name, "at(%08x,%08x)", (unsigned)bitsF(p.x), (unsigned)bitsF(p.y));
        // A Vec2 on the map holds x and z, so p.y is the z coordinate that lake() expects.
        putF(name, riverDist(p, lake(p.y)));
        putF(name, mainH0(p, 3.0f));
        putF(name, terrainH(p, 4.0f));
        putF(name, terrainH(p, 6.0f));
        putF(name, terrainH(p, 8.0f));
        putF(name, terrainH(p, 2.5f));
        putF(name, sideCarve(p));
        putF(name, lakeLevel(p));
    }
    float sv[SV_TABLE_MAX * 12];
    int32_t svCount = fillSideValleyTable(0.0f, sv);
    printf("svCount %d\n", svCount);
    for (int32_t i = 0; i < svCount * 12; ++i) putF("sv", sv[i]);
    for (int64_t k = -2; k < 2; ++k) {
        SideValley v = sideValley(k);
        snprintf(name, sizeof name, "stepVisible%lld", (long long)k);
        // -1 stands for an inactive valley, for which svStepVisible is not called.
        printf("%s %d\n", name, v.active ? (int)svStepVisible(v) : -1);
    }
    LakeRecord lakes[LAKE_GATHER_MAX];
    int32_t nl = gatherLakes(vec2(riverX(0.0f), 0.0f), 9000.0f, 16, lakes);
    printf("lakes %d\n", nl);
    for (int32_t i = 0; i < nl; ++i) {
        printf("lake kind %d cell %lld %lld\n", lakes[i].kind, (long long)lakes[i].cx, (long long)lakes[i].cz);
        putF("lake", lakes[i].x);
        putF("lake", lakes[i].z);
        putF("lake", lakes[i].R);
        putF("lake", lakes[i].level);
        putF("lake", lakes[i].phase);
        putF("lake", lakes[i].outflowAngle);
    }
}

// Takes the running sum as an argument, so several arrays can be chained into one hash; with n = 0
// the sum comes back unchanged.
static uint32_t foldBits(uint32_t sum, const float* values, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) sum = (sum ^ bitsF(values[i])) * 16777619u;
    return sum;
}

// Ruins, falls and stream vertices round a camera on the river, and the bird records of half a
// minute's flight: counts, table entries and a hash of everything else.
static void features(uint32_t seed, int64_t bz)
{
    resetWorld(seed);
    setOriginBlock(0, bz);
    printf("# features seed %08x origin 0 %lld\n", (unsigned)seed, (long long)bz);
    Vec2 camera = vec2(riverX(3000.0f), 3000.0f);
    // Static because of its size: 2048 boxes of 12 floats would take about 98 KB of stack.
    static RuinBox boxes[2048];
    Vec4 sites[24];
    int32_t siteCount = 0;
    int32_t boxCount = gatherRuins(camera, 5000.0f, boxes, 2048, sites, 24, &siteCount);
    // Reads the boxes as one run of floats from the first member on. This relies on RuinBox being
    // exactly 12 floats without padding; a changed struct needs a changed factor here. The same
    // holds for the 12, 8 and 3 used below.
    printf("ruins %d boxes %d hash %08x\n", siteCount, boxCount, (unsigned)foldBits(2166136261u, &boxes[0].x, boxCount * 12));
    for (int32_t i = 0; i < siteCount; ++i) {
        putF("ruin", sites[i].x);
        putF("ruin", sites[i].y);
        putF("ruin", sites[i].z);
    }
    putF("ruinTop", ruinTopAt(sites[0].x, sites[0].y));
    putF("nearestRuin", nearestRuinDistance(camera.x, camera.y));
    FallEntry falls[FALL_TABLE_MAX];
    int32_t fallCount = gatherFalls(camera, 3000.0f, 12, falls);
    printf("falls %d\n", fallCount);
    for (int32_t i = 0; i < fallCount; ++i) printf("fall %08x\n", (unsigned)foldBits(2166136261u, &falls[i].lipX, 12));
    static StreamVertex vertices[STREAM_OUTPUT_MAX];
    int32_t vertexCount = 0;
    buildStreamMeshes(camera, vertices, &vertexCount);
    printf("streams %d hash %08x\n", vertexCount, (unsigned)foldBits(2166136261u, &vertices[0].x, vertexCount * 8));
    Vec3 cascades[CASCADE_MAX];
    int32_t cascadeCount = copyCascades(cascades, CASCADE_MAX);
    printf("cascades %d hash %08x\n", cascadeCount, (unsigned)foldBits(2166136261u, &cascades[0].x, cascadeCount * 3));
    putF("nearestWaterfall", nearestWaterfall(vec3(camera.x, 50.0f, camera.y)));
    // Clears flocks left over from an earlier call, so the bird hash depends only on this seed and
    // origin.
    resetBirds(seed);
    static float records[200 * BIRD_RECORD_FLOATS];
    uint32_t birds = 2166136261u;
    int32_t total = 0;
    float z = camera.y;
    // 1800 steps of 1/60 s with 0.75 m each: a flight of 30 s at 45 m/s towards -z, 1350 m in all.
    for (int32_t step = 0; step < 60 * 30; ++step) {
        z -= 0.75f;
        float x = riverX(z), y = terrainH(vec2(x, z), 4.0f) + 40.0f;
        // The view points at the river 60 m further on; 3600 is 60 squared, so dividing by len
        // gives a direction of length 1.
        float ax = riverX(z - 60.0f) - x, len = sqrtf32(ax * ax + 3600.0f);
        CameraView view = makeCameraView(vec3(x, y, z), vec3(ax / len, 0.0f, -60.0f / len), vec3(0.0f, 1.0f, 0.0f), 1.29f, 0.73f);
        // Day 1 with dusk 0.2 gives bats a weight above zero beside the day birds, so their code
        // can be reached as well.
        updateFlocks(1.0f / 60.0f, view, 5, 1.0f, 0.2f);
        // Records are taken at steps 59, 119 and so on, once per simulated second, 30 times in
        // all.
        if (step % 60 != 59) continue;
        int32_t n = writeBirdRecords(records, 200);
        birds = foldBits(birds, records, n * BIRD_RECORD_FLOATS);
        total += n;
    }
    printf("birds %d hash %08x\n", total, (unsigned)birds);
}

int main()
{
    approximations();
    noiseTexture();
    static const uint32_t seeds[] = {0u, 1u, 0x9bd628a9u, 0xffffffffu};
    static const int64_t origins[][2] = {{0, 0}, {-3, 250}, {1, -1}, {123456, -234567}};
    // Sixteen worlds: four seeds, each at the zero block, near it on both sides and far from it.
    for (uint32_t seed : seeds)
        for (const int64_t* o : origins) world(seed, o[0], o[1]);
    for (uint32_t seed : seeds) {
        features(seed, 0);
        features(seed, 1);
    }
    return 0;
}
