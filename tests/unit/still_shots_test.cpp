// Still shots without a graphics driver: read-back row sizes and the BMP header, output names
// and formats, the "--res" limits, stepping to shot times, the ruin and fall close-up cameras,
// and the console line.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <string>
#include "app/modes/output_target.h"
#include "app/modes/still_shots.h"
#include "capture/bmp_header.h"
#include "flight_fixture.h"
#include "world/mountain_lakes.h"
#include "world/river_profile.h"
#include "world/ruins.h"
#include "world/terrain_height.h"
#include "world/waterfalls.h"

namespace {

uint32_t read32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t read16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

std::string nameFor(const std::string& pattern, int32_t shot, bool* ok)
{
    char out[SHOT_NAME_BYTES];
    memset(out, 'q', sizeof out);
    *ok = shotFileName(pattern.c_str(), shot, out, sizeof out);
    return out;
}

float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float len(Vec3 a) { return sqrtf(dot(a, a)); }
Vec3 sub(Vec3 a, Vec3 b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }

// The camera looks exactly at `target`, without roll, with unit axes.
// How far the ground (six octaves) comes up to the straight view from `from` to `target`, at
// every sixteenth of the way but the last two: the least height of the view over it.
float viewClearance(Vec3 from, Vec3 target)
{
    float least = 1e9f;
    for (int i = 1; i < 15; ++i) {
        float f = (float)i / 16.0f;
        Vec3 q = Vec3{from.x + (target.x - from.x) * f, from.y + (target.y - from.y) * f, from.z + (target.z - from.z) * f};
        least = fminf(least, q.y - terrainH(vec2(q.x, q.z), 6.0f));
    }
    return least;
}

void expectLooksAt(const ShotCamera& c, Vec3 target)
{
    Vec3 d = sub(target, c.position);
    EXPECT_NEAR(len(c.forward), 1.0f, 1e-5f);
    EXPECT_NEAR(len(c.up), 1.0f, 1e-5f);
    EXPECT_NEAR(dot(c.forward, d) / len(d), 1.0f, 1e-5f);
    EXPECT_NEAR(dot(c.forward, c.up), 0.0f, 1e-5f);
    EXPECT_GT(c.up.y, 0.0f);
    // No roll: the camera's right axis stays horizontal.
    Vec3 right = Vec3{c.forward.y * c.up.z - c.forward.z * c.up.y, c.forward.z * c.up.x - c.forward.x * c.up.z,
                      c.forward.x * c.up.y - c.forward.y * c.up.x};
    EXPECT_NEAR(right.y, 0.0f, 1e-5f);
}

}  // namespace

TEST(StillShots, ReadbackRowsArePaddedToFourBytes)
{
    const struct {
        int32_t width;
        int64_t row;
    } cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {1001, 3004}, {1920, 5760}, {16384, 49152}};
    for (const auto& c : cases) EXPECT_EQ(bmpRowBytes(c.width), c.row) << c.width;
    EXPECT_EQ(bmpImageBytes(1001, 3), 3 * 3004);
    // The largest allowed output does not overflow 32 bits on the way.
    EXPECT_EQ(bmpImageBytes(16384, 4096), (int64_t)49152 * 4096);
    // Sizes no still shot may have give no rows instead of an overflowing product (found by
    // fuzzing the header: -2147483648 x -2147483648 and 1895825536 x 2096181377 overflowed 64 bits).
    EXPECT_EQ(bmpRowBytes(0), 0);
    EXPECT_EQ(bmpRowBytes(-2147483647 - 1), 0);
    EXPECT_EQ(bmpImageBytes(-2147483647 - 1, -2147483647 - 1), 0);
    EXPECT_EQ(bmpImageBytes(5, 0), 0);
    EXPECT_EQ(bmpImageBytes(65536, 65536), (int64_t)196608 * 65536);
    EXPECT_EQ(bmpImageBytes(2147483647, 2147483647), INT64_MAX);
}

