// Autopilot camera update, handover blend, camera placement and canopy lookup.
#include "flight/camera_autopilot.h"
#include "flight/flight_manner.h"
#include "flight/flight_math.h"
#include "flight/route_planner.h"
#include "flight/route_smoothing.h"
#include "world/mountain_lakes.h"
#include "world/terrain_height.h"
#include "world/world_origin.h"

HandoverBlend gBlend = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, false};

struct CanopyGrid {
    bool valid;
    double x0, z0;  // world position of the grid's corner
    float cells[CANOPY_CELLS * CANOPY_CELLS];
};
static CanopyGrid gCanopy;

void setCanopyGrid(const float* cells, double worldX0, double worldZ0)
{
    gCanopy.valid = cells != nullptr;
    if (!cells) return;
    gCanopy.x0 = worldX0;
    gCanopy.z0 = worldZ0;
    // A cell that is not finite becomes 0, the same answer as outside the grid.
    for (int32_t i = 0; i < CANOPY_CELLS * CANOPY_CELLS; ++i) gCanopy.cells[i] = isFiniteF(cells[i]) ? cells[i] : 0.0f;
}

float canopyHeightAt(float x, float z)
{
    if (!gCanopy.valid) return 0.0f;
    // With x0 = 1000, world x 1020 gives 20 / 8 = 2.5, so column 2. Flooring matters below the
    // corner: -0.5 becomes -1 and is rejected, where truncation would give cell 0.
    int64_t i = floorToInt64((worldX(x) - gCanopy.x0) / 8.0);
    int64_t j = floorToInt64((worldZ(z) - gCanopy.z0) / 8.0);
    if (i < 0 || j < 0 || i >= CANOPY_CELLS || j >= CANOPY_CELLS) return 0.0f;
    return gCanopy.cells[j * CANOPY_CELLS + i];
}

// Tilts the vertical towards the horizontal side vector by the roll, then removes the part along f
// so that the result is perpendicular to the view.
Vec3 rolledUp(Vec3 f, float roll)
{
    float h = sqrtf32(f.x * f.x + f.z * f.z);
    // A nearly vertical view has no usable horizontal direction, so a fixed side avoids dividing
    // by almost zero.
    Vec3 side = h > 1e-6f ? vec3(-f.z / h, 0.0f, f.x / h) : vec3(1.0f, 0.0f, 0.0f);
    Vec3 u = vec3(0.0f, cosApprox(roll), 0.0f) + sinApprox(roll) * side;
    return unitOr(u - dot3(u, f) * f, vec3(0.0f, 1.0f, 0.0f));
}

Vec3 handoverOffsetAt(Vec3 o, Vec3 v, float t)
{
    float eh = expApprox(-0.4f * t);
    return vec3((o.x + v.x * t) * eh, 0.0f, (o.z + v.z * t) * eh);
}

Vec3 handoverOffsetRate(Vec3 o, Vec3 v, float t)
{
    float eh = expApprox(-0.4f * t);
    return vec3((v.x - 0.4f * (o.x + v.x * t)) * eh, 0.0f, (v.z - 0.4f * (o.z + v.z * t)) * eh);
}

// Where the camera will be `ahead` seconds from now at `speed` along the route from s, with what
// is then left of the horizontal handover offset.
static Vec3 cameraAhead(const FlightState& st, double s, float ahead, float speed)
{
    Vec3 P = evaluateRoute(s + 0.25 * (double)(speed * ahead));  // a parameter unit is about 4 m
    float t = st.sinceHandover + ahead;
    return t < 40.0f ? P + handoverOffsetAt(st.handoverOffset, st.handoverVelocity, t) : P;
}

// 10 m above terrain, ruins and water or 6 m above the crowns, less 2 m.
static float safeHeightAt(const FlightState& st, Vec3 p)
{
    return groundWithCanopy(p.x, p.z, 0.0f, 0.0f, st.canopyLookup) - 2.0f;
}

// The largest share of the route speed at which the camera, climbing from `height` at `climb`
// with at most 60 % of the blend's acceleration, stays above the safe height along its track of
// the next 400 m.
static float blendPace(const FlightState& st, double s, float height, float climb, float routeSpeed)
{
    float a = 0.6f * flightManner().blendAccel;
    float v = maxf(routeSpeed, 1.0f);
    float pace = 1.0f;
    for (int32_t k = 1; k <= 20; ++k) {
        float d = 20.0f * (float)k;
        float h = safeHeightAt(st, cameraAhead(st, s, d / v, v)) - height;
        float disc = climb * climb + 2.0f * a * h;
        if (disc < 0.0f) continue;  // a descent that turns round above it
        float t = (sqrtf32(disc) - climb) / a;  // when the climb is above it for good
        if (t > 0.0f) pace = minf(pace, d / (t * v));
    }
    return clampf(pace, 0.25f, 1.0f);
}

