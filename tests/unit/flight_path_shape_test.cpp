// The shapes the autopilot flies where excursions and sweeps used to whip the camera: a side
// valley whose mouth lies up its own axis on the base route, side valleys entered or left by a
// U-turn, a wide sweep whose outward ramp runs past 30 % of its segment, an excursion that
// rejoins where the base route bends, and an excursion that starts 110 degrees off the route's
// heading. Each must give a smoothed path
// whose tightest turn and closest point spacing stay within bounds.
#include <gtest/gtest.h>
#include <math.h>
#include "flight/flight_math.h"
#include "flight/route_excursions.h"
#include "flight_fixture.h"
#include "world/river_profile.h"

// Where these shapes whipped the camera, the smoothed path turned on radii of 4 m (the valley's
// hairpin) to 20 m (a corner, a reversed sweep) with points 0.8 to 2.5 m apart instead of 4 m;
// the rounded shapes keep radii above 30 m and spacings near 3 m.
static const double MIN_RADIUS = 28.0;  // metres
static const double MIN_SPACING = 2.7;  // metres between smoothed points

struct PathShape {
    double minRadius;   // circle through the smoothed points n - 5, n, n + 5
    double minSpacing;  // between smoothed points n and n + 1
    int64_t tightest;   // index of the smallest radius
};

static PathShape smoothedShape(int64_t first, int64_t last)
{
    PathShape s = {1e9, 1e9, first};
    for (int64_t n = first; n <= last; ++n) {
        WorldXZ a = smoothedRoutePos(n - 5), b = smoothedRoutePos(n), c = smoothedRoutePos(n + 5), d = smoothedRoutePos(n + 1);
        s.minSpacing = minD(s.minSpacing, hypot(d.x - b.x, d.z - b.z));
        double ab = hypot(b.x - a.x, b.z - a.z), bc = hypot(c.x - b.x, c.z - b.z), ca = hypot(a.x - c.x, a.z - c.z);
        double twiceArea = absD((b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x));
        double r = twiceArea > 1e-9 ? ab * bc * ca / (2.0 * twiceArea) : 1e9;
        if (r < s.minRadius) {
            s.minRadius = r;
            s.tightest = n;
        }
    }
    return s;
}

// No decision and no direct ruin pass: only what a test plans leaves the base route.
static void quietPlanner()
{
    gPlanner.nextDecision = INT64_MAX;
    gPlanner.lastRuinZ = -1e18;
}

// The ring follows the base route from 1 km before world z `zEnd` up to it.
static void baseRouteUpTo(double zEnd)
{
    resetRouteCaches();
    gRouteRing.count = 0;
    gPending.read = gPending.size = 0;
    quietPlanner();
    gPlanner.baseZ = zEnd + 1000.0;
    appendRoutePoint(baseRoute(gPlanner.baseZ));
    while (routePoint(gRouteRing.count - 1).z > zEnd) nextRoutePoint();
}

// The ring is a straight line of 4-m steps with heading (hx, hz) that ends at (x, z); the base
// route takes over after whatever is planned next.
static void straightLineEndingAt(double x, double z, double hx, double hz)
{
    resetRouteCaches();
    gRouteRing.count = 0;
    gPending.read = gPending.size = 0;
    quietPlanner();
    for (int32_t i = 200; i >= 0; --i) {
        RoutePoint p = routeAttributes(0.0f, 40.0f, 12.0f, RouteKind::CrossCountry);
        p.x = x - 4.0 * i * hx;
        p.z = z - 4.0 * i * hz;
        appendRoutePoint(p);
    }
    gPlanner.baseZ = z;
}

// The smoothed path from the excursion's start through its rejoin and 200 m of base route.
static PathShape shapeOfPlannedExcursion()
{
    int64_t start = gRouteRing.count - 1;
    int64_t end = gRouteRing.count + gPending.size + 50;
    ensureRoutePoint(end + 30);
    return smoothedShape(start, end);
}

TEST(PathShape, SideValleyWhoseMouthLiesUpItsAxisDoesNotTurnBack)
{
    startTestFlight(31u);
    const double z0 = -30650.0;
    baseRouteUpTo(z0 + 500.0);
    // A valley branching off towards +x whose axis passes 230 m to the river side of the route
    // abreast of its mouth: the route already lies further up the axis than its first point.
    RoutePoint mouth = baseRoute(z0);
    SideValley v = {};
    v.active = true;
    v.z0 = z0;
    v.d = vec2(1.0f, 0.0f);
    v.start = vec2(localFromWorldX(mouth.x) - 230.0f, localFromWorldZ(z0));
    v.L = 2000.0f;
    v.wf = 30.0f;
    v.grad = 0.05f;
    v.stp = 50.0f;
    v.L2 = 400.0f;
    planSideValley(floorToInt64(z0 / 2600.0), v);
    ASSERT_GT(gPending.size, 500);
    // In the valley the route only goes on up the axis, never back towards the river.
    double riverMost = 1e18;
    for (int32_t i = 0; i < gPending.size; ++i)
        if (gPending.points[i].kind == (float)(int32_t)RouteKind::SideValley) riverMost = minD(riverMost, gPending.points[i].x);
    EXPECT_GT(riverMost, mouth.x - 5.0);
    PathShape s = shapeOfPlannedExcursion();
    EXPECT_GT(s.minRadius, MIN_RADIUS) << "at point " << s.tightest;
    EXPECT_GT(s.minSpacing, MIN_SPACING);
}

