// Still shots: stepping to each shot time, the close-up cameras, naming, BMP and JPEG output and
// the console line of a shot.
#include "app/modes/still_shots.h"
#include "app/clock_sync.h"
#include "app/flight_frame.h"
#include "app/panorama.h"
#include "app/settings.h"
#include "capture/bmp_header.h"
#include "capture/jpeg_encoder.h"
#include "app/location_jump.h"
#include "app/modes/output_target.h"
#include "flight/flight_math.h"
#include "flight/flight_state.h"
#include "flight/simulation_step.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "world/day_clock.h"
#include "renderer/heightmap.h"
#include "renderer/renderer.h"
#include "world/bird_flocks.h"
#include "world/mountain_lakes.h"
#include "world/river_profile.h"
#include "world/ruins.h"
#include "world/terrain_height.h"
#include "world/waterfalls.h"
#include "world/world_origin.h"

// Turns launch options into numbered still pictures of a simulated flight, each with a line of
// facts on the console. runStillShots owns the run: for each shot it brings the flight to the
// wanted moment, may move the camera to a ruin or waterfall, renders, reads the pixels back,
// writes the file and prints the line. One file buffer and one step clock serve the whole run, and
// the target and picture size sit in statics because the frame hook takes only a work code. The
// order within a shot matters: camera placement starts from the flight position just reached, and
// the facts read the state of the frame just rendered.
bool shotFileName(const char* pattern, int32_t shot, char* out, int32_t capacity)
{
    // Both outcomes write at least the terminating zero, so a buffer without room for one byte is
    // refused before it is touched.
    if (capacity < 1) return false;
    char number[16];
    TextBuf digits = textBuf(number, sizeof number);
    appendInt(&digits, shot, 0);

    // Two limits run side by side: bytes guards the buffer, units guards the length of the name as
    // Windows counts it.
    int32_t bytes = 0, units = 0;
    for (const char* p = pattern; *p;) {
        const char* piece = p;
        int32_t length = 1;
        if (p[0] == '{' && p[1] == '0') {
            // Whatever follows "{0" is skipped up to the brace, so "shot_{0:000}.jpg" gives
            // "shot_7.jpg" for shot 7, without padding, and "{01}" counts as a group too.
            const char* close = p + 2;
            while (*close && *close != '}') ++close;
            // A group that never closes is taken as written.
            if (*close == '}') {
                piece = number;
                length = digits.length;
                p = close + 1;
            } else {
                // Here piece still points at the brace with length 1, so only the brace is copied
                // and the scan goes on at the '0'.
                ++p;
            }
        } else {
            ++p;
        }
        for (int32_t i = 0; i < length; ++i) {
            // Characters as Windows counts them: a UTF-16 unit per sequence, two beyond the basic plane.
            uint8_t c = (uint8_t)piece[i];
            // Continuation bytes (10xxxxxx) add nothing and a lead byte from 0xF0 up adds two: a
            // two-byte umlaut is one unit, a four-byte emoji is two.
            if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
            // The extra 1 keeps a byte free for the terminator. On failure the part already copied
            // is thrown away, so the caller sees an empty string and not a shortened name.
            if (bytes + 1 >= capacity || units > SHOT_NAME_UNITS) {
                out[0] = 0;
                return false;
            }
            out[bytes++] = piece[i];
        }
    }
    out[bytes] = 0;
    return true;
}

bool isJpegName(const char* name)
{
    int32_t n = textLength(name);
    return n > 4 && name[n - 4] == '.' && name[n - 3] == 'j' && name[n - 2] == 'p' && name[n - 1] == 'g';
}

int32_t advanceToShot(FixedStepClock* clock, float time, bool everyFrame, ShotFrameHook hook)
{
    int32_t steps = 0;
    // Each frame shows the flight before the step that follows it, so that the last one is the
    // frame just before the shot: the shot's motion blur comes from the step between the two.
    while (stepFits(*clock, time)) {
        // The hook runs before its step. Without everyFrame it is called only for steps that end
        // later than a quarter second before the shot: for a shot at 10 s, those ending after 9.75
        // s, about 15 of them. Earlier steps only move the simulation.
        if (everyFrame) hook(SHOT_FRAME_FULL);
        else if (clock->time + FIXED_STEP > time - 0.25f) hook(SHOT_FRAME_UNIFORMS);
        takeFixedStep(clock);
        ++steps;
    }
    return steps;
}

