// Route planner and excursions: segment kinds and floors, the base route near the start and in
// canyons, determinism, the spacing of decisions, and the fillet path builder.
#include <gtest/gtest.h>
#include "flight/flight_math.h"
#include "flight/route_excursions.h"
#include "flight_fixture.h"
#include "world/river_profile.h"

// The tests hold the route planner to its numbers at three levels. Segment plans and base route
// points are read directly for a given seed, the ring is grown point by point to watch decisions
// and determinism, and the fillet builder is fed hand-made waypoint plans whose resulting points
// can be worked out on paper. Planner, ring and pending buffer are globals, so the route tests
// begin with startTestFlight and the fillet tests empty gPending themselves before they build.
// World z falls along the route, so "further on" means a smaller z, and lookups such as canyon and
// riverX take local coordinates, hence the conversions.
TEST(RoutePlanner, FirstSegmentsHaveTheirFixedKindsForEverySeed)
{
    for (uint32_t seed : {1u, 42u, 0xdeadbeefu, 7777777u}) {
        startTestFlight(seed);
        // Segment 5 is left out, so nothing here fixes its kind; -3 covers the stretch behind the
        // start.
        struct Case { int64_t k; RouteKind kind; } cases[] = {
            {-3, RouteKind::River}, {0, RouteKind::River}, {1, RouteKind::River}, {2, RouteKind::ForestPath},
            {3, RouteKind::Shortcut}, {4, RouteKind::River}, {6, RouteKind::CrossCountry},
        };
        for (const Case& c : cases) EXPECT_EQ(segmentPlan(c.k).kind, (int32_t)c.kind) << "seed " << seed << " k " << c.k;
        EXPECT_EQ(segmentPlan(0).altitude, 20.0f);
        EXPECT_EQ(segmentPlan(1).altitude, 330.0f);
        // Segment 1 runs from z = -1100 to -2500: a River segment flown at least 330 m up
        // (away from canyons, which set their own floor).
        for (double z = -1150.0; z > -2050.0; z -= 100.0) {
            // Skipped samples are not replaced: at most nine points, from z = -1150 to -1950, are
            // checked per seed.
            if (canyon(localFromWorldZ(z)) > 0.0f) continue;
            RoutePoint p = baseRoute(z);
            EXPECT_EQ(p.kind, 0.0f) << z;
            EXPECT_EQ(p.floor, 330.0f) << z;
            EXPECT_EQ(p.clearance, 12.0f) << z;
        }
    }
}

TEST(RoutePlanner, DrawnSegmentsStayInTheirRangesAndShares)
{
    startTestFlight(2024u);
    int32_t kinds[4] = {}, low = 0, middle = 0, high = 0;
    const int32_t n = 4000;
    // Drawing is checked from segment 7 on, beyond the segments whose kinds the previous test
    // fixes.
    for (int64_t k = 7; k < 7 + n; ++k) {
        SegmentPlan p = segmentPlan(k);
        // These two must be ASSERTs: the kind indexes kinds[4] right below, and a value outside 0
        // to 3 would write past the array.
        ASSERT_GE(p.kind, 0);
        ASSERT_LE(p.kind, 3);
        kinds[p.kind]++;
        // The three bands leave gaps between them. An altitude of 50 m, say, is counted nowhere
        // and makes the sum after the loop fall short of n.
        if (p.altitude >= 16.0f && p.altitude <= 28.0f) low++;
        else if (p.altitude >= 70.0f && p.altitude <= 160.0f) middle++;
        else if (p.altitude >= 300.0f && p.altitude <= 500.0f) high++;
        EXPECT_TRUE(p.side == 1.0f || p.side == -1.0f);
        EXPECT_GE(p.ccClearance, 50.0f);
        EXPECT_LE(p.ccClearance, 100.0f);
        EXPECT_GE(absf(p.amplitude), 350.0f);
        EXPECT_LE(absf(p.amplitude), 900.0f);
        EXPECT_EQ(p.amplitude > 0.0f, p.side > 0.0f);
        EXPECT_GE(p.split, 0.25f);
        EXPECT_LE(p.split, 0.75f);
        EXPECT_GE(p.ramp1, 0.18f);
    }
    EXPECT_EQ(low + middle + high, n);
    // With 4000 draws, 0.03 means 120 segments: 2360 to 2600 low ones pass. That is about four
    // standard deviations, so a changed share shows while an ordinary seed does not fail. The high
    // band's share follows from the other two and the sum.
    EXPECT_NEAR(low / (double)n, 0.62, 0.03);
    EXPECT_NEAR(middle / (double)n, 0.22, 0.03);
    EXPECT_NEAR(kinds[0] / (double)n, 0.35, 0.03);
    EXPECT_NEAR(kinds[1] / (double)n, 0.16, 0.03);
    EXPECT_NEAR(kinds[2] / (double)n, 0.12, 0.03);
    EXPECT_NEAR(kinds[3] / (double)n, 0.37, 0.03);
}

