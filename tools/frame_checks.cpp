// The frame tool's picture checks: the named views, the count of values that are not finite per
// pass (through the renderer's pass probe), the sweep over seeds, hours and views, and the
// river's frame-to-frame steadiness.
#include "frame_checks.h"
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <vector>
#include "app/flight_frame.h"
#include "app/modes/fixed_steps.h"
#include "app/modes/still_shots.h"
#include "app/settings.h"
#include "flight/flight_start.h"
#include "flight/flight_state.h"
#include "flight/simulation_step.h"
#include "renderer/heightmap.h"
#include "renderer/pass_probe.h"
#include "renderer/quality_presets.h"
#include "renderer/renderer.h"
#include "world/day_clock.h"
#include "world/mountain_lakes.h"
#include "world/river_profile.h"
#include "world/ruins.h"
#include "world/terrain_height.h"

// Starts each seed from nothing: the previous flight is forgotten and the simulation time is back
// at zero before startFlight runs. The sweep calls this once per seed in one process, so these
// steps keep one seed's flight from carrying into the next. The view, sweep and steadiness code
// below all start from the gFlight and gSimTime left here and by flyLikeStillShots.
void startToolFlight(uint32_t seed, float hour)
{
    forgetFlight();
    setSimulationTime(0.0f);
    startFlight(seed, hour, nullptr);
    configureSimulation(SimulationSettings{false, 4, nullptr, nullptr});
}

void placeCamera(float x, float z, float alt, float yawDeg, float pitchDeg, float fov)
{
    // Over the river the terrain height is the bed, which lies below zero, while the water stands
    // at 0. Clamping makes alt count from the water: with a bed at -3.2 and alt 10 the camera is
    // at y = 10, not 6.8.
    float ground = terrainH(Vec2{x, z}, 8.0f);
    if (ground < 0.0f) ground = 0.0f;
    float yaw = yawDeg * 0.017453292f, pitch = pitchDeg * 0.017453292f;
    // Yaw 0 looks along +z and yaw 90 along +x; a positive pitch lifts the view.
    Vec3 forward = {sinf(yaw) * cosf(pitch), sinf(pitch), cosf(yaw) * cosf(pitch)};
    // The up vector comes from two cross products, so it is square to the view and has no roll.
    // Pitch must stay clear of straight up or down, where forward and the y axis line up and give
    // no usable right vector.
    Vec3 right = normalize3(cross3(forward, Vec3{0.0f, 1.0f, 0.0f}));
    setCameraView(Vec3{x, ground + alt, z}, forward, cross3(right, forward));
    setFieldOfView(fov);
}

void flyLikeStillShots(float seconds, GLuint output, int32_t width, int32_t height)
{
    // The frame callback captures nothing, so the output and its size reach it through these
    // statics. They are assigned separately from their declarations because a static's initialiser
    // would run on the first call only.
    static GLuint shotOutput;
    static int32_t shotWidth, shotHeight;
    shotOutput = output;
    shotWidth = width;
    shotHeight = height;
    setSpeedFactor(defaultSettings().speed);
    FixedStepClock clock = {};
    advanceToShot(&clock, seconds, false,
                  [](int32_t) { prepareFlightFrame(flightFrameInputs(FIXED_STEP, shotOutput, shotWidth, shotHeight)); });
}

// ---- Views ----

static const char* const kViews[] = {"flight", "river", "canyon", "lake", "mlake", "fall", "ruin", "ruinclose"};

bool knownView(const char* name)
{
    // kViews is also the list the sweep walks. A name added there needs its own branch in
    // placeNamedView, or the sweep counts it as a view with nothing near.
    for (const char* v : kViews)
        if (!strcmp(v, name)) return true;
    return false;
}

// Degrees of yaw that look along the river at z, in the flight's direction.
static float riverYaw(float z, float direction)
{
    // Multiplying both arguments by the direction turns the heading right round for a flight
    // towards -z. With a slope of 1, direction 1 gives 45 degrees and direction -1 gives -135, the
    // same line seen the other way.
    return atan2f(riverDX(z) * direction, direction) * 57.29578f;
}