ShotCamera lookFrom(Vec3 from, Vec3 target)
{
    ShotCamera c;
    c.position = from;
    Vec3 d = Vec3{target.x - from.x, target.y - from.y, target.z - from.z};
    float l = sqrtf32(d.x * d.x + d.y * d.y + d.z * d.z);
    // When both points coincide there is no direction to normalise, so the view falls back to -z
    // instead of dividing by zero.
    c.forward = l > 0.0f ? Vec3{d.x / l, d.y / l, d.z / l} : Vec3{0.0f, 0.0f, -1.0f};
    Vec3 f = c.forward;
    // World up minus its share along the view direction, which leaves a vector at right angles to
    // it. For forward (0.6, -0.8, 0) this is (0.48, 0.36, 0), of length 0.6, and normalised (0.8,
    // 0.6, 0).
    Vec3 u = Vec3{-f.x * f.y, 1.0f - f.y * f.y, -f.z * f.y};
    float lu = sqrtf32(u.x * u.x + u.y * u.y + u.z * u.z);
    // Looking straight up or down leaves nothing of world up, so a fixed axis stands in.
    c.up = lu > 0.0f ? Vec3{u.x / lu, u.y / lu, u.z / lu} : Vec3{0.0f, 0.0f, 1.0f};
    return c;
}

bool ruinViewCamera(Vec3 camera, int32_t shot, ShotCamera* out)
{
    Vec3 ruin;
    float R = 0.0f;
    if (!nearestRuin(camera.x, camera.z, &ruin, &R)) return false;
    // Each shot sees the ruin from a further 1.3 radians around it.
    float a = 1.3f * (float)shot + 0.7f;
    // All distances grow with R: for R = 20 the camera stands 44 m out and 28 m up, and aims 5 m
    // above the ruin's position. Shots 0, 1 and 2 stand at 0.7, 2.0 and 3.3 radians.
    Vec3 from = Vec3{ruin.x + cosApprox(a) * 2.2f * R, ruin.y + 1.4f * R, ruin.z + sinApprox(a) * 2.2f * R};
    *out = lookFrom(from, Vec3{ruin.x, ruin.y + 0.25f * R, ruin.z});
    return true;
}

bool fallViewCamera(Vec3 camera, int32_t shot, ShotCamera* out)
{
    FallEntry falls[FALL_TABLE_MAX];
    int32_t n = gatherFalls(vec2(camera.x, camera.z), 3000.0f, 12, falls);
    if (n < 1) return false;
    // Side valley falls are rarer and more of a sight: they come first.
    int32_t best = 0;
    float bestScore = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        // The lowest score wins. The bonus of 100000 outweighs the distances: a fall of kind 1
        // that is 2500 m away along z scores -97500 and beats another kind at 50 m.
        float score = absf(falls[i].lipZ - camera.z) - (falls[i].kind == 1.0f ? 1e5f : 0.0f);
        // The first entry is taken whatever its score, since bestScore starts at 0 and would turn
        // down a positive one. Equal scores keep the earlier entry.
        if (i == 0 || score < bestScore) best = i, bestScore = score;
    }
    const FallEntry& e = falls[best];
    float d = e.drop, b = e.bottom, fx = e.flowX, fz = e.flowZ;
    bool odd = (shot & 1) != 0;
    // How far the water is thrown out before it lands.
    float throwLength = sqrtf32(maxf(d, 1.0f) * 0.20387359f) * 4.5f;
    float ax = e.lipX + throwLength * fx, az = e.lipZ + throwLength * fz;
    // Even and odd shots stand on opposite sides, and shots from 2 on stand further off: for a
    // drop of 100 m the offsets are -85, 85, -130 and 130. Later shots of the same fall repeat the
    // last two.
    float side = (odd ? d : -d) * (shot < 2 ? 0.45f : 0.9f) + (odd ? 40.0f : -40.0f);
    Vec3 from;
    if (e.kind == 0.0f) {
        from = Vec3{ax + 10.0f * fx, d * 0.12f + 6.0f + b, az + 10.0f * fz + side};
    } else {
        float E = shot < 2 ? 0.7f : 1.6f;
        float K = E * d + 25.0f;
        // This branch backs off along the flow by K and only slightly across it; (-fz, fx) is the
        // flow turned by a quarter. For a drop of 100 m shot 1 stands 95 m out and 25.5 m across.
        float s = 0.3f * side;
        from = Vec3{ax + K * fx - s * fz, 0.2f * d + b + 8.0f, az + K * fz + s * fx};
    }
    Vec2 p = vec2(from.x, from.z);
    // The place was worked out from the drop alone and may lie inside a slope or under a lake, so
    // it is lifted to at least 3 m above the higher of the two. The view direction is taken
    // afterwards, to aim from the final height.
    from.y = maxf(from.y, maxf(terrainH(p, 6.0f), lakeLevel(p)) + 3.0f);
    *out = lookFrom(from, Vec3{ax, b + 0.3f * d, az});
    return true;
}