// The safe height under the camera, and the vertical speed from `height` that is above the safe
// height at each point of the camera's track of the next 2.5 s when the camera gets there.
struct SafeAhead {
    float here;   // metres
    float climb;  // m/s
};
static SafeAhead safeHeightAhead(const FlightState& st, double s, Vec3 here, float height, float speed)
{
    SafeAhead r = {safeHeightAt(st, here), -1e9f};
    for (int32_t k = 1; k <= 10; ++k) {
        float t = 0.25f * (float)k;
        float safe = safeHeightAt(st, cameraAhead(st, s, t, speed));
        // With a few metres to spare: the climb follows what is wanted a moment late.
        r.climb = maxf(r.climb, (safe + 3.0f - height) / t);
    }
    return r;
}

float startHandoverBlend(const FlightState& st, double s, float routeSpeed)
{
    gBlend.height = st.position.y;
    gBlend.climb = isFiniteF(st.vertSpeed) ? st.vertSpeed : 0.0f;
    gBlend.routeHeight = evaluateRoute(s).y;
    gBlend.pace = blendPace(st, s, gBlend.height, gBlend.climb, routeSpeed);
    gBlend.routeClimb = 0.0f;
    gBlend.vertical = true;
    return gBlend.pace;
}

// One step of the vertical blend towards `target` (the route's height, or the safe height where
// that is higher), the route climbing at routeClimb and accelerating at routeAccel: the relative
// climb wanted shrinks with the distance left (linearly near it, as a braking curve far from it)
// but is never below what clears the ground ahead in time, and the acceleration stays within the
// manner's bound.
static void verticalBlendStep(float target, float routeClimb, float routeAccel, float neededClimb, float dt)
{
    float limit = flightManner().blendAccel;
    float e = target - gBlend.height;
    float far = sqrtf32(0.8f * limit * absf(e));
    float wanted = routeClimb + (e < 0.0f ? -minf(0.75f * -e, far) : minf(0.75f * e, far));
    wanted = maxf(wanted, neededClimb);
    float a = clampf(routeAccel + 3.0f * (wanted - gBlend.climb), -limit, limit);
    gBlend.climb += a * dt;
    gBlend.height += gBlend.climb * dt;
}

float lookDown(float clearance, float pitch)
{
    // The clearance term runs from 70 to 220 m, the dive term from pitch -0.05 to -0.25 rad.
    return 0.12f * smooth01((clearance - 70.0f) / 150.0f) * (1.0f - smooth01(-5.0f * pitch - 0.25f));
}

static float groundOrWater(Vec3 p)
{
    Vec2 q = vec2(p.x, p.z);
    return maxf(terrainH(q, 6.0f), lakeLevel(q));
}

void resetFlightForRoute(FlightState* st)
{
    st->manual = false;
    st->handoverOffset = st->handoverVelocity = vec3(0.0f, 0.0f, 0.0f);
    st->sinceHandover = 1e9f;
    st->pullUps = 0;
    st->manualTime = 0.0f;
    st->bigTurns = 0;
    st->headingTimer = 0.0f;
    st->headingCount = 0;
    st->bigTurnCooldown = 0.0f;
    st->roll = 0.0f;
    st->pitchOffset = 0.0f;
    gBlend.vertical = false;
    gBlend.pace = 1.0f;
    st->slopeFactor = 1.0f;
    st->inputYaw = st->inputPitch = st->smoothYaw = st->smoothPitch = 0.0f;
    st->avoidSteer = 0.0f;
    st->avoidSide = 0;
    st->pullingUp = false;
    st->handBackPending = false;
    st->idleTime = 0.0f;
    // Statistics over the whole flight.
    st->minClearance = 1e9f;
    st->maxVertAccel = 0.0f;
    st->vertSpeed = st->vertAccel = 0.0f;
    st->stepCount = 0;
    st->rollRateSq = st->rollTime = 0.0f;
    st->turnChanges = 0;
    st->turnSign = 0;
    st->minCanopyClearance = 1e9f;
    st->floorLifts = st->originLifts = 0;
}

