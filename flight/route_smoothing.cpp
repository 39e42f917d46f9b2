// Smoothing, required altitudes, the altitude envelope and profile, and the route spline. The
// filters are evaluated lazily from the newest index needed; each stage is cached per index, so
// each new point costs one required altitude and a constant amount of filter work.
#include "flight/route_smoothing.h"
#include "flight/flight_manner.h"
#include "flight/flight_math.h"
#include "flight/route_planner.h"
#include "world/mountain_lakes.h"
#include "world/ruins.h"
#include "world/terrain_height.h"
#include "world/world_origin.h"

static const int32_t SMOOTH_HALF = 10;     // points either side, each of the two stages
static const int32_t MAX_HALF = 30;
static const int32_t BOX_HALF = 15;
static const int32_t CLOSING_HALF = 50;  // points either side of the rounding of dips
static const int64_t STALE = (int64_t)0x8080808080808080ull;  // a negative key no index has

struct SmoothingCaches {
    int64_t firstKey[ROUTE_RING];
    WorldXZ first[ROUTE_RING];
    int64_t secondKey[ROUTE_RING];
    WorldXZ second[ROUTE_RING];
    int64_t requiredKey[ROUTE_RING];
    RequiredAltitude required[ROUTE_RING];
    int64_t envelopeKey[ROUTE_RING];
    float envelope[ROUTE_RING];
    int64_t maxKey[ROUTE_RING];
    float maxStage[ROUTE_RING];
    int64_t liftKey[ROUTE_RING];
    float liftStage[ROUTE_RING];
    int64_t roundKey[ROUTE_RING];
    float roundStage[ROUTE_RING];
    int64_t boxKey[ROUTE_RING];
    float boxStage[ROUTE_RING];
    int64_t profileKey[ROUTE_RING];
    float profile[ROUTE_RING];
    bool primed;          // the keys have been made stale at least once
    uint32_t generation;  // the planner's route generation the entries belong to
};

static SmoothingCaches gCache;

// Every entry names its point index, but a rebuilt ring reuses the indices: the entries of an
// older route generation are dropped before anything is read.
static void followRoute()
{
    uint32_t g = routeGeneration();
    if (gCache.primed && gCache.generation == g) return;
    gCache.primed = true;
    gCache.generation = g;
    for (int32_t i = 0; i < ROUTE_RING; ++i) {
        gCache.firstKey[i] = gCache.secondKey[i] = gCache.requiredKey[i] = STALE;
        gCache.envelopeKey[i] = gCache.maxKey[i] = gCache.boxKey[i] = gCache.profileKey[i] = STALE;
        gCache.liftKey[i] = gCache.roundKey[i] = STALE;
    }
}

// Also valid for the negative indices that the filters reach near the start: -1 gives slot 4095.
static inline int32_t slotOf(int64_t n) { return (int32_t)(n & (ROUTE_RING - 1)); }

// Does not produce points itself; smoothedRoutePos has already made sure that the newest one
// needed exists.
static WorldXZ firstStage(int64_t i)
{
    int32_t slot = slotOf(i);
    if (gCache.firstKey[slot] == i) return gCache.first[slot];
    double x = 0.0, z = 0.0;
    for (int64_t j = i - SMOOTH_HALF; j <= i + SMOOTH_HALF; ++j) {
        // Before the start the first point is repeated, so the average still divides by 21.
        const RoutePoint& p = routePoint(j < 0 ? 0 : j);
        x += p.x;
        z += p.z;
    }
    WorldXZ r = {x / (2 * SMOOTH_HALF + 1), z / (2 * SMOOTH_HALF + 1)};
    gCache.firstKey[slot] = i;
    gCache.first[slot] = r;
    return r;
}

WorldXZ smoothedRoutePos(int64_t n)
{
    followRoute();
    int32_t slot = slotOf(n);
    if (gCache.secondKey[slot] == n) return gCache.second[slot];
    // Each stage looks 10 points ahead, so the second one needs raw points up to n + 20.
    ensureRoutePoint(n + 2 * SMOOTH_HALF);
    double x = 0.0, z = 0.0;
    for (int64_t i = n - SMOOTH_HALF; i <= n + SMOOTH_HALF; ++i) {
        WorldXZ f = firstStage(i);
        x += f.x;
        z += f.z;
    }
    WorldXZ r = {x / (2 * SMOOTH_HALF + 1), z / (2 * SMOOTH_HALF + 1)};
    gCache.secondKey[slot] = n;
    gCache.second[slot] = r;
    return r;
}