const char* altitudeBandText(int32_t band)
{
    return band == 2 ? "hoch  " : band == 1 ? "mittel" : "tief  ";
}

// The texts bring their own leading space because formatShotLine appends them directly after the
// patch count. Kind 0 and unknown kinds read as the river.
static const char* routeKindText(int32_t kind)
{
    switch (kind) {
    case 1: return " Waldweg";
    case 2: return " Abkuerzung";
    case 3: return " Querfeldein";
    case 4: return " Seitental";
    case 5: return " Handflug";
    case 6: return " Bergflug";
    default: return " Fluss";
    }
}

// " label 123 m": a distance to something near, in whole metres.
static void appendDistance(TextBuf* b, const char* label, float metres)
{
    appendText(b, label);
    appendFixed(b, metres, 0, 0);
    appendText(b, " m");
}

void formatShotLine(TextBuf* b, const ShotFacts& f)
{
    appendFixed(b, f.time, 1, 6);
    appendText(b, "s  ");
    appendText(b, f.code);
    appendText(b, "  ");
    appendText(b, altitudeBandText(f.altitudeBand));
    appendText(b, " y=");
    appendFixed(b, f.height, 1, 0);
    appendText(b, " Boden=");
    appendFixed(b, f.ground, 1, 0);
    appendText(b, " Sonne=");
    appendFixed(b, f.sunDegrees, 0, 0);
    appendText(b, " Stuecke=");
    appendInt(b, f.patches, 0);
    appendText(b, routeKindText(f.routeKind));
    if (f.canyon > 0.5f) appendText(b, " Schlucht");
    else if (f.lake > 0.5f) appendText(b, " See");
    // The distance limit also hides the 1e9 that stands for no ruin; the waterfall below works the
    // same way.
    if (f.ruinDistance < 600.0f) appendDistance(b, " Ruine ", f.ruinDistance);
    if (f.haveMountainLake) appendDistance(b, " Bergsee ", f.mountainLakeDistance);
    if (f.fallView) {
        appendText(b, " Faelle ");
        appendInt(b, f.falls, 0);
        appendText(b, " (Talschluss ");
        appendInt(b, f.valleyFalls, 0);
        appendText(b, ")");
    }
    if (f.waterfallDistance < 800.0f) appendDistance(b, " Wasserfall ", f.waterfallDistance);
    if (f.flockName) {
        appendText(b, " ");
        appendText(b, f.flockName);
        appendDistance(b, " ", f.flockDistance);
        if (f.flockInFront) {
            appendText(b, " @");
            appendInt(b, f.flockColumn, 0);
            appendText(b, ",");
            appendInt(b, f.flockRow, 0);
        }
    }
    appendText(b, "\n");
}

// A pixel coordinate truncated towards zero; a flock just in front of the camera plane projects
// arbitrarily far off the picture, beyond what an integer holds.
static int32_t pixelIndex(float v)
{
    // The range tests come before the cast, since converting a float that does not fit an integer
    // is undefined in C++. NaN fails both tests and then v == v, and gives 0.
    return v >= 2e9f ? 2000000000 : v <= -2e9f ? -2000000000 : v == v ? (int32_t)v : 0;
}

