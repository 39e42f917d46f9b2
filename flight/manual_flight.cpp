// Manual flight: mouse input, the glider update with its guards, the trail, the handover that
// rebuilds the route from the camera, and the demo's random viewer.
#include "flight/manual_flight.h"
#include "flight/camera_autopilot.h"
#include "flight/flight_manner.h"
#include "flight/flight_math.h"
#include "flight/route_planner.h"
#include "flight/route_smoothing.h"
#include "world/mountain_lakes.h"
#include "world/terrain_height.h"
#include "world/world_origin.h"

// Turns mouse movements into a gliding flight and gives the camera back to the autopilot.
// mouseInput gathers movement until takeControl switches the flight record to manual; manualStep
// then moves the camera step by step, and rebuildRouteFromCamera lays a new route from the trail
// and prepares the blend onto it. All of them share the flight record, the trail ring and the
// mouse state. Trail points are world coordinates in double, while the camera is local to the
// origin block, so worldX and worldZ convert between them.
TrailRing gTrail;
MouseState gMouse = {0.0f, -1.0f, 12345u, 0.0f, 0.0f};

// Larger single movements (in pixels at 1080 lines) are cut: they carry no more meaning than
// a full turn, and must not overflow the accumulator.
static const float MAX_MOTION = 100000.0f;

// Once the ring is full, the new point replaces the oldest and count stays at TRAIL_MAX. The mask
// wraps the index correctly only while TRAIL_MAX is a power of two.
void pushTrail(double x, double z)
{
    gTrail.x[gTrail.write] = x;
    gTrail.z[gTrail.write] = z;
    gTrail.write = (gTrail.write + 1) & (TRAIL_MAX - 1);
    if (gTrail.count < TRAIL_MAX) gTrail.count++;
}

void clearTrail()
{
    gTrail.write = 0;
    gTrail.count = 0;
}

static float groundOrWater(float x, float z)
{
    Vec2 q = vec2(x, z);
    return maxf(terrainH(q, 6.0f), lakeLevel(q));
}

void mouseInput(float dx, float dy, int32_t height)
{
    if (!isFiniteF(dx) || !isFiniteF(dy)) return;
    // Movement is scaled to a picture of 1080 lines, so 100 pixels at 2160 lines count as 50.
    // Heights below 1 are taken as 1 to keep the division valid.
    float k = 1080.0f / (float)(height > 1 ? height : 1);
    dx = clampf(dx * k, -MAX_MOTION, MAX_MOTION);
    dy = clampf(dy * k, -MAX_MOTION, MAX_MOTION);
    // Movement in this span is dropped before it reaches the accumulator, so it cannot add up to a
    // takeover later.
    if (gSimTime < gMouse.ignoreUntil) return;
    if (!gFlight.manual) {
        // Small jitter decays away before it adds up to a deliberate movement.
        gMouse.accumulator = minf(gMouse.accumulator + sqrtf32(dx * dx + dy * dy), 1e6f);
        if (gMouse.accumulator < 25.0f) return;
    }
    // The movement that crosses the threshold also steers, so the gesture's last part is not lost.
    takeControl(&gFlight, dx, dy);
}

void takeControl(FlightState* st, float dx, float dy)
{
    if (!st->manual) {
        st->manual = true;
        double s = st->pathParam;
        Vec3 t = evaluateRoute(s + 0.25) - evaluateRoute(s - 0.25);
        Vec3 u = dot3(t, t) <= 1e-8f ? st->forward : t / length3(t);
        st->yaw = u.x * u.x + u.z * u.z <= 1e-6f ? -1.5707964f : atan2Approx(u.z, u.x);
        st->pitch = clampf(asinApprox(u.y), -1.2f, 1.2f);
        st->inputYaw = st->inputPitch = st->smoothYaw = st->smoothPitch = 0.0f;
        st->avoidSteer = 0.0f;
        st->avoidSide = 0;
        st->pullingUp = false;
        st->pitchOffset = lookDown(st->position.y - groundOrWater(st->position.x, st->position.z), st->pitch);
        clearTrail();
        pushTrail(worldX(st->position.x), worldZ(st->position.z));
    }
    st->inputYaw = clampf(st->inputYaw + 0.0035f * dx, -1.0f, 1.0f);
    st->inputPitch = clampf(st->inputPitch + 0.006f * dy, -1.0f, 1.0f);
    st->idleTime = 0.0f;
    st->handBackPending = false;  // the viewer flies on
}

