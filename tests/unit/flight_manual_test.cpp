// Manual flight and handover: the jitter rule, the persistent turn input, hand-back by key with
// the mouse ignored afterwards, the 60-s timeout, a blend that starts where the camera is and
// moves as it moved, avoidance and pull-up at a synthetic wall, floors and ceiling, and bad input.
#include <gtest/gtest.h>
#include <math.h>
#include "flight/flight_math.h"
#include "flight_fixture.h"
#include "world/mountain_lakes.h"
#include "world/terrain_height.h"

static const float STEP = 1.0f / 60.0f;

static void fly(float seconds)
{
    int64_t n = (int64_t)(seconds * 60.0f + 0.5f);
    for (int64_t i = 0; i < n; ++i) simulationStep(STEP);
}

static float groundOrWater(float x, float z) { return maxf(terrainH(vec2(x, z), 6.0f), lakeLevel(vec2(x, z))); }

TEST(ManualFlight, SmallJitterNeverTakesControl)
{
    struct Move { int32_t frame; float dx, dy; int32_t height; };
    struct Case { const char* what; std::vector<Move> moves; bool takes; } cases[] = {
        {"24 px at once", {{0, 24, 0, 1080}}, false},
        {"25 px at once", {{0, 25, 0, 1080}}, true},
        {"25 px diagonally", {{0, 15, -20, 1080}}, true},
        {"12.5 px in a half-height window", {{0, 12.5f, 0, 540}}, true},
        {"25 px in a double-height window", {{0, 25, 0, 2160}}, false},
        {"two 13 px in consecutive frames", {{0, 13, 0, 1080}, {1, 0, 13, 1080}}, true},
        {"two 20 px a second apart", {{0, 20, 0, 1080}, {60, 20, 0, 1080}}, false},
    };
    for (const Case& c : cases) {
        startTestFlight(5u);
        fly(1.0f);
        int32_t frame = 0;
        for (const Move& m : c.moves) {
            for (; frame < m.frame; ++frame) simulationStep(STEP);
            mouseInput(m.dx, m.dy, m.height);
        }
        EXPECT_EQ(gFlight.manual, c.takes) << c.what;
    }
    // One pixel every frame for two minutes settles far below 25 and never adds up.
    startTestFlight(5u);
    for (int32_t i = 0; i < 120 * 60; ++i) {
        mouseInput(i % 2 ? 1.0f : -1.0f, 0.0f, 1080);
        simulationStep(STEP);
    }
    EXPECT_FALSE(gFlight.manual);
    EXPECT_LT(gMouse.accumulator, 25.0f);
}

TEST(ManualFlight, FullTurnInputPersistsWithoutFurtherMovement)
{
    startTestFlight(5u);
    fly(30.0f);  // high over the first river segment
    mouseInput(286.0f, 0.0f, 1080);
    ASSERT_TRUE(gFlight.manual);
    EXPECT_EQ(gFlight.inputYaw, 1.0f);
    fly(5.0f);
    EXPECT_EQ(gFlight.inputYaw, 1.0f);
    float yaw0 = gFlight.yaw;
    fly(0.5f);
    float rate = wrapAngle(gFlight.yaw - yaw0) / 0.5f;
    EXPECT_NEAR(rate, 0.7f, 0.05f);  // full input turns at 0.7 rad/s
    EXPECT_GT(gFlight.roll, 0.3f);   // and banks into the turn
}

TEST(ManualFlight, HandBackByKeyThenTheMouseIsIgnoredForTenSeconds)
{
    startTestFlight(6u);
    fly(20.0f);
    mouseInput(200.0f, 0.0f, 1080);
    fly(3.0f);
    ASSERT_TRUE(gFlight.manual);
    // What the main loop does on the key.
    handBack(&gFlight);
    gMouse.ignoreUntil = gSimTime + 10.0f;
    gMouse.accumulator = 0.0f;
    EXPECT_FALSE(gFlight.manual);
    EXPECT_EQ(gFlight.handovers, 1);
    EXPECT_EQ(gFlight.sinceHandover, 0.0f);
    EXPECT_EQ(gPlanner.handoverH0, (int64_t)gFlight.pathParam - 150);  // around the camera's own point
    for (int32_t i = 0; i < 9 * 60; ++i) {
        mouseInput(100.0f, 40.0f, 1080);
        simulationStep(STEP);
    }
    EXPECT_FALSE(gFlight.manual);
    fly(1.1f);
    mouseInput(100.0f, 40.0f, 1080);
    EXPECT_TRUE(gFlight.manual);
    // The key does nothing while the autopilot flies.
    startTestFlight(6u);
    fly(2.0f);
    handBack(&gFlight);
    EXPECT_EQ(gFlight.handovers, 0);
}

