// Autopilot camera: placement with a zero step, straight flight without banking, the eased
// downward look, the hard floor, the view test, the canopy grid, the rolled up vector, and the
// demo director's schedule.
#include <gtest/gtest.h>
#include <math.h>
#include "flight/flight_math.h"
#include "flight_fixture.h"
#include "world/mountain_lakes.h"
#include "world/terrain_height.h"

// The flight states as simulation_step.h numbers them for the music (the flight knows no music).
enum { MUSIC_VALLEY = 0, MUSIC_CLIMB = 1, MUSIC_DIVE = 3 };

static const float STEP = 1.0f / 60.0f;

static float groundOrWater(Vec3 p) { return maxf(terrainH(vec2(p.x, p.z), 6.0f), lakeLevel(vec2(p.x, p.z))); }

TEST(AutopilotCamera, ZeroStepOnlyPlacesTheCamera)
{
    startTestFlight(8u);
    for (int32_t i = 0; i < 300; ++i) simulationStep(STEP);
    FlightState before = gFlight;
    gFlight.position = vec3(1e4f, -5.0f, 3.0f);
    gFlight.forward = gFlight.up = vec3(0.0f, 1.0f, 0.0f);
    gFlight.altitudeBand = -7;
    gFlight.routeKind = -7;
    updateCamera(&gFlight, 0.0f);
    EXPECT_EQ(gFlight.pathParam, before.pathParam);
    EXPECT_EQ(gFlight.position.x, before.position.x);
    EXPECT_EQ(gFlight.position.y, before.position.y);
    EXPECT_EQ(gFlight.position.z, before.position.z);
    EXPECT_NEAR(gFlight.forward.x, before.forward.x, 1e-6f);
    EXPECT_NEAR(gFlight.forward.y, before.forward.y, 1e-6f);
    EXPECT_NEAR(gFlight.up.y, before.up.y, 1e-6f);
    EXPECT_EQ(gFlight.altitudeBand, before.altitudeBand);
    EXPECT_EQ(gFlight.routeKind, before.routeKind);
    // Nothing smoothed moves and no statistic counts.
    EXPECT_EQ(gFlight.slopeFactor, before.slopeFactor);
    EXPECT_EQ(gFlight.roll, before.roll);
    EXPECT_EQ(gFlight.vertAccel, before.vertAccel);
    EXPECT_EQ(gFlight.minClearance, before.minClearance);
    EXPECT_EQ(gFlight.stepCount, before.stepCount);
    EXPECT_EQ(gFlight.rollTime, before.rollTime);
    EXPECT_EQ(gFlight.headingCount, before.headingCount);
}

TEST(AutopilotCamera, StartPlacesTheCameraOnTheRouteAtZeroZ)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        startTestFlight(seed);
        // 2.5 km of meandering river in 4-m steps of arc length lie behind the camera.
        EXPECT_GT(gFlight.pathParam, 625.0);
        EXPECT_LT(gFlight.pathParam, 900.0);
        EXPECT_LE(routePoint((int64_t)gFlight.pathParam).z, 0.0);
        EXPECT_GT(routePoint((int64_t)gFlight.pathParam - 1).z, 0.0);
        Vec3 p = evaluateRoute(gFlight.pathParam);
        EXPECT_EQ(gFlight.position.x, p.x);
        EXPECT_EQ(gFlight.position.y, maxf(p.y, groundOrWater(p) + 5.0f));
        EXPECT_EQ(gFlight.minClearance, 1e9f);
        EXPECT_FALSE(gFlight.manual);
        EXPECT_LT(gFlight.forward.z, -0.5f);  // flying towards -z
    }
}

TEST(AutopilotCamera, StraightLevelFlightDoesNotBank)
{
    startTestFlight(8u);
    straightRoute(37.5, 0.0, 4000, 3000.0f, 0.0f);
    gFlight.pathParam = 300.0;
    updateCamera(&gFlight, 0.0f);
    for (int32_t i = 0; i < 60 * 40; ++i) simulationStep(STEP);
    EXPECT_EQ(gFlight.roll, 0.0f);
    EXPECT_EQ(gFlight.turnChanges, 0);
    EXPECT_EQ(gFlight.bigTurns, 0);
    EXPECT_EQ(gFlight.position.y, 3000.0f);
    EXPECT_NEAR(gFlight.position.x, 37.5f, 1e-3f);
    EXPECT_GT(gFlight.rollTime, 30.0f);
    EXPECT_EQ(gFlight.rollRateSq, 0.0f);
    EXPECT_EQ(gFlight.up.x, 0.0f);
}

