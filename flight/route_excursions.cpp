// Excursion decisions and plans, and the fillet path builder that samples a waypoint list into
// the planner's pending buffer. The planner state (ring, counters, hashes) is route_planner's.
#include "flight/route_excursions.h"
#include "flight/flight_math.h"
#include "world/mountain_lakes.h"
#include "world/river_profile.h"
#include "world/terrain_height.h"
#include "world/world_origin.h"

void addWaypoint(ExcursionPlan* plan, double x, double z, float radius, const RoutePoint& attributes)
{
    if (plan->count >= PLAN_WAYPOINTS) return;
    int32_t i = plan->count++;
    plan->x[i] = x;
    plan->z[i] = z;
    plan->radius[i] = radius;
    plan->attributes[i] = attributes;
}

static void insertWaypoint(ExcursionPlan* plan, int32_t at, double x, double z, float radius, const RoutePoint& attributes)
{
    int32_t last = plan->count < PLAN_WAYPOINTS ? plan->count : PLAN_WAYPOINTS - 1;
    for (int32_t i = last; i > at; --i) {
        plan->x[i] = plan->x[i - 1];
        plan->z[i] = plan->z[i - 1];
        plan->radius[i] = plan->radius[i - 1];
        plan->attributes[i] = plan->attributes[i - 1];
    }
    plan->x[at] = x;
    plan->z[at] = z;
    plan->radius[at] = radius;
    plan->attributes[at] = attributes;
    plan->count = last + 1;
}

RoutePoint routeAttributes(float floor, float clearance, float width, RouteKind kind)
{
    RoutePoint p = {0.0, 0.0, floor, clearance, width, (float)(int32_t)kind};
    return p;
}

static void startAtLastPoint(ExcursionPlan* plan, const RoutePoint& attributes)
{
    plan->count = 0;
    const RoutePoint& last = routePoint(gRouteRing.count - 1);
    addWaypoint(plan, last.x, last.z, 0.0f, attributes);
}

// Unit direction from a to b in (x, z); a zero vector gives (0, -1).
static void direction(double ax, double az, double bx, double bz, double* dx, double* dz, double* len)
{
    double x = bx - ax, z = bz - az;
    double l = __builtin_sqrt(x * x + z * z);
    *len = l;
    if (l > 0.0) {
        *dx = x / l;
        *dz = z / l;
    } else {
        *dx = 0.0;
        *dz = -1.0;
    }
}

// The angle by which a path from a through b to c turns at b.
static float turnAt(double ax, double az, double bx, double bz, double cx, double cz)
{
    double d1x, d1z, d2x, d2z, l1, l2;
    direction(ax, az, bx, bz, &d1x, &d1z, &l1);
    direction(bx, bz, cx, cz, &d2x, &d2z, &l2);
    return acosApprox((float)(d1x * d2x + d1z * d2z));
}

static const float LEAD_RADIUS = 120.0f;   // metres
static const float LEAD_MIN_TURN = 0.35f;  // radians, about 20 degrees

// An excursion starts at the newest route point, which has no fillet: a first leg that turns
// away from the route's heading there would be a corner. The route then goes on along its
// heading to a lead-in waypoint, far enough for the turn to get a real fillet (the fillet's
// tangent takes at most 0.45 of a leg) but at most half way to waypoint 1.
static bool leadIntoFirstLeg(ExcursionPlan* plan)
{
    int64_t N = gRouteRing.count;
    if (plan->count < 2 || N < 2) return false;
    const RoutePoint& a = routePoint(N - 2);
    double hx, hz, hl, dx, dz, dl;
    direction(a.x, a.z, plan->x[0], plan->z[0], &hx, &hz, &hl);
    direction(plan->x[0], plan->z[0], plan->x[1], plan->z[1], &dx, &dz, &dl);
    if (hl <= 0.0 || dl <= 0.0) return false;
    float turn = acosApprox((float)(hx * dx + hz * dz));
    if (turn <= LEAD_MIN_TURN) return false;
    float lead = clampf(LEAD_RADIUS * tanApprox(0.5f * minf(turn, 2.8f)) / 0.45f, 90.0f, 250.0f);
    lead = minf(lead, 0.5f * (float)dl);
    insertWaypoint(plan, 1, plan->x[0] + (double)lead * hx, plan->z[0] + (double)lead * hz, LEAD_RADIUS, plan->attributes[0]);
    return true;
}