TEST(ManualFlight, SixtySecondsWithoutInputHandBack)
{
    startTestFlight(9u);
    fly(10.0f);
    Vec3 p = gFlight.position;
    placeFlight(&gFlight, vec3(p.x, p.y + 80.0f, p.z), -1.5707964f, 0.0f);
    ASSERT_TRUE(gFlight.manual);
    fly(30.0f);
    mouseInput(0.0f, 2.0f, 1080);  // any movement restarts the minute
    fly(59.5f);
    EXPECT_TRUE(gFlight.manual);
    EXPECT_EQ(gFlight.handovers, 0);
    fly(1.0f);
    EXPECT_FALSE(gFlight.manual);
    EXPECT_EQ(gFlight.handovers, 1);
    EXPECT_GT(gFlight.manualTime, 89.0f);
    // The route now starts with the recorded track and leads on from the camera.
    EXPECT_GT(gRouteRing.count, 500);
    fly(60.0f);
    EXPECT_EQ(cameraRepairs(), 0);
}

TEST(ManualFlight, HandoverBlendStartsWhereTheCameraIsAndMovesAsItMoved)
{
    startTestFlight(5u);
    fly(30.0f);  // about 300 m up over the first river segment
    mouseInput(120.0f, 0.0f, 1080);
    fly(6.0f);
    ASSERT_TRUE(gFlight.manual);
    Vec3 p0 = gFlight.position;
    float cp = cosApprox(gFlight.pitch);
    Vec3 v = gFlight.speed * vec3(cp * cosApprox(gFlight.yaw), sinApprox(gFlight.pitch), cp * sinApprox(gFlight.yaw));
    Vec3 f0 = gFlight.forward;

    handBack(&gFlight);
    // At the handover the blended camera is exactly where the camera was.
    Vec3 here = evaluateRoute(gFlight.pathParam) + handoverOffsetAt(gFlight.handoverOffset, gFlight.handoverVelocity, 0.0f);
    EXPECT_NEAR(here.x, p0.x, 1e-2f);
    EXPECT_EQ(gBlend.height, p0.y);
    EXPECT_TRUE(gBlend.vertical);
    EXPECT_NEAR(here.z, p0.z, 1e-2f);

    simulationStep(STEP);
    Vec3 expected = p0 + STEP * v;
    EXPECT_NEAR(gFlight.position.x, expected.x, 0.05f);
    EXPECT_NEAR(gFlight.position.y, expected.y, 0.1f);
    EXPECT_NEAR(gFlight.position.z, expected.z, 0.05f);
    EXPECT_GT(dot3(gFlight.forward, f0), 0.9995f);  // the view turns smoothly, not at once

    // No jumps during the whole blend, and on the route once it is over.
    Vec3 last = gFlight.position;
    for (int32_t i = 0; i < 45 * 60; ++i) {
        simulationStep(STEP);
        Vec3 step = gFlight.position - last;
        ASSERT_LT(length3(step), 2.0f * gFlight.speed * STEP + 0.5f) << i;
        last = gFlight.position;
    }
    Vec3 onRoute = evaluateRoute(gFlight.pathParam);
    EXPECT_EQ(gFlight.position.x, onRoute.x);
    EXPECT_EQ(gFlight.position.z, onRoute.z);
    EXPECT_FALSE(gBlend.vertical);
    EXPECT_EQ(gFlight.position.y, onRoute.y);
}

// Handed back low over the river with a block of crowns 150 m high across the way 400 m ahead
// (which the route, planned over the ground, does not know): the camera climbs over it in time,
// with its vertical acceleration within the manner's bound at every step, never comes down to the
// hard floor, and ends on the route.
static float gCrownX, gCrownZ, gCrownTop;
static float crownWall(float x, float z)
{
    return x > gCrownX + 400.0f && x < gCrownX + 700.0f && z > gCrownZ - 150.0f && z < gCrownZ + 150.0f ? gCrownTop : 0.0f;
}