// Walks 18 steps of 0.25 s along the turning path, 4.5 s in all, and returns the steepest angle
// from the camera up to the ground or crowns: worst over the whole path, early over the first
// second. With decay the turn dies out on the way; without it the circle is held.
ProbeResult probeAhead(const FlightState& st, float turn, bool decay)
{
    // The cosine is held at 0.5 or more, so a steep dive still probes a useful distance ahead.
    float hs = maxf(cosApprox(st.pitch), 0.5f) * st.speed;
    float heading = st.yaw;
    float x = st.position.x, z = st.position.z, travelled = 0.0f;
    ProbeResult r = {-1.2f, -1.2f};
    for (int32_t i = 0; i < 18; ++i) {
        heading += turn * 0.25f;
        float ch = cosApprox(heading), sh = sinApprox(heading);
        x += 0.25f * hs * ch;
        z += 0.25f * hs * sh;
        travelled += 0.25f * hs;
        // The offset is a vector of 8 m at right angles to the heading.
        float g = groundWithCanopy(x, z, -8.0f * sh, 8.0f * ch, st.canopyLookup);
        float angle = atan2Approx(g - st.position.y, maxf(travelled, 1.0f));
        r.worst = maxf(r.worst, angle);
        if (i < 4) r.early = maxf(r.early, angle);
        if (decay) turn *= 0.6592406f;  // fades like e^(-1.667 t)
    }
    return r;
}

