// The simulation step and the state it keeps between steps: the clock, the demo director, the
// visibility statistics and the music's view of the flight.
#include "flight/simulation_step.h"
#include "flight/camera_autopilot.h"
#include "flight/feature_queries.h"
#include "flight/flight_math.h"
#include "flight/manual_flight.h"
#include "renderer/day_clock.h"
#include "world/river_profile.h"
#include "world/ruins.h"
#include "world/terrain_height.h"
#include "world/warmth.h"
#include "world/world_origin.h"

FlightState gFlight = loadedFlightState();
float gSimTime;
SimulationSettings gSimSettings = {false, 8, false, false};
VisibilityStats gVisibility;
MusicFeed gMusicFeed = {0.0f, 0.0f, false, MUSIC_VALLEY, 0.0f, -1, 0.0f, 0.0f, 0.0f, 0.0f};

static float gTanH, gTanV;
static int32_t gRepairs;

void setViewTangents(float horizontal, float vertical)
{
    gTanH = horizontal;
    gTanV = vertical;
}

CameraView currentCameraView(const FlightState& st)
{
    CameraView v;
    v.position = st.position;
    v.forward = st.forward;
    v.up = st.up;
    v.right = unitOr(cross3(st.forward, st.up), vec3(1.0f, 0.0f, 0.0f));
    bool published = gTanH > 0.0f && gTanV > 0.0f;
    v.tanHalfH = published ? gTanH : 1.29f;
    v.tanHalfV = published ? gTanV : 0.73f;
    return v;
}

int32_t cameraRepairs() { return gRepairs; }

static void gatherVisibility(const CameraView& view)
{
    int64_t step = gVisibility.steps++;
    if (step % 6 != 0) return;
    gVisibility.samples++;
    int32_t birds = visibleBirds(view, 1080.0f / (2.0f * view.tanHalfV));
    gVisibility.birdsSummed += birds;
    if (birds > 0) gVisibility.samplesWithBirds++;

    Vec3 points[VIEW_POINTS_MAX];
    bool valleyEnd[VIEW_POINTS_MAX];
    int32_t falls = 0;
    int32_t n = waterfallViewPoints(view.position, points, valleyEnd, &falls);
    bool fallSeen = false, valleyFallSeen = false;
    for (int32_t i = 0; i < falls; ++i) {
        if (!inView(view, points[i], 900.0f)) continue;
        fallSeen = true;
        if (valleyEnd[i]) valleyFallSeen = true;
    }
    // The cascades of lake outflows count only when no fall is in view.
    for (int32_t i = falls; i < n && !fallSeen; ++i) fallSeen = inView(view, points[i], 900.0f);
    if (fallSeen) gVisibility.samplesWithFall++;
    if (valleyFallSeen) gVisibility.samplesWithValleyFall++;

    Vec3 ruin;
    float radius;
    if (nearestRuin(view.position.x, view.position.z, &ruin, &radius) && inView(view, ruin, 450.0f))
        gVisibility.samplesWithRuin++;
}

static void updateMusicFeed(const FlightState& st, float dt)
{
    MusicFeed& m = gMusicFeed;
    float y = st.position.y;
    if (dt > 0.0f && m.haveLastY) m.smoothedVertSpeed += approachShare(0.6667f, dt) * ((y - m.lastY) / dt - m.smoothedVertSpeed);
    m.lastY = y;
    m.haveLastY = true;

    int32_t wanted;
    if (m.smoothedVertSpeed > 12.0f) wanted = MUSIC_CLIMB;
    else if (m.smoothedVertSpeed < -14.0f) wanted = MUSIC_DIVE;
    else wanted = st.altitudeBand == 2 ? MUSIC_RIDGE : (st.altitudeBand == 1 ? MUSIC_MID : MUSIC_VALLEY);
    m.stateTime += dt;
    if (wanted != m.state) {
        // Climb and dive take over after 2 s in the current state, the calmer states after 6 s.
        float hold = (wanted == MUSIC_CLIMB || wanted == MUSIC_DIVE) ? 2.0f : 6.0f;
        if (m.stateTime > hold) {
            m.state = wanted;
            m.stateTime = 0.0f;
        }
    }
    if (!gSimSettings.music) return;

    m.hour = hourFromPhase(dayPhase(gSimTime));
    Vec2 p = vec2(st.position.x, st.position.z);
    float ground = maxf(terrainH(p, 4.0f), 0.0f);
    float nearRuin = 1.0f - smooth01((nearestRuinDistance(p.x, p.y) - 60.0f) / 390.0f);
    float low = 1.0f - smooth01((y - 25.0f) / 115.0f);
    float overRiver = 1.0f - smooth01((absf(p.x - riverX(p.y)) - riverW(p.y) - 10.0f) / 130.0f);
    m.closeness = maxf(nearRuin, low * overRiver);
    float towards = warmAt(p, ground) > 0.47f ? 1.0f : 0.0f;
    m.jungle += minf(0.2f * dt, 1.0f) * (towards - m.jungle);
    m.height = y - ground;
}

static bool cameraFinite(const FlightState& st)
{
    return isFinite3(st.position) && isFinite3(st.forward) && isFinite3(st.up) && isFiniteF(st.roll) &&
           isFiniteF((float)st.pathParam) && isFiniteF(st.speed);
}

void simulationStep(float dt)
{
    if (!(dt >= 0.0f)) dt = 0.0f;
    FlightState* st = &gFlight;
    // The user's factors come from options, settings and the wheel: keep them in their ranges.
    st->speedFactor = isFiniteF(st->speedFactor) ? clampf(st->speedFactor, 0.3f, 2.2f) : 1.0f;
    st->boost = isFiniteF(st->boost) ? clampf(st->boost, 1.0f, 2.5f) : 1.0f;

    gSimTime += dt;
    gMouse.accumulator *= expApprox(-3.333f * dt);

    // The demo plays the viewer for 20 s of every 45 s and hands back 4 s later.
    if (gSimSettings.mouseFuzz && gSimTime > 8.0f) {
        float d = gSimTime - 8.0f;
        float c = d - 45.0f * floorApprox(d / 45.0f);
        if (c < 20.0f) mouseFuzz(dt);
        if (c >= 24.0f && c - dt < 24.0f) handBack(st);
    }

    SkyState sky = skyState(gSimTime);
    st->sunElevation = sky.night > 0.5f ? -20.0f : asinApprox(sky.sunDir.y) * 57.29578f;

    FlightState before = *st;
    updateCamera(st, dt);
    if (!cameraFinite(*st)) {
        // Never hand a broken camera on: keep the last good one.
        *st = before;
        gRepairs++;
    }
    recentre(&st->position.x, &st->position.z);

    CameraView view = currentCameraView(*st);
    stepFlocks(dt, view, gSimSettings.maxFlocks, 1.0f - sky.night, maxf(0.6f * sky.fireflies, sky.sunset));
    if (gSimSettings.gatherVisibility) gatherVisibility(view);
    updateMusicFeed(*st, dt);
}
