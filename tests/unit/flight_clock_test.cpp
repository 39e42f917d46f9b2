// The clock-locked flight: moments of the clock, the periods' seeds, the passage between two
// flights, and the promise behind it all: an instance that joins late stands where one that ran
// all along stands, bit for bit.
#include <gtest/gtest.h>
#include <string.h>
#include "flight/clock_flight.h"
#include "flight_fixture.h"

// A moment of the clock in the middle of today's time: 1,800,000,000 s is a period boundary.
static const double T0 = 1800000000.0;

TEST(ClockFlight, MomentsCountPeriodsAndSteps)
{
    struct Case {
        double utc;
        int64_t period, step;
        float fraction;
    } cases[] = {
        {T0, 1500000, 0, 0.0f},
        {T0 + 0.25, 1500000, 15, 0.0f},
        {T0 + 1.0 / 120.0, 1500000, 0, 0.5f},
        {T0 + 600.0, 1500000, 36000, 0.0f},
        {T0 - 1.0 / 120.0, 1499999, 71999, 0.5f},
        {T0 + 1199.999, 1500000, 71999, 0.94f},
        {0.5, 0, 30, 0.0f},
    };
    for (const Case& c : cases) {
        ClockMoment m = clockMoment(c.utc);
        EXPECT_EQ(m.period, c.period) << c.utc;
        EXPECT_EQ(m.step, c.step) << c.utc;
        EXPECT_NEAR(m.fraction, c.fraction, 2e-3f) << c.utc;
        EXPECT_GE(m.fraction, 0.0f);
        EXPECT_LT(m.fraction, 1.0f);
    }
    EXPECT_DOUBLE_EQ(clockMomentSeconds(1500000, 36000), T0 + 600.0);
}

TEST(ClockFlight, EveryPeriodFliesItsOwnSeed)
{
    // The same for every instance, another for each period and base seed, and within the 31 bits
    // a location code carries.
    EXPECT_EQ(periodSeed(7u, 1500000), periodSeed(7u, 1500000));
    uint32_t seen[64];
    for (int32_t i = 0; i < 64; ++i) {
        seen[i] = periodSeed(7u, 1500000 + i);
        EXPECT_LT(seen[i], 0x80000000u);
        for (int32_t j = 0; j < i; ++j) EXPECT_NE(seen[i], seen[j]) << i << " " << j;
    }
    EXPECT_NE(periodSeed(7u, 1500000), periodSeed(8u, 1500000));
    EXPECT_NE(periodSeed(7u, 1500000), periodSeed(7u, 1500000 + (int64_t(1) << 32)));
}

TEST(ClockFlight, PassageBetweenFlightsDarkensAroundTheBoundary)
{
    struct Case {
        double since;  // seconds after a period's start (negative: before its end)
        float darkening;
    } cases[] = {{0.0, 1.0f}, {-0.001, 1.0f}, {0.75, 0.5f}, {-0.75, 0.5f}, {1.5, 0.0f}, {-1.5, 0.0f}, {600.0, 0.0f}};
    for (const Case& c : cases) EXPECT_NEAR(clockDarkening(clockMoment(T0 + c.since)), c.darkening, 2e-3f) << c.since;
}

struct Pose {
    Vec3 position, forward;
    int64_t bx, bz;
    float simTime;
};

static Pose poseNow() { return Pose{gFlight.position, gFlight.forward, gWorld.originBx, gWorld.originBz, gSimTime}; }

static void expectSamePose(const Pose& a, const Pose& b)
{
    EXPECT_EQ(memcmp(&a.position, &b.position, sizeof a.position), 0)
        << a.position.x << "," << a.position.y << "," << a.position.z << " vs " << b.position.x << "," << b.position.y
        << "," << b.position.z;
    EXPECT_EQ(memcmp(&a.forward, &b.forward, sizeof a.forward), 0);
    EXPECT_EQ(a.bx, b.bx);
    EXPECT_EQ(a.bz, b.bz);
    EXPECT_EQ(a.simTime, b.simTime);
}

TEST(ClockFlight, ALateStartStandsWhereARunningOneStands)
{
    const double join = T0 + 7.0 * 60.0 + 0.3;  // seven minutes in: the origin has moved by then
    // One instance runs from the period's start at uneven frame times.
    startTestFlight(1u);
    ClockFlight running = clockFlight(42u, CLOCK_START_HOUR);
    double t = T0 + 0.01;
    int64_t frames = 0;
    while (t < join) {
        followClock(&running, t, nullptr, nullptr);
        t += 0.004 + 0.03 * (double)(frames++ % 7) / 7.0;
    }
    followClock(&running, join, nullptr, nullptr);
    Pose a = poseNow();
    ClockView va = clockView(running, clockMoment(join));
    EXPECT_NE(gWorld.originBz, 0) << "the test should cross an origin move";

    // The other starts at that moment, after something else was flown.
    startTestFlight(99u);
    for (int32_t i = 0; i < 500; ++i) simulationStep(1.0f / 60.0f);
    ClockFlight late = clockFlight(42u, CLOCK_START_HOUR);
    bool fresh = false;
    int64_t taken = followClock(&late, join, nullptr, &fresh);
    EXPECT_TRUE(fresh);
    EXPECT_EQ(taken, clockMoment(join).step + 1);
    expectSamePose(a, poseNow());
    ClockView vb = clockView(late, clockMoment(join));
    EXPECT_EQ(memcmp(&va.position, &vb.position, sizeof va.position), 0);
    EXPECT_EQ(memcmp(&va.prevForward, &vb.prevForward, sizeof va.prevForward), 0);
    EXPECT_EQ(va.simTime, vb.simTime);
}