TEST(StillShots, BmpHeaderDescribesBottomUpTwentyFourBitRows)
{
    uint8_t h[BMP_HEADER_BYTES + 4];
    memset(h, 0xAB, sizeof h);
    fillBmpHeader(h, 1001, 3);
    EXPECT_EQ(h[0], 'B');
    EXPECT_EQ(h[1], 'M');
    EXPECT_EQ(read32(h + 2), 54u + 3004u * 3u);  // file size
    EXPECT_EQ(read32(h + 6), 0u);                 // reserved
    EXPECT_EQ(read32(h + 10), 54u);               // pixel data offset
    EXPECT_EQ(read32(h + 14), 40u);               // info header size
    EXPECT_EQ(read32(h + 18), 1001u);
    EXPECT_EQ(read32(h + 22), 3u);  // positive height: bottom-up
    EXPECT_EQ(read16(h + 26), 1u);
    EXPECT_EQ(read16(h + 28), 24u);
    for (int i = 30; i < 54; ++i) EXPECT_EQ(h[i], 0) << "byte " << i;
    EXPECT_EQ(h[54], 0xAB) << "the header is 54 bytes";

    // A full-HD shot: 54 + 5760 x 1080 bytes.
    fillBmpHeader(h, 1920, 1080);
    EXPECT_EQ(read32(h + 2), 54u + 5760u * 1080u);
}

TEST(StillShots, NamePatternReplacesEachGroupByTheShotNumber)
{
    const struct {
        const char* pattern;
        int32_t shot;
        const char* name;
    } cases[] = {
        {"shot_{0}.jpg", 0, "shot_0.jpg"},
        {"shot_{0}.jpg", 12, "shot_12.jpg"},
        {"out/{0}/a{0}.bmp", 3, "out/3/a3.bmp"},
        {"frame_{0:000}.bmp", 7, "frame_7.bmp"},  // the whole group up to "}" goes
        {"same.jpg", 5, "same.jpg"},              // no group: every shot to the same file
        {"x{1}.jpg", 5, "x{1}.jpg"},
        {"x{0.jpg", 5, "x{0.jpg"},                // never closed: taken as written
        {"{{0}}", 4, "{4}"},
        {"", 1, ""},
    };
    for (const auto& c : cases) {
        bool ok = false;
        EXPECT_EQ(nameFor(c.pattern, c.shot, &ok), c.name) << c.pattern;
        EXPECT_TRUE(ok) << c.pattern;
    }
}

TEST(StillShots, NamesLongerThan599CharactersAreRefusedNotCut)
{
    const struct {
        std::string pattern;
        int32_t shot;
        bool ok;
    } cases[] = {
        {std::string(599, 'a'), 0, true},
        {std::string(600, 'a'), 0, false},
        {std::string(596, 'a') + "{0}", 99, true},    // 598 characters
        {std::string(596, 'a') + "{0}", 1000, false}, // the number makes it 600
        // Two-byte letters count once, letters beyond the basic plane twice (as Windows counts).
        {[] { std::string s; for (int i = 0; i < 599; ++i) s += "\xC3\xA4"; return s; }(), 0, true},
        {[] { std::string s; for (int i = 0; i < 300; ++i) s += "\xF0\x9F\x8C\xB4"; return s; }(), 0, false},
        {[] { std::string s; for (int i = 0; i < 299; ++i) s += "\xF0\x9F\x8C\xB4"; return s; }(), 0, true},
        {std::string(10000, 'b') + ".jpg", 0, false},
    };
    for (const auto& c : cases) {
        bool ok = false;
        std::string name = nameFor(c.pattern, c.shot, &ok);
        EXPECT_EQ(ok, c.ok) << c.pattern.size() << " bytes, shot " << c.shot;
        if (!c.ok) {
            EXPECT_EQ(name, "") << "a refused name must not be usable";
        }
    }
    // A caller's smaller buffer refuses rather than cuts, too.
    char small[8];
    EXPECT_FALSE(shotFileName("shot_{0}.jpg", 1, small, sizeof small));
    EXPECT_TRUE(shotFileName("s_{0}.jpg", 1, small, sizeof small));
    EXPECT_STREQ(small, "s_1.jpg");
}

