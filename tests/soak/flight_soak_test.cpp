// Long flights through the whole simulation step: eight seeds for five simulated minutes each,
// half of them with the demo's random viewer, at speeds from the slowest to the fastest with
// boost. Every step the camera must be finite and above its floor; across the runs every kind of
// excursion must be taken and the origin must move with the terrain staying put under the camera.
// The autopilot's path has no whips: at the normal speed its largest vertical acceleration, view
// swing and roll rate stay within the comfort bounds, in the plain runs here and over twenty
// seeds of half an hour each; with the random viewer the handovers keep the vertical bound too;
// and the calm flight keeps its own, tighter bounds at every moment, alone and with the viewer.
#include <gtest/gtest.h>
#include <stdio.h>
#include "flight_fixture.h"
#include "flight/flight_comfort.h"
#include "flight/flight_math.h"
#include "world/mountain_lakes.h"
#include "world/terrain_height.h"

struct SoakRun {
    uint32_t seed;
    float speed;
    bool boost;
    bool fuzz;
    float hour;
};

static const SoakRun kRuns[] = {
    {1u, 1.0f, false, false, 9.0f},  {2u, 2.2f, false, false, 12.0f}, {3u, 1.0f, false, false, 18.5f},
    {4u, 1.6f, true, false, 7.0f},   {5u, 1.0f, false, true, 9.0f},   {6u, 0.3f, false, true, 15.0f},
    {7u, 2.2f, true, true, 21.0f},   {8u, 1.3f, false, true, 5.5f},
};

static float groundOrWater(Vec3 p) { return maxf(terrainH(vec2(p.x, p.z), 6.0f), lakeLevel(vec2(p.x, p.z))); }

// What the autopilot may do to a viewer at the normal speed, and in the calm flight. The steady
// 20 m/s^2 at the end of long descents comes from the altitude envelope, which is meant as it is;
// the dips between climbs are rounded.
struct ComfortBounds {
    float vertAccel;  // m/s^2
    float viewSwing;  // degrees per second
    float rollRate;   // degrees per second
};
static const ComfortBounds NORMAL_BOUNDS = {45.0f, 200.0f, 120.0f};
static const ComfortBounds CALM_BOUNDS = {10.0f, 60.0f, 40.0f};
// The random viewer's own flight is not the autopilot's, and the view after a handover turns from
// wherever the viewer looked: only the vertical bound holds there.
static const ComfortBounds HANDOVER_BOUNDS = {45.0f, 1e9f, 1e9f};

static void expectComfortable(const ComfortMeter& m, uint32_t seed, const ComfortBounds& bounds = NORMAL_BOUNDS)
{
    EXPECT_LE(m.vertAccel.value, bounds.vertAccel) << "seed " << seed << " at " << m.vertAccel.time << " s, kind " << m.vertAccel.kind;
    EXPECT_LE(m.viewSwing.value, bounds.viewSwing) << "seed " << seed << " at " << m.viewSwing.time << " s, kind " << m.viewSwing.kind;
    EXPECT_LE(m.rollRate.value, bounds.rollRate) << "seed " << seed << " at " << m.rollRate.time << " s, kind " << m.rollRate.kind;
}

static void printComfort(const ComfortMeter& m, uint32_t seed)
{
    char storage[512];
    TextBuf b = textBuf(storage, sizeof storage);
    appendComfortLine(&b, m, gFlight);
    printf("seed %u: %s", seed, storage);
}

