// mirewing-frame: renders frames of the real renderer without a window (EGL surfaceless) and
// writes the last one as a PPM picture, or measures frame times per quality preset.
//
//   mirewing-frame [--seed N] [--hour H] [--size WxH] [--quality L] [--frames N] [--fly SECONDS]
//                  [--at X,Z] [--alt M] [--yaw DEG] [--pitch DEG] [--fov DEG] [--out FILE.ppm] [--treedebug]
//   mirewing-frame --measure N [--all | --quality L] [--size WxH] [--seed N] [--hour H]
//   with --passes the fragment shader runs are also given pass by pass
//   mirewing-frame --prep SECONDS [--quality L] [--size WxH]: the main thread's processor time per
//                  frame for the frame's preparation and the heightmap step, over a flight
//   either form with --without trees,water,features,post,smooth to leave those passes out
//   ("smooth": the upscale's edge smoothing); --measure with --toggle NAME[,NAME] renders every
//   frame also without those passes and prints what they cost (processor time, same run);
//   --flatterrain draws the ground in one dark colour (a crack between patches shows the sky);
//   --sequence STEPS with --frames N flies STEPS steps of 1/60 s between the frames, every step
//   rendered (with --frames-out NAME each frame is written)
//   and, for pictures, --turn DEG (yaw between the frames: a swing, shown by the motion blur of
//   the last one) and --overlays (logo and clock as the program shows them)
//   mirewing-frame --ort CODE [--fly SECONDS] ... starts in manual flight at a location code
//
// The camera is the autopilot's after --fly seconds of flight (default 0: the route's start).
// With --at it stands at local (X, Z) instead (--river Z: over the river at Z), --alt metres above the ground, turned --yaw
// degrees from +z towards +x and pitched --pitch degrees up.
// --measure flies the autopilot N frames for one preset (or all) and prints the mean frame time (each
// frame finished with glFinish), the median processor time of the whole process per frame (with a
// software renderer that is the rendering itself, on every core), the processor time of the frame's
// preparation, and the GPU work of a frame from the pipeline statistics queries: vertex-shader
// invocations, primitives submitted, primitives that reach the clipper, and fragment-shader
// invocations per output pixel (medians over the frames).
// With --ort the flight starts at the code's place in manual flight (seed and hour from the code) and
// renders a frame every fourth step while it flies, so that the crown heights come back to the
// flight as they do in the program; it then prints how high the camera stayed above the crowns.
// After a picture it prints the instances per tree list and, per kind of cell, how many cells the
// placement walks and how many pass its cheap tests (distance, ruins, hashes, view) and so reach
// the full-detail ground height; every instance in the lists went through the shadow march.
// --listcap N lowers the tree lists' cap: with 1 the placement runs in full but almost nothing is
// drawn, which splits the forest's time into placement and drawing.
// --debugterm NAME draws the terrain as one term of its shading alone, as grey (slope, rock, veg,
// forest, strata, wall, la, lb, albedo, normal, sun, mist, fog, mesherror: the drawn mesh's height
// error against the per-pixel ground); trees draw the air terms (mist, fog) alike and otherwise stay
// as they are, like the water, unless left out.
// --without NAME[,NAME] renders the same frames without those passes ("post" leaves the plain
// composite), so that a pass's share of the frame can be measured and its drawing shown.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <algorithm>
#include <vector>
#include "app/app_state.h"
#include "app/flight_frame.h"
#include "app/location_jump.h"
#include "capture/location_code.h"
#include "flight/camera_autopilot.h"
#include "flight/flight_start.h"
#include "flight/flight_state.h"
#include "flight/simulation_step.h"
#include "platform/window.h"
#include "renderer/camera_matrices.h"
#include "renderer/gl_functions.h"
#include "renderer/forest_pass.h"
#include "renderer/heightmap.h"
#include "renderer/pass_probe.h"
#include "renderer/quality_presets.h"
#include "renderer/renderer.h"
#include "renderer/shader_build.h"
#include "renderer/terrain_pass.h"
#include "renderer/tree_meshes.h"
#include "renderer/world_program.h"
#include "frame_checks.h"
#include "world/noise.h"
#include "world/ruins.h"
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
    uint32_t toggle = 0;  // PASS_* bits of --toggle
    const char* toggleNames = "";
    bool treeDebug = false;
    float prep = 0.0f;          // seconds of flight for --prep
    const char* ort = nullptr;  // location code
    int listCap = 0;            // 0: the full cap
    float turn = 0.0f;  // degrees of yaw from one frame to the next
    bool overlays = false;
    const char* view = nullptr;  // a named view (frame_checks.h)
    bool finite = false;         // count values that are not finite in the last frame's passes
    bool sweep = false;
    std::vector<uint32_t> seeds{1, 5, 11, 42};
    std::vector<float> hours{6.6f, 12.0f, 14.2f, 17.6f, 23.0f};
    std::vector<int32_t> qualities{0, 2, 4};
    int stability = 0;          // frames of the river steadiness measure
    float speed = 2.0f;         // m/s of the camera's drift during it
    float jump = 24.0f;         // brightness change (0..255) that counts as a jump
    const char* framesOut = nullptr;  // PPM name pattern for each frame (of the measure, or of --frames)
    bool flying = false;              // the autopilot flies on by 1/60 s between the frames
    int debugTerm = 0;  // --debugterm: one term of the terrain shading alone
    int sequenceSteps = 0;  // --sequence: steps of 1/60 s between the frames
    bool flat = false;  // --flatterrain: the ground in one dark colour, so that a crack shows the sky
    bool passes = false;  // --passes: --measure splits the fragment shader runs by pass
};

