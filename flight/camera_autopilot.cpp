// Autopilot camera update, handover blend, camera placement and canopy lookup.
#include "flight/camera_autopilot.h"
#include "flight/flight_manner.h"
#include "flight/flight_math.h"
#include "flight/route_planner.h"
#include "flight/route_smoothing.h"
#include "world/mountain_lakes.h"
#include "world/terrain_height.h"
#include "world/world_origin.h"

HandoverBlend gBlend = {1.0f, 0.0f, 0.0f};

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
    for (int32_t i = 0; i < CANOPY_CELLS * CANOPY_CELLS; ++i) gCanopy.cells[i] = isFiniteF(cells[i]) ? cells[i] : 0.0f;
}

float canopyHeightAt(float x, float z)
{
    if (!gCanopy.valid) return 0.0f;
    int64_t i = floorToInt64((worldX(x) - gCanopy.x0) / 8.0);
    int64_t j = floorToInt64((worldZ(z) - gCanopy.z0) / 8.0);
    if (i < 0 || j < 0 || i >= CANOPY_CELLS || j >= CANOPY_CELLS) return 0.0f;
    return gCanopy.cells[j * CANOPY_CELLS + i];
}

Vec3 rolledUp(Vec3 f, float roll)
{
    float h = sqrtf32(f.x * f.x + f.z * f.z);
    Vec3 side = h > 1e-6f ? vec3(-f.z / h, 0.0f, f.x / h) : vec3(1.0f, 0.0f, 0.0f);
    Vec3 u = vec3(0.0f, cosApprox(roll), 0.0f) + sinApprox(roll) * side;
    return unitOr(u - dot3(u, f) * f, vec3(0.0f, 1.0f, 0.0f));
}

void setHandoverBlend(float tau, float q)
{
    gBlend.tau = tau;
    gBlend.q = q;
}

Vec3 handoverOffsetAt(Vec3 o, Vec3 v, float t)
{
    float eh = expApprox(-0.4f * t);
    float ev = expApprox(-t / gBlend.tau);
    return vec3((o.x + v.x * t) * eh, (o.y + v.y * t + gBlend.q * t * t) * ev, (o.z + v.z * t) * eh);
}

Vec3 handoverOffsetRate(Vec3 o, Vec3 v, float t)
{
    float eh = expApprox(-0.4f * t);
    float ev = expApprox(-t / gBlend.tau);
    float tau = gBlend.tau, q = gBlend.q;
    return vec3((v.x - 0.4f * (o.x + v.x * t)) * eh, (2.0f * q * t + v.y - (o.y + v.y * t + q * t * t) / tau) * ev,
                (v.z - 0.4f * (o.z + v.z * t)) * eh);
}

float lookDown(float clearance, float pitch)
{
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
    st->slopeFactor = 1.0f;
    st->inputYaw = st->inputPitch = st->smoothYaw = st->smoothPitch = 0.0f;
    st->avoidSteer = 0.0f;
    st->avoidSide = 0;
    st->pullingUp = false;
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
    float a = length3(evaluateRoute(s + 0.25) - evaluateRoute(s - 0.25));  // half a parameter unit
    s += (double)(dt * st->speed / maxf(2.0f * a, 0.5f));
    st->pathParam = s;
    Vec3 pos = evaluateRoute(s);

    st->sinceHandover += dt;
    float b = 0.0f;
    bool blending = st->sinceHandover < 40.0f;
    if (blending) {
        Vec3 o = handoverOffsetAt(st->handoverOffset, st->handoverVelocity, st->sinceHandover);
        pos = pos + o;
        b = length3(o);
    }

    // Faster on descents.
    float e = clampf(-(evaluateRoute(s + 0.25).y - evaluateRoute(s - 0.25).y) / maxf(a, 0.01f), 0.0f, 0.9f);
    if (dt > 0.0f) st->slopeFactor += approachShare(1.25f, dt) * (1.0f + manner.descentGain * e - st->slopeFactor);

    int64_t n = floorToInt64(s);
    float above = pos.y - requiredAltitude(n).ground;
    st->altitudeBand = above < 45.0f ? 0 : (above >= 160.0f ? 2 : 1);
    st->routeKind = (int32_t)routePoint(n).kind;
    float f = groundOrWater(pos);

    // While blending, push the camera up softly when it would come within 6 m of a safe height.
    float push = 0.0f;
    if (b > 0.3f && dt > 0.0f) {
        CanopyLookup lookup = st->canopyLookup;
        float gHere = groundWithCanopy(pos.x, pos.z, 0.0f, 0.0f, lookup);
        float g25 = groundWithCanopy(pos.x + 25.0f * st->forward.x, pos.z + 25.0f * st->forward.z, 0.0f, 0.0f, lookup);
        float g50 = groundWithCanopy(pos.x + 50.0f * st->forward.x, pos.z + 50.0f * st->forward.z, 0.0f, 0.0f, lookup);
        float m = maxf(maxf(g25, g50 - 6.0f), gHere) - 2.0f;
        if (st->sinceHandover > 1.5f * dt) m = gBlend.safeHeight + approachShare(2.2222f, dt) * (m - gBlend.safeHeight);
        gBlend.safeHeight = m;
        float t = pos.y - m;
        if (t < 6.0f) t = t > -6.0f ? (t + 6.0f) * (t + 6.0f) / 24.0f : 0.0f;
        float before = pos.y;
        pos.y += smooth01(st->sinceHandover / 1.5f) * smooth01((b - 0.3f) / 2.7f) * (m + t - pos.y);
        push = pos.y - before;
    }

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
        if (push > 0.1f && r.y < 0.0f) r.y = 0.0f;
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