static void placeShot(const ShotCamera& c)
{
    // The history goes after the camera has jumped, so that the next frame does not take the jump
    // for motion from the previous view.
    setCameraView(c.position, c.forward, c.up);
    dropFrameHistory();
}

// The first z ahead of the camera (within 30 km) where weight(z) exceeds 0.7, looking 60 m into it.
static bool findAhead(float (*weight)(float), float* zOut, float* direction)
{
    // The search goes the way the flight is heading, in 1500 steps of 20 m. The outputs are
    // written only on success, and the returned z lies 60 m beyond the first hit, so the weight
    // there has not itself been tested.
    float z0 = gFlight.position.z;
    float dir = gFlight.forward.z < 0.0f ? -1.0f : 1.0f;
    for (int k = 0; k < 1500; ++k) {
        float z = z0 + dir * 20.0f * (float)k;
        if (weight(z) > 0.7f) {
            *zOut = z + dir * 60.0f;
            *direction = dir;
            return true;
        }
    }
    return false;
}

bool placeNamedView(const char* name)
{
    // These are copies of the flight's own pose, and each view is looked for from there. Every
    // failing branch returns before it sets the camera, which keeps the promise that a missing
    // view leaves it where it was.
    Vec3 cam = gFlight.position;
    float fov = gFlight.fovDeg;
    ShotCamera shot;
    if (!strcmp(name, "flight")) return true;
    if (!strcmp(name, "river")) {
        float dir = gFlight.forward.z < 0.0f ? -1.0f : 1.0f;
        placeCamera(riverX(cam.z), cam.z, 10.0f, riverYaw(cam.z, dir), -6.0f, fov);
        return true;
    }
    if (!strcmp(name, "canyon") || !strcmp(name, "lake")) {
        float z = 0.0f, dir = 1.0f;
        // Only "canyon" and "lake" get here, so the first letter is enough to tell them apart.
        bool canyonView = name[0] == 'c';
        if (!findAhead(canyonView ? canyon : lake, &z, &dir)) return false;
        placeCamera(riverX(z), z, canyonView ? 25.0f : 18.0f, riverYaw(z, dir), -5.0f, fov);
        dropFrameHistory();
        return true;
    }
    if (!strcmp(name, "mlake")) {
        LakeRecord lakes[LAKE_GATHER_MAX];
        if (gatherLakes(Vec2{cam.x, cam.z}, 4000.0f, 1, lakes) < 1) return false;
        const LakeRecord& L = lakes[0];
        // Adding half a turn puts the camera opposite the outflow, and 1.15 R puts it just outside
        // the lake's radius: for R = 200 it stands 230 m from the centre.
        float a = L.outflowAngle + 3.14159265f;  // the far side from the outflow
        Vec3 from = {L.x + 1.15f * L.R * cosf(a), 0.0f, L.z + 1.15f * L.R * sinf(a)};
        // The higher of ground and lake level is used, so the eye is 6 m above the water even
        // where the terrain at that point lies lower than the lake.
        from.y = fmaxf(terrainH(Vec2{from.x, from.z}, 8.0f), L.level) + 6.0f;
        placeShot(lookFrom(from, Vec3{L.x, L.level, L.z}));
        return true;
    }
    if (!strcmp(name, "fall")) {
        if (!fallViewCamera(cam, 0, &shot)) return false;
        placeShot(shot);
        return true;
    }
    if (!strcmp(name, "ruin") || !strcmp(name, "ruinclose")) {
        Vec3 ruin;
        float R = 0.0f;
        // Both lookups must succeed, for the plain "ruin" view too: the first gives the circling
        // camera, the second the centre and size that the close view needs.
        if (!ruinViewCamera(cam, 0, &shot) || !nearestRuin(cam.x, cam.z, &ruin, &R)) return false;
        // Index 4 is the terminating zero of "ruin" and the 'c' of "ruinclose", so the read stays
        // inside both names.
        if (name[4] == 'c') {
            Vec3 target = Vec3{ruin.x, ruin.y + 0.25f * R, ruin.z};
            Vec3 from = shot.position;
            // Keeps the bearing of the circling camera but only 0.4 of its horizontal distance, so
            // 100 m becomes 40 m. The height is then taken anew from the ground at the new spot,
            // as the old one belonged to the old place.
            from = Vec3{target.x + 0.4f * (from.x - target.x), 0.0f, target.z + 0.4f * (from.z - target.z)};
            from.y = terrainH(Vec2{from.x, from.z}, 8.0f) + 2.5f;
            shot = lookFrom(from, target);
        }
        placeShot(shot);
        return true;
    }
    return false;
}