// "1,5,11" into numbers; false when a piece is not a number.
template <typename T> static bool parseList(const char* text, std::vector<T>* out)
{
    out->clear();
    while (*text) {
        char* end = nullptr;
        double v = strtod(text, &end);
        if (end == text) return false;
        out->push_back((T)v);
        text = end;
        if (*text == ',') ++text;
        else if (*text) return false;
    }
    return !out->empty();
}

// The pass names of --without; checks outside the tests use them, so they stay as they are.
static bool parsePassNames(const char* list, uint32_t* bits)
{
    static const struct {
        const char* name;
        uint32_t bit;
    } kPasses[] = {{"trees", PASS_TREES}, {"water", PASS_WATER}, {"features", PASS_FEATURES}, {"post", PASS_POST}, {"smooth", PASS_SMOOTH}};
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
        if (!strcmp(k, "--treedebug")) {
            a->treeDebug = true;
            continue;
        }
        if (!strcmp(k, "--flatterrain")) {
            a->flat = true;
            continue;
        }
        if (!strcmp(k, "--overlays")) {
            a->overlays = true;
            continue;
        }
        if (!strcmp(k, "--finite")) {
            a->finite = true;
            continue;
        }
        if (!strcmp(k, "--sweep")) {
            a->sweep = true;
            continue;
        }
        if (!strcmp(k, "--flying")) {
            a->flying = true;
            continue;
        }
        if (!strcmp(k, "--passes")) {
            a->passes = true;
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
        else if (!strcmp(k, "--ort")) a->ort = v;
        else if (!strcmp(k, "--listcap")) a->listCap = atoi(v);
        else if (!strcmp(k, "--measure")) a->measure = atoi(v);
        else if (!strcmp(k, "--prep")) a->prep = (float)atof(v);
        else if (!strcmp(k, "--turn")) a->turn = (float)atof(v);
        else if (!strcmp(k, "--sequence")) a->sequenceSteps = atoi(v);
        else if (!strcmp(k, "--without")) {
            if (!parsePassNames(v, &a->skip)) return false;
        } else if (!strcmp(k, "--toggle")) {
            if (!parsePassNames(v, &a->toggle)) return false;
            a->toggleNames = v;
        } else if (!strcmp(k, "--view")) {
            if (!knownView(v)) return false;
            a->view = v;
        } else if (!strcmp(k, "--seeds")) {
            if (!parseList(v, &a->seeds)) return false;
        } else if (!strcmp(k, "--hours")) {
            if (!parseList(v, &a->hours)) return false;
        } else if (!strcmp(k, "--qualities")) {
            if (!parseList(v, &a->qualities)) return false;
        } else if (!strcmp(k, "--stability")) a->stability = atoi(v);
        else if (!strcmp(k, "--speed")) a->speed = (float)atof(v);
        else if (!strcmp(k, "--jump")) a->jump = (float)atof(v);
        else if (!strcmp(k, "--frames-out")) a->framesOut = v;
        else if (!strcmp(k, "--debugterm")) {
            a->debugTerm = 0;
            for (int t = 1; t <= TERRAIN_DEBUG_TERM_COUNT; ++t)
                if (!strcmp(v, terrainDebugTermName(t))) a->debugTerm = t;
            if (a->debugTerm == 0) {
                fprintf(stderr, "--debugterm takes one of:");
                for (int t = 1; t <= TERRAIN_DEBUG_TERM_COUNT; ++t) fprintf(stderr, " %s", terrainDebugTermName(t));
                fprintf(stderr, "\n");
                return false;
            }
        }
        else return false;
    }
    return true;
}

