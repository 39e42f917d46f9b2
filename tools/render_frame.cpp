// mirewing-frame: renders frames of the real renderer without a window (EGL surfaceless) and
// writes the last one as a PPM picture, or measures frame times per quality preset.
//
//   mirewing-frame [--seed N] [--hour H] [--size WxH] [--quality L] [--frames N] [--fly SECONDS]
//                  [--at X,Z] [--alt M] [--yaw DEG] [--pitch DEG] [--fov DEG] [--out FILE.ppm]
//   mirewing-frame --measure N [--all | --quality L] [--size WxH] [--seed N] [--hour H]
//   either form with --without trees,water,features,post to leave those passes out
//   and, for pictures, --turn DEG (yaw between the frames: a swing, shown by the motion blur of
//   the last one) and --overlays (logo and clock as the program shows them)
//
// The camera is the autopilot's after --fly seconds of flight (default 0: the route's start).
// With --at it stands at local (X, Z) instead (--river Z: over the river at Z), --alt metres above the ground, turned --yaw
// degrees from +z towards +x and pitched --pitch degrees up.
// --measure flies the autopilot N frames for one preset (or all) and prints the mean frame time (each
// frame finished with glFinish) and the processor time of the frame's preparation.
// --without NAME[,NAME] renders the same frames without those passes ("post" leaves the plain
// composite), so that a pass's share of the frame can be measured and its drawing shown.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <vector>
#include "app/app_state.h"
#include "app/flight_frame.h"
#include "flight/flight_start.h"
#include "flight/flight_state.h"
#include "flight/simulation_step.h"
#include "platform/window.h"
#include "renderer/camera_matrices.h"
#include "renderer/gl_functions.h"
#include "renderer/heightmap.h"
#include "renderer/quality_presets.h"
#include "renderer/renderer.h"
#include "renderer/shader_build.h"
#include "world/mountain_lakes.h"
#include "world/river_profile.h"
#include "world/side_valleys.h"
#include "world/terrain_height.h"

struct Args {
    uint32_t seed = 1;
    float hour = 10.0f;
    int width = 1280, height = 720;
    int quality = 3;
    int frames = 3;
    float fly = 0.0f;
    bool hasAt = false;
    bool overRiver = false;
    float atX = 0.0f, atZ = 0.0f;
    float alt = 60.0f;
    float yaw = 0.0f, pitch = -8.0f, fov = 72.0f;
    const char* out = "frame.ppm";
    int measure = 0;
    uint32_t skip = 0;  // PASS_* bits of --without
    float turn = 0.0f;  // degrees of yaw from one frame to the next
    bool overlays = false;
};

// The pass names of --without; checks outside the tests use them, so they stay as they are.
static bool parsePassNames(const char* list, uint32_t* bits)
{
    static const struct {
        const char* name;
        uint32_t bit;
    } kPasses[] = {{"trees", PASS_TREES}, {"water", PASS_WATER}, {"features", PASS_FEATURES}, {"post", PASS_POST}};
    while (*list) {
        const char* end = strchr(list, ',');
        size_t n = end ? (size_t)(end - list) : strlen(list);
        bool known = false;
        for (const auto& p : kPasses) {
            if (strlen(p.name) == n && !strncmp(p.name, list, n)) {
                *bits |= p.bit;
                known = true;
            }
        }
        if (!known) return false;
        list += n;
        if (*list == ',') ++list;
    }
    return true;
}

static FrameInputs toolFrame(const Args& a, GLuint output)
{
    FrameInputs in = flightFrameInputs(1.0f / 60.0f, output, a.width, a.height);
    in.skipPasses = a.skip;
    return in;
}

static double wallSeconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

static double cpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