// ---- Values that are not finite ----

struct PassTally {
    // The pointer is kept, not a copy of the text, so the name must outlive the table.
    const char* pass;
    int32_t width, height;
    int64_t frames, pixels;
    int64_t nonFinite;  // pixels with a NaN or an infinity in any channel
    int64_t negative;   // pixels with a channel below zero (and otherwise finite)
    int64_t fresh;      // bad pixels that were good in the same target before this pass
    int32_t firstX, firstY;  // the first pixel this pass made bad (from the lower left), and its value
    float first[4];
};

// Room for this many different pass names; a pass that finds the table full is left out of the
// counts.
enum { TALLY_MAX = 40 };
struct FiniteCount {
    PassTally passes[TALLY_MAX];
    int32_t count;
    bool on;
    RenderTarget resolve;  // single-sampled copy of the multisampled draw target
    std::vector<float> texels;
    std::vector<uint8_t> lastBad;  // per pixel of the scene-sized target, from its previous pass
    // Zero means no pass has been seen since beginFiniteCount.
    GLuint lastFramebuffer;
};
static FiniteCount gCount;

// Finds the pass's row by name or appends one, so rows stand in the order in which the passes
// first ran. Returns null when the table is full and the name is new.
static PassTally* tallyFor(const char* pass)
{
    for (int32_t i = 0; i < gCount.count; ++i)
        if (!strcmp(gCount.passes[i].pass, pass)) return &gCount.passes[i];
    if (gCount.count == TALLY_MAX) return nullptr;
    PassTally* t = &gCount.passes[gCount.count++];
    *t = PassTally{};
    t->pass = pass;
    return t;
}