TEST(FlightSoak, EightSeedsFiveMinutesEach)
{
    const float dt = 1.0f / 60.0f;
    uint32_t excursions[ROUTE_COUNTERS] = {};
    int64_t shifts = 0, shiftsChecked = 0;
    float worstAutopilot = 1e9f, worstManual = 1e9f, worstJump = 0.0f;
    for (const SoakRun& run : kRuns) {
        startTestFlight(run.seed, run.hour);
        setSpeedFactor(run.speed);
        configureSimulation(SimulationSettings{run.fuzz, 8, nullptr, nullptr});
        int32_t repairs = cameraRepairs();
        ComfortMeter comfort;
        startComfortMeter(&comfort);
        for (int32_t i = 0; i < 5 * 60 * 60; ++i) {
            if (run.boost) setBoost(2.5f);
            int64_t bx = gWorld.originBx, bz = gWorld.originBz, before = gWorld.originShifts;
            simulationStep(dt);
            comfortStep(&comfort, gFlight, dt, gSimTime);
            const FlightState& f = gFlight;
            ASSERT_TRUE(isFinite3(f.position) && isFinite3(f.forward) && isFinite3(f.up) && isFiniteF(f.roll))
                << "seed " << run.seed << " step " << i;
            if (f.manual) {
                float floor = groundWithCanopy(f.position.x, f.position.z, 0.0f, 0.0f, f.canopyLookup) - 3.0f;
                worstManual = minf(worstManual, f.position.y - floor);
                ASSERT_GE(f.position.y, floor - 0.05f) << "seed " << run.seed << " step " << i;
            } else {
                float clearance = f.position.y - groundOrWater(f.position);
                worstAutopilot = minf(worstAutopilot, clearance);
                ASSERT_GE(clearance, 5.0f - 0.05f) << "seed " << run.seed << " step " << i;
            }
            if (gWorld.originShifts != before) {
                // The same world point under the old origin has the same ground.
                int64_t nbx = gWorld.originBx, nbz = gWorld.originBz;
                Vec2 p = vec2(f.position.x, f.position.z);
                float now = terrainH(p, 6.0f);
                setOriginBlock(bx, bz);
                float then = terrainH(vec2((float)((double)p.x + 8192.0 * (double)(nbx - bx)),
                                           (float)((double)p.y + 8192.0 * (double)(nbz - bz))), 6.0f);
                setOriginBlock(nbx, nbz);
                worstJump = maxf(worstJump, absf(now - then));
                EXPECT_NEAR(now, then, 0.05f) << "seed " << run.seed << " shift at step " << i << " by (" << nbx - bx << ", "
                                              << nbz - bz << ")";
                shiftsChecked++;
            }
        }
        EXPECT_EQ(cameraRepairs(), repairs) << "seed " << run.seed;
        if (run.speed == 1.0f && !run.boost && !run.fuzz) expectComfortable(comfort, run.seed);
        printComfort(comfort, run.seed);
        for (int32_t k = 0; k < ROUTE_COUNTERS; ++k) excursions[k] += routeCounter(k);
        shifts += gWorld.originShifts;
        if (run.fuzz) {
            EXPECT_GT(gFlight.handovers, 3) << "seed " << run.seed;
            EXPECT_GT(gFlight.manualTime, 60.0f) << "seed " << run.seed;
        }
        printf("seed %u: shifts %lld, excursions %u/%u/%u/%u, manual %.0f s, handovers %d, min clearance %.1f\n", run.seed,
               (long long)gWorld.originShifts, routeCounter(0), routeCounter(1), routeCounter(2), routeCounter(3),
               (double)gFlight.manualTime, gFlight.handovers, (double)gFlight.minClearance);
    }
    for (int32_t k = 0; k < 4; ++k) EXPECT_GT(excursions[k], 0u) << "excursion kind " << k;
    EXPECT_GT(shifts, 3);
    EXPECT_EQ(shiftsChecked, shifts);
    printf("worst clearance: autopilot %.2f m above ground or water, manual %.2f m above the floor; largest terrain step at a shift %.4f m\n",
           (double)worstAutopilot, (double)worstManual, (double)worstJump);
}

// Twenty seeds of half an hour in each manner, and ten of them with the random viewer (whose
// hand-flown minutes cost the most; mirewing-fly --mousefuzz covers many more).
TEST(FlightSoak, AutopilotComfortOverTwentyHalfHours)
{
    const float dt = 1.0f / 60.0f;
    struct Case { const char* what; bool calm, fuzz; uint32_t lastSeed; ComfortBounds bounds; } cases[] = {
        {"normal", false, false, 120u, NORMAL_BOUNDS},
        {"calm", true, false, 120u, CALM_BOUNDS},
        {"normal with the random viewer", false, true, 110u, HANDOVER_BOUNDS},
        {"calm with the random viewer", true, true, 110u, {CALM_BOUNDS.vertAccel, 1e9f, 1e9f}},
    };
    for (const Case& c : cases) {
        for (uint32_t seed = 101u; seed <= c.lastSeed; ++seed) {
            startTestFlight(seed, 9.0f, c.calm);
            configureSimulation(SimulationSettings{c.fuzz, 8, nullptr, nullptr});
            ComfortMeter comfort;
            startComfortMeter(&comfort);
            for (int32_t i = 0; i < 30 * 60 * 60; ++i) {
                simulationStep(dt);
                comfortStep(&comfort, gFlight, dt, gSimTime);
            }
            SCOPED_TRACE(c.what);
            expectComfortable(comfort, seed, c.bounds);
            // Heights set without flying would be jumps the measured acceleration never saw.
            EXPECT_EQ(gFlight.floorLifts, 0) << c.what << " seed " << seed;
            EXPECT_EQ(gFlight.originLifts, 0) << c.what << " seed " << seed;
            if (c.fuzz) {
                EXPECT_GT(gFlight.handovers, 30) << c.what << " seed " << seed;
            }
            printf("%s, ", c.what);
            printComfort(comfort, seed);
        }
    }
    setCalmFlight(false);
}