TEST(AutopilotCamera, DownwardLookWhenHighIsEasedIn)
{
    // A level route 3 km up: the full downward look of 0.12 is wanted. The camera comes from low
    // flight (no downward look yet), as when the ground drops away under it.
    startTestFlight(8u);
    straightRoute(37.5, 0.0, 4000, 3000.0f, 0.0f);
    gFlight.pathParam = 300.0;
    gFlight.pitchOffset = 0.0f;
    updateCamera(&gFlight, 0.0f);
    EXPECT_EQ(gFlight.forward.y, 0.0f);
    simulationStep(STEP);
    EXPECT_NEAR(gFlight.forward.y, -0.12f * (1.0f - expf(-0.6667f * STEP)), 1e-4f);  // not the whole look at once
    for (int32_t i = 0; i < 60 * 10; ++i) simulationStep(STEP);
    EXPECT_NEAR(gFlight.forward.y, -0.12f / sqrtf(1.0f + 0.12f * 0.12f), 1e-3f);
}

TEST(AutopilotCamera, HardFloorKeepsFiveMetresAboveGroundAndWater)
{
    startTestFlight(8u);
    // A route planned far below the ground.
    straightRoute(0.0, 0.0, 4000, -3000.0f, -1500.0f);
    gFlight.pathParam = 300.0;
    updateCamera(&gFlight, 0.0f);
    for (int32_t i = 0; i < 60 * 30; ++i) {
        simulationStep(STEP);
        ASSERT_EQ(gFlight.position.y, groundOrWater(gFlight.position) + 5.0f) << i;
    }
    // The statistic records the route's own clearance, before the floor lifted the camera, and
    // every step counts as one the floor set the height in.
    EXPECT_LT(gFlight.minClearance, 0.0f);
    EXPECT_EQ(gFlight.floorLifts, 60 * 30);
}

TEST(AutopilotCamera, ViewTest)
{
    CameraView v = {vec3(0, 0, 0), vec3(0, 0, -1), vec3(1, 0, 0), vec3(0, 1, 0), 1.0f, 0.5f};
    struct Case { Vec3 p; float maxDist; bool seen; } cases[] = {
        {vec3(0, 0, -10), 100, true},   {vec3(0, 0, 10), 100, false},    // behind
        {vec3(0, 0, -0.9f), 100, false},                                 // closer than 1 m in depth
        {vec3(9.9f, 0, -10), 100, true}, {vec3(10.1f, 0, -10), 100, false}, {vec3(0, 5.1f, -10), 100, false},
        {vec3(0, -4.9f, -10), 100, true}, {vec3(0, 0, -150), 100, false},  // too far
    };
    for (const Case& c : cases) EXPECT_EQ(inView(v, c.p, c.maxDist), c.seen) << c.p.x << " " << c.p.y << " " << c.p.z;
}

TEST(AutopilotCamera, CanopyGridLookup)
{
    startTestFlight(8u);
    EXPECT_EQ(canopyHeightAt(0.0f, 0.0f), 0.0f);  // before any grid
    static float cells[CANOPY_CELLS * CANOPY_CELLS];
    for (int32_t j = 0; j < CANOPY_CELLS; ++j)
        for (int32_t i = 0; i < CANOPY_CELLS; ++i) cells[j * CANOPY_CELLS + i] = (float)(j * 1000 + i);
    setCanopyGrid(cells, -512.0, -1024.0);
    EXPECT_EQ(canopyHeightAt(-512.0f, -1024.0f), 0.0f + 0.0f);
    EXPECT_EQ(canopyHeightAt(-512.0f + 8.0f * 3 + 0.5f, -1024.0f + 8.0f * 7 + 7.9f), 7003.0f);
    EXPECT_EQ(canopyHeightAt(511.9f, -0.1f), 127127.0f);
    EXPECT_EQ(canopyHeightAt(512.0f, -500.0f), 0.0f);   // outside the 1024 m square
    EXPECT_EQ(canopyHeightAt(-512.1f, -500.0f), 0.0f);
    EXPECT_EQ(canopyHeightAt(0.0f, 0.0f), 0.0f);
    // The grid is anchored in the world: an origin move does not move it.
    setOriginBlock(0, -1);
    EXPECT_EQ(canopyHeightAt(-512.0f + 8.0f * 3 + 0.5f, -1024.0f + 8192.0f + 8.0f * 7 + 7.9f), 7003.0f);
    setCanopyGrid(nullptr, 0.0, 0.0);
    EXPECT_EQ(canopyHeightAt(-500.0f, 7200.0f), 0.0f);
}