// The renderer's probe calls this after a pass. It reads the whole target back as floats, sorts
// each pixel into finite, negative or not finite, and compares it with the same pixel after the
// previous pass to find where the trouble began.
static void countPass(const char* pass, const RenderTarget& target, bool multisampled)
{
    if (!gCount.on) return;
    int32_t w = target.width, h = target.height;
    GLuint source = target.framebuffer;
    // glReadPixels cannot read a multisampled framebuffer, so the samples are first resolved into
    // a single-sampled target of the same size. That target is kept between calls and remade only
    // when the size changes.
    if (multisampled) {
        RenderTarget& r = gCount.resolve;
        if (r.width != w || r.height != h) {
            if (r.framebuffer) deleteTarget(&r);
            // A half-float format keeps NaN, infinity and negative values through the resolve; a
            // normalised 8-bit format would lose them.
            r = makeTextureTarget(w, h, GL_RGBA16F, false);
        }
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, r.framebuffer);
        gl.glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        source = r.framebuffer;
    }
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    size_t n = (size_t)w * (size_t)h;
    gCount.texels.resize(n * 4);
    gl.glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, gCount.texels.data());

    // The scene passes draw into one target in turn: a pixel that turns bad is the pass's doing.
    bool sameTarget = target.framebuffer == gCount.lastFramebuffer && gCount.lastBad.size() == n;
    // For a different target there is no earlier state to compare with, so every pixel starts as
    // good and each bad one counts as new in this pass.
    if (!sameTarget) gCount.lastBad.assign(n, 0);
    PassTally* t = tallyFor(pass);
    if (!t) return;
    t->width = w;
    t->height = h;
    // Counts probe calls, so a pass that runs twice in one frame adds two.
    t->frames += 1;
    t->pixels += (int64_t)n;
    for (size_t i = 0; i < n; ++i) {
        const float* c = &gCount.texels[i * 4];
        bool finite = true, negative = false;
        for (int k = 0; k < 4; ++k) {
            finite = finite && isfinite(c[k]);
            // A comparison with NaN is false, so NaN never sets this flag, but minus infinity
            // does. The negative count below therefore also asks for finite, and a bad pixel lands
            // in exactly one of the two counts.
            negative = negative || c[k] < 0.0f;
        }
        bool bad = !finite || negative;
        t->nonFinite += finite ? 0 : 1;
        t->negative += finite && negative ? 1 : 0;
        // The increment is reached only for a pixel that is bad now and was good before, and the
        // test for 0 then picks out the first such pixel. Rows run from the bottom: in a target
        // 640 wide, index 1285 is x = 5, y = 2.
        if (bad && !gCount.lastBad[i] && t->fresh++ == 0) {
            t->firstX = (int32_t)(i % (size_t)w);
            t->firstY = (int32_t)(i / (size_t)w);
            for (int k = 0; k < 4; ++k) t->first[k] = c[k];
        }
        // Good pixels are written back too, so a pixel that one pass repairs and a later one
        // spoils counts as new again.
        gCount.lastBad[i] = bad ? 1 : 0;
    }
    gCount.lastFramebuffer = target.framebuffer;
}

// Clears the tallies and the memory of the last target but keeps the resolve target and the
// buffers for reuse. The probe is installed last, when the state is ready for it.
void beginFiniteCount()
{
    gCount.count = 0;
    gCount.lastFramebuffer = 0;
    gCount.lastBad.clear();
    gCount.on = true;
    setPassProbe(countPass);
}

// Only stops the counting. The rows stay, so finiteBadPixels and printFiniteTable are to be called
// after this and before the next begin.
void endFiniteCount()
{
    gCount.on = false;
    setPassProbe(nullptr);
}

// Sums over passes, not over distinct pixels: one pixel that stays bad through three passes adds
// 3.
int64_t finiteBadPixels()
{
    int64_t bad = 0;
    for (int32_t i = 0; i < gCount.count; ++i) bad += gCount.passes[i].nonFinite + gCount.passes[i].negative;
    return bad;
}

int64_t printFiniteTable(const char* title)
{
    printf("%s\n", title);
    printf("  %-13s %9s %6s %13s %10s %9s %9s\n", "pass", "size", "frames", "pixels", "not finite", "negative",
           "new bad");
    for (int32_t i = 0; i < gCount.count; ++i) {
        const PassTally& t = gCount.passes[i];
        char size[24];
        snprintf(size, sizeof size, "%dx%d", t.width, t.height);
        printf("  %-13s %9s %6lld %13lld %10lld %9lld %9lld", t.pass, size, (long long)t.frames, (long long)t.pixels,
               (long long)t.nonFinite, (long long)t.negative, (long long)t.fresh);
        // The first position and value are filled in only when a pass made a pixel bad, so they
        // are printed only then.
        if (t.fresh > 0)
            printf("   first at %d,%d: %g %g %g %g", t.firstX, t.firstY, t.first[0], t.first[1], t.first[2], t.first[3]);
        printf("\n");
    }
    int64_t bad = finiteBadPixels();
    printf("  bad pixels summed over the passes: %lld\n", (long long)bad);
    return bad;
}

// ---- The sweep ----

static void freshFrame(int32_t width, int32_t height, GLuint output)
{
    FrameInputs in = flightFrameInputs(1.0f / 60.0f, output, width, height);
    renderFlightFrame(in);
}