TEST(PathShape, SideValleyLeftByAUTurnTurnsInTwo)
{
    // A valley that leads away upstream, with a canyon not far downstream of its mouth that
    // brings the rejoin near: from the upper run the way back points straight back.
    startTestFlight(1u);
    int64_t index = -2;
    SideValley v = {};
    float back = 0.0f;
    for (; index > -200; --index) {
        v = sideValley(index);
        if (!v.active) continue;
        Vec2 upper = svPoint(v, v.L + 350.0f), before = svPoint(v, v.L - 260.0f);
        RoutePoint rejoin = baseRoute(sideValleyReturn(index, v));
        double ux = worldX(upper.x), uz = worldZ(upper.y), dx = ux - worldX(before.x), dz = uz - worldZ(before.y);
        double bx = rejoin.x - ux, bz = rejoin.z - uz;
        back = (float)((bx * dx + bz * dz) / (hypot(bx, bz) * hypot(dx, dz)));
        if (back < -0.97f) break;
    }
    ASSERT_LT(back, -0.97f);
    baseRouteUpTo(v.z0 + 800.0);
    planSideValley(index, v);
    ASSERT_GT(gPending.size, 500);
    PathShape s = shapeOfPlannedExcursion();
    EXPECT_GT(s.minRadius, MIN_RADIUS) << "valley " << index << " at point " << s.tightest;
    EXPECT_GT(s.minSpacing, MIN_SPACING) << "valley " << index;
}

TEST(PathShape, SideValleyEnteredFromTheRiversFarSideTurnsInTwo)
{
    // The route has swung out to the river's far side and passes the mouth heading away from
    // the valley, which slants back upstream.
    startTestFlight(37u);
    const double z0 = -52300.0;
    RoutePoint mouth = baseRoute(z0);
    const double h = 60.0 * 3.14159265358979 / 180.0;
    straightLineEndingAt(mouth.x - 500.0 * sin(h), mouth.z + 500.0 * cos(h), sin(h), -cos(h));
    SideValley v = {};
    v.active = true;
    v.z0 = z0;
    double dx = -1.0 / hypot(1.0, 0.45), dz = 0.45 / hypot(1.0, 0.45);
    v.d = vec2((float)dx, (float)dz);
    // The valley's start, on the river, lies 200 m on from the route's point abreast of it.
    v.start = vec2(localFromWorldX(mouth.x + 200.0 * dx), localFromWorldZ(z0 + 200.0 * dz));
    v.L = 1800.0f;
    v.wf = 30.0f;
    v.grad = 0.05f;
    v.stp = 50.0f;
    v.L2 = 400.0f;
    planSideValley(floorToInt64(z0 / 2600.0), v);
    ASSERT_GT(gPending.size, 500);
    PathShape s = shapeOfPlannedExcursion();
    EXPECT_GT(s.minRadius, MIN_RADIUS) << "at point " << s.tightest;
    EXPECT_GT(s.minSpacing, MIN_SPACING);
}

TEST(PathShape, WideSweepTakesBackOnlyAfterItsOutwardRamp)
{
    startTestFlight(47u);
    // One of the widest sweeps, whose outward ramp runs past 34 % of its segment, away from
    // canyons and river lakes (which damp the sweep).
    int64_t k = 7;
    SegmentPlan P = {};
    for (; k < 3000; ++k) {
        P = segmentPlan(k);
        // Taken back at the full lateral slope, right when the outward one would be reversed.
        float a = absf(P.amplitude) * 0.00035119045f;
        if (P.kind != (int32_t)RouteKind::CrossCountry || 0.04f + P.ramp1 < 0.34f || (1.0f - P.split) * a < 0.16f) continue;
        double zs = 300.0 - 1400.0 * (double)k;
        bool damped = false;
        for (double z = zs; z > zs - 1400.0 * 0.7; z -= 20.0)
            damped = damped || canyon(localFromWorldZ(z)) > 0.0f || lake(localFromWorldZ(z)) > 0.0f;
        if (!damped) break;
    }
    ASSERT_LT(k, 3000);
    double zs = 300.0 - 1400.0 * (double)k;
    baseRouteUpTo(zs);
    int64_t first = gRouteRing.count - 1;
    while (routePoint(gRouteRing.count - 1).z > zs - 1400.0 * 0.7) nextRoutePoint();
    PathShape s = smoothedShape(first, gRouteRing.count - 30);
    EXPECT_GT(s.minRadius, MIN_RADIUS) << "segment " << k << " at point " << s.tightest;
    EXPECT_GT(s.minSpacing, MIN_SPACING) << "segment " << k;
}