// Turns the camera about the vertical by the given degrees (positive: towards the left, +x from +z).
static void turnCamera(float degrees)
{
    float a = degrees * 0.017453292f, c = cosf(a), s = sinf(a);
    Vec3 f = gFlight.forward, u = gFlight.up;
    setCameraView(gFlight.position, Vec3{c * f.x + s * f.z, f.y, -s * f.x + c * f.z}, Vec3{c * u.x + s * u.z, u.y, -s * u.x + c * u.z});
}

// The placement's cheap early exits replayed on the processor for one kind of cell (0 trees,
// 1 giants, 2 understory); returns the cells walked and counts those that pass into *passing.
// The view test uses the terrain with four octaves, which is what the heightmap holds.
static int64_t placementCells(int kind, int64_t* passing)
{
    const QualityPreset& preset = currentPreset();
    const FrameUniforms& f = gFrame;
    float giant = fminf(1.8f * preset.treeDist, 904.0f);
    float distance = kind == 0 ? preset.treeDist : kind == 1 ? giant : preset.underDist;
    float cell = kind == 0 ? 8.0f : kind == 1 ? 16.0f : 4.0f;
    *passing = 0;
    if (distance <= 0.0f) return 0;
    int n = 2 + (int)(2.0f * distance / cell);
    int minX = (int)floorf(f.camPos.x / cell) - n / 2, minZ = (int)floorf(f.camPos.z / cell) - n / 2;
    uint32_t seed = f.seed + 900u + (uint32_t)kind;
    int32_t perBlock = (int32_t)(8192.0f / cell);
    const float* m = f.viewProj;
    float planes[4][4];
    for (int k = 0; k < 4; ++k) {
        int row = k / 2;
        float sign = k % 2 ? -1.0f : 1.0f;
        for (int c = 0; c < 4; ++c) planes[k][c] = m[c * 4 + 3] + sign * m[c * 4 + row];
    }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            int cx = minX + i, cz = minZ + j;
            int wx = cx + f.originBlk[0] * perBlock, wz = cz + f.originBlk[1] * perBlock;
            uint32_t h = hashCell(wx, wz, seed), h2 = hashCell(wx, wz, seed + 77u);
            float px = ((float)cx + svRnd(h, 0) * 0.7f + 0.15f) * cell, pz = ((float)cz + svRnd(h, 8) * 0.7f + 0.15f) * cell;
            if (hypotf(px - f.camPos.x, pz - f.camPos.z) > distance) continue;
            if (ruinClear(Vec2{px, pz}, (const Vec4*)gWorldTables.ruins, gWorldTables.ruinCount) > (kind == 2 ? 0.6f : 0.02f))
                continue;
            if (kind == 1 && svRnd(h2, 0) > 0.1f) continue;
            if (!f.canopyOn) {
                float c[3] = {px, fmaxf(terrainH(Vec2{px, pz}, 4.0f), 0.0f) + 30.0f, pz};
                bool outside = false;
                for (const float* pl : planes)
                    outside = outside || pl[0] * c[0] + pl[1] * c[1] + pl[2] * c[2] + pl[3] <
                                             -70.0f * sqrtf(pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2]);
                if (outside) continue;
            }
            ++*passing;
        }
    return (int64_t)n * n;
}