// Heading of the path at s: atan2(dx, -dz) of the chord over one parameter unit.
static float pathHeading(double s)
{
    Vec3 d = evaluateRoute(s + 0.5) - evaluateRoute(s - 0.5);
    return atan2Approx(d.x, -d.z);
}

static void turnStatistics(FlightState* st, float dt, float oldRoll)
{
    float rr = (st->roll - oldRoll) / dt;
    st->rollRateSq += rr * rr * dt;
    st->rollTime += dt;
    // Between -0.1 and 0.1 rad the last sign is kept: rolls of 0.15, 0.05 and -0.12 count one
    // change, and wobble around level counts none.
    int32_t sign = st->roll > 0.1f ? 1 : (st->roll < -0.1f ? -1 : st->turnSign);
    if (sign != 0 && st->turnSign != 0 && sign != st->turnSign) st->turnChanges++;
    st->turnSign = sign;

    st->headingTimer += dt;
    st->bigTurnCooldown -= dt;
    if (st->headingTimer >= 0.5f) {
        st->headingTimer -= 0.5f;
        float heading = atan2Approx(st->forward.x, -st->forward.z);
        float& slot = st->headings[st->headingCount & 15u];
        // With 16 samples taken, the slot about to be overwritten holds the heading of 8 s ago.
        if (st->headingCount >= 16 && absf(wrapAngle(heading - slot)) > 1.05f && st->bigTurnCooldown <= 0.0f) {
            st->bigTurns++;
            st->bigTurnCooldown = 8.0f;
        }
        slot = heading;
        st->headingCount++;
    }
}

float autopilotSpeed(const FlightState& st)
{
    float cap = flightManner().speedCap;
    if (cap > 0.0f && st.boost * st.speedFactor > cap) return cap * 45.0f;
    return st.speedFactor * 45.0f * st.boost;
}

// From the unit view `from` towards the unit view `to`, by at most `angle` radians.
static Vec3 turnAtMost(Vec3 from, Vec3 to, float angle)
{
    float between = atan2Approx(length3(cross3(from, to)), dot3(from, to));
    if (!(between > angle)) return to;
    // Along the great circle: the part of `to` across `from`, turned by `angle`.
    Vec3 across = unitOr(to - dot3(to, from) * from, to);
    return unitOr(cosApprox(angle) * from + sinApprox(angle) * across, to);
}