ShotFacts gatherShotFacts(float time, bool fallView, int32_t width, int32_t height)
{
    const FlightState& st = gFlight;
    const Vec3 cam = st.position;
    const Vec2 p = vec2(cam.x, cam.z);
    // Starting from zeros lets the optional parts below set only what they find; their flags and
    // counts otherwise stay false and 0.
    ShotFacts f = {};
    f.time = time;
    encodeLocation(currentLocation(), f.code);
    f.altitudeBand = st.altitudeBand;
    f.height = cam.y;
    f.ground = terrainH(p, 8.0f);
    // The y of a unit direction is the sine of its elevation: 0.5 gives 30 degrees.
    f.sunDegrees = asinApprox(skyState(gSimTime).sunDir.y) * 57.295776f;
    f.patches = gFrame.patchCount;
    f.routeKind = st.routeKind;
    f.canyon = canyon(cam.z);
    f.lake = lake(cam.z);
    f.ruinDistance = nearestRuinDistance(cam.x, cam.z);

    LakeRecord lakes[LAKE_GATHER_MAX];
    if (gatherLakes(p, 3000.0f, 1, lakes) > 0) {
        Vec3 d = Vec3{lakes[0].x - cam.x, lakes[0].level - cam.y, lakes[0].z - cam.z};
        f.haveMountainLake = true;
        f.mountainLakeDistance = sqrtf32(d.x * d.x + d.y * d.y + d.z * d.z);
    }

    f.fallView = fallView;
    if (fallView) {
        FallEntry falls[FALL_TABLE_MAX];
        f.falls = gatherFalls(p, 3000.0f, 12, falls);
        for (int32_t i = 0; i < f.falls; ++i)
            if (falls[i].kind > 0.5f) ++f.valleyFalls;
    }
    f.waterfallDistance = nearestWaterfall(cam);

    Vec3 flock;
    f.flockName = nearestFlock(cam, &f.flockDistance, &flock);
    if (f.flockName) {
        const float* m = gFrame.viewProj;  // column-major
        float cx = m[0] * flock.x + m[4] * flock.y + m[8] * flock.z + m[12];
        float cy = m[1] * flock.x + m[5] * flock.y + m[9] * flock.z + m[13];
        float cw = m[3] * flock.x + m[7] * flock.y + m[11] * flock.z + m[15];
        // Behind the camera plane the division would mirror the point into the picture, so such a
        // flock gets no pixel.
        if (cw > 0.0f) {
            f.flockInFront = true;
            // Clip coordinates from -1 to 1 become pixels, with rows counted from the top: in a
            // 1920 x 1080 picture (0.5, 0.5) gives column 1440, row 270. A flock beside the
            // picture gets values outside it.
            f.flockColumn = pixelIndex((cx / cw + 1.0f) * 0.5f * (float)width);
            f.flockRow = pixelIndex((0.5f - cy / cw * 0.5f) * (float)height);
        }
    }
    return f;
}

// The mode's output, for the frame hook.
static GLuint gShotTarget;
// runStillShots must set these before advanceToShot first calls the hook.
static int32_t gShotWidth, gShotHeight;

static void shotFrame(int32_t work)
{
    FrameInputs in = flightFrameInputs(FIXED_STEP, gShotTarget, gShotWidth, gShotHeight);
    if (work == SHOT_FRAME_FULL) renderFlightFrame(in);
    else prepareFlightFrame(in);
}

static void placeShotCamera(const ShotCamera& c)
{
    setCameraView(c.position, c.forward, c.up);
    // The view has just jumped, so what earlier frames left behind no longer matches it.
    dropFrameHistory();
}

// Between shots only the frame uniforms are built, so the heightmap may still be the one of an
// earlier place; the shot gets a whole new map instead of one drawn elsewhere.
static void freshHeightmapForShot()
{
    const QualityPreset& preset = currentPreset();
    if (heightmapNeedsRebuild(heightmapSlotInUse(), preset.heightmapSize, preset.heightmapTexel,
                              worldX(gFlight.position.x), worldZ(gFlight.position.z)))
        resetHeightmap();
}