TEST(ClockFlight, AMomentOfTheFlightIsTheStillShotOfItsSeed)
{
    // The period's flight is the ordinary flight of its seed from the clock's start hour, in the
    // fixed steps of the unattended runs.
    const int64_t steps = 1800;
    startTestFlight(periodSeed(5u, 1500000), CLOCK_START_HOUR);
    for (int64_t i = 0; i < steps; ++i) simulationStep(1.0f / 60.0f);
    Pose shot = poseNow();

    startTestFlight(3u);
    ClockFlight f = clockFlight(5u, CLOCK_START_HOUR);
    followClock(&f, clockMomentSeconds(1500000, steps - 1), nullptr, nullptr);
    expectSamePose(shot, poseNow());
}

static int64_t gMarks[8][2];
static int32_t gMarkCount;
static void recordMark(int64_t period, int64_t step)
{
    if (gMarkCount < 8) gMarks[gMarkCount][0] = period, gMarks[gMarkCount][1] = step;
    ++gMarkCount;
}

TEST(ClockFlight, NewPeriodsAndClocksGoingBackStartAnew)
{
    startTestFlight(1u);
    ClockFlight f = clockFlight(9u, CLOCK_START_HOUR);
    gMarkCount = 0;
    bool fresh = false;
    followClock(&f, T0 - 5.0, recordMark, &fresh);
    EXPECT_TRUE(fresh);
    EXPECT_EQ(f.period, 1499999);
    // Marks every 10 s of the clock on the way, the start's own included.
    EXPECT_EQ(gMarkCount, 120);
    EXPECT_EQ(gMarks[0][1], 0);
    EXPECT_EQ(gMarks[1][1], 600);

    // Across the boundary: the next period's flight from its start.
    gMarkCount = 0;
    followClock(&f, T0 + 0.5, recordMark, &fresh);
    EXPECT_TRUE(fresh);
    EXPECT_EQ(f.period, 1500000);
    EXPECT_EQ(f.steps, 31);
    EXPECT_EQ(gMarkCount, 1);
    EXPECT_EQ(gMarks[0][0], 1500000);
    EXPECT_EQ(gSimTime, (float)(31.0 * (double)(1.0f / 60.0f)));

    // Onwards within it: no new start, only the steps between.
    EXPECT_EQ(followClock(&f, T0 + 1.0, nullptr, &fresh), 30);
    EXPECT_FALSE(fresh);
    // A clock set back within the period flies the period again from its start.
    EXPECT_EQ(followClock(&f, T0 + 0.75, nullptr, &fresh), 46);
    EXPECT_TRUE(fresh);
}

TEST(ClockFlight, TheViewLiesBetweenTheStepsAroundTheMoment)
{
    startTestFlight(1u);
    ClockFlight f = clockFlight(11u, CLOCK_START_HOUR);
    const double at = T0 + 30.0;
    // Fraction 0: exactly the step's camera; the step before it is the motion blur's view.
    followClock(&f, at, nullptr, nullptr);
    ClockView v0 = clockView(f, clockMoment(at));
    Vec3 after = gFlight.position;
    EXPECT_TRUE(v0.hasPrevious);
    followClock(&f, at + 1.0 / 120.0, nullptr, nullptr);
    ClockView half = clockView(f, clockMoment(at + 1.0 / 120.0));
    // Halfway through the step both views lie halfway along their step.
    for (int32_t k = 0; k < 3; ++k) {
        float a = (&v0.position.x)[k], b = (&after.x)[k], m = (&half.position.x)[k];
        EXPECT_NEAR(m, 0.5f * (a + b), 1e-3f) << k;
        float p = (&v0.prevPosition.x)[k], q = (&half.prevPosition.x)[k];
        EXPECT_NEAR(q, 0.5f * (p + a), 1e-3f) << k;
    }
    EXPECT_GT(length3(v0.position - v0.prevPosition), 0.3f) << "a step of flight lies between them";
    EXPECT_GT(half.simTime, v0.simTime);
    EXPECT_NEAR(length3(half.forward), 1.0f, 1e-5f);

    // The period's first moment has no step before it.
    ClockFlight g = clockFlight(11u, CLOCK_START_HOUR);
    followClock(&g, T0, nullptr, nullptr);
    EXPECT_FALSE(clockView(g, clockMoment(T0)).hasPrevious);
}