TEST(RoutePlanner, RampCurveIsContinuousInValueAndSlope)
{
    EXPECT_EQ(rampCurve(-1.0f), 0.0f);
    EXPECT_EQ(rampCurve(0.0f), 0.0f);
    EXPECT_EQ(rampCurve(1.0f), 1.0f);
    EXPECT_EQ(rampCurve(7.0f), 1.0f);
    EXPECT_NEAR(rampCurve(0.5f), 0.5f, 1e-6f);
    for (float x : {0.15f, 0.85f}) {
        float e = 1e-3f;
        // The two samples lie 0.002 apart, so a limit of 0.003 leaves room for a mean slope of up
        // to 1.5 but not for a jump.
        EXPECT_NEAR(rampCurve(x - e), rampCurve(x + e), 3e-3f) << x;
        // Each slope is taken wholly on one side of x. A difference across x would average the two
        // slopes and hide a kink.
        float slopeBelow = (rampCurve(x - e) - rampCurve(x - 2 * e)) / e;
        float slopeAbove = (rampCurve(x + 2 * e) - rampCurve(x + e)) / e;
        EXPECT_NEAR(slopeBelow, slopeAbove, 0.02f) << x;
    }
}

TEST(RoutePlanner, NearTheStartTheRouteIsTheRiverLine)
{
    for (uint32_t seed : {3u, 99u}) {
        startTestFlight(seed);
        for (double z = 2500.0; z >= -900.0; z -= 37.0) {
            RoutePoint p = baseRoute(z);
            // Exact equality is meant: even a tiny lateral offset this close to the start must
            // fail.
            EXPECT_EQ(p.x, (double)riverX(localFromWorldZ(z))) << "seed " << seed << " z " << z;
        }
        // Some way further the route leaves the exact river line.
        double most = 0.0;
        for (double z = -2000.0; z >= -9000.0; z -= 50.0)
            most = maxD(most, absD(baseRoute(z).x - (double)riverX(localFromWorldZ(z))));
        EXPECT_GT(most, 5.0);
    }
}

TEST(RoutePlanner, InsideACanyonTheRouteKeepsToTheFlightLineAtItsCanyonFloor)
{
    startTestFlight(11u);
    int32_t checked = 0;
    for (double z = -3000.0; z > -120000.0 && checked < 60; z -= 25.0) {
        float zl = localFromWorldZ(z);
        // Only full canyon strength counts; where the value is still below 1 the route need not be
        // on the flight line yet.
        if (canyon(zl) < 1.0f) continue;
        RoutePoint p = baseRoute(z);
        EXPECT_EQ(p.x, (double)flightLineX(zl)) << z;  // no lateral offset of any kind
        // A floor is either one of two fixed heights or lies in the wave's range, so 200 m,
        // between 190 and 210, fails.
        bool plain = p.floor == 20.0f || p.floor == 210.0f;
        bool wave = p.floor >= 20.0f && p.floor <= 190.0f;
        EXPECT_TRUE(plain || wave) << "floor " << p.floor << " at " << z;
        ++checked;
        // Together with the loop's own step this puts checked samples at least 425 m apart.
        z -= 400.0;  // spread the samples over several canyons
    }
    // Guards against a pass without evidence, should the seed's route hardly meet a canyon.
    EXPECT_GT(checked, 20);
}