// Water is sampled at the centre only, ruins and terrain at all three points. A zero offset takes
// the short way out, which saves sampling the same spot three times.
float groundAround(float x, float z, float ox, float oz)
{
    float g = lakeLevel(vec2(x, z));
    if (ox == 0.0f && oz == 0.0f) return maxf(g, maxf(ruinTopAt(x, z), terrainH(vec2(x, z), 6.0f)));
    for (int32_t k = -1; k <= 1; ++k) {
        float px = x + (float)k * ox, pz = z + (float)k * oz;
        g = maxf(g, maxf(ruinTopAt(px, pz), terrainH(vec2(px, pz), 6.0f)));
    }
    return g;
}

float groundWithCanopy(float x, float z, float ox, float oz, CanopyLookup lookup)
{
    float g = groundAround(x, z, ox, oz) + 10.0f;
    if (lookup) {
        float c = lookup(x, z);
        // A canopy height of zero or less counts as unknown. With ground at 100 m, a canopy at 120
        // m gives 126, while one at 102 m leaves the 110 from the ground.
        if (c > 0.0f) return maxf(g, c + 6.0f);
    }
    return g;
}

RequiredAltitude requiredAltitude(int64_t n)
{
    followRoute();
    int32_t slot = slotOf(n);
    if (gCache.requiredKey[slot] == n) return gCache.required[slot];
    int64_t b = n < 1 ? 1 : n;
    ensureRoutePoint(b + 1);
    WorldXZ P = smoothedRoutePos(b);
    WorldXZ ahead = smoothedRoutePos(b + 1), behind = smoothedRoutePos(n - 1 < 0 ? 0 : n - 1);
    double ux = ahead.x - behind.x, uz = ahead.z - behind.z;
    double len = __builtin_sqrt(ux * ux + uz * uz);
    if (len > 0.0) {
        ux /= len;
        uz /= len;
    } else {
        ux = 0.0;
        uz = -1.0;
    }
    // The centre and 6 m to each side, across the path.
    float ground = groundAround(localFromWorldX(P.x), localFromWorldZ(P.z), (float)(-6.0 * uz), (float)(6.0 * ux));
    const RoutePoint& rp = routePoint(b);
    // The track flown by hand lies behind the camera for good: where the viewer dived off a ridge,
    // its ground would pull the new route up over the camera.
    float required = b < gPlanner.trailEnd ? rp.floor : maxf(ground + rp.clearance, rp.floor);
    RequiredAltitude r = {required, ground};
    gCache.requiredKey[slot] = n;
    gCache.required[slot] = r;
    return r;
}

float altitudeEnvelope(int64_t n)
{
    followRoute();
    int32_t slot = slotOf(n);
    if (gCache.envelopeKey[slot] == n) return gCache.envelope[slot];
    // The climb slope: the manner's (0.75 normally), steeper around the last handover point.
    const FlightManner& manner = flightManner();
    float d = clampf((float)((double)(n - (gPlanner.handoverH0 - 60)) / 60.0), 0.0f, 1.0f);
    float g = clampf((float)((double)(n - gPlanner.handoverH1) / 60.0), 0.0f, 1.0f);
    float k = manner.climbSlope + (manner.handoverSlope - manner.climbSlope) * smooth01(d) * (1.0f - smooth01(g));
    float rho = manner.crestRadius, back = manner.descentSlope;
    float e = requiredAltitude(n).required;
    for (int32_t i = 1; i <= manner.envelopeReach; ++i) {
        float D = 4.0f * (float)i;
        // Metres of path D: a bounded vertical curvature D^2 / (2 rho) until the slope reaches k
        // ahead (the descent slope behind), then linear with that slope.
        float bend = D * D / (2.0f * rho);
        float pf = D < rho * k ? bend : D * k - 0.5f * rho * k * k;
        float pb = D < rho * back ? bend : D * back - 0.5f * rho * back * back;
        e = maxf(e, requiredAltitude(n + i).required - pf);
        e = maxf(e, requiredAltitude(n - i).required - pb);
    }
    gCache.envelopeKey[slot] = n;
    gCache.envelope[slot] = e;
    return e;
}

// Widens every peak of the envelope by 30 points on each side, so that the averaging that follows
// rounds its edges without cutting into it.
static float maxStage(int64_t i)
{
    int32_t slot = slotOf(i);
    if (gCache.maxKey[slot] == i) return gCache.maxStage[slot];
    float m = altitudeEnvelope(i - MAX_HALF);
    for (int64_t j = i - MAX_HALF + 1; j <= i + MAX_HALF; ++j) m = maxf(m, altitudeEnvelope(j));
    gCache.maxKey[slot] = i;
    gCache.maxStage[slot] = m;
    return m;
}