bool addTurningWaypoint(ExcursionPlan* plan, int32_t after, double vx, double vz, double bx, double bz, const RoutePoint& attributes)
{
    if (after < 0 || after >= plan->count) return false;
    double tx = plan->x[after], tz = plan->z[after];
    bx -= tx;
    bz -= tz;
    double bl = __builtin_sqrt(bx * bx + bz * bz);
    if (!(bl > 0.0 && (bx * vx + bz * vz) / bl < -0.2)) return false;
    double wx = vz, wz = -vx;  // the perpendicular on the side of the way back
    if (wx * bx + wz * bz < 0.0) {
        wx = -wx;
        wz = -wz;
    }
    insertWaypoint(plan, after + 1, tx + 400.0 * wx + 150.0 * vx, tz + 400.0 * wz + 150.0 * vz, 160.0f, attributes);
    return true;
}

bool canyonAhead(double a, double b, double* zc)
{
    for (int64_t i = 0;; ++i) {
        double z = a - 150.0 * (double)i;
        if (z < b) return false;
        if (canyon(localFromWorldZ(z)) > 0.02f) {
            *zc = z;
            return true;
        }
    }
}

bool canyonPassable(double zc) { return routeHash(canyonIndex(zc), 0x5c4a7u) < 0.15f; }

double sideValleyReturn(int64_t index, const SideValley& valley)
{
    double r = valley.z0 - (1600.0 + 900.0 * (double)routeHash(index, 0x7e7eu));
    double zc;
    // Rejoin 300 m before a canyon on the way back, when that leaves room for the detour.
    if (canyonAhead(valley.z0, r, &zc) && zc + 300.0 <= valley.z0 - 500.0 &&
        zc + 300.0 <= worldZ(svPoint(valley, valley.L + 350.0f).y) - 400.0)
        r = zc + 300.0;
    return r;
}

bool findMountainLake(const RoutePoint& P, float* dx, float* dz)
{
    LakeRecord lakes[LAKE_GATHER_MAX];
    Vec2 p = vec2(localFromWorldX(P.x), localFromWorldZ(P.z));
    int32_t n = gatherLakes(p, 4500.0f, 6, lakes);
    for (int32_t i = 0; i < n; ++i) {
        float ox = lakes[i].x - p.x;
        float oz = (p.y - 220.0f) - lakes[i].z;
        if (absf(ox) >= 300.0f && absf(ox) <= 2000.0f && oz >= 150.0f && oz <= 2500.0f) {
            *dx = ox;
            *dz = oz;
            return true;
        }
    }
    return false;
}