// Flies once per seed, then renders each quality, view and hour from that one place. Each frame is
// counted on its own and then added to a local total by pass name. At least one quality is needed,
// since the first is used for the flight itself.
int64_t runFiniteSweep(const SweepOptions& o, GLuint output)
{
    int64_t frames = 0, skipped = 0;
    // Passes of every frame together; the frames' own counts come from the difference.
    FiniteCount all = {};
    for (int32_t s = 0; s < o.seedCount; ++s) {
        startToolFlight(o.seeds[s], 10.0f);
        // The flight builds frame inputs against the targets, so they must exist before it starts.
        setupTargets(o.width, o.height, presetForLevel(o.qualities[0]), 1.0f, true);
        flyLikeStillShots(o.fly, output, o.width, o.height);
        const Vec3 position = gFlight.position, forward = gFlight.forward, up = gFlight.up;
        for (int32_t q = 0; q < o.qualityCount; ++q)
            for (const char* view : kViews)
                for (int32_t h = 0; h < o.hourCount; ++h) {
                    // The view before this one moved the camera, and placeNamedView searches from
                    // the flight's present place. Without this reset each view would be looked for
                    // from wherever the last one stood.
                    setCameraView(position, forward, up);
                    setClockHour(o.hours[h], gSimTime);
                    setupTargets(o.width, o.height, presetForLevel(o.qualities[q]), 1.0f, true);
                    if (!placeNamedView(view)) {
                        ++skipped;
                        // The message appears once for a seed, quality and view, but skipped grows
                        // for every hour.
                        if (h == 0)
                            printf("seed %u %-9s %-7s: nothing of the kind near\n", o.seeds[s], view,
                                   presetForLevel(o.qualities[q]).name);
                        continue;
                    }
                    // The order matters: heightmap and history are emptied, one uncounted frame
                    // fills them again, and only the second frame is counted. Each result is thus
                    // independent of the views rendered before it.
                    resetHeightmap();
                    dropFrameHistory();
                    freshFrame(o.width, o.height, output);  // builds the whole heightmap
                    beginFiniteCount();
                    freshFrame(o.width, o.height, output);
                    endFiniteCount();
                    ++frames;
                    int64_t bad = finiteBadPixels();
                    printf("seed %u %-9s %-7s hour %5.2f: %lld bad pixels summed over the passes", o.seeds[s], view,
                           presetForLevel(o.qualities[q]).name, o.hours[h], (long long)bad);
                    // Names only the passes that turned good pixels bad, leaving out those that
                    // merely inherited them.
                    for (int32_t i = 0; i < gCount.count; ++i) {
                        const PassTally& t = gCount.passes[i];
                        if (t.fresh > 0) printf("  (new in %s: %lld)", t.pass, (long long)t.fresh);
                    }
                    printf("\n");
                    fflush(stdout);
                    for (int32_t i = 0; i < gCount.count; ++i) {
                        const PassTally& t = gCount.passes[i];
                        PassTally* sum = nullptr;
                        for (int32_t k = 0; k < all.count; ++k)
                            if (!strcmp(all.passes[k].pass, t.pass)) sum = &all.passes[k];
                        if (!sum && all.count < TALLY_MAX) {
                            sum = &all.passes[all.count++];
                            *sum = PassTally{};
                            sum->pass = t.pass;
                        }
                        if (!sum) continue;
                        sum->width = t.width;
                        sum->height = t.height;
                        sum->frames += t.frames;
                        sum->pixels += t.pixels;
                        sum->nonFinite += t.nonFinite;
                        sum->negative += t.negative;
                        // Must come before fresh is added below: a zero sum is what shows that no
                        // earlier frame has supplied a first position.
                        if (sum->fresh == 0 && t.fresh > 0) {
                            sum->firstX = t.firstX;
                            sum->firstY = t.firstY;
                            for (int k = 0; k < 4; ++k) sum->first[k] = t.first[k];
                        }
                        sum->fresh += t.fresh;
                    }
                }
    }
    // beginFiniteCount emptied the shared table for every frame, so the totals are copied back
    // into it. From here printFiniteTable and finiteBadPixels report the whole sweep.
    for (int32_t i = 0; i < all.count; ++i) gCount.passes[i] = all.passes[i];
    gCount.count = all.count;
    char title[160];
    snprintf(title, sizeof title, "sweep: %lld frames (%lld views had nothing near), every pass (size of the last):",
             (long long)frames, (long long)skipped);
    return printFiniteTable(title);
}

