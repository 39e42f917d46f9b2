// Route planner: hashes and segment plans, the base route along the river, the canyon altitude
// plans, and the production of control points into the ring. Excursions are planned in
// route_excursions.cpp; smoothing and altitudes in route_smoothing.cpp.
#include "flight/route_planner.h"
#include "flight/flight_math.h"
#include "flight/route_excursions.h"
#include "world/noise.h"
#include "world/river_profile.h"
#include "world/ruins.h"
#include "world/waterfalls.h"
#include "world/world_origin.h"

RouteRing gRouteRing;
PendingPoints gPending;
PlannerState gPlanner = {0u, 2500.0, 575, 1e18, INT64_MIN, INT64_MIN, 0, 0, {}, {}, 0, 30.0f, 0, 0, 0u};

static const int64_t NO_INDEX = INT64_MIN;  // matches no ruin row, side valley or canyon

uint32_t routeHashBits(int64_t key, uint32_t salt)
{
    uint32_t k = (uint32_t)key;
    uint32_t s = gPlanner.routeSeed ^ salt;
    return mixBits32((k * 0x85ebca6bu + 0xca516ec7u) ^ (s * 0x9e3779b9u));
}

float routeHash(int64_t key, uint32_t salt) { return (float)(routeHashBits(key, salt) >> 8) * (1.0f / 16777216.0f); }

uint32_t derivedBits(uint32_t h, uint32_t K) { return mixBits32((h * 0x9e3779b9u) ^ K); }

float derivedDraw(uint32_t h, uint32_t K) { return (float)(derivedBits(h, K) >> 8) * (1.0f / 16777216.0f); }

SegmentPlan segmentPlan(int64_t k)
{
    SegmentPlan p;
    uint32_t h1 = routeHashBits(k, 0u);
    uint32_t h2 = routeHashBits(k, 0xa5a5u);
    uint32_t h3 = derivedBits(h2, 0xd2809e64u);

    if (k <= 0) p.altitude = 20.0f;
    else if (k == 1) p.altitude = 330.0f;
    else {
        float e = (float)(h1 >> 8) * (1.0f / 16777216.0f);
        float r = derivedDraw(h1, 0x73c3f7b4u);
        p.altitude = e < 0.62f ? 16.0f + 12.0f * r : (e < 0.84f ? 70.0f + 90.0f * r : 300.0f + 200.0f * r);
    }

    float o = (float)(h2 >> 8) * (1.0f / 16777216.0f);
    if (k <= 0 || o < 0.35f) p.kind = (int32_t)RouteKind::River;
    else if (o < 0.51f) p.kind = (int32_t)RouteKind::ForestPath;
    else if (o < 0.63f) p.kind = (int32_t)RouteKind::Shortcut;
    else p.kind = (int32_t)RouteKind::CrossCountry;
    // A new flight shows every kind early.
    if (k == 1 || k == 4) p.kind = (int32_t)RouteKind::River;
    else if (k == 2) p.kind = (int32_t)RouteKind::ForestPath;
    else if (k == 3) p.kind = (int32_t)RouteKind::Shortcut;
    else if (k == 6) p.kind = (int32_t)RouteKind::CrossCountry;

    p.side = derivedDraw(h2, 0x8b732160u) >= 0.5f ? 1.0f : -1.0f;
    p.ccClearance = 50.0f + 50.0f * derivedDraw(h3, 0x503d3932u);
    p.amplitude = p.side * (350.0f + 550.0f * derivedDraw(h3, 0xd629039du));
    p.split = 0.25f + 0.5f * derivedDraw(h3, 0x5c14ce08u);
    // The lateral slope of the sweep stays bounded: a wide sweep gets long ramps.
    float a = absf(p.amplitude) * 0.00035119045f;
    p.ramp1 = maxf(0.18f + 0.08f * derivedDraw(h3, 0xe2009873u), a);
    p.ramp2 = maxf(0.12f + 0.04f * derivedDraw(h3, 0x67ec62deu), (1.0f - p.split) * a);
    p.ramp3 = maxf(0.16f + 0.06f * derivedDraw(h3, 0xedd82d49u), p.split * a);
    return p;
}

float rampCurve(float x)
{
    if (x <= 0.0f) return 0.0f;
    if (x >= 1.0f) return 1.0f;
    if (x < 0.15f) return 3.9215684f * x * x;
    if (x <= 0.85f) return 1.1764705f * (x - 0.075f);
    float y = 1.0f - x;
    return 1.0f - 3.9215684f * y * y;
}