TEST(ManualFlight, HandoverBeforeAnObstacleBlendsWithBoundedAcceleration)
{
    for (bool calm : {false, true}) {
        startTestFlight(5u, 9.0f, calm);
        fly(30.0f);
        Vec3 p = gFlight.position;
        float ground = groundOrWater(p.x, p.z);
        placeFlight(&gFlight, vec3(p.x, ground + 15.0f, p.z), 0.0f, 0.0f);  // heading +x
        fly(1.0f);
        gCrownX = gFlight.position.x;
        gCrownZ = gFlight.position.z;
        gCrownTop = gFlight.position.y + 150.0f;
        gFlight.canopyLookup = crownWall;
        handBack(&gFlight);
        // While the hand-flown climb works the autopilot waits for it, 3 s at most.
        for (int32_t i = 0; i < 190 && gFlight.manual; ++i) simulationStep(STEP);
        ASSERT_FALSE(gFlight.manual);
        const char* what = calm ? "calm" : "normal";
        float limit = flightManner().blendAccel, worst = 0.0f, lastSpeed = gFlight.vertSpeed;
        float lowestOverWall = 1e9f;
        int32_t lifts = gFlight.floorLifts;
        for (int32_t i = 0; i < 90 * 60; ++i) {
            float y = gFlight.position.y;
            simulationStep(STEP);
            float speed = (gFlight.position.y - y) / STEP;
            if (gBlend.vertical) worst = fmaxf(worst, fabsf(speed - lastSpeed) / STEP);
            lastSpeed = speed;
            if (crownWall(gFlight.position.x, gFlight.position.z) > 0.0f)
                lowestOverWall = fminf(lowestOverWall, gFlight.position.y - gCrownTop);
        }
        EXPECT_LE(worst, limit * 1.01f) << what;
        EXPECT_GT(worst, 0.5f * limit) << what << ": the wall asks for a real climb";
        EXPECT_LT(lowestOverWall, 1e8f) << what << ": the flight crosses the wall";
        EXPECT_GE(lowestOverWall, 3.0f) << what;
        EXPECT_EQ(gFlight.floorLifts, lifts) << what;
        EXPECT_FALSE(gBlend.vertical) << what;
        EXPECT_EQ(gFlight.position.y, evaluateRoute(gFlight.pathParam).y) << what;
    }
    setCalmFlight(false);
}

// A synthetic obstacle through the canopy lookup: a wall 400 m above the camera's start height
// straight ahead (from 160 m on) and on the left (-z) side from 20 m on; the +z side is free.
static float gWallX, gWallZ, gWallTop;
static float wallCanopy(float x, float z)
{
    bool ahead = x > gWallX + 160.0f && z < gWallZ + 40.0f;
    bool left = x > gWallX + 20.0f && z < gWallZ - 30.0f;
    return ahead || left ? gWallTop : 0.0f;
}

TEST(ManualFlight, AvoidanceTurnsToTheFreeSide)
{
    startTestFlight(5u);
    fly(1.0f);
    Vec3 p = gFlight.position;
    float y = groundOrWater(p.x, p.z) + 300.0f;
    gWallX = p.x;
    gWallZ = p.z;
    gWallTop = y + 400.0f;
    gFlight.canopyLookup = wallCanopy;
    placeFlight(&gFlight, vec3(p.x, y, p.z), 0.0f, 0.0f);  // heading +x, at the wall
    bool sawSide = false;
    for (int32_t i = 0; i < 4 * 60; ++i) {
        simulationStep(STEP);
        if (gFlight.avoidSide == 1) sawSide = true;
        ASSERT_NE(gFlight.avoidSide, -1) << i;
        ASSERT_LT(gFlight.position.y, gWallTop) << i;  // never lifted onto the wall
    }
    EXPECT_TRUE(sawSide);
    EXPECT_GT(gFlight.position.z, gWallZ + 40.0f);
}

static float gRidgeX, gRidgeTop;
static float ridgeCanopy(float x, float) { return x > gRidgeX ? gRidgeTop : 0.0f; }

TEST(ManualFlight, PullUpCountsOnceAndClimbsAtMostAtItsRate)
{
    startTestFlight(5u);
    fly(1.0f);
    Vec3 p = gFlight.position;
    float y = groundOrWater(p.x, p.z) + 200.0f;
    gRidgeX = p.x + 35.0f;
    gRidgeTop = y + 10.0f;  // crowns within the first second, above the camera: pull up
    gFlight.canopyLookup = ridgeCanopy;
    placeFlight(&gFlight, vec3(p.x, y, p.z), 0.0f, 0.0f);
    float pitch = gFlight.pitch;
    for (int32_t i = 0; i < 2 * 60; ++i) {
        simulationStep(STEP);
        if (i == 15) {
            EXPECT_EQ(gFlight.pullUps, 1);  // one pull-up while the nose comes up
        }
        ASSERT_LE(gFlight.pitch - pitch, 1.8f * STEP + 1e-5f) << i;
        pitch = gFlight.pitch;
        ASSERT_GE(gFlight.position.y, groundWithCanopy(gFlight.position.x, gFlight.position.z, 0, 0, ridgeCanopy) - 3.0f - 1e-3f);
    }
    EXPECT_GT(gFlight.position.y, y + 10.0f);
}