// ---- The river's steadiness ----

bool writeOutputPpm(GLuint output, const char* path, int32_t w, int32_t h)
{
    std::vector<unsigned char> rgba((size_t)w * h * 4);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, output);
    gl.glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    // OpenGL hands over the bottom row first and PPM wants the top row first, so the rows are
    // written in reverse. Three of each four bytes are written, which drops alpha.
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) fwrite(&rgba[((size_t)y * w + x) * 4], 1, 3, f);
    fclose(f);
    return true;
}

bool writeNumberedPpm(GLuint output, const char* pattern, int32_t number, int32_t w, int32_t h)
{
    char name[600];
    const char* mark = strstr(pattern, "{0}");
    // Only the first {0} is replaced: "river_{0}.ppm" with 7 gives "river_7.ppm", while
    // "river.ppm" gives "river.ppm.7". The pattern is passed as an argument, not as the format, so
    // a percent sign in it is plain text.
    if (mark) snprintf(name, sizeof name, "%.*s%d%s", (int)(mark - pattern), pattern, number, mark + 3);
    else snprintf(name, sizeof name, "%s.%d", pattern, number);
    return writeOutputPpm(output, name, w, h);
}

// Weighs the stored bytes with the Rec. 709 luma factors. These add up to 1, so the result stays
// on the 0..255 scale that the mask limit and the jump threshold use.
static void readBrightness(GLuint output, int32_t w, int32_t h, std::vector<float>* out)
{
    std::vector<unsigned char> rgba((size_t)w * h * 4);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, output);
    gl.glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    out->resize((size_t)w * h);
    for (size_t i = 0; i < out->size(); ++i)
        (*out)[i] = 0.2126f * rgba[i * 4] + 0.7152f * rgba[i * 4 + 1] + 0.0722f * rgba[i * 4 + 2];
}

// Renders the frame at the camera and clock as they stand, with or without the water.
static uint32_t gStabilitySkip;  // the passes left out of every frame of the measure

static void stabilityFrame(GLuint output, int32_t w, int32_t h, bool water)
{
    FrameInputs in = flightFrameInputs(1.0f / 60.0f, output, w, h);
    // The water bit is added to the caller's skipped passes, so the frames with and without water
    // differ in that one pass. If the caller already skips the water, both are the same and the
    // mask comes out empty.
    in.skipPasses = gStabilitySkip | (water ? 0u : (uint32_t)PASS_WATER);
    renderFlightFrame(in);
}

// Water pixels: where the frame with the water differs from the same frame without it.
static void waterMask(GLuint output, int32_t w, int32_t h, std::vector<uint8_t>* mask, std::vector<float>* withWater)
{
    std::vector<float> without;
    // The history is dropped before each of the two frames, so neither carries anything over from
    // the other and the difference comes from the water.
    dropFrameHistory();
    stabilityFrame(output, w, h, false);
    readBrightness(output, w, h, &without);
    dropFrameHistory();
    stabilityFrame(output, w, h, true);
    readBrightness(output, w, h, withWater);
    mask->resize(without.size());
    // A difference of more than 2 of 255 levels is required, so water that happens to be as bright
    // as what lies behind it is not in the mask.
    for (size_t i = 0; i < without.size(); ++i) (*mask)[i] = fabsf((*withWater)[i] - without[i]) > 2.0f ? 1 : 0;
}