void planSideValley(int64_t index, const SideValley& valley)
{
    ExcursionPlan plan;
    RoutePoint mouth = baseRoute(valley.z0);
    startAtLastPoint(&plan, mouth);
    RoutePoint inValley = routeAttributes(0.0f, 38.0f, 10.0f, RouteKind::SideValley);
    addWaypoint(&plan, mouth.x, mouth.z, 80.0f, inValley);
    int32_t m = leadIntoFirstLeg(&plan) ? 2 : 1;
    // Where the route abreast of the mouth has swung out to the river's other side, the flight
    // reaches it heading away from the valley: the turn into the valley is a U-turn, flown in
    // two turns, and the valley is joined far enough up for the second one.
    double vx, vz, vl;
    direction(plan.x[m - 1], plan.z[m - 1], mouth.x, mouth.z, &vx, &vz, &vl);
    bool turnAround = addTurningWaypoint(&plan, m, vx, vz, mouth.x + 1000.0 * (double)valley.d.x,
                                         mouth.z + 1000.0 * (double)valley.d.y, inValley);
    // Along the valley's meandering axis up to the waterfall step. A base route that swings
    // out on the valley's side can already lie well up the axis at the mouth: the first axis
    // point lies far enough beyond it (room for the entry fillet) that the route never turns
    // back towards the river.
    float along = (float)(mouth.x - worldX(valley.start.x)) * valley.d.x + (float)(mouth.z - worldZ(valley.start.y)) * valley.d.y;
    float room = turnAround ? 600.0f : 180.0f;
    float t = 80.0f;
    while (t < along + room) t += 160.0f;
    for (; t < valley.L - 250.0f && plan.count <= 19; t += 160.0f) {
        Vec2 p = svPoint(valley, t);
        addWaypoint(&plan, worldX(p.x), worldZ(p.y), 70.0f, inValley);
    }
    // Past the rock step on the upper run, then back to the river cross-country. The valley may
    // lead away from the river and upstream: the way back is then a U-turn as well.
    Vec2 upper = svPoint(valley, valley.L + 350.0f);
    RoutePoint back = routeAttributes(0.0f, 65.0f, 14.0f, RouteKind::CrossCountry);
    addWaypoint(&plan, worldX(upper.x), worldZ(upper.y), 220.0f, back);
    int32_t k = plan.count - 1;
    direction(plan.x[k - 1], plan.z[k - 1], plan.x[k], plan.z[k], &vx, &vz, &vl);
    double zr = sideValleyReturn(index, valley);
    RoutePoint rejoin = baseRoute(zr);
    addTurningWaypoint(&plan, k, vx, vz, rejoin.x, rejoin.z, back);
    finishExcursion(&plan, zr, 120.0f);
}

void planRuinVisit(const RiverRuin& ruin)
{
    ExcursionPlan plan;
    RoutePoint low = routeAttributes(0.0f, 16.0f, 12.0f, RouteKind::CrossCountry);
    startAtLastPoint(&plan, low);
    addWaypoint(&plan, ruin.x, ruin.z, 70.0f, low);
    leadIntoFirstLeg(&plan);
    finishExcursion(&plan, ruin.z - 520.0, 120.0f);
}

static float groundOrLake(double x, double z)
{
    Vec2 p = vec2(localFromWorldX(x), localFromWorldZ(z));
    return maxf(terrainH(p, 4.0f), lakeLevel(p));
}