// Pipeline statistics of whole frames, counted by the driver; independent of the machine's speed.
// The queries are not in the program's function table, so the tool fetches them itself.
enum : GLenum {
    GL_VERTEX_SHADER_INVOCATIONS = 0x82F0,
    GL_PRIMITIVES_SUBMITTED = 0x82EF,
    GL_CLIPPING_INPUT_PRIMITIVES = 0x82F6,
    GL_FRAGMENT_SHADER_INVOCATIONS = 0x82F4,
};
enum { STAT_VERTICES, STAT_PRIMITIVES, STAT_CLIPPED, STAT_FRAGMENTS, STAT_COUNT };

struct PipelineStats {
    void(GLAPIENTRY* beginQuery)(GLenum target, GLuint id);
    void(GLAPIENTRY* endQuery)(GLenum target);
    GLuint queries[STAT_COUNT];
    bool ready;
    bool byPass;  // the fragment shader runs are counted pass by pass (PassSplit) instead
};

// The fragment shader runs of a frame pass by pass: every pass's end (the renderer's marks) ends
// one query and begins the next, so each query holds the passes since the mark before.
enum { SPLIT_MAX = 64 };
struct PassSplit {
    const PipelineStats* stats;
    GLuint queries[SPLIT_MAX];
    const char* names[SPLIT_MAX];
    int used;  // queries ended so far this frame
};
static PassSplit gSplit;

static void splitAtMark(const char* pass)
{
    if (gSplit.used + 1 >= SPLIT_MAX) return;
    gSplit.stats->endQuery(GL_FRAGMENT_SHADER_INVOCATIONS);
    gSplit.names[gSplit.used++] = pass;
    gSplit.stats->beginQuery(GL_FRAGMENT_SHADER_INVOCATIONS, gSplit.queries[gSplit.used]);
}

// The passes' names in the order of the first frame that had them, with their counts per frame.
struct PassCounts {
    std::vector<const char*> names;
    std::vector<std::vector<double>> counts;
};

static void addPassCount(PassCounts* p, const char* name, double count, int frame)
{
    size_t i = 0;
    while (i < p->names.size() && strcmp(p->names[i], name)) ++i;
    if (i == p->names.size()) {
        p->names.push_back(name);
        p->counts.emplace_back();
    }
    p->counts[i].resize((size_t)frame + 1, 0.0);
    p->counts[i][(size_t)frame] += count;
}
static const GLenum kStatTargets[STAT_COUNT] = {GL_VERTEX_SHADER_INVOCATIONS, GL_PRIMITIVES_SUBMITTED,
                                                GL_CLIPPING_INPUT_PRIMITIVES, GL_FRAGMENT_SHADER_INVOCATIONS};

static PipelineStats pipelineStats()
{
    PipelineStats s = {};
    s.beginQuery = (void(GLAPIENTRY*)(GLenum, GLuint))resolveGlProc("glBeginQuery");
    s.endQuery = (void(GLAPIENTRY*)(GLenum))resolveGlProc("glEndQuery");
    if (!s.beginQuery || !s.endQuery) return s;
    gl.glGenQueries(STAT_COUNT, s.queries);
    s.ready = true;
    return s;
}