static void writeShot(const char* name, const uint8_t* file, int64_t fileBytes, int32_t w, int32_t h)
{
    // If the encoder yields no bytes, control falls through and the BMP data is written under the
    // same name. The encoder's buffer belongs to this function and is freed after writing.
    if (isJpegName(name)) {
        uint8_t* jpeg = nullptr;
        int64_t bytes = encodeJpeg(file + BMP_HEADER_BYTES, w, h, 92, nullptr, &jpeg);
        if (bytes > 0) {
            writeWholeFile(name, jpeg, bytes);
            memFree(jpeg);
            return;
        }
    }
    writeWholeFile(name, file, fileBytes);
}

int32_t runStillShots(const LaunchOptions& options)
{
    int32_t w = 0, h = 0;
    GLuint target = setupOutputTarget(options, &w, &h);
    if (options.shotTimeCount < 1) return 0;
    gShotTarget = target;
    gShotWidth = w;
    gShotHeight = h;

    // The pixels are read in directly behind the space for the header, so the buffer becomes a
    // complete BMP file without another copy.
    const int64_t fileBytes = BMP_HEADER_BYTES + bmpImageBytes(w, h);
    uint8_t* file = (uint8_t*)memAlloc((size_t)fileBytes);
    if (!file) {
        char storage[120];
        TextBuf b = textBuf(storage, sizeof storage);
        appendText(&b, "Nicht genug Speicher fuer Standbilder von ");
        appendInt(&b, w, 0);
        appendChar(&b, 'x');
        appendInt(&b, h, 0);
        appendText(&b, " Pixeln.\n");
        consoleWrite(storage);
        return 1;
    }

    // The clock runs on from shot to shot. With times 5, 9 and 7 the third shot takes no steps and
    // shows the flight where the second left it.
    FixedStepClock clock = {};
    for (int32_t j = 0; j < options.shotTimeCount; ++j) {
        float T = options.shotTimes[j];
        FrameInputs in;
        if (options.sync) {
            // A moment of the clock: the flight of its period, as every instance shows it then.
            followClockTo(options.shotAtStart ? syncNow() : options.shotMoments[j]);
            // The console line then reports the flight time belonging to the clock's moment, not
            // an entry of shotTimes.
            T = clockFlightSeconds();
            freshHeightmapForShot();
            in = clockFrameInputs(FIXED_STEP, target, w, h);
        } else {
            advanceToShot(&clock, T, options.mouseFuzz, shotFrame);
            ShotCamera c;
            if (options.ruinView && ruinViewCamera(gFlight.position, j, &c)) placeShotCamera(c);
            // With both views asked for, the fall is placed last and replaces the ruin view; when
            // neither finds a target, the flight's own camera stays.
            if (options.fallView && fallViewCamera(gFlight.position, j, &c)) placeShotCamera(c);
            freshHeightmapForShot();
            in = flightFrameInputs(FIXED_STEP, target, w, h);
        }
        // This comes after the inputs are built, because it clears the previous camera in them.
        if (options.clean) {
            dropFrameHistory();
            in.prevCamera = false;
        }
        // The panorama's whole picture, as the desktop's monitors together show it.
        ViewWindow whole;
        if (options.monitorMode == MONITORS_PANORAMA && panoramaWholeWindow(options.bezelMm, in.fovDeg, &whole))
            in.view = whole;
        renderFlightFrame(in);

        char name[SHOT_NAME_BYTES];
        // A name that does not fit costs only the file: the shot is still rendered and its line
        // printed.
        bool named = shotFileName(options.shotPath, j, name, sizeof name);
        readPixelsNow(target, w, h, file + BMP_HEADER_BYTES);
        fillBmpHeader(file, w, h);
        if (named) writeShot(name, file, fileBytes, w, h);

        char line[SHOT_LINE_BYTES];
        TextBuf b = textBuf(line, sizeof line);
        formatShotLine(&b, gatherShotFacts(T, options.fallView, w, h));
        consoleWrite(line);
    }
    memFree(file);
    return 0;
}