void planMountainFlight(double z, bool slope, bool* crossesValley, bool* overLake)
{
    *crossesValley = false;
    *overLake = false;
    uint32_t h = routeHashBits(gPlanner.decisionCount, 0x4d41u);
    float side = (float)(h >> 8) * (1.0f / 16777216.0f) >= 0.5f ? 1.0f : -1.0f;
    float rg = derivedDraw(h, 0x503d3932u);
    double g = slope ? 250.0 * (1.0 + rg) : 500.0 + 600.0 * rg;
    double l = 500.0 + 800.0 * derivedDraw(h, 0xd629039du);
    bool twoStage = derivedDraw(h, 0x5c14ce08u) < 0.5f;
    float rc = derivedDraw(h, 0xe2009873u);
    float clearance = slope ? 35.0f + 30.0f * rc : 150.0f + 110.0f * rc;
    RoutePoint P0 = baseRoute(z - 120.0);
    float width = slope ? 14.0f : 18.0f;
    RouteKind kind = slope ? RouteKind::CrossCountry : RouteKind::Mountain;

    float ldx, ldz;
    if (!slope && findMountainLake(P0, &ldx, &ldz)) {
        side = ldx > 0.0f ? 1.0f : -1.0f;
        g = (double)absf(ldx);
        l = (double)ldz + 350.0;
        twoStage = false;
        clearance = 90.0f + 50.0f * rc;
        *overLake = true;
    }

    RoutePoint E = routeAttributes(0.0f, clearance, width, kind);
    ExcursionPlan plan;
    startAtLastPoint(&plan, P0);
    double sd = (double)side;
    double outX = P0.x + sd * g, outZ = P0.z - 220.0;
    // Leaving at the base route 120 m ahead needs a turn there that its short first leg can
    // round. Where the route heads away from the chosen side that turn is a U-turn: the flight
    // then leaves at once, led into its first leg along its heading.
    if (turnAt(plan.x[0], plan.z[0], P0.x, P0.z, outX, outZ) <= 1.5707964f) addWaypoint(&plan, P0.x, P0.z, 140.0f, E);
    else plan.attributes[0] = E;
    addWaypoint(&plan, outX, outZ, 160.0f, E);
    if (twoStage) {
        // Along the hills with a 500-m side step half way.
        addWaypoint(&plan, P0.x + sd * g, P0.z - 220.0 - 0.45 * l, 150.0f, E);
        addWaypoint(&plan, P0.x + sd * (g + 500.0), P0.z - 220.0 - 0.45 * l - 120.0, 150.0f, E);
        addWaypoint(&plan, P0.x + sd * (g + 500.0), P0.z - 220.0 - l, 160.0f, E);
    } else {
        addWaypoint(&plan, P0.x + sd * g, P0.z - 220.0 - l, 160.0f, E);
    }

    float rx = derivedDraw(h, 0x67ec62deu);
    if (!slope && rx < 0.5f) {
        // Across the whole valley, high above both slopes.
        int32_t k = plan.count - 1;
        double xk = plan.x[k], zk = plan.z[k];
        RoutePoint Q = baseRoute(zk - 250.0);
        double xc = Q.x - sd * (500.0 + 600.0 * (double)derivedDraw(h, 0xedd82d49u));
        float H = maxf(groundOrLake(xk, zk), groundOrLake(xc, zk - 400.0));
        plan.attributes[k] = routeAttributes(H + clearance / 2.0f, clearance, 18.0f, RouteKind::Mountain);
        addWaypoint(&plan, xc, zk - 400.0, 160.0f, E);
        addWaypoint(&plan, xc, zk - 400.0 - (400.0 + 600.0 * (double)derivedDraw(h, 0x73c3f7b4u)), 160.0f, E);
        *crossesValley = true;
    }
    leadIntoFirstLeg(&plan);
    finishExcursion(&plan, plan.z[plan.count - 1] - 450.0, 140.0f);
}

void finishExcursion(ExcursionPlan* plan, double zr, float radius)
{
    // The last waypoint gets no fillet, and the base route goes on from it in its own
    // direction: the last leg arrives along that direction, so that no corner is left where the
    // base route bends between zr and zr - 160. Where the excursion comes back from the side the
    // base route is heading to (past a sweep's crest, say), the turn onto that last leg is sharp:
    // the leg is then lengthened, up to 400 m, so that the turn gets its fillet.
    RoutePoint end = baseRoute(zr - 160.0);
    double ux, uz;
    baseDirection(zr - 160.0, &ux, &uz);
    double approach = 160.0;
    if (plan->count > 0) {
        int32_t k = plan->count - 1;
        float turn = turnAt(plan->x[k], plan->z[k], end.x - approach * ux, end.z - approach * uz, end.x, end.z);
        approach = (double)clampf(radius * tanApprox(0.5f * minf(turn, 2.8f)) / 0.45f, 160.0f, 400.0f);
    }
    if (plan->count < PLAN_WAYPOINTS) addWaypoint(plan, end.x - approach * ux, end.z - approach * uz, radius, baseRoute(zr));
    if (plan->count < PLAN_WAYPOINTS) addWaypoint(plan, end.x, end.z, 0.0f, end);
    gPending.read = 0;
    gPending.size = 0;
    buildFilletPath(*plan, 4.0f);
    gPending.rejoinZ = zr - 160.0;
}