static void beginStats(const PipelineStats& s)
{
    if (!s.ready) return;
    for (int i = 0; i < STAT_COUNT; ++i)
        if (!(s.byPass && i == STAT_FRAGMENTS)) s.beginQuery(kStatTargets[i], s.queries[i]);
    if (s.byPass) {
        gSplit.stats = &s;
        gSplit.used = 0;
        s.beginQuery(GL_FRAGMENT_SHADER_INVOCATIONS, gSplit.queries[0]);
        setPassMark(splitAtMark);
    }
}

// After the frame has finished: the counts of the frame, or zeros without the queries; with the
// split by pass the fragment count is their sum, and each pass's share goes to *passes.
static void endStats(const PipelineStats& s, double counts[STAT_COUNT], PassCounts* passes, int frame)
{
    for (int i = 0; i < STAT_COUNT; ++i) counts[i] = 0.0;
    if (!s.ready) return;
    for (int i = 0; i < STAT_COUNT; ++i)
        if (!(s.byPass && i == STAT_FRAGMENTS)) s.endQuery(kStatTargets[i]);
    for (int i = 0; i < STAT_COUNT; ++i) {
        if (s.byPass && i == STAT_FRAGMENTS) continue;
        GLuint64 v = 0;
        gl.glGetQueryObjectui64v(s.queries[i], GL_QUERY_RESULT, &v);
        counts[i] = (double)v;
    }
    if (!s.byPass) return;
    setPassMark(nullptr);
    s.endQuery(GL_FRAGMENT_SHADER_INVOCATIONS);
    gSplit.names[gSplit.used++] = "(after the last mark)";
    for (int k = 0; k < gSplit.used; ++k) {
        GLuint64 v = 0;
        gl.glGetQueryObjectui64v(gSplit.queries[k], GL_QUERY_RESULT, &v);
        counts[STAT_FRAGMENTS] += (double)v;
        if (passes && frame >= 0) addPassCount(passes, gSplit.names[k], (double)v, frame);
    }
}

static double threadCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

static double quantile(std::vector<double> v, double q)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    size_t i = (size_t)(q * (double)(v.size() - 1) + 0.5);
    return v[i];
}

// Flies the autopilot for the given seconds at 60 steps a second and times, on the main thread's
// processor clock, what the program does there for every frame besides handing commands to the
// graphics driver: the frame's preparation (patch selection with its height-band learning and
// hidden-ground culling, the squares' grids) and the heightmap step (its highest-ground learning
// and the slice it hands to the driver).
static void measurePreparation(const Args& a, GLuint output)
{
    int level = a.quality < 0 ? 4 : a.quality;
    const QualityPreset& preset = presetForLevel(level);
    setupTargets(a.width, a.height, preset, 1.0f, true);
    resetHeightmap();
    startToolFlight(a.seed, a.hour);
    renderFlightFrame(toolFrame(a, output));
    std::vector<double> ms;
    int frames = (int)(a.prep * 60.0f + 0.5f);
    for (int i = 0; i < frames; ++i) {
        simulationStep(1.0f / 60.0f);
        double c0 = threadCpuSeconds();
        prepareFlightFrame(toolFrame(a, output));
        updateHeightmap(gFrame);
        ms.push_back(1000.0 * (threadCpuSeconds() - c0));
        if (i % 600 == 599) gl.glFinish();  // keeps the driver's queue short
    }
    double sum = 0.0;
    for (double v : ms) sum += v;
    printf("%s, %dx%d: main-thread preparation over %d frames: mean %.3f ms, median %.3f, p99 %.3f, max %.3f\n",
           preset.name, targetWidth(), targetHeight(), frames, ms.empty() ? 0.0 : sum / (double)ms.size(),
           quantile(ms, 0.5), quantile(ms, 0.99), quantile(ms, 1.0));
}