bool manualStep(FlightState* st, float dt)
{
    if (!(dt > 0.0f)) return false;
    if (st->handBackPending) {
        st->handBackWaited += dt;
        if ((!st->pullingUp && !st->climbingClear) || st->handBackWaited >= 3.0f) {
            rebuildRouteFromCamera(st, true);
            return true;
        }
    }
    st->idleTime += dt;
    st->manualTime += dt;

    // A pitch impulse fades; the yaw input stays until the mouse moves back.
    st->inputPitch *= expApprox(-1.25f * dt);
    st->smoothYaw += approachShare(2.5f, dt) * (st->inputYaw - st->smoothYaw);
    st->smoothPitch += approachShare(4.0f, dt) * (st->inputPitch - st->smoothPitch);
    float e = absf(st->smoothYaw) >= 0.04f ? (st->smoothYaw - 0.04f * signf(st->smoothYaw)) * 0.7291667f : 0.0f;
    st->pitch = clampf(st->pitch - 0.9f * st->smoothPitch * dt, -1.2f, 1.2f);

    if (st->idleTime > 60.0f) {
        rebuildRouteFromCamera(st, false);
        return true;
    }

    float sf = st->speedFactor;
    st->speed += approachShare(0.6667f, dt) *
                 ((45.0f * sf + 27.0f * sf * clampf(-sinApprox(st->pitch), 0.0f, 0.9f)) * st->boost - st->speed);

    // Steer round obstacles too steep to climb, towards the side that needs less climb.
    ProbeResult probe = probeAhead(*st, e + st->avoidSteer, true);
    if (probe.worst > 0.9f) {
        float o = probeAhead(*st, -0.7f, false).worst;
        float p = probeAhead(*st, 0.7f, false).worst;
        if (st->avoidSide == 0) {
            if (minf(o, p) < probe.worst - 0.3f) st->avoidSide = o < p ? -1 : 1;
        } else if (st->avoidSide == -1) {
            if (p < o - 0.25f) st->avoidSide = 1;
        } else if (o < p - 0.25f) {
            st->avoidSide = -1;
        }
    }
    if (probe.worst < 0.5f) st->avoidSide = 0;
    st->avoidSteer += approachShare(1.6667f, dt) * (0.7f * (float)st->avoidSide - st->avoidSteer);
    float u = clampf(e + st->avoidSteer, -1.3f, 1.3f);
    st->yaw = wrapAngle(st->yaw + u * dt);

    // Pull the nose up when the ground comes close.
    float pitchBefore = st->pitch;
    if (st->pitch < probe.early) {
        if (!st->pullingUp && probe.early > st->pitch + 0.05f) st->pullUps++;
        st->pitch = minf(maxf(st->pitch, probe.early), st->pitch + 1.8f * dt);
    } else if (st->pitch < probe.worst) {
        st->pitch = minf(st->pitch + 0.35f * dt, probe.worst);
    }
    st->pullingUp = pitchBefore < probe.early;
    st->climbingClear = pitchBefore < probe.worst;

    float cp = cosApprox(st->pitch), sp = sinApprox(st->pitch);
    Vec3 pos = st->position + st->speed * dt * vec3(cp * cosApprox(st->yaw), sp, cp * sinApprox(st->yaw));

    // At least 7 m above terrain, ruins and water and 3 m above the crowns; a ceiling 900 m up.
    float f = groundOrWater(pos.x, pos.z);
    pos.y = maxf(pos.y, groundWithCanopy(pos.x, pos.z, 0.0f, 0.0f, st->canopyLookup) - 3.0f);
    if (pos.y > f + 900.0f) st->pitch = minf(st->pitch, (f + 900.0f - pos.y) * 0.01f);

    st->routeKind = (int32_t)RouteKind::Manual;
    float c = pos.y - f;
    st->minClearance = minf(st->minClearance, c);
    st->altitudeBand = c < 45.0f ? 0 : (c >= 160.0f ? 2 : 1);
    if (st->canopyLookup) {
        float k = st->canopyLookup(pos.x, pos.z);
        if (k > 0.0f) st->minCanopyClearance = minf(st->minCanopyClearance, pos.y - k);
    }

    float previous = st->vertSpeed;
    st->vertSpeed = (pos.y - st->prevY) / dt;
    st->vertAccel += approachShare(4.0f, dt) * ((st->vertSpeed - previous) / dt - st->vertAccel);
    st->prevY = pos.y;

    // The trail: a point every 4 m towards the camera's world position.
    double cx = worldX(pos.x), cz = worldZ(pos.z);
    if (gTrail.count == 0) pushTrail(cx, cz);
    for (int32_t i = 0; i < 256; ++i) {
        int32_t newest = (gTrail.write - 1) & (TRAIL_MAX - 1);
        double dx = cx - gTrail.x[newest], dz = cz - gTrail.z[newest];
        double dist = __builtin_sqrt(dx * dx + dz * dz);
        if (!(dist >= 4.0)) break;
        pushTrail(gTrail.x[newest] + 4.0 * dx / dist, gTrail.z[newest] + 4.0 * dz / dist);
    }

    float target = clampf(0.6f * atanApprox(u * st->speed / 9.81f), -0.9f, 0.9f);
    st->roll += approachShare(2.0f, dt) * (target - st->roll);

    st->pitchOffset += approachShare(0.6667f, dt) * (lookDown(c, st->pitch) - st->pitchOffset);
    cp = cosApprox(st->pitch);
    Vec3 d = unitOr(vec3(cp * cosApprox(st->yaw), sinApprox(st->pitch) - st->pitchOffset, cp * sinApprox(st->yaw)), st->forward);
    st->forward = unitOr(st->forward + approachShare(6.667f, dt) * (d - st->forward), d);
    st->up = rolledUp(st->forward, st->roll);
    st->position = pos;
    return false;
}