// The angle between the base route's chord from z + 160 to z and its own direction at z: the
// corner a straight last leg from baseRoute(z + 160) leaves where it meets the base route.
static float rejoinCorner(double z)
{
    RoutePoint a = baseRoute(z + 160.0), b = baseRoute(z);
    double ux = baseRoute(z - 1.0).x - baseRoute(z + 1.0).x, uz = -2.0, ul = hypot(ux, uz);
    double cx = b.x - a.x, cz = b.z - a.z, cl = hypot(cx, cz);
    return acosApprox((float)((cx * ux + cz * uz) / (cl * ul)));
}

TEST(PathShape, ExcursionRejoinsWhereTheBaseRouteBendsWithoutACorner)
{
    startTestFlight(47u);
    // The sharpest bend of the base route within the last 160 m before a rejoin point, among the
    // crests of wide sweeps (which swing out at their full lateral slope and take back right
    // after) in 280 km of route.
    double zEnd = 0.0;
    int64_t k = 0;
    for (int64_t j = 7; j < 200; ++j) {
        SegmentPlan P = segmentPlan(j);
        if (P.kind != (int32_t)RouteKind::CrossCountry || 0.04f + P.ramp1 > 0.3f) continue;
        double zs = 300.0 - 1400.0 * (double)j;
        bool damped = false;
        for (double z = zs; z > zs - 1400.0 * 0.7; z -= 20.0)
            damped = damped || canyon(localFromWorldZ(z)) > 0.0f || lake(localFromWorldZ(z)) > 0.0f;
        if (damped) continue;
        for (double z = zs - 1400.0 * 0.2; z > zs - 1400.0 * 0.5; z -= 4.0)
            if (k == 0 || rejoinCorner(z) > rejoinCorner(zEnd)) {
                zEnd = z;
                k = j;
            }
    }
    ASSERT_GT(k, 0);
    ASSERT_GT(rejoinCorner(zEnd), 1.8f);
    SegmentPlan P = segmentPlan(k);
    double zr = zEnd + 160.0;
    // Excursions come back from either side, here straight down a line 900 m out beyond the
    // sweep or 900 m towards the river from it.
    for (float from : {1.0f, -1.0f}) {
        double x = baseRoute(zr).x + (double)(from * signf(P.amplitude)) * 900.0;
        straightLineEndingAt(x, zr + 1200.0, 0.0, -1.0);
        ExcursionPlan plan;
        plan.count = 0;
        RoutePoint attributes = routeAttributes(0.0f, 40.0f, 12.0f, RouteKind::CrossCountry);
        addWaypoint(&plan, x, zr + 1200.0, 0.0f, attributes);
        addWaypoint(&plan, x, zr + 450.0, 140.0f, attributes);
        finishExcursion(&plan, zr, 120.0f);
        ASSERT_GT(gPending.size, 100);
        PathShape s = shapeOfPlannedExcursion();
        EXPECT_GT(s.minRadius, MIN_RADIUS) << "segment " << k << " from " << from << " at point " << s.tightest;
        EXPECT_GT(s.minSpacing, MIN_SPACING) << "segment " << k << " from " << from;
    }
}

TEST(PathShape, ExcursionStartingOffTheHeadingLeadsIntoItsFirstLeg)
{
    // A ruin pass that starts from a sweep: the route heads 70 degrees to the side, the ruin lies
    // 420 m away, 110 degrees off that heading.
    startTestFlight(53u);
    const double z = -41000.0;
    RoutePoint at = baseRoute(z);
    const double heading = 70.0 * 3.14159265358979 / 180.0, turn = 110.0 * 3.14159265358979 / 180.0;
    straightLineEndingAt(at.x, at.z, sin(heading), -cos(heading));
    RiverRuin ruin = {at.x + 420.0 * sin(heading - turn), at.z - 420.0 * cos(heading - turn), 28.0f, true};
    planRuinVisit(ruin);
    ASSERT_GT(gPending.size, 100);
    // The path leaves along the heading before it turns.
    const RoutePoint& p = gPending.points[9];
    EXPECT_NEAR((p.x - at.x) * cos(heading) + (p.z - at.z) * sin(heading), 0.0, 0.5);
    PathShape s = shapeOfPlannedExcursion();
    EXPECT_GT(s.minRadius, MIN_RADIUS) << "at point " << s.tightest;
    EXPECT_GT(s.minSpacing, MIN_SPACING);
}