// The dips between two climbs are rounded by a closing with a parabola of radius R: first the
// highest of the neighbours less the parabola's drop, then the lowest of those plus its rise.
// What results never lies below the max stage, keeps straight slopes and gentle bends as they
// are, and bends upwards nowhere more sharply than 1 / R: the vertical acceleration at a speed v
// stays below v^2 / R where the box stages alone would leave the kink of a V.
static float liftStage(int64_t i)
{
    int32_t slot = slotOf(i);
    if (gCache.liftKey[slot] == i) return gCache.liftStage[slot];
    float k = 8.0f / flightManner().dipRadius;  // (4 m)^2 / (2 R): the drop per squared point
    float m = maxStage(i);
    for (int32_t d = 1; d <= CLOSING_HALF; ++d) {
        float drop = k * (float)(d * d);
        m = maxf(m, maxf(maxStage(i - d), maxStage(i + d)) - drop);
    }
    gCache.liftKey[slot] = i;
    gCache.liftStage[slot] = m;
    return m;
}

static float roundStage(int64_t i)
{
    int32_t slot = slotOf(i);
    if (gCache.roundKey[slot] == i) return gCache.roundStage[slot];
    float k = 8.0f / flightManner().dipRadius;
    float m = liftStage(i);
    for (int32_t d = 1; d <= CLOSING_HALF; ++d) {
        float rise = k * (float)(d * d);
        m = minf(m, minf(liftStage(i - d), liftStage(i + d)) + rise);
    }
    gCache.roundKey[slot] = i;
    gCache.roundStage[slot] = m;
    return m;
}

static float boxStage(int64_t j)
{
    int32_t slot = slotOf(j);
    if (gCache.boxKey[slot] == j) return gCache.boxStage[slot];
    double sum = 0.0;
    for (int64_t i = j - BOX_HALF; i <= j + BOX_HALF; ++i) sum += roundStage(i);
    float b = (float)(sum / (2 * BOX_HALF + 1));
    gCache.boxKey[slot] = j;
    gCache.boxStage[slot] = b;
    return b;
}

// The second of two equal averages: one alone would leave kinks where the maximum jumps, the two
// together change the slope gradually.
float altitudeProfile(int64_t n)
{
    followRoute();
    int32_t slot = slotOf(n);
    if (gCache.profileKey[slot] == n) return gCache.profile[slot];
    double sum = 0.0;
    for (int64_t j = n - BOX_HALF; j <= n + BOX_HALF; ++j) sum += boxStage(j);
    float p = (float)(sum / (2 * BOX_HALF + 1));
    gCache.profileKey[slot] = n;
    gCache.profile[slot] = p;
    return p;
}

// Passes through p1 at t = 0 and p2 at t = 1; p0 and p3 only shape the tangents, (p2 - p0) / 2 and
// (p3 - p1) / 2, so neighbouring pieces join without a kink.
float catmullRom(float p0, float p1, float p2, float p3, float t)
{
    return p1 + 0.5f * t * ((p2 - p0) + t * ((2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) + t * (3.0f * p1 - p0 - 3.0f * p2 + p3)));
}

Vec3 evaluateRoute(double s)
{
    followRoute();
    int64_t a = floorToInt64(s);
    float t = (float)(s - (double)a);
    ensureRoutePoint(a + 2);
    float x[4], y[4], z[4];
    for (int32_t k = 0; k < 4; ++k) {
        // The piece between a and a + 1 needs one more point at either end. World doubles become
        // local floats before the spline, which keeps the float arithmetic on small numbers.
        WorldXZ p = smoothedRoutePos(a - 1 + k);
        x[k] = localFromWorldX(p.x);
        z[k] = localFromWorldZ(p.z);
        y[k] = altitudeProfile(a - 1 + k);
    }
    return vec3(catmullRom(x[0], x[1], x[2], x[3], t), catmullRom(y[0], y[1], y[2], y[3], t),
                catmullRom(z[0], z[1], z[2], z[3], t));
}

int32_t exportCorridorPath(double s, Vec4 out[CORRIDOR_POINTS], int32_t count)
{
    followRoute();
    if (count > CORRIDOR_POINTS) count = CORRIDOR_POINTS;
    if (count < 0) count = 0;
    int64_t first = floorToInt64(s) - count / 4;
    // Near the start the window slides forward instead of shrinking, so the count stays the same
    // but fewer points lie behind s.
    if (first < 1) first = 1;
    ensureRoutePoint(first + count);
    for (int32_t i = 0; i < count; ++i) {
        int64_t n = first + i;
        WorldXZ p = smoothedRoutePos(n);
        const RoutePoint& rp = routePoint(n);
        // Kind and width share one float, and can be separated again only while the width is below
        // 100: kind 3 with width 25 gives 325.
        out[i] = Vec4{localFromWorldX(p.x), localFromWorldZ(p.z), altitudeProfile(n), rp.kind * 100.0f + rp.width};
    }
    return count;
}