static float altFloor(const SegmentPlan& p) { return p.kind == (int32_t)RouteKind::River ? p.altitude : 0.0f; }

static float clearOf(const SegmentPlan& p)
{
    switch ((RouteKind)p.kind) {
    case RouteKind::River: return 12.0f;
    case RouteKind::ForestPath: return 7.0f;
    case RouteKind::CrossCountry: return p.ccClearance;
    default: return 50.0f;  // Shortcut
    }
}

static float corridorOf(const SegmentPlan& p) { return p.kind == (int32_t)RouteKind::ForestPath ? 6.0f : 14.0f; }

// Lateral offset of a segment's kind from the flight line at fraction f of the segment.
static float kindOffset(const SegmentPlan& P, float f, double z, float zl)
{
    float q = (1.0f - lake(zl)) * (1.0f - canyon(zl));  // no offsets in canyons and river lakes
    switch ((RouteKind)P.kind) {
    case RouteKind::River: {
        double b = (double)(gPlanner.routeSeed & 255u);  // radians
        return q * sinReduced(z / 210.0 + b) * minf(0.15f * valleyFloorW(zl), 10.0f);
    }
    case RouteKind::ForestPath:
        return P.side * q * (clampf(0.6f * valleyFloorW(zl), 20.0f, 110.0f) + 10.0f * sinReduced(z / 170.0 + (double)P.side));
    case RouteKind::Shortcut: return q * (riverXBig(zl) - flightLineX(zl));
    default: {  // CrossCountry
        // The take-back starts at 30 % of the segment, but never before the outward ramp is
        // done: a wide sweep's long ramp would otherwise flip its full lateral slope at once.
        float back = maxf(0.3f, 0.04f + P.ramp1);
        return P.amplitude * q *
               (rampCurve((f - 0.04f) / P.ramp1) - (1.0f - P.split) * rampCurve((f - back) / P.ramp2) -
                P.split * rampCurve((P.ramp3 + f - 0.68f) / P.ramp3));
    }
    }
}

static double baseLateral(double z, const SegmentPlan& A, const SegmentPlan& B, float w, float f)
{
    float zl = localFromWorldZ(z);
    // Near the start the route is exactly the river line.
    float s = smooth01((float)((z + 1800.0) / 900.0));
    float hA = maxf(altFloor(A), clearOf(A));
    float hB = maxf(altFloor(B), clearOf(B));
    float hs = smooth01((hA + w * (hB - hA) - 45.0f) / 95.0f);
    // The higher the segment flies, the more it ignores the middle meanders (never in a canyon).
    float line = flightLineX(zl);
    float L = line + (riverXCoarse(zl) - line) * (1.0f - canyon(zl)) * hs;
    float oA = kindOffset(A, f, z, zl);
    float O = oA + w * (kindOffset(B, f - 1.0f, z, zl) - oA);
    float x = s * riverX(zl) + (1.0f - s) * (L + O);
    return (double)x + (double)gWorld.originBx * BLOCK;
}

RoutePoint baseRoute(double z)
{
    double c = (300.0 - z) / 1400.0;
    int64_t k = floorToInt64(c);
    float f = (float)(c - (double)k);
    SegmentPlan A = segmentPlan(k), B = segmentPlan(k + 1);
    // Blend towards the next segment over the last 30 % of each segment.
    float l = clampf((f - 0.7f) * 3.3333333f, 0.0f, 1.0f);
    float w = l * l * (3.0f - 2.0f * l);

    RoutePoint p;
    p.x = baseLateral(z, A, B, w, f);
    p.z = z;
    float E = altFloor(A) + w * (altFloor(B) - altFloor(A));
    float cy = canyon(localFromWorldZ(z));
    float v = cy > 0.0f ? canyonFlightFloor(z) : 0.0f;
    p.floor = E + cy * (v - E);
    p.clearance = clearOf(A) + w * (clearOf(B) - clearOf(A));
    p.width = corridorOf(A) + w * (corridorOf(B) - corridorOf(A));
    p.kind = (float)(w >= 0.5f ? B.kind : A.kind);
    return p;
}