void placeFlight(FlightState* st, Vec3 p, float yaw, float pitch)
{
    if (!isFiniteF(yaw)) yaw = 0.0f;
    if (!isFiniteF(pitch)) pitch = 0.0f;
    st->position = p;
    st->yaw = yaw;
    st->manual = true;
    float f = groundOrWater(p.x, p.z);
    // The pitch is raised by the same offset that the view direction subtracts, so the picture
    // shows roughly the pitch asked for.
    st->pitchOffset = lookDown(p.y - f, 0.0f);
    st->pitch = clampf(st->pitchOffset + pitch, -1.2f, 1.2f);
    st->inputYaw = st->inputPitch = st->smoothYaw = st->smoothPitch = 0.0f;
    st->avoidSteer = 0.0f;
    st->avoidSide = 0;
    st->idleTime = 0.0f;
    st->roll = 0.0f;
    st->pullingUp = false;
    // The same value as in a loaded record, so the placement does not count as a recent handover.
    st->sinceHandover = 1e9f;
    clearTrail();
    pushTrail(worldX(p.x), worldZ(p.z));
    st->speed = st->speedFactor * 45.0f;
    float cp = cosApprox(st->pitch);
    st->forward = unitOr(vec3(cp * cosApprox(yaw), sinApprox(st->pitch) - st->pitchOffset, cp * sinApprox(yaw)),
                         vec3(0.0f, 0.0f, -1.0f));
    st->up = rolledUp(st->forward, 0.0f);
    // Without this the first step would read the jump to the new place as vertical speed.
    st->prevY = p.y;
    st->vertSpeed = st->vertAccel = 0.0f;
}

void placeFlightInWorld(FlightState* st, double x, float height, double z, float yaw, float pitch)
{
    if (!(x == x)) x = 0.0;
    if (!(z == z)) z = 0.0;
    if (!isFiniteF(height)) height = 0.0f;
    // Rounding to the nearest block keeps the local coordinates within half a block of the origin.
    int64_t bx = floorToInt64(x / BLOCK + 0.5), bz = floorToInt64(z / BLOCK + 0.5);
    // The origin must be set first, because placeFlight looks up the ground and the trail's world
    // position from local coordinates.
    setOriginBlock(bx, bz);
    // The block's position is subtracted in double and only the small rest becomes a float, which
    // keeps the fine digits far from the world's centre.
    placeFlight(st, vec3((float)(x - (double)bx * BLOCK), height, (float)(z - (double)bz * BLOCK)), yaw, pitch);
}

void handBack(FlightState* st)
{
    if (!st->manual) return;
    if (!st->pullingUp && !st->climbingClear) {
        rebuildRouteFromCamera(st, true);
        return;
    }
    st->handBackPending = true;
    st->handBackWaited = 0.0f;
}

void autopilotKey()
{
    handBack(&gFlight);
    gMouse.ignoreUntil = gSimTime + 10.0f;
    gMouse.accumulator = 0.0f;
}

// The direction to fly on from C: straight on unless turning saves more than 27 m of climb
// per 0.3 rad.
static Vec2 handoverDirection(const FlightState& st)
{
    // Straight on comes first and only a lower score replaces the choice, so ties go to the
    // earlier and smaller turn.
    static const float OFFSETS[7] = {0.0f, 0.3f, -0.3f, 0.6f, -0.6f, 0.9f, -0.9f};
    float best = 0.0f;
    Vec2 chosen = vec2(cosApprox(st.yaw), sinApprox(st.yaw));
    for (int32_t j = 0; j < 7; ++j) {
        Vec2 v = vec2(cosApprox(st.yaw + OFFSETS[j]), sinApprox(st.yaw + OFFSETS[j]));
        float need = 0.0f;
        for (float A = 40.0f; A <= 880.0f; A += 40.0f) {
            float g = groundOrWater(st.position.x + A * v.x, st.position.z + A * v.y);
            float r = A / maxf(st.speed, 22.5f);
            // The climb granted grows with the square of the flying time, up to 0.6 of the
            // distance: at 45 m/s, 240 m ahead grants 85 m, and 880 m ahead grants 528 m.
            float allowance = minf(3.0f * r * r, 0.6f * A);
            // need starts at 0, so a direction without obstacles gains nothing from lying lower
            // still.
            need = maxf(need, g + 10.0f - allowance - st.position.y);
        }
        float score = need + 90.0f * absf(OFFSETS[j]);
        if (j == 0 || score < best) {
            best = score;
            chosen = v;
        }
    }
    return chosen;
}