// Works in three steps: build a mask of pixels that are water at both ends of the drift, render
// the drift and count brightness jumps, then measure wave detail in the first frame. Fewer than
// two frames leave nothing to compare and give an all-zero result.
StabilityResult runWaterStability(int32_t frames, float speed, float threshold, uint32_t skipPasses, GLuint output,
                                  int32_t w, int32_t h, const char* framePattern)
{
    StabilityResult r = {};
    gStabilitySkip = skipPasses;
    if (frames < 2) return r;
    const Vec3 start = gFlight.position, forward = gFlight.forward, up = gFlight.up;
    // The drift is horizontal, so the view must not point straight up or down, where no level
    // direction is left.
    Vec3 level = normalize3(Vec3{forward.x, 0.0f, forward.z});
    const float t0 = gSimTime;
    auto standAt = [&](int32_t i) {
        // Each pose is computed from the start and not from the one before, so no error builds up
        // and the places can be visited in any order. At 6 m/s frame 30 stands 3 m on and half a
        // second later.
        float s = speed * (float)i / 60.0f;
        setCameraView(Vec3{start.x + level.x * s, start.y, start.z + level.z * s}, forward, up);
        setSimulationTime(t0 + (float)i / 60.0f);
    };

    // The heightmap and the frame history settle at the first place before anything is measured.
    standAt(0);
    resetHeightmap();
    stabilityFrame(output, w, h, true);
    std::vector<uint8_t> mask, lastMask;
    std::vector<float> first, last;
    waterMask(output, w, h, &mask, &first);
    standAt(frames - 1);
    waterMask(output, w, h, &lastMask, &last);
    // Keeps only pixels that are water in both the first and the last frame, so a bank sliding
    // through the picture is less likely to count as flicker.
    for (size_t i = 0; i < mask.size(); ++i) mask[i] &= lastMask[i];

    // The sequence itself, each frame with the one before as its previous view (motion blur).
    std::vector<float> previous, current;
    int64_t changes = 0, jumps = 0, allJumps = 0;
    // Making the mask left the camera at the last place. Going back and dropping the history keeps
    // frame 0 from taking that place as its previous view.
    standAt(0);
    dropFrameHistory();
    for (int32_t i = 0; i < frames; ++i) {
        standAt(i);
        stabilityFrame(output, w, h, true);
        readBrightness(output, w, h, &current);
        if (framePattern) writeNumberedPpm(output, framePattern, i, w, h);
        // Frame 0 has no predecessor, and previous is still empty then.
        if (i > 0)
            for (size_t k = 0; k < mask.size(); ++k) {
                bool jump = fabsf(current[k] - previous[k]) > threshold;
                allJumps += jump ? 1 : 0;
                if (!mask[k]) continue;
                // Counts every comparison of a water pixel, jump or not, as the divisor of the
                // share: 1000 water pixels over 60 frames give 59000, and 590 jumps among them a
                // share of 0.01.
                ++changes;
                jumps += jump ? 1 : 0;
            }
        previous.swap(current);
    }

    // Wave detail: water pixels against the water pixel three rows up, in the first frame. Seen
    // from the side the crests run across the picture, so their light changes from row to row;
    // three rows apart the grain's own pixel-to-pixel noise (about half a level) weighs little.
    double stepSum = 0.0;
    int64_t steps = 0, water = 0;
    const int32_t rows = 3;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            size_t k = (size_t)y * w + x, up = k + (size_t)rows * w;
            water += mask[k];
            // The row test comes first because, for the top three rows, up would index past the
            // end of the mask.
            if (y + rows < h && mask[k] && mask[up]) {
                stepSum += fabsf(first[up] - first[k]);
                ++steps;
            }
        }
    r.waterPixels = water;
    r.jumpShare = changes > 0 ? (double)jumps / (double)changes : 0.0;
    // The early return for fewer than two frames keeps this divisor above zero.
    r.allJumpShare = (double)allJumps / ((double)(frames - 1) * (double)w * (double)h);
    r.waveDetail = steps > 0 ? stepSum / (double)steps : 0.0;
    // Puts the camera and the time back as they were, so that another measurement can start from
    // the same place.
    setCameraView(start, forward, up);
    setSimulationTime(t0);
    return r;
}