static bool parse(int argc, char** argv, Args* a)
{
    for (int i = 1; i < argc; ++i) {
        const char* k = argv[i];
        if (!strcmp(k, "--all")) {
            a->quality = -1;
            continue;
        }
        if (!strcmp(k, "--overlays")) {
            a->overlays = true;
            continue;
        }
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!v) return false;
        ++i;
        if (!strcmp(k, "--seed")) a->seed = (uint32_t)strtoul(v, nullptr, 10);
        else if (!strcmp(k, "--hour")) a->hour = (float)atof(v);
        else if (!strcmp(k, "--size")) {
            if (sscanf(v, "%dx%d", &a->width, &a->height) != 2) return false;
        } else if (!strcmp(k, "--quality")) a->quality = atoi(v);
        else if (!strcmp(k, "--frames")) a->frames = atoi(v);
        else if (!strcmp(k, "--fly")) a->fly = (float)atof(v);
        else if (!strcmp(k, "--at")) {
            if (sscanf(v, "%f,%f", &a->atX, &a->atZ) != 2) return false;
            a->hasAt = true;
        } else if (!strcmp(k, "--river")) {
            a->atZ = (float)atof(v);
            a->overRiver = true;
            a->hasAt = true;
        } else if (!strcmp(k, "--alt")) a->alt = (float)atof(v);
        else if (!strcmp(k, "--yaw")) a->yaw = (float)atof(v);
        else if (!strcmp(k, "--pitch")) a->pitch = (float)atof(v);
        else if (!strcmp(k, "--fov")) a->fov = (float)atof(v);
        else if (!strcmp(k, "--out")) a->out = v;
        else if (!strcmp(k, "--measure")) a->measure = atoi(v);
        else if (!strcmp(k, "--turn")) a->turn = (float)atof(v);
        else if (!strcmp(k, "--without")) {
            if (!parsePassNames(v, &a->skip)) return false;
        }
        else return false;
    }
    return true;
}

static void placeCamera(float x, float z, float alt, float yawDeg, float pitchDeg, float fov)
{
    float ground = terrainH(Vec2{x, z}, 8.0f);
    if (ground < 0.0f) ground = 0.0f;
    float yaw = yawDeg * 0.017453292f, pitch = pitchDeg * 0.017453292f;
    Vec3 forward = {sinf(yaw) * cosf(pitch), sinf(pitch), cosf(yaw) * cosf(pitch)};
    Vec3 right = normalize3(cross3(forward, Vec3{0.0f, 1.0f, 0.0f}));
    gFlight.position = Vec3{x, ground + alt, z};
    gFlight.forward = forward;
    gFlight.up = cross3(right, forward);
    gFlight.fovDeg = fov;
}

// Turns the camera about the vertical by the given degrees (positive: towards the left, +x from +z).
static void turnCamera(float degrees)
{
    float a = degrees * 0.017453292f, c = cosf(a), s = sinf(a);
    Vec3 f = gFlight.forward, u = gFlight.up;
    gFlight.forward = Vec3{c * f.x + s * f.z, f.y, -s * f.x + c * f.z};
    gFlight.up = Vec3{c * u.x + s * u.z, u.y, -s * u.x + c * u.z};
}

static void startToolFlight(uint32_t seed, float hour)
{
    gFlight = loadedFlightState();
    setSimulationTime(0.0f);
    startFlight(seed, hour, nullptr);
    gSimSettings.maxFlocks = 4;
}

static bool writePpm(const char* path, int w, int h)
{
    std::vector<unsigned char> rgba((size_t)w * h * 4);
    gl.glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) fwrite(&rgba[((size_t)y * w + x) * 4], 1, 3, f);
    fclose(f);
    return true;
}