struct Fillet {
    bool present;
    double sx, sz, ex, ez, cx, cz;  // arc start, arc end, centre
    float R, theta, sign;
};

static bool emitPoint(double x, double z, const RoutePoint& attributes)
{
    if (gPending.size >= PENDING_MAX) return false;
    RoutePoint p = attributes;
    p.x = x;
    p.z = z;
    gPending.points[gPending.size++] = p;
    return true;
}

void buildFilletPath(const ExcursionPlan& plan, float startOffset)
{
    int32_t n = plan.count;
    if (n < 2) return;
    Fillet f[PLAN_WAYPOINTS] = {};
    for (int32_t i = 1; i + 1 < n; ++i) {
        double d1x, d1z, d2x, d2z, l1, l2;
        direction(plan.x[i - 1], plan.z[i - 1], plan.x[i], plan.z[i], &d1x, &d1z, &l1);
        direction(plan.x[i], plan.z[i], plan.x[i + 1], plan.z[i + 1], &d2x, &d2z, &l2);
        float theta = acosApprox((float)(d1x * d2x + d1z * d2z));
        if (theta < 0.001f || !(plan.radius[i] > 0.0f)) continue;
        float halfTan = tanApprox(theta * 0.5f);
        float T = minf(plan.radius[i] * halfTan, 0.45f * (float)minD(l1, l2));
        float R = T / halfTan;
        if (!(R * theta > 1e-3f)) continue;
        Fillet& q = f[i];
        q.present = true;
        q.R = R;
        q.theta = theta;
        q.sign = d1x * d2z - d1z * d2x > 0.0 ? 1.0f : -1.0f;
        q.sx = plan.x[i] - T * d1x;
        q.sz = plan.z[i] - T * d1z;
        q.ex = plan.x[i] + T * d2x;
        q.ez = plan.z[i] + T * d2z;
        double nx = q.sign > 0.0f ? -d1z : d1z, nz = q.sign > 0.0f ? d1x : -d1x;
        q.cx = q.sx + R * nx;
        q.cz = q.sz + R * nz;
    }

    // b is the running arc-length position within the current section, carried across joints.
    double b = startOffset;
    for (int32_t i = 0; i + 1 < n; ++i) {
        double ax = plan.x[i], az = plan.z[i];
        if (i > 0 && f[i].present) {
            ax = f[i].ex;
            az = f[i].ez;
        }
        bool arcNext = i + 1 < n - 1 && f[i + 1].present;
        double bx = arcNext ? f[i + 1].sx : plan.x[i + 1], bz = arcNext ? f[i + 1].sz : plan.z[i + 1];
        double dx, dz, len;
        direction(ax, az, bx, bz, &dx, &dz, &len);
        for (; b <= len; b += 4.0)
            if (!emitPoint(ax + b * dx, az + b * dz, plan.attributes[i])) return;
        b -= len;
        if (arcNext) {
            const Fillet& q = f[i + 1];
            double arc = (double)q.R * (double)q.theta;
            double vx = q.sx - q.cx, vz = q.sz - q.cz;
            for (; b <= arc; b += 4.0) {
                float phi = q.sign * (float)(b / (double)q.R);
                double c = cosApprox(phi), s = sinApprox(phi);
                if (!emitPoint(q.cx + vx * c - vz * s, q.cz + vx * s + vz * c, plan.attributes[i + 1])) return;
            }
            b -= arc;
        }
    }
}

// The river lies at the same local x in every origin block, so a re-centring across x puts
// another landscape under the camera: an excursion that would take the flight that far aside of
// the origin block's middle is not flown.
static bool leavesOriginBlock()
{
    double middle = (double)gWorld.originBx * BLOCK;
    for (int32_t i = 0; i < gPending.size; ++i)
        if (absD(gPending.points[i].x - middle) > 4040.0) return true;
    return false;
}

