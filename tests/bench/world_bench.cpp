// Cost of the processor-side world functions per call: terrain height at the octave counts
// the callers use, one noise octave, gradient noise, the valley without lakes and side
// valleys (on the floor and in the mountains), and gathering the lake table.
#include <benchmark/benchmark.h>
#include "world/mountain_lakes.h"
#include "world/noise.h"
#include "world/river_profile.h"
#include "world/side_valleys.h"
#include "world/terrain_height.h"
#include "world/world_origin.h"

// A fixed walk of points: along the river for the valley floor, off to the side for the
// mountains, anywhere for the rest.
enum { POINTS = 1024 };
static Vec2 gFloor[POINTS], gMountain[POINTS], gAnywhere[POINTS];

static void setUpWorld()
{
    static bool done;
    if (done) return;
    done = true;
    resetWorld(0x9bd628a9u);
    setOriginBlock(-3, 250);
    uint32_t r = 1u;
    for (int i = 0; i < POINTS; ++i) {
        float z = -4000.0f + 8000.0f * (float)i / POINTS;
        r = r * 1664525u + 1013904223u;
        float u = (float)(r >> 8) / 16777216.0f;
        gFloor[i] = vec2(riverX(z) + (u - 0.5f) * 40.0f, z);
        gMountain[i] = vec2(riverX(z) + (u < 0.5f ? -1.0f : 1.0f) * (900.0f + 2000.0f * u), z);
        gAnywhere[i] = vec2(8000.0f * u - 4000.0f, z);
    }
}

static void terrainAt(benchmark::State& state, const Vec2* pts, float oct)
{
    setUpWorld();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(terrainH(pts[i], oct));
        i = (i + 1) & (POINTS - 1);
    }
}

static void BM_terrainH(benchmark::State& state) { terrainAt(state, gAnywhere, (float)state.range(0)); }
BENCHMARK(BM_terrainH)->Arg(4)->Arg(6)->Arg(8);

static void BM_terrainH_floor(benchmark::State& state) { terrainAt(state, gFloor, (float)state.range(0)); }
BENCHMARK(BM_terrainH_floor)->Arg(6);

static void BM_mainH0_floor(benchmark::State& state)
{
    setUpWorld();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mainH0(gFloor[i], 6.0f));
        i = (i + 1) & (POINTS - 1);
    }
}
BENCHMARK(BM_mainH0_floor);

static void BM_mainH0_mountains(benchmark::State& state)
{
    setUpWorld();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mainH0(gMountain[i], 6.0f));
        i = (i + 1) & (POINTS - 1);
    }
}
BENCHMARK(BM_mainH0_mountains);

static void BM_octave(benchmark::State& state)
{
    setUpWorld();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(octave(gAnywhere[i], i % 13, 101u));
        i = (i + 1) & (POINTS - 1);
    }
}
BENCHMARK(BM_octave);

static void BM_gnoised(benchmark::State& state)
{
    setUpWorld();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gnoised(i, i >> 3, vec2(gAnywhere[i].x * 1e-4f + 0.5f, 0.25f), 7u));
        i = (i + 1) & (POINTS - 1);
    }
}
BENCHMARK(BM_gnoised);

// The table upload's call, once per frame from a camera moving along the river. The first
// calls fill the caches; afterwards the caches answer unless the camera has moved far.
static void BM_gatherLakes(benchmark::State& state)
{
    setUpWorld();
    LakeRecord out[LAKE_GATHER_MAX];
    int i = 0;
    for (auto _ : state) {
        Vec2 camera = vec2(riverX(gFloor[i].y), gFloor[i].y);
        benchmark::DoNotOptimize(gatherLakes(camera, (float)state.range(0), 12, out));
        i = (i + 1) & (POINTS - 1);
    }
}
BENCHMARK(BM_gatherLakes)->Arg(3000)->Arg(9000);

static void BM_sideCarve(benchmark::State& state)
{
    setUpWorld();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sideCarve(gAnywhere[i]));
        i = (i + 1) & (POINTS - 1);
    }
}
BENCHMARK(BM_sideCarve);
