// Graphics cost of the post-processing against the whole frame, per preset, at a 640 x 360 output
// (EGL surfaceless; on llvmpipe here). The view looks into a low sun over a ridge during a turn,
// so that every pass runs: motion blur with a real previous view, bloom, sun rays, composite (or
// composite and upscale), logo and clock. Each iteration ends with glFinish.
//
//   MESA_GL_VERSION_OVERRIDE=4.6 build/linux/tests/post_bench
//
// postProcess/L: the post-processing alone on the scene the frame left; plainComposite/L: the
// composite that stands in for it with the frame tool's --without post; wholeFrame/L: a frame;
// compositeUpscale/L/S: the composite and upscale of a cheap preset, with edge smoothing (S = 1)
// or without.
#include <benchmark/benchmark.h>
#include <math.h>
#include "platform/window.h"
#include "renderer/camera_matrices.h"
#include "renderer/gl_functions.h"
#include "renderer/heightmap.h"
#include "renderer/post_process.h"
#include "renderer/quality_presets.h"
#include "renderer/renderer.h"
#include "renderer/shader_build.h"
#include "world/day_clock.h"
#include "world/river_profile.h"
#include "world/terrain_height.h"
#include "world/world_origin.h"

static const int32_t kWidth = 640, kHeight = 360;

static bool ready()
{
    static int state;  // 0 not tried, 1 ready, 2 failed
    if (state == 0) {
        bool ok = createMainWindow(4, kWidth, kHeight, 0) && loadGlFunctions(resolveGlProc) && initRenderer();
        state = ok ? 1 : 2;
    }
    return state == 1;
}

// The low sun behind a peak at 16:48 (seed 7), turning by 2 degrees a frame.
static FrameInputs view(GLuint output, float yawDeg)
{
    float z = 2000.0f, x = riverX(z);
    float yaw = yawDeg * 0.017453292f, pitch = 2.0f * 0.017453292f;
    FrameInputs in = {};
    in.frameTime = 1.0f / 60.0f;
    in.output = output;
    in.width = kWidth;
    in.height = kHeight;
    in.camPos = Vec3{x, fmaxf(terrainH(Vec2{x, z}, 8.0f), 0.0f) + 150.0f, z};
    in.camFwd = Vec3{sinf(yaw) * cosf(pitch), sinf(pitch), cosf(yaw) * cosf(pitch)};
    in.camUp = cross3(normalize3(cross3(in.camFwd, Vec3{0.0f, 1.0f, 0.0f})), in.camFwd);
    in.fovDeg = 72.0f;
    in.logoShown = true;
    in.clockShown = true;
    return in;
}

static GLuint prepare(int32_t level)
{
    static GLuint output;
    if (!output) output = makeOutputTarget(kWidth, kHeight);
    resetWorld(7);
    setClockHour(16.8f, 0.0f);
    resetHeightmap();
    setupTargets(kWidth, kHeight, presetForLevel(level), 1.0f, true);
    renderFrame(view(output, 170.0f));
    renderFrame(view(output, 172.0f));
    gl.glFinish();
    return output;
}

static void postProcessAlone(benchmark::State& state, bool plain)
{
    if (!ready()) {
        state.SkipWithError("no OpenGL 4.6 context (MESA_GL_VERSION_OVERRIDE=4.6?)");
        return;
    }
    GLuint output = prepare((int32_t)state.range(0));
    PostPlan plan = planPostProcess(gFrame, currentPreset(), rendererTargets(), kWidth, kHeight, plain);
    for (auto _ : state) {
        postProcess(gFrame, output, kWidth, kHeight, plain);
        gl.glFinish();
    }
    state.SetLabel(currentPreset().name);
    state.counters["blur"] = plan.blurStrength > 0.0f;
    state.counters["rays"] = plan.rays;
    state.counters["bloom"] = plan.bloomLevels;
}

static void postProcessFull(benchmark::State& state) { postProcessAlone(state, false); }
static void plainComposite(benchmark::State& state) { postProcessAlone(state, true); }

static void wholeFrame(benchmark::State& state)
{
    if (!ready()) {
        state.SkipWithError("no OpenGL 4.6 context (MESA_GL_VERSION_OVERRIDE=4.6?)");
        return;
    }
    GLuint output = prepare((int32_t)state.range(0));
    float yaw = 172.0f;
    for (auto _ : state) {
        yaw += 2.0f;
        renderFrame(view(output, yaw));
        gl.glFinish();
    }
    state.SetLabel(currentPreset().name);
}

// The composite and upscale of the cheap presets alone, with the upscale's edge smoothing (1)
// and without it (0): what the smoothing costs.
static void compositeUpscale(benchmark::State& state)
{
    if (!ready()) {
        state.SkipWithError("no OpenGL 4.6 context (MESA_GL_VERSION_OVERRIDE=4.6?)");
        return;
    }
    GLuint output = prepare((int32_t)state.range(0));
    PostPlan plan = planPostProcess(gFrame, currentPreset(), rendererTargets(), kWidth, kHeight, true);
    plan.smoothEdges = plan.smoothEdges && state.range(1) != 0;
    for (auto _ : state) {
        postComposite(gFrame, plan, output, kWidth, kHeight);
        gl.glFinish();
    }
    state.SetLabel(currentPreset().name);
    state.counters["upscale"] = plan.lowRes;
    state.counters["smooth"] = plan.smoothEdges;
}

BENCHMARK(compositeUpscale)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);
BENCHMARK(postProcessFull)->DenseRange(0, 4, 1)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(plainComposite)->DenseRange(0, 4, 1)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(wholeFrame)->DenseRange(0, 4, 1)->Unit(benchmark::kMillisecond)->Iterations(4);