bool decideExcursion(double z)
{
    float zl = localFromWorldZ(z);
    if (z > -1800.0 || lake(zl) > 0.02f || canyon(zl) > 0.02f) return false;

    // A side valley whose mouth lies 250 to 3200 m ahead.
    bool haveValley = false, usable = false;
    int64_t valleyIndex = 0;
    SideValley valley = {};
    for (int64_t i = floorToInt64((z - 250.0) / 2600.0); i >= floorToInt64((z - 3200.0) / 2600.0); --i) {
        if (i == gPlanner.lastSideValley) continue;
        SideValley v = sideValley(i);
        if (!v.active || !(v.z0 > z - 3200.0 && v.z0 < z - 250.0)) continue;
        haveValley = true;
        valleyIndex = i;
        valley = v;
        break;
    }
    if (haveValley) {
        double zc;
        usable = svStepVisible(valley) &&
                 (!canyonAhead(z, sideValleyReturn(valleyIndex, valley), &zc) || canyonPassable(zc));
        if (valley.z0 < z - 1600.0) {
            if (usable) return false;  // taken when nearer
            if (routeHash(valleyIndex, 0x7a11u) < 0.6f) return false;
            haveValley = false;
        }
    }

    bool haveRuin = false;
    RiverRuin ruin = {};
    int64_t ruinRow = 0;
    if (gPlanner.lastRuinZ - z > 1500.0) {
        for (int64_t j = floorToInt64((z - 250.0) / 800.0); j >= floorToInt64((z - 1400.0) / 800.0); --j) {
            if (j == gPlanner.lastRuinRow) continue;
            RiverRuin r;
            if (!riverRuin(j, &r) || !r.building || !(r.z > z - 1400.0 && r.z < z - 250.0)) continue;
            if (lake(localFromWorldZ(r.z)) >= 0.02f) continue;
            haveRuin = true;
            ruin = r;
            ruinRow = j;
            break;
        }
    }

    float ldx, ldz;
    bool haveLake = findMountainLake(baseRoute(z - 120.0), &ldx, &ldz);

    float wValley = haveValley ? 2.5f : 0.0f;
    float wRuin = haveRuin ? (gPlanner.ruinVisits == 0 ? 3.0f : 1.6f) : 0.0f;
    float wMountain = haveLake ? 2.0f : 0.6f;
    float wSlope = 1.1f;
    float t = routeHash(gPlanner.decisionCount, 0x6a11u) * (wValley + wRuin + wMountain + wSlope);
    gPlanner.decisionCount++;

    int32_t choice;
    if ((haveValley && usable) || t < wValley) choice = 0;
    else if (t < wValley + wRuin) choice = 1;
    else if (t < wValley + wRuin + wMountain) choice = 2;
    else choice = 3;

    bool crosses = false, overLake = false;
    gPending.read = gPending.size = 0;
    if (choice == 0) planSideValley(valleyIndex, valley);
    else if (choice == 1) planRuinVisit(ruin);
    else planMountainFlight(z, choice == 3, &crosses, &overLake);

    double zc;
    bool farAside = leavesOriginBlock();
    if (gPending.size == 0 || farAside || (canyonAhead(z, gPending.rejoinZ, &zc) && !canyonPassable(zc))) {
        gPending.read = gPending.size = 0;
        if (farAside && choice == 0) gPlanner.lastSideValley = valleyIndex;  // not asked again
        return false;
    }
    gPlanner.routeCounters[choice]++;
    if (crosses) gPlanner.routeCounters[4]++;
    if (overLake) gPlanner.routeCounters[5]++;
    if (choice == 0) gPlanner.lastSideValley = valleyIndex;
    if (choice == 1) {
        gPlanner.ruinVisits++;
        gPlanner.lastRuinZ = ruin.z;
        gPlanner.lastRuinRow = ruinRow;
    }
    return true;
}