// The altitude plan of the canyon containing world z, through the 4-entry cache.
static const CanyonPlan& canyonPlanAt(double z)
{
    int64_t key = canyonIndex(z);
    for (const CanyonPlan& e : gPlanner.canyonCache)
        if (e.canyon == key) return e;

    gPlanner.canyonLast = (gPlanner.canyonLast + 1) & 3;
    CanyonPlan& e = gPlanner.canyonCache[gPlanner.canyonLast];
    e.canyon = key;
    // Dawn and dusk favour the wave profile.
    float sun = gPlanner.sunElevation;
    float p = (sun > -2.0f && sun < 22.0f) ? 0.7f : 0.2f;
    e.wave = routeHash(key, 0xca4eu) < p;
    // Back to the canyon's entry, then forward until fully inside.
    double x = z;
    for (int32_t i = 0; i < 200 && canyon(localFromWorldZ(x + 20.0)) > 0.02f; ++i) x += 20.0;
    for (int32_t i = 0; i < 200 && canyon(localFromWorldZ(x)) < 0.9f; ++i) x -= 20.0;
    double fallZ;
    double end = fallBetween(x, x - 1300.0, &fallZ) ? fallZ - 120.0 : x - 700.0;
    e.climbOut = minD(x - 600.0, end) - 370.0;
    return e;
}

float canyonFlightFloor(double z)
{
    const CanyonPlan& plan = canyonPlanAt(z);
    if (!plan.wave) return z > plan.climbOut ? 20.0f : 210.0f;
    double u = -z / 1100.0;
    double whole = floorD(u);
    float a = 0.5f - 0.5f * cosReduced(TWO_PI_D * (u - whole));
    bool odd = (floorToInt64(u) & 1) != 0;
    return 20.0f + (odd ? 170.0f : 110.0f) * a * a;
}

void appendRoutePoint(const RoutePoint& p)
{
    gRouteRing.points[gRouteRing.count & (ROUTE_RING - 1)] = p;
    gRouteRing.count++;
}

static double baseX(double z) { return baseRoute(z).x; }

// dx/d(-z) of the base curve at z, the slope its 4-m steps of arc length are taken with.
static double baseSlope(double z) { return (baseX(z - 1.0) - baseX(z + 1.0)) / 2.0; }

void baseDirection(double z, double* dx, double* dz)
{
    double slope = baseSlope(z);
    double l = __builtin_sqrt(1.0 + slope * slope);
    *dx = slope / l;
    *dz = -1.0 / l;
}

void nextRoutePoint()
{
    for (;;) {
        if (gPending.read < gPending.size) {
            appendRoutePoint(gPending.points[gPending.read++]);
            if (gPending.read >= gPending.size) gPlanner.baseZ = gPending.rejoinZ;
            return;
        }
        // A 4-m step of arc length along the base curve.
        double bz = gPlanner.baseZ;
        double slope = baseSlope(bz);
        double z = bz - 4.0 / __builtin_sqrt(1.0 + slope * slope);

        // A ruin right ahead beside the river is visited directly.
        if (gPlanner.lastRuinZ - z > 1500.0 && z < -900.0) {
            int64_t j = floorToInt64((z - 300.0) / 800.0);
            RiverRuin ruin;
            if (j != gPlanner.lastRuinRow && riverRuin(j, &ruin) && ruin.building && ruin.z > z - 340.0 &&
                ruin.z < z - 300.0 && lake(localFromWorldZ(ruin.z)) < 0.02f && canyon(localFromWorldZ(ruin.z)) < 0.02f &&
                routeHash(j, 0x2a11u) < 0.85f) {
                gPlanner.ruinVisits++;
                gPlanner.routeCounters[1]++;
                gPlanner.lastRuinZ = ruin.z;
                gPlanner.lastRuinRow = j;
                planRuinVisit(ruin);
                if (gPending.size > 0) {
                    int64_t after = gRouteRing.count + 100 + gPending.size;
                    if (after > gPlanner.nextDecision) gPlanner.nextDecision = after;
                    continue;
                }
            }
        }

        if (gRouteRing.count < gPlanner.nextDecision) {
            gPlanner.baseZ = z;
            appendRoutePoint(baseRoute(z));
            return;
        }
        if (!decideExcursion(z)) {
            gPlanner.nextDecision = gRouteRing.count + 25;  // retry in 100 m
            gPlanner.baseZ = z;
            appendRoutePoint(baseRoute(z));
            return;
        }
        // 800 to 2000 m of base route after the excursion before the next decision.
        gPlanner.nextDecision = gRouteRing.count + gPending.size + 200 +
                                (int64_t)floorApprox(300.0f * routeHash(gPlanner.decisionCount, 0x3e77u));
    }
}

void ensureRoutePoint(int64_t n)
{
    while (gRouteRing.count <= n) nextRoutePoint();
}

void resetRouteCaches() { gPlanner.generation++; }