TEST(StillShots, OnlyALowerCaseJpgEndingMakesAJpeg)
{
    const struct {
        const char* name;
        bool jpeg;
    } cases[] = {
        {"a.jpg", true},     {"shots/x_0.jpg", true}, {".jpg", false},      {"a.JPG", false},
        {"a.Jpg", false},    {"a.jpeg", false},       {"a.jpg.bmp", false}, {"ajpg", false},
        {"a.bmp", false},    {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isJpegName(c.name), c.jpeg) << c.name;
}

TEST(StillShots, OutputSizeLimits)
{
    const struct {
        int32_t w, h;
        bool ok;
    } cases[] = {
        {1, 1, true},          {1920, 1080, true},   {16384, 4096, true},  {8192, 8192, true},
        {16384, 4097, false},  {8193, 8192, false},  {16385, 1, false},    {1, 16385, false},
        {0, 1080, false},      {1920, 0, false},     {-5, 10, false},      {100000, 100000, false},
        {INT32_MAX, 1, false}, {INT32_MIN, INT32_MIN, false},
    };
    for (const auto& c : cases) {
        char storage[200];
        TextBuf message = textBuf(storage, sizeof storage);
        EXPECT_EQ(outputSizeAllowed(c.w, c.h, &message), c.ok) << c.w << "x" << c.h;
        EXPECT_EQ(message.length == 0, c.ok) << "a message exactly when refused: " << storage;
    }
    char storage[200];
    TextBuf message = textBuf(storage, sizeof storage);
    outputSizeAllowed(100000, 100000, &message);
    EXPECT_STREQ(storage, "Auflösung 100000x100000 nicht möglich: Breite und Höhe 1 bis 16384, zusammen höchstens "
                          "67108864 Pixel.\n");
}

namespace {
int gUniforms, gFull;
float gLastFrameClock;
Vec3 gLastFramePosition;
void countFrames(int32_t work)
{
    if (work == SHOT_FRAME_UNIFORMS) ++gUniforms;
    if (work == SHOT_FRAME_FULL) ++gFull;
    gLastFrameClock = gSimTime;
    gLastFramePosition = gFlight.position;
}
}  // namespace

TEST(StillShots, StepsUpToEachTimeAndNeverBack)
{
    startTestFlight(7);
    gUniforms = gFull = 0;
    FixedStepClock clock = {};
    int32_t steps = advanceToShot(&clock, 20.0f, false, countFrames);
    EXPECT_EQ(steps, 1200);
    EXPECT_EQ(clock.steps, 1200);
    // Only the last quarter second builds frame uniforms; nothing is rendered.
    EXPECT_NEAR(gUniforms, 15, 1);
    EXPECT_EQ(gFull, 0);
    // The last of them is one step behind the shot, so that the shot's previous view differs
    // from its own by one step of the flight (its motion blur), not by nothing.
    EXPECT_NEAR(gLastFrameClock + FIXED_STEP, gSimTime, 1e-5f);
    EXPECT_NE(gLastFramePosition.z, gFlight.position.z);

    // A later shot time that lies before the clock is shot at once, where the flight is.
    float simTime = gSimTime;
    Vec3 where = gFlight.position;
    gUniforms = 0;
    EXPECT_EQ(advanceToShot(&clock, 5.0f, false, countFrames), 0);
    EXPECT_EQ(gSimTime, simTime);
    EXPECT_EQ(gFlight.position.z, where.z);
    EXPECT_EQ(gUniforms, 0);
    // The same time again needs no step either.
    EXPECT_EQ(advanceToShot(&clock, clock.time, false, countFrames), 0);
}

// The number of steps to a shot time is decided on the float clock that adds 1/60 (the float
// 0.016666668) step by step: a step is taken while its sum stays at or below the time. Deciding
// on the flight's double clock took the shots at 1, 3, 4 and 20 s one step early (the 3 s shot
// showed the same state as the 2.99 s shot). The float sum runs a little above the whole second
// from 5 s to 11 s, where the rule gives one step less.
TEST(StillShots, ShotsAtWholeSecondsTakeTheStepsOfTheFloatClock)
{
    const struct {
        float time;
        int64_t steps;
    } cases[] = {
        {0.0f, 0},    {0.016f, 0},  {0.0167f, 1}, {1.0f, 60},  {2.0f, 120},   {2.99f, 179},  {3.0f, 180},
        {4.0f, 240},  {5.0f, 299},  {11.0f, 659}, {12.0f, 720}, {20.0f, 1200}, {30.0f, 1800},
    };
    for (const auto& c : cases) {
        startTestFlight(7);
        FixedStepClock clock = {};
        EXPECT_EQ(advanceToShot(&clock, c.time, false, countFrames), c.steps) << c.time << " s";
        EXPECT_EQ(clock.steps, c.steps) << c.time << " s";
    }
}

TEST(StillShots, MouseFuzzRendersEveryStep)
{
    startTestFlight(7);
    gUniforms = gFull = 0;
    FixedStepClock clock = {};
    int32_t steps = advanceToShot(&clock, 2.0f, true, countFrames);
    EXPECT_EQ(steps, 120);
    EXPECT_EQ(gFull, steps);
    EXPECT_NEAR(gLastFrameClock + FIXED_STEP, gSimTime, 1e-5f);  // the shot itself renders the last state
    EXPECT_EQ(gUniforms, 0);
}

TEST(StillShots, RuinViewCirclesTheNearestRuin)
{
    startTestFlight(7);
    // Along the river from the start until a ruin is within reach of the camera.
    Vec3 camera = Vec3{0.0f, 100.0f, 0.0f};
    Vec3 ruin{};
    float R = 0.0f;
    bool found = false;
    for (float z = 0.0f; z > -4000.0f && !found; z -= 200.0f) {
        camera = Vec3{riverX(z), 100.0f, z};
        found = nearestRuin(camera.x, camera.z, &ruin, &R);
    }
    ASSERT_TRUE(found) << "no ruin along the first 4 km of seed 7";
    ASSERT_GT(R, 0.0f);

    // Shots 0, 1, 2 see the same ruin from 0.7, 2.0 and 3.3 radians around it.
    const float angles[] = {0.7f, 2.0f, 3.3f};
    for (int32_t j = 0; j < 3; ++j) {
        ShotCamera c;
        ASSERT_TRUE(ruinViewCamera(camera, j, &c));
        float dx = c.position.x - ruin.x, dz = c.position.z - ruin.z;
        EXPECT_NEAR(sqrtf(dx * dx + dz * dz), 2.2f * R, 2e-3f * R) << j;
        // At least 1.4 radii over the ruin's floor, over the crowns of the forest round its
        // clearing, and with the ground between below the view.
        Vec3 target = Vec3{ruin.x, ruin.y + 0.25f * R, ruin.z};
        EXPECT_GE(c.position.y, ruin.y + 1.4f * R - 1e-3f * R) << j;
        EXPECT_GE(c.position.y, terrainH(vec2(c.position.x, c.position.z), 6.0f) + RUIN_VIEW_CANOPY - 1e-3f) << j;
        EXPECT_GE(viewClearance(c.position, target), 3.0f - 1e-2f) << j;
        float a = atan2f(dz, dx);
        if (a < 0.0f) a += 6.2831853f;
        EXPECT_NEAR(a, angles[j], 1e-3f) << j;
        expectLooksAt(c, target);
        // The camera only moves round the ruin: the next shot from its place aims at the same one.
        ShotCamera again;
        ASSERT_TRUE(ruinViewCamera(c.position, j, &again));
        EXPECT_EQ(again.position.x, c.position.x);
    }
}

TEST(StillShots, FallViewLooksAtTheFootOfAFallFromBesideIt)
{
    startTestFlight(7);
    // Walk the river until falls of both kinds are within 3000 m, to see side valley falls win.
    Vec3 camera{};
    FallEntry falls[FALL_TABLE_MAX];
    int32_t n = 0;
    bool mixed = false;
    for (float z = 0.0f; z > -60000.0f && !mixed; z -= 500.0f) {
        setOriginBlock(0, floorToInt64((double)z / 8192.0 + 0.5));
        float local = localFromWorldZ((double)z);
        camera = Vec3{riverX(local), 150.0f, local};
        n = gatherFalls(vec2(camera.x, camera.z), 3000.0f, 12, falls);
        bool canyonFall = false, valleyFall = false;
        for (int32_t i = 0; i < n; ++i) {
            if (falls[i].kind == 1.0f) valleyFall = true;
            else canyonFall = true;
        }
        mixed = canyonFall && valleyFall;
    }
    ASSERT_TRUE(mixed) << "no stretch with both kinds of falls for seed 7";

    Vec3 sides[4];
    for (int32_t j = 0; j < 4; ++j) {
        ShotCamera c;
        ASSERT_TRUE(fallViewCamera(camera, Vec3{0.0f, 0.883f, 0.469f}, j, &c));
        // The chosen fall: a side valley fall, the one nearest along the river among them.
        int32_t chosen = -1;
        for (int32_t i = 0; i < n; ++i)
            if (falls[i].kind == 1.0f && (chosen < 0 || fabsf(falls[i].lipZ - camera.z) < fabsf(falls[chosen].lipZ - camera.z)))
                chosen = i;
        const FallEntry& f = falls[chosen];
        // It looks at a point below the lip, out along the flow where the water lands: where the
        // view ray comes down to the height b + 0.3 d.
        float target = f.bottom + 0.3f * f.drop;
        float t = (target - c.position.y) / c.forward.y;
        Vec3 foot = Vec3{c.position.x + t * c.forward.x, target, c.position.z + t * c.forward.z};
        EXPECT_GT(t, 0.0f);
        float along = (foot.x - f.lipX) * f.flowX + (foot.z - f.lipZ) * f.flowZ;
        float across = (foot.x - f.lipX) * -f.flowZ + (foot.z - f.lipZ) * f.flowX;
        EXPECT_GT(along, 0.0f) << "the water lands beyond the lip";
        EXPECT_LT(along, 4.5f * sqrtf(fmaxf(f.drop, 1.0f) * 0.2039f) + 0.5f);
        EXPECT_NEAR(across, 0.0f, 0.5f);
        expectLooksAt(c, foot);
        // Never in the ground or under a lake's surface.
        Vec2 p = vec2(c.position.x, c.position.z);
        EXPECT_GE(c.position.y, fmaxf(terrainH(p, 6.0f), lakeLevel(p)) + 3.0f - 1e-3f);
        Vec3 off = sub(c.position, foot);
        sides[j] = Vec3{off.x * -f.flowZ + off.z * f.flowX, 0.0f, 0.0f};  // offset across the flow
    }
    // Even and odd shots stand on opposite sides of the flow; later shots further out.
    EXPECT_LT(sides[0].x * sides[1].x, 0.0f);
    EXPECT_LT(sides[2].x * sides[3].x, 0.0f);
    EXPECT_GT(fabsf(sides[2].x), fabsf(sides[0].x));
}

TEST(StillShots, FallViewSeesACanyonFallOnTheSunlitWallFromTheFloor)
{
    startTestFlight(11);
    // Canyon stretches where the falls within reach pour down both walls, so that the sun decides.
    int32_t stretches = 0, onFloor = 0;
    for (float z = 0.0f; z > -80000.0f && stretches < 6; z -= 700.0f) {
        setOriginBlock(0, floorToInt64((double)z / 8192.0 + 0.5));
        float local = localFromWorldZ((double)z);
        Vec3 camera = Vec3{riverX(local), 150.0f, local};
        FallEntry falls[FALL_TABLE_MAX];
        int32_t n = gatherFalls(vec2(camera.x, camera.z), 3000.0f, 12, falls);
        bool east = false, west = false, valley = false;
        for (int32_t i = 0; i < n; ++i) {
            valley = valley || falls[i].kind == 1.0f;
            east = east || falls[i].flowX > 0.5f;
            west = west || falls[i].flowX < -0.5f;
        }
        if (valley || !east || !west) continue;
        ++stretches;
        for (float sx : {0.7f, -0.7f}) {
            Vec3 sun = Vec3{sx, 0.714f, 0.0f};  // low in the east or in the west
            // The nearest along the river among the falls on the wall that faces the sun.
            int32_t want = -1;
            for (int32_t i = 0; i < n; ++i)
                if (falls[i].flowX * sx + falls[i].flowZ * sun.z >= -0.2f * fabsf(sx) &&
                    (want < 0 || fabsf(falls[i].lipZ - camera.z) < fabsf(falls[want].lipZ - camera.z)))
                    want = i;
            ASSERT_GE(want, 0);
            const FallEntry& f = falls[want];
            float throwLength = 4.5f * sqrtf(fmaxf(f.drop, 1.0f) * 0.20387359f);
            Vec3 foot = Vec3{f.lipX + throwLength * f.flowX, f.bottom + 0.3f * f.drop, f.lipZ + throwLength * f.flowZ};
            for (int32_t j = 0; j < 4; ++j) {
                ShotCamera c;
                ASSERT_TRUE(fallViewCamera(camera, sun, j, &c));
                expectLooksAt(c, foot);
                EXPECT_GE(viewClearance(c.position, foot), 2.0f - 1e-2f) << z << " " << j;
                float ground = terrainH(vec2(c.position.x, c.position.z), 6.0f);
                EXPECT_GE(c.position.y, ground + 3.0f - 1e-3f);
                onFloor += ground < f.bottom + 0.25f * f.drop;
            }
        }
    }
    ASSERT_GE(stretches, 3) << "too few canyon stretches with falls on both walls for seed 11";
    // Where the canyon bends the camera follows the river instead of standing in a wall.
    EXPECT_EQ(onFloor, stretches * 8);
}

namespace {
std::string lineOf(const ShotFacts& f)
{
    char storage[SHOT_LINE_BYTES];
    TextBuf b = textBuf(storage, sizeof storage);
    formatShotLine(&b, f);
    return storage;
}

ShotFacts plainFacts()
{
    ShotFacts f = {};
    f.time = 5.0f;
    strcpy(f.code, "00000-3R03K-FZZTR-1EJ1P");
    f.height = 20.04f;
    f.ground = -3.06f;
    f.sunDegrees = 40.4f;
    f.patches = 122;
    f.ruinDistance = 1e9f;
    f.waterfallDistance = 1e9f;
    return f;
}
}  // namespace

TEST(StillShots, ConsoleLineWithEverythingNearby)
{
    ShotFacts f = plainFacts();
    f.canyon = 0.7f;
    f.lake = 0.9f;  // a canyon wins over a lake
    f.ruinDistance = 420.4f;
    f.haveMountainLake = true;
    f.mountainLakeDistance = 1769.5f;
    f.fallView = true;
    f.falls = 3;
    f.valleyFalls = 1;
    f.waterfallDistance = 92.2f;
    f.flockName = "Schwarm";
    f.flockDistance = 252.4f;
    f.flockInFront = true;
    f.flockColumn = 250;
    f.flockRow = -16;
    EXPECT_EQ(lineOf(f), "   5.0s  00000-3R03K-FZZTR-1EJ1P  tief   y=20.0 Boden=-3.1 Sonne=40 Stuecke=122 Fluss Schlucht "
                         "Ruine 420 m Bergsee 1770 m Faelle 3 (Talschluss 1) Wasserfall 92 m Schwarm 252 m @250,-16\n");
}

TEST(StillShots, ConsoleLineLeavesOutWhatIsFarOrAbsent)
{
    ShotFacts f = plainFacts();
    f.time = 300.0f;
    f.altitudeBand = 2;
    f.routeKind = 6;
    f.lake = 0.6f;
    f.sunDegrees = -12.5f;
    f.ruinDistance = 600.0f;        // not nearer than 600 m
    f.waterfallDistance = 800.0f;   // not nearer than 800 m
    f.flockName = "Reiher";
    f.flockDistance = 1500.0f;
    f.flockInFront = false;         // behind the camera: no pixel
    EXPECT_EQ(lineOf(f), " 300.0s  00000-3R03K-FZZTR-1EJ1P  hoch   y=20.0 Boden=-3.1 Sonne=-13 Stuecke=122 Bergflug See "
                         "Reiher 1500 m\n");
}

TEST(StillShots, ConsoleLineBandsAndRouteKinds)
{
    const struct {
        int32_t band, kind;
        const char* part;  // between the code and " y=", and after the patch count
        const char* label;
    } cases[] = {
        {0, 0, "tief  ", " Fluss"},      {1, 1, "mittel", " Waldweg"},   {2, 2, "hoch  ", " Abkuerzung"},
        {3, 3, "tief  ", " Querfeldein"}, {0, 4, "tief  ", " Seitental"}, {0, 5, "tief  ", " Handflug"},
        {0, 6, "tief  ", " Bergflug"},   {-1, 7, "tief  ", " Fluss"},     {0, -1, "tief  ", " Fluss"},
    };
    for (const auto& c : cases) {
        ShotFacts f = plainFacts();
        f.time = 1234.56f;
        f.altitudeBand = c.band;
        f.routeKind = c.kind;
        std::string expected = std::string("1234.6s  00000-3R03K-FZZTR-1EJ1P  ") + c.part +
                               " y=20.0 Boden=-3.1 Sonne=40 Stuecke=122" + c.label + "\n";
        EXPECT_EQ(lineOf(f), expected) << c.band << " " << c.kind;
    }
}