TEST(ManualFlight, FloorAboveGroundAndCanopyAndCeilingAboveGround)
{
    startTestFlight(14u);
    fly(5.0f);
    Vec3 p = gFlight.position;
    float f = groundOrWater(p.x, p.z);
    // Diving at the ground with the pitch held down.
    placeFlight(&gFlight, vec3(p.x, f + 60.0f, p.z), -1.5707964f, -1.0f);
    for (int32_t i = 0; i < 20 * 60; ++i) {
        mouseInput(0.0f, -30.0f, 1080);
        simulationStep(STEP);
        Vec3 q = gFlight.position;
        ASSERT_GE(q.y, groundWithCanopy(q.x, q.z, 0.0f, 0.0f, nullptr) - 3.0f - 1e-3f) << i;
        ASSERT_GE(q.y - groundOrWater(q.x, q.z), 7.0f - 1e-3f) << i;
    }
    // 1500 m up: the nose goes down until the camera is below the ceiling.
    placeFlight(&gFlight, vec3(p.x, f + 1500.0f, p.z), -1.5707964f, 0.2f);
    fly(40.0f);
    Vec3 q = gFlight.position;
    EXPECT_LT(q.y - groundOrWater(q.x, q.z), 1000.0f);
    EXPECT_LT(gFlight.pitch, 0.2f);
}

TEST(ManualFlight, BadPlacesAndBadInputKeepTheCameraFinite)
{
    struct Case { float x, y, z, yaw, pitch; } cases[] = {
        {0.0f, 0.0f, -3000.0f, 0.0f, 0.0f},           // at the river's level
        {3900.0f, 2044.0f, 4000.0f, 3.0f, -1.5f},      // highest code height, far from the river
        {-4000.0f, 0.0f, -4095.0f, -9.0f, 1.5f},       // at the corner of the block
        {10.0f, 500.0f, 10.0f, 0.0f / 0.0f, 1e30f},    // broken angles
    };
    for (const Case& c : cases) {
        startTestFlight(3u);
        placeFlight(&gFlight, vec3(c.x, c.y, c.z), c.yaw, c.pitch);
        for (int32_t i = 0; i < 45 * 60; ++i) {
            float big = (i % 7 == 0) ? 1e30f : (i % 11 == 0 ? -1e9f : 0.0f);
            if (i % 13 == 0) mouseInput(big, -big, 1080);
            if (i % 17 == 0) mouseInput(0.0f / 0.0f, 1.0f / 0.0f, 0);
            simulationStep(STEP);
            ASSERT_TRUE(isFinite3(gFlight.position) && isFinite3(gFlight.forward) && isFinite3(gFlight.up)) << i;
        }
        EXPECT_EQ(cameraRepairs(), 0);
        EXPECT_LT(gMouse.accumulator, 1e7f);
    }
}

TEST(ManualFlight, OriginMoveAcrossXKeepsTheCameraAboveTheFloor)
{
    // The valley moves with the origin's x block: find a place where the ground just across the
    // block edge (as seen from the next block) is far higher than just before it.
    startTestFlight(21u);
    float zFound = 0.0f, before = 0.0f, after = 0.0f;
    for (float z = -3000.0f; z > -60000.0f; z -= 97.0f) {
        setOriginBlock(0, 0);
        float b = groundWithCanopy(4095.0f, z, 0.0f, 0.0f, nullptr);
        setOriginBlock(1, 0);
        float a = groundWithCanopy(4097.0f - 8192.0f, z, 0.0f, 0.0f, nullptr);
        if (a > b + 60.0f) {
            zFound = z;
            before = b;
            after = a;
            break;
        }
    }
    setOriginBlock(0, 0);
    ASSERT_NE(zFound, 0.0f);
    placeFlight(&gFlight, vec3(4095.5f, before + 20.0f, zFound), 0.0f, 0.0f);
    for (int32_t i = 0; i < 10 && gWorld.originBx == 0; ++i) simulationStep(STEP);
    ASSERT_EQ(gWorld.originBx, 1);
    Vec3 p = gFlight.position;
    EXPECT_GE(p.y, groundWithCanopy(p.x, p.z, 0.0f, 0.0f, nullptr) - 3.0f - 1e-3f);
    EXPECT_GT(p.y, before + 40.0f);  // lifted with the ground, not left inside it
    EXPECT_EQ(gFlight.originLifts, 1);
    (void)after;
}