uint32_t routeGeneration() { return gPlanner.generation; }

void setPlannerSunElevation(float degrees) { gPlanner.sunElevation = degrees; }

uint32_t routeCounter(int32_t i) { return i >= 0 && i < ROUTE_COUNTERS ? gPlanner.routeCounters[i] : 0u; }

int64_t startRoute(uint32_t seed)
{
    gPlanner.routeSeed = seed;
    resetRouteCaches();
    gPlanner.lastRuinRow = NO_INDEX;
    gPlanner.lastSideValley = NO_INDEX;
    gPlanner.lastRuinZ = 1e18;
    gRouteRing.count = 0;
    gPending.read = gPending.size = 0;
    gPlanner.ruinVisits = 0;
    gPlanner.decisionCount = 0;
    gPlanner.nextDecision = 575;
    for (CanyonPlan& e : gPlanner.canyonCache) e.canyon = NO_INDEX;
    gPlanner.canyonLast = 0;
    gPlanner.baseZ = 2500.0;
    for (uint32_t& c : gPlanner.routeCounters) c = 0;
    gPlanner.handoverH0 = gPlanner.handoverH1 = 0;
    gPlanner.trailEnd = 0;

    appendRoutePoint(baseRoute(2500.0));
    // About 2.5 km of route lie behind the camera at the start.
    int64_t start = 0;
    for (;;) {
        nextRoutePoint();
        start = gRouteRing.count - 1;
        if (routePoint(start).z <= 0.0) break;
    }
    return start;
}

int64_t restartRouteFromTrail(const RouteRestart& r)
{
    resetRouteCaches();
    gPending.read = gPending.size = 0;
    gRouteRing.count = 0;

    RoutePoint trailPoint = routeAttributes(r.altitude, 0.0f, 10.0f, RouteKind::CrossCountry);
    for (int32_t i = 0; i < r.trailCount; ++i) {
        trailPoint.x = r.trailX[i];
        trailPoint.z = r.trailZ[i];
        appendRoutePoint(trailPoint);
    }
    double cx = r.cameraX, cz = r.cameraZ;
    double hx = r.headingX, hz = r.headingZ;
    bool farFromLast = true;
    if (gRouteRing.count > 0) {
        const RoutePoint& last = routePoint(gRouteRing.count - 1);
        double dx = cx - last.x, dz = cz - last.z;
        farFromLast = dx * dx + dz * dz > 0.25;
    }
    if (gRouteRing.count < 2 || farFromLast) {
        if (gRouteRing.count < 2) {
            trailPoint.x = cx - 4.0 * hx;
            trailPoint.z = cz - 4.0 * hz;
            appendRoutePoint(trailPoint);
        }
        trailPoint.x = cx;
        trailPoint.z = cz;
        appendRoutePoint(trailPoint);
    }

    double vx = r.onwardX, vz = r.onwardZ;
    double Lh = r.lookAhead;
    ExcursionPlan plan;
    plan.count = 0;
    RoutePoint start = routeAttributes(r.altitude, 10.0f, 12.0f, RouteKind::CrossCountry);
    RoutePoint away = routeAttributes(0.0f, 65.0f, 14.0f, RouteKind::CrossCountry);
    addWaypoint(&plan, cx, cz, 0.0f, start);
    double tx, tz;
    if (vx * hx + vz * hz < 0.995) {
        // A lead-in along the current heading before turning.
        double lx = cx + 90.0 * hx, lz = cz + 90.0 * hz;
        addWaypoint(&plan, lx, lz, 120.0f, start);
        tx = lx + (Lh - 90.0) * vx;
        tz = lz + (Lh - 90.0) * vz;
    } else {
        tx = cx + Lh * vx;
        tz = cz + Lh * vz;
    }
    addWaypoint(&plan, tx, tz, 160.0f, away);
    double t0x = cx + Lh * vx, t0z = cz + Lh * vz;
    double zr = minD(cz, t0z) - 700.0;
    zr -= minD(0.6 * absD(baseRoute(zr).x - t0x), 3000.0);  // further when the base route lies far aside
    RoutePoint B = baseRoute(zr);
    addTurningWaypoint(&plan, plan.count - 1, vx, vz, B.x, B.z, away);
    finishExcursion(&plan, zr, 120.0f);

    gPlanner.trailEnd = gRouteRing.count;
    int64_t N = gRouteRing.count;
    gPlanner.handoverH0 = N - 151;
    gPlanner.handoverH1 = N + 149;
    gPlanner.nextDecision = N + 750;
    return N - 1;
}