static double median(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The mean of the frame-by-frame differences a - b, and its standard error in *error.
static double pairedDifference(const std::vector<double>& a, const std::vector<double>& b, double* error)
{
    size_t n = std::min(a.size(), b.size());
    double sum = 0.0, squares = 0.0;
    for (size_t i = 0; i < n; ++i) sum += a[i] - b[i];
    double mean = n ? sum / (double)n : 0.0;
    for (size_t i = 0; i < n; ++i) squares += (a[i] - b[i] - mean) * (a[i] - b[i] - mean);
    *error = n > 1 ? sqrt(squares / (double)(n - 1) / (double)n) : 0.0;
    return mean;
}

// Flies the autopilot for n frames per preset; prints frame and preparation times and the GPU work.
static void measure(const Args& a, GLuint output)
{
    PipelineStats stats = pipelineStats();
    if (stats.ready && a.passes) {
        stats.byPass = true;
        gl.glGenQueries(SPLIT_MAX, gSplit.queries);
    }
    printf("preset    internal    frame ms (mean)   cpu ms (median)   prep cpu ms/frame   gathers ms/frame   patches\n");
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
        int placements = 0;
        std::vector<double> cpuMs, toggledMs, counts[STAT_COUNT];
        PassCounts passes;
        int warm = 2;  // the first frame draws the whole heightmap
        // The running program learns the ground's height bands and the heightmap's highest ground
        // over its first minute, a few hundred terrain heights per frame; the measurement starts
        // where that has settled.
        renderFlightFrame(toolFrame(a, output));
        for (int i = 0; i < 12000; ++i) {
            prepareFlightFrame(toolFrame(a, output));
            updateHeightmap(gFrame);
        }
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
            // With --toggle the same frame is also rendered without those passes, before or after
            // the full one by turns, so that the two processor times share the machine's moods.
            auto withoutToggled = [&] {
                FrameInputs in = toolFrame(a, output);
                in.skipPasses |= a.toggle;
                double v0 = cpuSeconds();
                renderFlightFrame(in);
                gl.glFinish();
                if (i >= 0) toggledMs.push_back(1000.0 * (cpuSeconds() - v0));
            };
            if (a.toggle && (i & 1)) withoutToggled();
            double t0 = wallSeconds();
            double u0 = cpuSeconds();
            beginStats(stats);
            renderFlightFrame(toolFrame(a, output));
            double frameCounts[STAT_COUNT];
            endStats(stats, frameCounts, &passes, i);
            gl.glFinish();
            double t1 = wallSeconds();
            double u1 = cpuSeconds();
            if (a.toggle && !(i & 1)) withoutToggled();
            if (i >= 0) {
                frameSum += t1 - t0;
                cpuMs.push_back(1000.0 * (u1 - u0));
                for (int k = 0; k < STAT_COUNT; ++k) counts[k].push_back(frameCounts[k]);
                prepSum += c1 - c0;
                gatherSum += c2 - c1;
                patchSum += gFrame.patchCount;
                placements += placementRanThisFrame() ? 1 : 0;
            }
        }
        printf("%-8s  %4dx%-4d   %10.1f        %10.1f        %10.3f          %10.3f        %5lld\n", preset.name,
               targetWidth(), targetHeight(), 1000.0 * frameSum / a.measure, median(cpuMs), 1000.0 * prepSum / a.measure,
               1000.0 * gatherSum / a.measure, (long long)(patchSum / a.measure));
        if (a.toggle) {
            double on = median(cpuMs), off = median(toggledMs), error = 0.0;
            double paired = pairedDifference(cpuMs, toggledMs, &error);
            printf("          without %s: cpu %.1f ms (median); the passes cost %.1f ms a frame, %.1f %% of the frame "
                   "(mean of the pairs: %.1f +- %.1f ms)\n",
                   a.toggleNames, off, on - off, on > 0.0 ? 100.0 * (on - off) / on : 0.0, paired, error);
        }
        if (stats.ready)
            printf("          per frame: %.0f vertex shader runs, %.0f primitives submitted, %.0f at the clipper, "
                   "%.2f fragment shader runs per output pixel\n",
                   median(counts[STAT_VERTICES]), median(counts[STAT_PRIMITIVES]), median(counts[STAT_CLIPPED]),
                   median(counts[STAT_FRAGMENTS]) / ((double)a.width * (double)a.height));
        if (stats.byPass) {
            printf("          fragment shader runs per output pixel by pass (medians; passes under 0.005 left out):");
            int shown = 0;
            for (size_t k = 0; k < passes.names.size(); ++k) {
                passes.counts[k].resize((size_t)a.measure, 0.0);
                double v = median(passes.counts[k]) / ((double)a.width * (double)a.height);
                if (v < 0.005) continue;
                printf("%s %s %.2f", shown == 0 ? "\n           " : shown % 5 ? "," : ",\n           ", passes.names[k], v);
                ++shown;
            }
            printf("\n");
        }
        printf("          tree placement ran in %d of %d frames\n", placements, a.measure);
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
    LocationCode code = {};
    if (a.ort && !decodeLocation(a.ort, &code)) {
        fprintf(stderr, "not a location code: %s\n", a.ort);
        return 2;
    }
    startToolFlight(a.ort ? code.seed : a.seed, a.ort ? code.hour : a.hour);
    if (a.ort) {
        FlightPlace place = flightPlaceOf(code);
        startFlight(code.seed, code.hour, &place);
    }
    setTreeDebug(a.treeDebug);
    setTerrainDebugTerm(a.debugTerm);
    setTreeDebugTerm(a.debugTerm);
    setFlatTerrain(a.flat);
    setTreeListCap(a.listCap);
    GLuint output = makeOutputTarget(a.width, a.height);

    if (a.measure > 0) {
        measure(a, output);
        return 0;
    }
    if (a.prep > 0.0f) {
        measurePreparation(a, output);
        return 0;
    }
    if (a.sweep) {
        SweepOptions o = {a.seeds.data(), (int32_t)a.seeds.size(), a.hours.data(), (int32_t)a.hours.size(),
                          a.qualities.data(), (int32_t)a.qualities.size(), a.fly, a.width, a.height};
        return runFiniteSweep(o, output) == 0 ? 0 : 1;
    }
    if (a.ort) setupTargets(a.width, a.height, presetForLevel(a.quality), 1.0f, true);
    float lowestOverCrowns = 1e9f;
    if (a.view) {
        setupTargets(a.width, a.height, presetForLevel(a.quality), 1.0f, true);
        flyLikeStillShots(a.fly, output, a.width, a.height);
        a.fly = 0.0f;
    }
    for (int i = 0; i < (int)(a.fly * 60.0f + 0.5f); ++i) {
        simulationStep(1.0f / 60.0f);
        if (!a.ort) continue;
        float crowns = canopyHeightAt(gFlight.position.x, gFlight.position.z);
        if (crowns > 0.0f && gFlight.position.y - crowns < lowestOverCrowns) lowestOverCrowns = gFlight.position.y - crowns;
        if (i % 4 == 3) renderFlightFrame(toolFrame(a, output));
    }
    if (a.ort) {
        float crowns = canopyHeightAt(gFlight.position.x, gFlight.position.z);
        printf("manual flight: camera %.1f m, ground %.1f m, crowns under it %.1f m, lowest over the crowns %.1f m%s\n",
               gFlight.position.y, terrainH(Vec2{gFlight.position.x, gFlight.position.z}, 8.0f), crowns,
               lowestOverCrowns, gFlight.manual ? "" : " (back on the autopilot)");
    }
    if (a.hasAt) placeCamera(a.overRiver ? riverX(a.atZ) : a.atX, a.atZ, a.alt, a.yaw, a.pitch, a.fov);
    if (a.view) {
        if (!placeNamedView(a.view)) {
            fprintf(stderr, "no %s view near the camera\n", a.view);
            return 1;
        }
        resetHeightmap();
    }
    setupTargets(a.width, a.height, presetForLevel(a.quality), 1.0f, true);
    gApp.logoShown = gApp.clockShown = a.overlays;
    if (a.stability > 0) {
        StabilityResult r = runWaterStability(a.stability, a.speed, a.jump, a.skip, output, a.width, a.height, a.framesOut);
        printf("river steadiness: %d frames 1/60 s apart, camera drifting %.1f m/s: %lld water pixels, "
               "%.3f %% of their frame-to-frame changes jump by more than %.0f of 255 (%.0f pixels a frame); "
               "wave detail %.2f\n",
               a.stability, a.speed, (long long)r.waterPixels, 100.0 * r.jumpShare, a.jump,
               r.jumpShare * (double)r.waterPixels, r.waveDetail);
        printf("whole picture: %.3f %% of the pixel changes jump by more than %.0f of 255\n", 100.0 * r.allJumpShare,
               a.jump);
        return 0;
    }
    for (int i = 0; i < a.frames; ++i) {
        if (i > 0 && a.flying) simulationStep(1.0f / 60.0f);
        if (i > 0) turnCamera(a.turn);
        // --sequence: the flight goes on between the frames, every one rendered (the placement
        // and the terrain see each step) and written as OUT with its number.
        for (int k = 0; i > 0 && k < a.sequenceSteps; ++k) {
            simulationStep(1.0f / 60.0f);
            if (k + 1 < a.sequenceSteps) renderFlightFrame(toolFrame(a, output));
        }
        if (a.finite && i + 1 == a.frames) beginFiniteCount();
        double t0 = wallSeconds();
        renderFlightFrame(toolFrame(a, output));
        gl.glFinish();
        fprintf(stderr, "frame %d: %.0f ms\n", i, 1000.0 * (wallSeconds() - t0));
        if (a.framesOut) writeNumberedPpm(output, a.framesOut, i, a.width, a.height);
    }
    int64_t bad = 0;
    if (a.finite) {
        endFiniteCount();
        bad = printFiniteTable("values that are not finite or negative, per pass of the last frame:");
    }
    if (!writeOutputPpm(output, a.out, a.width, a.height)) {
        fprintf(stderr, "cannot write %s\n", a.out);
        return 1;
    }
    uint32_t commands[TREE_LIST_COUNT * DRAW_COMMAND_WORDS] = {};
    gl.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, treeBuffers().commandBuffer);
    gl.glGetBufferSubData(GL_DRAW_INDIRECT_BUFFER, 0, sizeof commands, commands);
    gl.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    printf("%s: %dx%d, internal %dx%d, %d patches, trees near %u, middle %u, far %u, distant %u, palms and plants %u\n",
           a.out, a.width, a.height, targetWidth(), targetHeight(), gFrame.patchCount, commands[1], commands[6],
           commands[11], commands[21], commands[16]);
    {
        int32_t gridCells[PATCH_GRID_COUNT], gridPatches[PATCH_GRID_COUNT];
        int32_t groups = terrainGridGroups(gridCells, gridPatches);
        int64_t triangles = 0;
        printf("  terrain grids:");
        for (int32_t i = 0; i < groups; ++i) {
            printf(" %d x %d cells", gridPatches[i], gridCells[i]);
            triangles += 2ll * gridPatches[i] * gridCells[i] * gridCells[i];
        }
        printf(", %lld triangles\n", (long long)triangles);
    }
    int64_t cells = 0, passing = 0;
    for (int kind = 0; kind < 3; ++kind) {
        int64_t pass = 0;
        int64_t walked = placementCells(kind, &pass);
        cells += walked;
        passing += pass;
        printf("  %-10s %7lld cells, %6lld reach the full-detail height\n",
               kind == 0 ? "trees" : kind == 1 ? "giants" : "understory", (long long)walked, (long long)pass);
    }
    uint32_t instances = commands[1] + commands[6] + commands[11] + commands[16] + commands[21];
    if (cells > 0)
        printf("  all kinds  %7lld cells: %.1f %% reach the full-detail height, %.1f %% the shadow march (%u instances)\n",
               (long long)cells, 100.0 * (double)passing / (double)cells, 100.0 * instances / (double)cells, instances);
    return bad == 0 ? 0 : 1;
}
