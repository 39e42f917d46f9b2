// Processor cost of a frame's preparation outside the graphics driver: the frame uniforms (camera
// matrices, sky, world values, patch selection), the patch selection alone at the presets' draw
// distances, the per-frame gathers of the lake and side-valley tables, and the processor side of
// the feature upload (ruins, streams, falls, birds). The camera moves along the river, 80 m up,
// as a flight would.
#include <benchmark/benchmark.h>
#include <math.h>
#include "platform/memory.h"
#include "renderer/camera_matrices.h"
#include "renderer/feature_pass.h"
#include "world/bird_flocks.h"
#include "world/camera_view.h"
#include "world/day_clock.h"
#include "renderer/quality_presets.h"
#include "renderer/renderer.h"
#include "world/mountain_lakes.h"
#include "world/river_profile.h"
#include "world/side_valleys.h"
#include "world/terrain_height.h"
#include "world/world_origin.h"

enum { STOPS = 512 };
struct Stop {
    Vec3 position, forward, up;
};
static Stop gStops[STOPS];

static void setUp()
{
    static bool done;
    if (done) return;
    done = true;
    resetWorld(5u);
    setClockHour(10.0f, 0.0f);
    reservePatches(&gFrame.patches, 4096);
    for (int i = 0; i < STOPS; ++i) {
        float z = -4000.0f + 8000.0f * (float)i / STOPS;
        float x = riverX(z);
        Vec3 forward = normalize3(Vec3{riverDX(z), -0.15f, 1.0f});
        Vec3 right = normalize3(cross3(forward, Vec3{0.0f, 1.0f, 0.0f}));
        gStops[i] = Stop{Vec3{x, 80.0f, z}, forward, cross3(right, forward)};
    }
}

static FrameInputs viewAt(int i, float simTime)
{
    FrameInputs in = {};
    in.frameTime = 1.0f / 60.0f;
    in.width = 1280;
    in.height = 720;
    in.camPos = gStops[i].position;
    in.camFwd = gStops[i].forward;
    in.camUp = gStops[i].up;
    in.fovDeg = 72.0f;
    in.simTime = simTime;
    return in;
}

static void frameUniforms(benchmark::State& state)
{
    setUp();
    int i = 0;
    float simTime = 0.0f;
    for (auto _ : state) {
        simTime += 1.0f / 60.0f;
        buildFrameUniforms(viewAt(i, simTime));
        benchmark::DoNotOptimize(gFrame.patchCount);
        i = (i + 1) % STOPS;
    }
}
BENCHMARK(frameUniforms);

static void patchSelection(benchmark::State& state)
{
    setUp();
    const QualityPreset& preset = presetForLevel((int32_t)state.range(0));
    float radius = preset.drawDistance;
    // As the frame asks: the preset's mesh, 4096 terrain heights for new bands per call, hidden ground.
    PatchCulling culling = {gridRuleFor(5.0f, 500.0f, 80.0f, 0.0f, 0.0f, 16), (float)preset.gridCells * 8.0f * 192.0f, preset.meshOctaves,
                            4096, true, 0.0f};
    PatchList list = {};
    reservePatches(&list, 4096);
    int i = 0;
    int64_t patches = 0;
    for (auto _ : state) {
        const Stop& s = gStops[i];
        culling.cameraY = s.position.y;
        float view[16], projection[16], viewProj[16];
        lookAtMatrix(s.position, s.forward, s.up, view);
        reversedInfiniteProjection(72.0f, 16.0f / 9.0f, projection);
        multiplyMatrices(projection, view, viewProj);
        patches += selectPatches(s.position.x, s.position.z, viewProj, 64.0f, 192.0f, radius, culling, &list);
        i = (i + 1) % STOPS;
    }
    state.counters["patches"] = benchmark::Counter((double)patches / (double)state.iterations());
    memFree(list.items);
    memFree(list.distances);
}
BENCHMARK(patchSelection)->DenseRange(0, 4, 1);

static void lakeAndValleyTables(benchmark::State& state)
{
    setUp();
    bool cheap = state.range(0) != 0;
    float lakes[LAKE_TABLE_MAX * 4], phases[LAKE_TABLE_MAX], sv[SV_TABLE_MAX * 12];
    int i = 0;
    for (auto _ : state) {
        const Stop& s = gStops[i];
        benchmark::DoNotOptimize(fillLakeTable(Vec2{s.position.x, s.position.z}, cheap ? 9000.0f : 14000.0f, cheap, lakes, phases));
        benchmark::DoNotOptimize(fillSideValleyTable(s.position.z, sv));
        i = (i + 1) % STOPS;
    }
}
BENCHMARK(lakeAndValleyTables)->Arg(0)->Arg(1);

// The gathers behind uploadFeatures at a preset's radii, frame after frame of a flight down the
// river at 45 m/s with the flocks of the last minute about: ruins with their boxes, the stream
// meshes (rebuilt only when their sources change), the falls and the bird records.
static void featureTables(benchmark::State& state)
{
    setUp();
    const QualityPreset& preset = presetForLevel((int32_t)state.range(0));
    static FeatureTables tables;
    const float dt = 1.0f / 60.0f, speed = 45.0f;
    auto cameraAt = [](float z) {
        float x = riverX(z);
        return Vec3{x, fmaxf(terrainH(Vec2{x, z}, 4.0f), 0.0f) + 40.0f, z};
    };
    resetBirds(5u);
    float z = 3000.0f;
    for (int step = 0; step < 3600; ++step, z -= speed * dt) {
        Vec3 p = cameraAt(z), ahead = cameraAt(z - 60.0f);
        Vec3 f = normalize3(Vec3{ahead.x - p.x, -0.15f, ahead.z - p.z});
        Vec3 right = normalize3(cross3(f, Vec3{0.0f, 1.0f, 0.0f}));
        updateFlocks(dt, makeCameraView(p, f, cross3(right, f), 1.29f, 0.73f), preset.birdFlocks, 1.0f, 0.1f);
    }
    int64_t boxes = 0, falls = 0, birds = 0, rebuilt = 0;
    int frame = 0;
    for (auto _ : state) {
        gatherFeatureTables(cameraAt(z - speed * dt * (float)frame), preset, &tables);
        boxes += tables.boxCount;
        falls += tables.fallCount;
        birds += tables.birdCount;
        rebuilt += tables.streamsChanged;
        frame = (frame + 1) % 2400;  // 2.4 km, then back to where it started
    }
    state.counters["boxes"] = benchmark::Counter((double)boxes, benchmark::Counter::kAvgIterations);
    state.counters["falls"] = benchmark::Counter((double)falls, benchmark::Counter::kAvgIterations);
    state.counters["birds"] = benchmark::Counter((double)birds, benchmark::Counter::kAvgIterations);
    state.counters["rebuilt"] = benchmark::Counter((double)rebuilt, benchmark::Counter::kAvgIterations);
}
BENCHMARK(featureTables)->ArgName("preset")->Arg(0)->Arg(4)->Unit(benchmark::kMicrosecond);
