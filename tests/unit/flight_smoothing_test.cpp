// Route smoothing and the altitude profile: straight lines stay straight, a constant requirement
// stays constant, a single spike is felt ahead and behind with the bounded curvature (steeper
// near a handover), the spline passes through its points, and the ground probes.
#include <gtest/gtest.h>
#include "flight_fixture.h"
#include "world/mountain_lakes.h"
#include "world/ruins.h"
#include "world/terrain_height.h"

static const float HIGH = 3000.0f;  // above every mountain: the floor alone decides the altitude

TEST(RouteSmoothing, StraightLineStaysWhereItIs)
{
    startTestFlight(4u);
    straightRoute(123.25, 1000.0, 3000, HIGH, 0.0f);
    for (int64_t n : {20, 21, 500, 1777, 2900}) {
        WorldXZ p = smoothedRoutePos(n);
        EXPECT_NEAR(p.x, 123.25, 1e-9) << n;
        EXPECT_NEAR(p.z, 1000.0 - 4.0 * (double)n, 1e-9) << n;
    }
}

TEST(RouteSmoothing, ConstantRequirementGivesAConstantProfile)
{
    startTestFlight(4u);
    straightRoute(0.0, 0.0, 3000, HIGH, 0.0f);
    for (int64_t n : {300, 301, 1000, 2000}) {
        EXPECT_EQ(requiredAltitude(n).required, HIGH) << n;
        EXPECT_EQ(altitudeEnvelope(n), HIGH) << n;
        EXPECT_EQ(altitudeProfile(n), HIGH) << n;
        EXPECT_EQ(evaluateRoute((double)n + 0.37).y, HIGH) << n;
    }
}

TEST(RouteSmoothing, SpikeIsFeltAheadAndBehindWithBoundedCurvature)
{
    const float H = 400.0f;
    const int64_t m = 1500;
    struct Case {
        int64_t h0, h1;  // handover window (0, 0: none)
        int64_t at;      // envelope index
        float expected;
    } cases[] = {
        {0, 0, m, HIGH + H},
        {0, 0, m - 20, HIGH + H - 400.0f / 32.5f},   // 80 m before: H - 12.3 m
        {0, 0, m + 20, HIGH + H - 400.0f / 32.5f},   // and after
        {0, 0, m - 100, HIGH + H - (300.0f - 73.125f)},  // beyond 195 m ahead: slope 0.75
        {0, 0, m + 100, HIGH + H - (400.0f - 130.0f)},   // beyond 260 m behind: slope 1
        {0, 0, m - 261, HIGH},                       // out of reach
        {0, 0, m + 261, HIGH},
        // Near a handover the climb may be as steep as 1.8: the curvature bound reaches further.
        {m - 100, m + 100, m - 100, HIGH + H - 10000.0f / 32.5f},
    };
    for (const Case& c : cases) {
        startTestFlight(4u);
        straightRoute(0.0, 0.0, 3500, HIGH, 0.0f);
        gRouteRing.points[m].floor = HIGH + H;
        gPlanner.handoverH0 = c.h0;
        gPlanner.handoverH1 = c.h1;
        resetRouteCaches();
        EXPECT_NEAR(altitudeEnvelope(c.at), c.expected, 1e-3f) << "index " << c.at << " window " << c.h0;
    }
    // The profile lifts the path well before the spike and keeps it up across it.
    EXPECT_GT(altitudeProfile(m), HIGH + 0.8f * H);
    EXPECT_GT(altitudeProfile(m - 40), HIGH + 0.5f * H);
}