TEST(AutopilotCamera, RolledUpVectorIsAUnitNormalOfTheView)
{
    Vec3 forwards[] = {vec3(0, 0, -1), unitOr(vec3(0.3f, -0.4f, -0.8f), vec3(0, 0, -1)), vec3(1, 0, 0)};
    for (Vec3 f : forwards) {
        for (float roll : {0.0f, 0.3f, -0.8f}) {
            Vec3 u = rolledUp(f, roll);
            EXPECT_NEAR(length3(u), 1.0f, 1e-5f);
            EXPECT_NEAR(dot3(u, f), 0.0f, 1e-5f);
            if (roll == 0.0f) {
                EXPECT_NEAR(u.x * f.z - u.z * f.x, 0.0f, 1e-5f);  // no sideways lean
            }
        }
        // A positive roll leans the up vector to the right of the view.
        Vec3 right = cross3(f, rolledUp(f, 0.0f));
        EXPECT_GT(dot3(rolledUp(f, 0.3f), right), 0.0f);
    }
    EXPECT_TRUE(isFinite3(rolledUp(vec3(0, 1, 0), 0.5f)));  // straight up has no heading
}

TEST(AutopilotCamera, DemoDirectorHandsBackEveryFortyFiveSeconds)
{
    startTestFlight(12u);
    configureSimulation(SimulationSettings{true, 8, nullptr, nullptr});
    bool manualSeen = false;
    int64_t steps = (int64_t)((8.0f + 45.0f * 3 + 25.0f) * 60.0f);
    for (int64_t i = 0; i < steps; ++i) {
        simulationStep(STEP);
        manualSeen = manualSeen || gFlight.manual;
        float c = gSimTime - 8.0f - 45.0f * floorApprox((gSimTime - 8.0f) / 45.0f);
        if (gSimTime > 8.0f && c >= 24.1f && c < 24.5f) {
            ASSERT_FALSE(gFlight.manual) << gSimTime;
        }
    }
    EXPECT_TRUE(manualSeen);
    EXPECT_GE(gFlight.handovers, 3);
    EXPECT_EQ(cameraRepairs(), 0);
}

TEST(SimulationStep, ClockKeepsItsPaceAfterDaysOfRunning)
{
    startTestFlight(8u);
    // Six days: a float clock summing 1/60 s would no longer move at all.
    setSimulationTime(518400.0f);
    for (int32_t i = 0; i < 600; ++i) simulationStep(STEP);
    EXPECT_NEAR(gSimTime, 518410.0f, 0.07f);
    // A negative or broken frame time does not move the clock.
    simulationStep(-1.0f);
    simulationStep(0.0f / 0.0f);
    EXPECT_NEAR(gSimTime, 518410.0f, 0.07f);
    EXPECT_EQ(cameraRepairs(), 0);
}

static float gSentAt[64];
static int32_t gSentState[64], gSentCount, gParameterCalls;
static float gLastHour;
static void recordState(int32_t state)
{
    if (gSentCount < 64) {
        gSentAt[gSentCount] = gSimTime;
        gSentState[gSentCount] = state;
    }
    gSentCount++;
}
static void recordParameters(float hour, float, float, float)
{
    gParameterCalls++;
    gLastHour = hour;
}

TEST(SimulationStep, MusicHearsSettledStatesOnly)
{
    startTestFlight(5u, 11.0f);
    gMusicFeed = MusicFeed{0.0f, 0.0f, false, MUSIC_VALLEY, 0.0f, -1, 0.0f, 0.0f, 0.0f, 0.0f};
    gSentCount = gParameterCalls = 0;
    configureSimulation(SimulationSettings{false, 8, recordState, recordParameters});
    for (int32_t i = 0; i < 150 * 60; ++i) simulationStep(STEP);
    configureSimulation(SimulationSettings{false, 8, nullptr, nullptr});
    EXPECT_EQ(gParameterCalls, 150 * 60);
    EXPECT_NEAR(gLastHour, 11.0f + 150.0f / 90.0f, 0.01f);  // 1200 s a day, 13.33 daylight hours per 1080 s
    ASSERT_GE(gSentCount, 3);  // the climb to the first river segment's 330 m and the level flight there
    ASSERT_LE(gSentCount, 64);
    EXPECT_EQ(gSentState[0], MUSIC_VALLEY);
    bool climbed = false;
    for (int32_t i = 1; i < gSentCount; ++i) {
        EXPECT_NE(gSentState[i], gSentState[i - 1]);
        float hold = (gSentState[i] == MUSIC_CLIMB || gSentState[i] == MUSIC_DIVE) ? 2.0f : 6.0f;
        EXPECT_GT(gSentAt[i] - gSentAt[i - 1], hold - 0.5f * STEP) << "change " << i;  // to float rounding of the sum
        climbed = climbed || gSentState[i] == MUSIC_CLIMB;
    }
    EXPECT_TRUE(climbed);
}
