// The simulation step and the state it keeps between steps: the clock, the demo director, the
// visibility statistics and the music's view of the flight.
#include "flight/simulation_step.h"
#include "flight/camera_autopilot.h"
#include "flight/flight_math.h"
#include "flight/manual_flight.h"
#include "flight/route_planner.h"
#include "flight/route_smoothing.h"
#include "world/day_clock.h"
#include "world/bird_flocks.h"
#include "world/mountain_lakes.h"
#include "world/river_profile.h"
#include "world/ruins.h"
#include "world/terrain_height.h"
#include "world/stream_meshes.h"
#include "world/warmth.h"
#include "world/waterfalls.h"
#include "world/world_origin.h"

FlightState gFlight = loadedFlightState();
float gSimTime;
// The clock is summed in double and published as the float T: summing 1/60 s into a float would
// drift within hours and stop advancing altogether after about six days of screensaver.
static double gClock;
static SimulationSettings gSimSettings = {false, 8, nullptr, nullptr};
static bool gGathering;
VisibilityStats gVisibility;
MusicFeed gMusicFeed = {0.0f, 0.0f, false, 0, 0.0f, -1, 0.0f, 0.0f, 0.0f, 0.0f};

// The flight states the music knows.
enum { STATE_VALLEY = 0, STATE_CLIMB = 1, STATE_RIDGE = 2, STATE_DIVE = 3, STATE_MID = 4 };

static float gTanH, gTanV;
static int32_t gRepairs;

void setViewTangents(float horizontal, float vertical)
{
    gTanH = horizontal;
    gTanV = vertical;
}

CameraView currentCameraView(const FlightState& st) { return makeCameraView(st.position, st.forward, st.up, gTanH, gTanV); }

int32_t cameraRepairs() { return gRepairs; }

void easeBoost(bool held, float seconds)
{
    float k = held ? -2.060993f : -1.2022458f;
    float target = held ? 2.5f : 1.0f;
    gFlight.boost += (1.0f - exp2Approx(k * seconds)) * (target - gFlight.boost);
}

void speedByWheel(float notches)
{
    float s = (notches * 0.08f + 1.0f) * gFlight.speedFactor;
    gFlight.speedFactor = s < 0.35f ? 0.35f : s > 2.2f ? 2.2f : s;
}

void setSpeedFactor(float factor) { gFlight.speedFactor = factor; }

void setBoost(float boost) { gFlight.boost = boost; }

void setCameraView(Vec3 position, Vec3 forward, Vec3 up)
{
    gFlight.position = position;
    gFlight.forward = forward;
    gFlight.up = up;
}

void setFieldOfView(float degrees) { gFlight.fovDeg = degrees; }

void configureSimulation(const SimulationSettings& settings)
{
    gSimSettings = settings;
    gGathering = false;
}

void startVisibilityGathering()
{
    gVisibility = VisibilityStats{};
    gGathering = true;
}

bool gatheringVisibility() { return gGathering; }

void setSimulationTime(float t)
{
    gClock = (double)t;
    gSimTime = t;
}

static void gatherVisibility(const CameraView& view)
{
    int64_t step = gVisibility.steps++;
    if (step % 6 != 0) return;
    gVisibility.samples++;
    int32_t birds = countVisibleBirds(view, 1080.0f / (2.0f * view.tanHalfY));
    gVisibility.birdsSummed += birds;
    if (birds > 0) gVisibility.samplesWithBirds++;

    // A fall counts by its middle, half the drop below the lip.
    FallEntry falls[FALL_TABLE_MAX];
    int32_t n = gatherFalls(vec2(view.position.x, view.position.z), 1000.0f, 12, falls);
    bool fallSeen = false, valleyFallSeen = false;
    for (int32_t i = 0; i < n; ++i) {
        const FallEntry& f = falls[i];
        if (!inView(view, vec3(f.lipX, f.lipY - 0.5f * f.drop, f.lipZ), 900.0f)) continue;
        fallSeen = true;
        if (f.kind == 1.0f) valleyFallSeen = true;
    }
    // The cascades of lake outflows count only when no fall is in view.
    if (!fallSeen) {
        Vec3 cascades[16];
        int32_t c = copyCascades(cascades, 16);
        for (int32_t i = 0; i < c && !fallSeen; ++i) fallSeen = inView(view, cascades[i], 900.0f);
    }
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
    if (m.smoothedVertSpeed > 12.0f) wanted = STATE_CLIMB;
    else if (m.smoothedVertSpeed < -14.0f) wanted = STATE_DIVE;
    else wanted = st.altitudeBand == 2 ? STATE_RIDGE : (st.altitudeBand == 1 ? STATE_MID : STATE_VALLEY);
    m.stateTime += dt;
    if (wanted != m.state) {
        // Climb and dive take over after 2 s in the current state, the calmer states after 6 s.
        float hold = (wanted == STATE_CLIMB || wanted == STATE_DIVE) ? 2.0f : 6.0f;
        if (m.stateTime > hold) {
            m.state = wanted;
            m.stateTime = 0.0f;
        }
    }
    if (!gSimSettings.musicState) return;
    if (m.state != m.sentState) {
        gSimSettings.musicState(m.state);
        m.sentState = m.state;
    }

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
    if (gSimSettings.musicParameters) gSimSettings.musicParameters(m.hour, m.closeness, m.jungle, m.height);
}

// The river valley moves with the origin's x block, so after a move across x the ground under
// the camera can be another: lift the camera to the floor of its mode at once (the move is not
// flight, so the vertical speed does not see it).
static void floorAfterOriginMove(FlightState* st)
{
    Vec2 p = vec2(st->position.x, st->position.z);
    float floor = st->manual ? groundWithCanopy(p.x, p.y, 0.0f, 0.0f, st->canopyLookup) - 3.0f
                             : maxf(terrainH(p, 6.0f), lakeLevel(p)) + 5.0f;
    if (st->position.y >= floor) return;
    st->prevY += floor - st->position.y;
    st->position.y = floor;
    st->originLifts++;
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

    gClock += (double)dt;
    gSimTime = (float)gClock;
    gMouse.accumulator *= expApprox(-3.333f * dt);

    // The demo plays the viewer for 20 s of every 45 s and hands back 4 s later.
    if (gSimSettings.mouseFuzz && gClock > 8.0) {
        double d = gClock - 8.0;
        float c = (float)(d - 45.0 * floorD(d / 45.0));
        if (c < 20.0f) mouseFuzz(dt);
        if (c >= 24.0f && c - dt < 24.0f) handBack(st);
    }

    SkyState sky = skyState(gSimTime);
    st->sunElevation = sky.night > 0.5f ? -20.0f : asinApprox(sky.sunDir.y) * 57.29578f;

    FlightState before = *st;
    setPlannerSunElevation(st->sunElevation);
    if (!st->manual || manualStep(st, dt)) updateCamera(st, dt);
    if (!cameraFinite(*st)) {
        // Never hand a broken camera on: keep the last good one.
        *st = before;
        gRepairs++;
    }
    if (recentre(&st->position.x, &st->position.z)) floorAfterOriginMove(st);

    CameraView view = currentCameraView(*st);
    updateFlocks(dt, view, gSimSettings.maxFlocks, 1.0f - sky.night, maxf(0.6f * sky.fireflies, sky.sunset));
    if (gGathering) gatherVisibility(view);
    updateMusicFeed(*st, dt);
}