// Between two obstacles the path comes down after the first and climbs to the second; where the
// two slopes meet, the dip is rounded to the manner's radius (a V that only the box stages
// smoothed would bend 1.75 / 124 m, more than either allows), and the path stays above every
// requirement.
TEST(RouteSmoothing, DipsBetweenClimbsBendNoTighterThanTheMannersRadius)
{
    const int64_t first = 1500, second = 1800;  // 1200 m apart
    const float H = 600.0f;
    for (bool calm : {false, true}) {
        startTestFlight(4u);
        setCalmFlight(calm);
        straightRoute(0.0, 0.0, 4000, HIGH, 0.0f);
        gRouteRing.points[first].floor = gRouteRing.points[second].floor = HIGH + H;
        resetRouteCaches();
        float radius = flightManner().dipRadius, sharpest = 0.0f, lowest = 1e9f;
        for (int64_t n = first; n <= second; ++n) {
            float bend = (altitudeProfile(n + 1) - 2.0f * altitudeProfile(n) + altitudeProfile(n - 1)) / 16.0f;
            sharpest = maxf(sharpest, bend);
            lowest = minf(lowest, altitudeProfile(n));
            ASSERT_GE(altitudeProfile(n), requiredAltitude(n).required) << n;
        }
        EXPECT_LE(sharpest, 1.02f / radius) << (calm ? "calm" : "normal");
        EXPECT_GT(sharpest, 0.5f / radius) << (calm ? "calm" : "normal");  // it is a dip, and rounded at that radius
        EXPECT_LT(lowest, HIGH + H - 50.0f) << (calm ? "calm" : "normal");
        EXPECT_GE(altitudeProfile(first), HIGH + H);
        EXPECT_GE(altitudeProfile(second), HIGH + H);
    }
    setCalmFlight(false);
}

TEST(RouteSmoothing, SplinePassesThroughItsPoints)
{
    startTestFlight(31u);
    for (int64_t n : {700, 701, 1234}) {
        Vec3 p = evaluateRoute((double)n);
        WorldXZ q = smoothedRoutePos(n);
        EXPECT_EQ(p.x, localFromWorldX(q.x)) << n;
        EXPECT_EQ(p.z, localFromWorldZ(q.z)) << n;
        EXPECT_EQ(p.y, altitudeProfile(n)) << n;
    }
    // Between points the path is continuous.
    Vec3 a = evaluateRoute(900.999999), b = evaluateRoute(901.0);
    EXPECT_NEAR(a.x, b.x, 1e-2f);
    EXPECT_NEAR(a.y, b.y, 1e-2f);
    EXPECT_NEAR(a.z, b.z, 1e-2f);
}

TEST(RouteSmoothing, CorridorExportNearTheStartBeginsAtPointOne)
{
    startTestFlight(31u);
    Vec4 out[CORRIDOR_POINTS];
    ASSERT_EQ(exportCorridorPath(150.0, out, CORRIDOR_POINTS), CORRIDOR_POINTS);
    for (int32_t i : {0, 1, 799}) {
        int64_t n = 1 + i;
        WorldXZ p = smoothedRoutePos(n);
        const RoutePoint& rp = routePoint(n);
        EXPECT_EQ(out[i].x, localFromWorldX(p.x));
        EXPECT_EQ(out[i].y, localFromWorldZ(p.z));
        EXPECT_EQ(out[i].z, altitudeProfile(n));
        EXPECT_EQ(out[i].w, rp.kind * 100.0f + rp.width);
    }
    // Further along, the export starts 200 points behind the camera.
    exportCorridorPath(1000.7, out, CORRIDOR_POINTS);
    EXPECT_EQ(out[0].x, localFromWorldX(smoothedRoutePos(800).x));
}

static float tallCanopy(float, float) { return 500.0f; }
static float noCanopy(float, float) { return 0.0f; }

TEST(RouteSmoothing, GroundProbes)
{
    startTestFlight(31u);
    struct Case { float x, z, ox, oz; } cases[] = {
        {0.0f, -300.0f, 0.0f, 0.0f}, {120.0f, -2000.0f, 6.0f, 0.0f}, {-800.0f, -5200.0f, 0.0f, -6.0f}, {40.0f, 900.0f, 4.0f, 4.0f},
    };
    for (const Case& c : cases) {
        float g = groundAround(c.x, c.z, c.ox, c.oz);
        float expected = lakeLevel(vec2(c.x, c.z));
        int32_t samples = (c.ox == 0.0f && c.oz == 0.0f) ? 0 : 1;
        for (int32_t k = -samples; k <= samples; ++k) {
            Vec2 p = vec2(c.x + (float)k * c.ox, c.z + (float)k * c.oz);
            expected = maxf(expected, maxf(terrainH(p, 6.0f), ruinTopAt(p.x, p.y)));
        }
        EXPECT_EQ(g, expected);
        EXPECT_EQ(groundWithCanopy(c.x, c.z, c.ox, c.oz, nullptr), g + 10.0f);
        EXPECT_EQ(groundWithCanopy(c.x, c.z, c.ox, c.oz, noCanopy), g + 10.0f);
        EXPECT_EQ(groundWithCanopy(c.x, c.z, c.ox, c.oz, tallCanopy), maxf(g + 10.0f, 506.0f));
    }
}
