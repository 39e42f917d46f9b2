// Cost of the per-frame feature work on the processor: gathering ruins and falls for the
// renderer, building the stream meshes (from scratch, from cached meshes, and the common frame
// in which nothing changed) and one step of the bird flocks.
#include <benchmark/benchmark.h>
#include <math.h>
#include "world/bird_flocks.h"
#include "world/river_profile.h"
#include "world/ruins.h"
#include "world/stream_meshes.h"
#include "world/terrain_height.h"
#include "world/waterfalls.h"
#include "world/world_origin.h"

// Seed 1 has a canyon with falls, side valleys with steps and mountain lakes near z = 3000.
static const uint32_t SEED = 1u;
enum { PATH = 256 };
static Vec2 gPath[PATH];  // camera positions along 1 km of river

static void setUpWorld()
{
    resetWorld(SEED);
    for (int i = 0; i < PATH; ++i) {
        float z = 3000.0f - 4.0f * (float)i;
        gPath[i] = vec2(riverX(z), z);
    }
}

static void BM_gatherRuins(benchmark::State& state)
{
    setUpWorld();
    static RuinBox boxes[2048];
    Vec4 table[24];
    bool cold = state.range(0) != 0;
    int i = 0;
    int64_t ruins = 0, computedBefore = ruinRecordsComputed();
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            clearRuinCache();
            state.ResumeTiming();
        }
        int32_t sites = 0;
        benchmark::DoNotOptimize(gatherRuins(gPath[i], 5000.0f, boxes, 2048, table, 24, &sites));
        ruins += sites;
        i = (i + 1) % PATH;
    }
    state.counters["ruins"] = benchmark::Counter((double)ruins, benchmark::Counter::kAvgIterations);
    // Records computed per call: cells of one gathering that share a cache slot evict each other.
    state.counters["computed"] =
        benchmark::Counter((double)(ruinRecordsComputed() - computedBefore), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_gatherRuins)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

static void BM_gatherFalls(benchmark::State& state)
{
    setUpWorld();
    FallEntry table[FALL_TABLE_MAX];
    int i = 0;
    int64_t falls = 0;
    for (auto _ : state) {
        falls += gatherFalls(gPath[i], 3000.0f, 12, table);
        i = (i + 1) % PATH;
    }
    state.counters["falls"] = benchmark::Counter((double)falls, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_gatherFalls)->Unit(benchmark::kMicrosecond);

static StreamVertex gVertices[STREAM_OUTPUT_MAX];

// Every source sampled and every ribbon built anew.
static void BM_buildStreamMeshes_cold(benchmark::State& state)
{
    setUpWorld();
    int64_t vertices = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clearFallCaches();
        state.ResumeTiming();
        int32_t n = 0;
        buildStreamMeshes(gPath[0], gVertices, &n);
        vertices += n;
    }
    state.counters["vertices"] = benchmark::Counter((double)vertices, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_buildStreamMeshes_cold)->Unit(benchmark::kMillisecond);

// The set of sources changes between two cameras whose meshes all fit in the cache (seven
// sources between them): the output is assembled from cached meshes.
static void BM_buildStreamMeshes_warm(benchmark::State& state)
{
    setUpWorld();
    clearFallCaches();
    Vec2 a = vec2(riverX(200.0f), 200.0f), b = vec2(riverX(800.0f), 800.0f);
    int32_t n = 0;
    buildStreamMeshes(a, gVertices, &n);
    buildStreamMeshes(b, gVertices, &n);
    int64_t rebuilt = 0, vertices = 0;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        rebuilt += buildStreamMeshes(flip ? a : b, gVertices, &n);
        vertices += n;
    }
    state.counters["rebuilt"] = benchmark::Counter((double)rebuilt, benchmark::Counter::kAvgIterations);
    state.counters["vertices"] = benchmark::Counter((double)vertices, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_buildStreamMeshes_warm)->Unit(benchmark::kMicrosecond);

// The common frame: the camera moved, the sources did not change.
static void BM_buildStreamMeshes_unchanged(benchmark::State& state)
{
    setUpWorld();
    clearFallCaches();
    int32_t n = 0;
    buildStreamMeshes(gPath[0], gVertices, &n);
    int64_t rebuilt = 0;
    int i = 0;
    for (auto _ : state) {
        rebuilt += buildStreamMeshes(gPath[i], gVertices, &n);
        i = (i + 1) % 16;
    }
    state.counters["rebuilt"] = benchmark::Counter((double)rebuilt, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_buildStreamMeshes_unchanged)->Unit(benchmark::kMicrosecond);

// One simulation step of the flocks during a flight down the river at 45 m/s, after a minute
// in which the flocks have come.
static void BM_updateFlocks(benchmark::State& state)
{
    setUpWorld();
    resetBirds(SEED);
    const float dt = 1.0f / 60.0f;
    float z = 3000.0f;
    auto view = [&](float at) {
        float x = riverX(at), y = fmaxf(terrainH(vec2(x, at), 4.0f), 0.0f) + 40.0f;
        float ax = riverX(at - 60.0f) - x, len = sqrtf(ax * ax + 3600.0f);
        return makeCameraView(vec3(x, y, at), vec3(ax / len, 0.0f, -60.0f / len), vec3(0.0f, 1.0f, 0.0f), 1.29f, 0.73f);
    };
    for (int s = 0; s < 3600; ++s, z -= 45.0f * dt) updateFlocks(dt, view(z), 5, 1.0f, 0.1f);
    // The camera views of the next 20 s, made before timing.
    static CameraView views[1200];
    for (int s = 0; s < 1200; ++s) views[s] = view(z - 45.0f * dt * (float)s);
    int s = 0;
    int64_t flocks = 0;
    for (auto _ : state) {
        updateFlocks(dt, views[s], 5, 1.0f, 0.1f);
        for (int k = 0; k < FLOCK_SLOTS; ++k) flocks += flockSlots()[k].active;
        if (++s == 1200) {
            // Back to the start of the stretch: the flocks keep living where they are.
            s = 0;
        }
    }
    state.counters["flocks"] = benchmark::Counter((double)flocks, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_updateFlocks)->Unit(benchmark::kMicrosecond);