void rebuildRouteFromCamera(FlightState* st, bool shortLookAhead)
{
    st->handovers++;
    st->manual = false;
    st->handBackPending = false;

    double trailX[TRAIL_MAX], trailZ[TRAIL_MAX];
    for (int32_t i = 0; i < gTrail.count; ++i) {
        int32_t slot = (gTrail.write - gTrail.count + i) & (TRAIL_MAX - 1);
        trailX[i] = gTrail.x[slot];
        trailZ[i] = gTrail.z[slot];
    }
    Vec2 v = handoverDirection(*st);
    RouteRestart r;
    r.trailX = trailX;
    r.trailZ = trailZ;
    r.trailCount = gTrail.count;
    r.cameraX = worldX(st->position.x);
    r.cameraZ = worldZ(st->position.z);
    r.headingX = cosApprox(st->yaw);
    r.headingZ = sinApprox(st->yaw);
    r.onwardX = v.x;
    r.onwardZ = v.y;
    r.altitude = st->position.y;
    r.lookAhead = shortLookAhead ? 450.0 : 1500.0;
    st->pathParam = (double)restartRouteFromTrail(r);

    float routeSpeed = autopilotSpeed(*st);
    st->slopeFactor = clampf(st->speed / routeSpeed, 1.0f, 1.0f + flightManner().descentGain);

    // The vertical blend starts from the camera's height and vertical speed, at the pace that
    // leaves it time to climb; the horizontal blend starts with the camera's own velocity.
    // The pace is found along the camera's track with the blend at full pace; the horizontal
    // blend then starts from the route's velocity at that pace.
    double s = st->pathParam;
    float vpLen = st->slopeFactor * routeSpeed;
    Vec3 u = unitOr(evaluateRoute(s + 0.25) - evaluateRoute(s - 0.25), st->forward);
    Vec3 o = st->position - evaluateRoute(s);
    float cp = cosApprox(st->pitch);
    Vec3 own = vec3(cp * cosApprox(st->yaw) * st->speed, 0.0f, cp * sinApprox(st->yaw) * st->speed);
    Vec3 hv = own - u * vpLen + 0.4f * o;
    hv.y = 0.0f;
    st->handoverOffset = o;
    st->handoverVelocity = hv;
    st->sinceHandover = 0.0f;
    vpLen *= startHandoverBlend(*st, s, vpLen);
    hv = own - u * vpLen + 0.4f * o;
    hv.y = 0.0f;
    st->handoverOffset = o;
    st->handoverVelocity = hv;
    st->sinceHandover = 0.0f;
    // The smoothed vertical acceleration starts anew with the autopilot: what it still held were
    // the hand-flown pull-ups, not the autopilot's doing. The vertical speed carries over, so a
    // jump in it at the handover still shows.
    st->vertAccel = 0.0f;
    st->inputYaw = st->inputPitch = st->smoothYaw = st->smoothPitch = 0.0f;
    st->avoidSteer = 0.0f;
    st->avoidSide = 0;
}

void mouseFuzz(float dt)
{
    uint32_t& x = gMouse.fuzzState;
    x = 1664525u * x + 1013904223u;
    // The upper 24 bits fit a float exactly, so r lies in [0, 1) and does not round up to 1.
    float r = (float)(x >> 8) * (1.0f / 16777216.0f);
    if (r < 0.6f * dt) {  // about 0.6 new gestures per second
        x = 1664525u * x + 1013904223u;
        gMouse.fuzzX = ((float)(x >> 8) * (1.0f / 16777216.0f) - 0.5f) * 2400.0f;
        x = 1664525u * x + 1013904223u;
        // Subtracting 0.38 and not 0.5 favours positive values, which lower the nose in
        // takeControl: the range is -912 to 1488.
        gMouse.fuzzY = ((float)(x >> 8) * (1.0f / 16777216.0f) - 0.38f) * 2400.0f;
    }
    float decay = expApprox(-6.0f * dt);
    gMouse.fuzzX *= decay;
    gMouse.fuzzY *= decay;
    // A faded gesture sends nothing more, so the idle time can run on between gestures. The height
    // of 1080 makes the scale in mouseInput 1.
    if (gMouse.fuzzX * gMouse.fuzzX + gMouse.fuzzY * gMouse.fuzzY > 4.0f) mouseInput(gMouse.fuzzX * dt, gMouse.fuzzY * dt, 1080);
}