// Flies the autopilot for n frames per preset; prints frame and preparation times.
static void measure(const Args& a, GLuint output)
{
    printf("preset    internal    frame ms (mean)   prep cpu ms/frame   gathers ms/frame   patches\n");
    for (int level = a.quality < 0 ? 0 : a.quality; level <= (a.quality < 0 ? 4 : a.quality); ++level) {
        const QualityPreset& preset = presetForLevel(level);
        setupTargets(a.width, a.height, preset, 1.0f, true);
        dropFrameHistory();
        resetHeightmap();
        startToolFlight(a.seed, a.hour);
        {
            const char* names[GPU_SECTION_COUNT];
            float averages[GPU_SECTION_COUNT];
            gpuSectionAverages(names, averages);  // start the section sums afresh
        }
        double frameSum = 0.0, prepSum = 0.0, gatherSum = 0.0;
        int64_t patchSum = 0;
        int warm = 2;  // the first frame draws the whole heightmap
        for (int i = -warm; i < a.measure; ++i) {
            simulationStep(1.0f / 60.0f);
            Vec3 camera = gFlight.position;
            double c0 = cpuSeconds();
            prepareFlightFrame(toolFrame(a, output));
            double c1 = cpuSeconds();
            float lakes[LAKE_TABLE_MAX * 4], phases[LAKE_TABLE_MAX], sv[SV_TABLE_MAX * 12];
            fillLakeTable(Vec2{camera.x, camera.z}, preset.drawDistance, preset.cheap != 0, lakes, phases);
            fillSideValleyTable(camera.z, sv);
            double c2 = cpuSeconds();
            double t0 = wallSeconds();
            renderFlightFrame(toolFrame(a, output));
            gl.glFinish();
            double t1 = wallSeconds();
            if (i >= 0) {
                frameSum += t1 - t0;
                prepSum += c1 - c0;
                gatherSum += c2 - c1;
                patchSum += gFrame.patchCount;
            }
        }
        printf("%-8s  %4dx%-4d   %10.1f        %10.3f          %10.3f        %5lld\n", preset.name, targetWidth(),
               targetHeight(), 1000.0 * frameSum / a.measure, 1000.0 * prepSum / a.measure,
               1000.0 * gatherSum / a.measure, (long long)(patchSum / a.measure));
        const char* names[GPU_SECTION_COUNT];
        float averages[GPU_SECTION_COUNT];
        if (gpuSectionAverages(names, averages) == GPU_SECTION_COUNT) {
            printf("          GPU ms:");
            for (int i = 0; i < GPU_SECTION_COUNT; ++i) printf(" %s %.1f%s", names[i], averages[i], i + 1 < GPU_SECTION_COUNT ? "," : "\n");
        }
        fflush(stdout);
    }
}

int main(int argc, char** argv)
{
    Args a;
    if (!parse(argc, argv, &a)) {
        fprintf(stderr, "usage: see the top of tools/render_frame.cpp\n");
        return 2;
    }
    if (!createMainWindow(4, a.width, a.height, 0) || !loadGlFunctions(resolveGlProc)) {
        fprintf(stderr, "no OpenGL 4.6 context (MESA_GL_VERSION_OVERRIDE=4.6?)\n");
        return 1;
    }
    double start = wallSeconds();
    bool ready = initRenderer();
    fprintf(stderr, "renderer ready after %.1f s (%s)\n", wallSeconds() - start,
            shadersFromCache() ? "shader cache" : "compiled");
    if (!ready) {
        fprintf(stderr, "%s\n", shaderBuildMessage());
        return 1;
    }
    startToolFlight(a.seed, a.hour);
    reservePatches(&gFrame.patches, 4096);
    GLuint output = makeOutputTarget(a.width, a.height);

    if (a.measure > 0) {
        measure(a, output);
        return 0;
    }
    for (int i = 0; i < (int)(a.fly * 60.0f + 0.5f); ++i) simulationStep(1.0f / 60.0f);
    if (a.hasAt) placeCamera(a.overRiver ? riverX(a.atZ) : a.atX, a.atZ, a.alt, a.yaw, a.pitch, a.fov);
    setupTargets(a.width, a.height, presetForLevel(a.quality), 1.0f, true);
    gApp.logoShown = gApp.clockShown = a.overlays;
    for (int i = 0; i < a.frames; ++i) {
        if (i > 0) turnCamera(a.turn);
        double t0 = wallSeconds();
        renderFlightFrame(toolFrame(a, output));
        gl.glFinish();
        fprintf(stderr, "frame %d: %.0f ms\n", i, 1000.0 * (wallSeconds() - t0));
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, output);
    if (!writePpm(a.out, a.width, a.height)) {
        fprintf(stderr, "cannot write %s\n", a.out);
        return 1;
    }
    printf("%s: %dx%d, internal %dx%d, %d patches\n", a.out, a.width, a.height, targetWidth(), targetHeight(),
           gFrame.patchCount);
    return 0;
}