static uint64_t foldPoint(uint64_t h, const RoutePoint& p)
{
    const unsigned char* b = (const unsigned char*)&p;
    // Hashes the raw bytes in order (FNV-1a), so a difference in the last bit of one coordinate
    // changes the result. Padding bytes would count too if RoutePoint had them.
    for (size_t i = 0; i < sizeof p; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
    return h;
}

TEST(RoutePlanner, SameSeedSameRoute)
{
    uint64_t hashes[2];
    uint32_t counters[2][ROUTE_COUNTERS];
    for (int run = 0; run < 2; ++run) {
        // The second run starts from the state the first one left behind, so this also shows that
        // starting a flight resets planner, ring and counters.
        startTestFlight(5150u);
        uint64_t h = 0xcbf29ce484222325ull;
        for (int64_t n = 0; n < 30000; ++n) {
            ensureRoutePoint(n);
            h = foldPoint(h, routePoint(n));
        }
        hashes[run] = h;
        for (int32_t i = 0; i < ROUTE_COUNTERS; ++i) counters[run][i] = routeCounter(i);
    }
    EXPECT_EQ(hashes[0], hashes[1]);
    for (int32_t i = 0; i < ROUTE_COUNTERS; ++i) EXPECT_EQ(counters[0][i], counters[1][i]);
    EXPECT_EQ(routeCounter(-1), 0u);
    EXPECT_EQ(routeCounter(6), 0u);
    // 120 km of route: excursions of several kinds were taken.
    EXPECT_GT(counters[0][0] + counters[0][1] + counters[0][2] + counters[0][3], 10u);
    // Counters 4 and 5 are the mountain flights over a valley and over a mountain lake, each a
    // subset of the mountain flights in counter 2.
    EXPECT_LE(counters[0][4], counters[0][2]);
    EXPECT_LE(counters[0][5], counters[0][2]);
}

TEST(RoutePlanner, DecisionsComeAtTheirSpacing)
{
    for (uint32_t seed : {21u, 8080u}) {
        startTestFlight(seed);
        int32_t nothing = 0, planned = 0, ruinPasses = 0;
        for (int32_t step = 0; step < 40000; ++step) {
            // Everything compared must be read before nextRoutePoint, which may take a decision. A
            // changed nextDecision is the sign that it did, and N is the index the new point gets.
            int64_t before = gPlanner.nextDecision;
            int64_t N = gRouteRing.count;
            int32_t visits = gPlanner.ruinVisits;
            // Counter 1, the ruin visits, is left out on purpose: a direct ruin pass raises
            // ruinVisits while this sum stays the same.
            uint32_t excursions = routeCounter(0) + routeCounter(2) + routeCounter(3);
            nextRoutePoint();
            int64_t after = gPlanner.nextDecision;
            if (after == before) continue;
            int64_t gap = after - N;
            if (gap == 25) {
                nothing++;  // nothing planned: retry in 100 m
                continue;
            }
            ASSERT_GT(gPending.size, 0) << "seed " << seed << " step " << step;
            // A direct pass schedules the next decision only 100 points after its path, which the
            // 200-point check below would reject. With N = 1000 and 600 pending points it comes at
            // 1700, after any other excursion between 1800 and 2299.
            if (gPlanner.ruinVisits > visits && routeCounter(0) + routeCounter(2) + routeCounter(3) == excursions &&
                after == N + 100 + gPending.size) {
                ruinPasses++;  // a ruin right ahead, visited directly
                continue;
            }
            // After an excursion of S points, 200 to 500 points of base route.
            EXPECT_GE(gap - gPending.size, 200) << step;
            EXPECT_LT(gap - gPending.size, 500) << step;
            // Never in the first 4300 m of a flight.
            EXPECT_LT(routePoint(N - 1).z, -1800.0 + 4.0) << step;
            planned++;
        }
        EXPECT_GT(nothing, 0) << seed;
        EXPECT_GT(planned, 3) << seed;
        (void)ruinPasses;
    }
}

// --- The fillet path builder ----------------------------------------------------------------

static ExcursionPlan planOf(std::initializer_list<std::pair<double, double>> points, float radius)
{
    ExcursionPlan plan;
    plan.count = 0;
    int32_t i = 0, n = (int32_t)points.size();
    for (auto p : points) {
        // The first and last waypoints have no corner to round, so their radius is 0.
        float r = (i == 0 || i == n - 1) ? 0.0f : radius;
        // The floor is set to the waypoint's index, so a test can read from a path point which leg
        // it came from.
        addWaypoint(&plan, p.first, p.second, r, routeAttributes((float)i, 1.0f, 2.0f, RouteKind::CrossCountry));
        ++i;
    }
    return plan;
}

static double spacing(int32_t i)
{
    // Reads point i + 1 as well, so i may be at most gPending.size - 2. On an arc this is the
    // chord, not the length along the path.
    const RoutePoint& a = gPending.points[i];
    const RoutePoint& b = gPending.points[i + 1];
    return __builtin_sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
}

TEST(FilletPath, CollinearWaypointsGiveAStraightLineOfFourMetreSteps)
{
    ExcursionPlan plan = planOf({{10.0, 0.0}, {10.0, -100.0}, {10.0, -301.0}}, 160.0f);
    gPending.size = gPending.read = 0;
    buildFilletPath(plan, 4.0f);
    // 301 m hold 75 whole steps; the start itself is not stored, and the last metre gives no
    // point.
    ASSERT_EQ(gPending.size, 75);  // 4, 8, ... 300 m after the start
    for (int32_t i = 0; i < gPending.size; ++i) {
        EXPECT_EQ(gPending.points[i].x, 10.0);
        EXPECT_DOUBLE_EQ(gPending.points[i].z, -4.0 * (i + 1));
    }
    // Each point carries the attributes of the leg it lies on.
    EXPECT_EQ(gPending.points[0].floor, 0.0f);
    EXPECT_EQ(gPending.points[24].floor, 0.0f);  // 100 m: still the first leg
    // Index 25 lies at 104 m, past the middle waypoint, and a leg takes its attributes from the
    // waypoint it starts at.
    EXPECT_EQ(gPending.points[25].floor, 1.0f);
}

TEST(FilletPath, RightAngleTurnGetsTheLimitedRadius)
{
    // Legs of 200 m limit the tangent length to 90 m: the arc's radius is 90 m, not 160.
    ExcursionPlan plan = planOf({{0.0, 0.0}, {0.0, -200.0}, {200.0, -200.0}}, 160.0f);
    gPending.size = gPending.read = 0;
    buildFilletPath(plan, 4.0f);
    int32_t onArc = 0;
    for (int32_t i = 0; i < gPending.size; ++i) {
        const RoutePoint& p = gPending.points[i];
        // At a right angle the tangent length equals the radius, so the arc runs from (0, -110) to
        // (90, -200) around (90, -110). The small margins keep points on the straight parts out of
        // the count.
        if (p.z < -110.0 + 1e-9 && p.x < 90.0 - 1e-9) {
            double r = __builtin_sqrt((p.x - 90.0) * (p.x - 90.0) + (p.z + 110.0) * (p.z + 110.0));
            EXPECT_NEAR(r, 90.0, 1e-3) << i;
            ++onArc;
        }
        if (i + 1 < gPending.size) {
            EXPECT_LE(spacing(i), 4.0 + 1e-6) << i;
            EXPECT_GE(spacing(i), 3.99) << i;  // a chord of the arc is a little shorter
        }
    }
    // A quarter circle of 90 m radius is 141.4 m long, about 35 steps; one more or less depends on
    // where the steps fall.
    EXPECT_NEAR(onArc, 90.0 * 1.5707963 / 4.0, 1.0);
    // The path ends within 4 m of the last waypoint.
    const RoutePoint& last = gPending.points[gPending.size - 1];
    // The path is 110 + 141.4 + 110 = 361.4 m long, so the 90th and last point lies about 1.4 m
    // short of the end.
    EXPECT_LT(200.0 - last.x, 4.0);
    EXPECT_NEAR(last.z, -200.0, 1e-6);
}

TEST(FilletPath, SpacingIsCarriedAcrossJointsInBothTurnDirections)
{
    // The corners turn left, right and right, so both signs of the arc are covered.
    ExcursionPlan plan = planOf({{0.0, 0.0}, {3.0, -401.0}, {-500.0, -700.0}, {-480.0, -1500.0}, {100.0, -1503.0}}, 150.0f);
    gPending.size = gPending.read = 0;
    buildFilletPath(plan, 4.0f);
    ASSERT_GT(gPending.size, 400);
    for (int32_t i = 0; i + 1 < gPending.size; ++i) {
        EXPECT_LE(spacing(i), 4.0 + 1e-6) << i;
        // A remainder dropped or restarted at a joint would show as one short or long step; the 2
        // cm of slack is for chords.
        EXPECT_GE(spacing(i), 3.98) << i;
    }
    EXPECT_NEAR(__builtin_sqrt(gPending.points[0].x * gPending.points[0].x + gPending.points[0].z * gPending.points[0].z), 4.0, 1e-6);
}

TEST(FilletPath, StopsAtTheBufferSize)
{
    // 50 km would take 12500 points, so the test means something only while PENDING_MAX is below
    // that.
    ExcursionPlan plan = planOf({{0.0, 0.0}, {0.0, -50000.0}}, 0.0f);
    gPending.size = gPending.read = 0;
    buildFilletPath(plan, 4.0f);
    EXPECT_EQ(gPending.size, PENDING_MAX);
}

TEST(FilletPath, WaypointsBeyondTwentyFourAreDropped)
{
    ExcursionPlan plan;
    plan.count = 0;
    for (int32_t i = 0; i < 30; ++i) addWaypoint(&plan, 0.0, -10.0 * i, 0.0f, routeAttributes(0, 0, 0, RouteKind::River));
    EXPECT_EQ(plan.count, PLAN_WAYPOINTS);
    // -230 is the z of the 24th waypoint: the surplus ones are ignored and do not overwrite the
    // last slot.
    EXPECT_EQ(plan.z[PLAN_WAYPOINTS - 1], -230.0);
}

TEST(Excursions, RuinVisitPassesCloseToTheRuinAndRejoinsTheBaseRoute)
{
    startTestFlight(77u);
    ensureRoutePoint(2000);
    const RoutePoint& last = routePoint(gRouteRing.count - 1);
    // 60 m to the side and 400 m ahead of the newest route point, where the visit will start.
    RiverRuin ruin = {last.x + 60.0, last.z - 400.0, 28.0f, true};
    planRuinVisit(ruin);
    ASSERT_GT(gPending.size, 100);
    double closest = 1e9;
    for (int32_t i = 0; i < gPending.size; ++i) {
        const RoutePoint& p = gPending.points[i];
        closest = minD(closest, __builtin_sqrt((p.x - ruin.x) * (p.x - ruin.x) + (p.z - ruin.z) * (p.z - ruin.z)));
    }
    EXPECT_LT(closest, 30.0);
    EXPECT_EQ(gPending.rejoinZ, ruin.z - 680.0);
    const RoutePoint& end = gPending.points[gPending.size - 1];
    RoutePoint base = baseRoute(ruin.z - 680.0);
    // The builder stores whole steps only, so the path may end up to one step before the rejoin
    // point.
    EXPECT_LT(__builtin_sqrt((end.x - base.x) * (end.x - base.x) + (end.z - base.z) * (end.z - base.z)), 4.0);
    EXPECT_EQ(gPending.points[0].clearance, 16.0f);
    EXPECT_EQ(gPending.points[0].kind, (float)(int32_t)RouteKind::CrossCountry);
}