void updateCamera(FlightState* st, float dt)
{
    double s = st->pathParam;
    const FlightManner& manner = flightManner();
    float cap = manner.speedCap;
    if (cap > 0.0f && st->boost * st->speedFactor > cap) st->speed = st->slopeFactor * (cap * 45.0f);
    else st->speed = st->boost * st->slopeFactor * (st->speedFactor * 45.0f);
    // While the vertical blend needs time to climb, the route is flown at its pace.
    if (gBlend.vertical && dt > 0.0f) {
        float wanted = blendPace(*st, s, gBlend.height, gBlend.climb, st->speed);
        gBlend.pace += approachShare(wanted < gBlend.pace ? 3.0f : 0.35f, dt) * (wanted - gBlend.pace);
    }
    if (gBlend.vertical) st->speed *= gBlend.pace;
    float a = length3(evaluateRoute(s + 0.25) - evaluateRoute(s - 0.25));  // half a parameter unit
    s += (double)(dt * st->speed / maxf(2.0f * a, 0.5f));
    st->pathParam = s;
    Vec3 pos = evaluateRoute(s);

    st->sinceHandover += dt;
    bool blending = st->sinceHandover < 40.0f;
    if (blending) pos = pos + handoverOffsetAt(st->handoverOffset, st->handoverVelocity, st->sinceHandover);
    // The vertical blend steers the camera's own height onto the route's (or up to the safe
    // height where that is higher) and ends once it is there, with the route's climb.
    float routeY = pos.y, routeClimb = gBlend.routeClimb;
    if (gBlend.vertical && dt > 0.0f) {
        routeClimb = (routeY - gBlend.routeHeight) / dt;
        float routeAccel = (routeClimb - gBlend.routeClimb) / dt;
        // Past the horizontal blend the camera is where the route is, and the route keeps its own
        // distance from the ground (it may fly lower than the blend's margin, over a river).
        SafeAhead safe = {-1e9f, -1e9f};
        if (blending) safe = safeHeightAhead(*st, s, pos, gBlend.height, st->speed);
        verticalBlendStep(maxf(routeY, safe.here), routeClimb, routeAccel, safe.climb, dt);
        gBlend.routeHeight = routeY;
        gBlend.routeClimb = routeClimb;
        if (st->sinceHandover >= 40.0f && gBlend.pace > 0.999f && absf(routeY - gBlend.height) < 0.003f &&
            absf(routeClimb - gBlend.climb) < 0.02f)
            gBlend.vertical = false;
    }
    if (gBlend.vertical) pos.y = gBlend.height;

    // Faster on descents.
    float e = clampf(-(evaluateRoute(s + 0.25).y - evaluateRoute(s - 0.25).y) / maxf(a, 0.01f), 0.0f, 0.9f);
    if (dt > 0.0f) st->slopeFactor += approachShare(1.25f, dt) * (1.0f + manner.descentGain * e - st->slopeFactor);

    int64_t n = floorToInt64(s);
    float above = pos.y - requiredAltitude(n).ground;
    st->altitudeBand = above < 45.0f ? 0 : (above >= 160.0f ? 2 : 1);
    st->routeKind = (int32_t)routePoint(n).kind;
    float f = groundOrWater(pos);

    float c = pos.y - f;
    if (dt > 0.0f) {
        st->minClearance = minf(st->minClearance, c);
        float previous = st->vertSpeed;
        st->vertSpeed = (pos.y - st->prevY) / dt;
        if (st->stepCount >= 1) st->vertAccel += approachShare(4.0f, dt) * ((st->vertSpeed - previous) / dt - st->vertAccel);
        st->stepCount++;
        if (st->stepCount > 30) st->maxVertAccel = maxf(st->maxVertAccel, absf(st->vertAccel));
    }
    st->prevY = pos.y;
    if (c < 5.0f) {
        pos.y = f + 5.0f;  // the hard floor
        if (dt > 0.0f) st->floorLifts++;
        if (gBlend.vertical) {
            gBlend.height = pos.y;
            gBlend.climb = maxf(gBlend.climb, 0.0f);
        }
    }

    // Look along the path and 0.8 s ahead; the vertical part damped to 70 %.
    Vec3 t1 = unitOr(evaluateRoute(s + 0.75) - evaluateRoute(s - 0.75), st->forward);
    Vec3 t2 = unitOr(evaluateRoute(s + 0.2 * (double)st->speed) - pos, t1);
    // The slight downward look when high is eased as in manual flight: the clearance jumps
    // wherever the ground under the camera does (a cliff, a lake cut by a side valley), and the
    // view must not jump with it.
    st->pitchOffset += approachShare(0.6667f, dt) * (0.12f * smooth01((c - 70.0f) / 150.0f) - st->pitchOffset);
    float k = st->pitchOffset;
    Vec3 d = unitOr(vec3(0.75f * t1.x + 0.25f * t2.x, 0.525f * t1.y + 0.175f * t2.y - k, 0.75f * t1.z + 0.25f * t2.z), t1);
    if (blending) {
        Vec3 r = handoverOffsetRate(st->handoverOffset, st->handoverVelocity, st->sinceHandover);
        if (gBlend.vertical) r.y = gBlend.climb - routeClimb;
        d = unitOr(d + r / maxf(st->speed, 1.0f), d);
        if (st->sinceHandover < 6.0f && dt > 0.0f) {
            float F = maxf(0.9f * expApprox(-0.5556f * st->sinceHandover), 0.02f);
            d = unitOr(st->forward + (1.0f - expApprox(-dt / F)) * (d - st->forward), d);
        }
    }

    // The view turns no faster than the manner allows.
    if (manner.viewRateLimit > 0.0f && dt > 0.0f) d = turnAtMost(st->forward, d, manner.viewRateLimit * dt);

    // Bank of a coordinated turn at the turn rate M / 2 s, reduced to the manner's share (65 %).
    double L = 0.25 * (double)st->speed;
    float M = wrapAngle(pathHeading(s + L) - pathHeading(s - L));
    float target = clampf(manner.bankShare * atan2Approx(0.5f * M * st->speed, 9.81f), -manner.bankLimit, manner.bankLimit);
    float oldRoll = st->roll;
    float change = approachShare(manner.bankRate, dt) * (target - st->roll);
    if (manner.rollRateLimit > 0.0f) change = clampf(change, -manner.rollRateLimit * dt, manner.rollRateLimit * dt);
    st->roll += change;
    if (dt > 0.0f && st->stepCount > 30) turnStatistics(st, dt, oldRoll);

    st->position = pos;
    st->forward = d;
    st->up = rolledUp(d, st->roll);
}
