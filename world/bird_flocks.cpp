// Bird flocks (processor side): spawning by place and time of day, flying, avoiding the camera,
// flapping and fading, and the records for the renderer. All state lives in one zeroed record;
// nothing is allocated.
#include "world/bird_flocks.h"
#include "world/mountain_lakes.h"
#include "world/river_profile.h"
#include "world/terrain_height.h"
#include "world/warmth.h"
#include "world/world_origin.h"


// Fixed properties of each kind. Ranges are drawn per bird (or per flock for bats, whose
// groups and swarms differ).
struct BirdKindInfo {
    const char* name;
    float lifetime;          // seconds
    float flapAmplitude;
    float wingBase;          // wing angle at rest
    float tipOffset;
    float tail;              // tail length
    float beatLo, beatHi;    // wing beats per second
    float glideLo, glideHi;  // seconds of a glide
    float flapLo, flapHi;    // seconds of flapping
};
// Rows are looked up by a flock's kind, so their order has to follow the BIRD_ constants. Where
// the two beat values are equal, every bird of the kind beats at that rate and no random number is
// drawn.
static const BirdKindInfo KINDS[BIRD_KINDS] = {
    {"Greifvoegel", 120.0f, 0.4f, 0.14f, -0.06f, 0.12f, 1.6f, 1.6f, 8.0f, 20.0f, 1.0f, 2.5f},
    {"Reiher", 60.0f, 0.6f, 0.02f, 0.0f, 0.04f, 1.9f, 2.3f, 0.8f, 1.6f, 3.0f, 7.0f},
    {"Aras", 50.0f, 0.6f, 0.06f, 0.0f, 0.45f, 3.3f, 4.0f, 0.4f, 1.0f, 2.0f, 5.0f},
    {"Schwarm", 50.0f, 0.75f, 0.06f, 0.0f, 0.16f, 8.0f, 10.0f, 0.2f, 0.4f, 0.4f, 0.8f},
    {"Fledermaeuse", 40.0f, 0.75f, 0.06f, 0.0f, 0.0f, 2.4f, 3.0f, 0.1f, 0.3f, 3.0f, 8.0f},
};

struct BirdState {
    uint32_t random;  // xorshift state, never 0
    // Counts down to the next spawn attempt. updateFlocks lowers it by rate * dt, so at rate 0.5 a
    // wait of 4 lasts 8 seconds.
    float spawnTimer;
    Flock flocks[FLOCK_SLOTS];
};
static BirdState gBirds;

const char* birdKindName(int32_t kind) { return kind >= 0 && kind < BIRD_KINDS ? KINDS[kind].name : ""; }

// Hands out the live slots, inactive ones included, so a reader has to check active before using
// an entry.
const Flock* flockSlots() { return gBirds.flocks; }

void resetBirds(uint32_t seed)
{
    gBirds = BirdState{};
    // The multiplier is odd, so different seeds give different states, and exactly one seed lands
    // on 0. The next line catches that one, because xorshift would return 0 for good from there.
    gBirds.random = 40503u + seed * 0x9E3779B1u;
    if (gBirds.random == 0u) gBirds.random = 1u;
    gBirds.spawnTimer = 4.0f;
}

// Advances the shared xorshift state and returns a number from 0 up to but not including 1. Each
// call moves the sequence on, so adding, dropping or reordering draws changes every later flock
// for the same seed.
static float birdRandom()
{
    uint32_t s = gBirds.random;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    gBirds.random = s;
    // Only the top 24 bits are used. A float holds them exactly, so the result cannot round up to
    // 1, and the integer counts drawn from it stay in their ranges.
    return (float)(s >> 8) * (1.0f / 16777216.0f);
}

static float between(float lo, float hi) { return lo + (hi - lo) * birdRandom(); }

// ---- Small helpers ----

static Vec2 flat(Vec3 a) { return vec2(a.x, a.z); }

// Heading 0 flies along -z and a quarter turn positive along +x. headingOf is the inverse, so the
// signs in both have to change together.
static Vec2 headingDirection(float h) { return vec2(sinApprox(h), -cosApprox(h)); }
static float headingOf(Vec2 d) { return atan2Approx(d.x, -d.y); }

// The surface a bird must stay above: a lake's water or the ground.
static float ground(Vec2 p) { return maxf(lakeLevel(p), terrainH(p, 4.0f)); }

static bool jungleAt(Vec2 p, float h) { return warmAt(p, h) > 0.47f; }

// Height of the canopy a flock flies over.
static float canopyAt(Vec2 p, float h) { return jungleAt(p, h) ? 52.0f : 28.0f; }

// The camera's horizontal forward direction; when it looks straight down, the up vector's.
static Vec2 horizontalForward(const CameraView& view)
{
    Vec2 f = flat(view.forward);
    if (length(f) > 1e-3f) return normalize(f);
    f = flat(view.up);
    // The last fallback keeps the result a unit vector even when forward and up both have no
    // horizontal part.
    return length(f) > 1e-3f ? normalize(f) : vec2(0.0f, -1.0f);
}

// The flocks' own view test: margin 1 is the edge of the picture.
static bool seesPoint(const CameraView& view, Vec3 p, float margin)
{
    Vec3 d = p - view.position;
    float depth = dot3(d, view.forward);
    // Rejects points behind the camera and keeps the divisions below away from zero depth.
    if (depth < 1.0f) return false;
    // Dividing by depth and half-angle tangent gives picture coordinates from -1 to 1. Spawning
    // asks for 0.8, well inside, while a living flock may drift out to 1.1 before it counts as
    // unseen.
    return absf(dot3(d, view.right) / (depth * view.tanHalfX)) < margin && absf(dot3(d, view.up) / (depth * view.tanHalfY)) < margin;
}

// The ground must stay 4 m below the straight line at seven points between the two.
static bool lineOfSight(Vec3 from, Vec3 to)
{
    // Samples lie at 1/8 to 7/8 of the way. The ends are left out, since a camera less than 4 m
    // above the ground would otherwise block its own view. Only terrain is tested, not lake water.
    for (int32_t i = 1; i <= 7; ++i) {
        Vec3 q = from + (to - from) * ((float)i / 8.0f);
        if (terrainH(flat(q), 4.0f) > q.y - 4.0f) return false;
    }
    return true;
}

// A flock's x and z are world coordinates in double precision and are converted on each use, while
// y is used as it stands.
static Vec3 flockCentre(const Flock& f) { return vec3(localFromWorldX(f.x), f.y, localFromWorldZ(f.z)); }

static Vec3 birdPosition(const Flock& f, const Bird& b)
{
    return vec3(localFromWorldX(f.x) + b.offset[0], f.y + b.offset[1], localFromWorldZ(f.z) + b.offset[2]);
}

// ---- Birds ----

static void flap(const Flock& f, Bird* b, float dt)
{
    const BirdKindInfo& k = KINDS[f.kind];
    b->timer -= dt;
    if (b->timer <= 0.0f) {
        // The flag is a float that holds 0 or 1. After the switch, the new state decides which
        // range the next duration comes from.
        b->flapping = b->flapping > 0.5f ? 0.0f : 1.0f;
        b->timer = b->flapping > 0.5f ? between(k.flapLo, k.flapHi) : between(k.glideLo, k.glideHi);
    }
    float target = b->flapping > 0.5f ? k.flapAmplitude : 0.0f;
    // Eases the beat in and out instead of switching it. The cap at 1 stops a step longer than 0.2
    // s from overshooting the target.
    b->amplitude += (target - b->amplitude) * minf(5.0f * dt, 1.0f);
    b->phase += TWO_PI_F * b->frequency * dt;
    // 320 pi is 160 whole turns, so the sines below do not jump. A phase just past 1000 continues
    // near -5.3, which keeps the float small and precise.
    if (b->phase > 1000.0f) b->phase -= 320.0f * PI_F;
    b->wing = b->amplitude * sinApprox(b->phase) + k.wingBase;
    // The tip swings half as far as the wing and trails it by 1.1 radians, which makes the wing
    // bend during a beat.
    b->tip = 0.5f * b->amplitude * sinApprox(b->phase - 1.1f) + k.tipOffset;
}

// Offsets and attitudes of the birds for the flock's current motion.
static void poseBirds(Flock* f, float dt)
{
    bool batSwarm = f->kind == BIRD_BATS && f->variant;
    float ch = cosApprox(f->heading), sh = sinApprox(f->heading);
    for (int32_t i = 0; i < f->count; ++i) {
        Bird* b = &f->birds[i];
        if (f->kind == BIRD_RAPTORS) {
            // Circling in the thermal; random holds the circling direction.
            float dir = b->random;
            // For raptors base holds radius, height and circle angle, and the angle is advanced
            // here. Speed over radius is the turning rate: 10 m/s at 25 m gives 0.4 rad/s, about
            // 16 s a round. setUpBirds never draws a radius below 25, so the division holds.
            b->base[2] += dir * f->speed / b->base[0] * dt;
            float a = b->base[2];
            b->offset[0] = b->base[0] * cosApprox(a);
            b->offset[1] = 4.0f * sinApprox(0.5f * a + (float)i) + b->base[1];
            b->offset[2] = b->base[0] * sinApprox(a);
            // The derivative of the circle position, dir * (-sin a, cos a), put through the same
            // formula as headingOf, so the bird faces along its path.
            b->yaw = atan2Approx(-dir * sinApprox(a), -dir * cosApprox(a));
            b->pitch = 0.04f;
            b->bank = 0.35f * dir;  // towards the circle's centre
        } else {
            // Each bird drifts around its place in the formation. random shifts its start within
            // the cycle, and the differing factors 1.3 and 0.9 below keep the three axes from
            // moving in step.
            float n = 6.28f * b->random + (batSwarm ? 1.6f : 0.8f) * f->age;
            Vec3 w;
            if (f->kind == BIRD_SWARM) w = vec3(2.5f * sinApprox(n), 1.2f * sinApprox(1.3f * n + 1.0f), 2.0f * cosApprox(0.9f * n));
            else if (batSwarm) w = vec3(4.0f * sinApprox(n), 2.0f * sinApprox(1.3f * n + 1.0f), 3.5f * cosApprox(0.9f * n));
            else w = vec3(0.4f * sinApprox(n), 0.3f * sinApprox(1.3f * n + 1.0f), 0.4f * cosApprox(0.9f * n));
            float lx = b->base[0] + w.x, lz = b->base[2] + w.z;
            // Turned by the heading: the flock's -z axis points where it flies.
            b->offset[0] = lx * ch - lz * sh;
            b->offset[1] = b->base[1] + w.y;
            b->offset[2] = lx * sh + lz * ch;
            b->yaw = f->heading + 0.06f * sinApprox(0.7f * n);
            b->pitch = 0.7f * f->pitch;
            b->bank = f->bank;
        }
        flap(*f, b, dt);
    }
}

// ---- Flock motion ----

static void avoidCamera(Flock* f, const CameraView& view, float dt)
{
    // Works in the camera's horizontal frame: a is the distance ahead of the camera and l the
    // distance to its right.
    Vec2 fh = horizontalForward(view);
    Vec2 rh = vec2(-fh.y, fh.x);
    Vec2 rel = vec2(localFromWorldX(f->x), localFromWorldZ(f->z)) - flat(view.position);
    float a = dot(rel, fh), l = dot(rel, rh);
    // Raptors get a wider zone because their birds circle up to 55 m from the flock's centre.
    float radius = f->kind == BIRD_RAPTORS ? 110.0f : 50.0f;
    if (a > -20.0f && a < 150.0f && absf(l) < radius) {
        // Strongest on the camera's line and close by, falling to 0 at the zone's edge. At a = 75
        // and l = 25 with radius 50 it is 0.5 * 0.5 = 0.25, a sideways push of 8.75 m/s per
        // second.
        float s = (1.0f - maxf(a, 0.0f) / 150.0f) * (1.0f - absf(l) / radius);
        float side = l >= 0.0f ? 1.0f : -1.0f;  // away from the camera's line
        f->avoid.x += s * dt * 35.0f * side * rh.x;
        f->avoid.z += s * dt * 35.0f * side * rh.y;
        // Flocks level with the camera or above, down to 5 m below it, are pushed up. Lower ones
        // are pushed down, more gently.
        f->avoid.y += f->y >= view.position.y - 5.0f ? s * dt * 12.5f : -s * dt * 7.5f;
    }
    // avoid is a velocity that builds up inside the zone and always decays, to about 37 % after 3
    // s, so a flock settles back to its own course.
    f->avoid = f->avoid * expApprox(-dt / 3.0f);
}

static void moveRaptors(Flock* f, float dt)
{
    // The centre has no flight direction of its own, so avoidance shifts it directly and the
    // circling birds move along with it.
    f->x += (double)(f->avoid.x * dt);
    f->z += (double)(f->avoid.z * dt);
    f->y += (0.6f + f->avoid.y) * dt;  // rising in the thermal
    f->y = maxf(f->y, ground(vec2(localFromWorldX(f->x), localFromWorldZ(f->z))) + 40.0f);
    f->turnRate = 0.0f;
}

static void moveFlying(Flock* f, const CameraView& view, float dt)
{
    Vec2 c = vec2(localFromWorldX(f->x), localFromWorldZ(f->z));
    float turn;
    if (f->kind == BIRD_HERONS) {
        // Steer towards the river line 50 m ahead.
        Vec2 ahead = c + 50.0f * headingDirection(f->heading);
        Vec2 target = vec2(riverX(ahead.y), ahead.y);
        // Wrapping the difference makes the flock turn the shorter way round. The limit keeps
        // river bends from causing sharp turns.
        turn = clampf(wrapAngleNearest(headingOf(target - c) - f->heading), -0.6f, 0.6f);
    } else if (f->kind == BIRD_BATS && f->variant) {
        // Two sines of different speeds give an erratic path of up to 1.8 rad/s. The count shifts
        // the first, so swarms of different size do not weave alike.
        turn = 1.1f * sinApprox((float)f->count + 2.3f * f->age) + 0.7f * sinApprox(5.1f * f->age + 1.0f);
    } else {
        turn = 0.12f * sinApprox(0.5f * f->age + 3.0f * (f->variant ? 1.0f : 0.0f) + (float)f->count);
    }
    Vec2 avoidH = vec2(f->avoid.x, f->avoid.z);
    // Small remains of avoidance are ignored. Above 1 m/s the flock also steers towards the sum of
    // its own velocity and the push.
    if (length3(f->avoid) > 1.0f) {
        Vec2 wanted = f->speed * headingDirection(f->heading) + avoidH;
        turn += clampf(2.0f * wrapAngleNearest(headingOf(wanted) - f->heading), -1.5f, 1.5f);
    }
    f->heading = wrapAngleNearest(f->heading + turn * dt);
    f->turnRate = turn;
    Vec2 dir = headingDirection(f->heading);
    // Only the part of the push along the heading adds speed. A push from ahead is dropped, so the
    // flock never slows below its own speed or flies backwards, and a sideways push acts through
    // turning alone.
    float forward = f->speed + maxf(dot(avoidH, dir), 0.0f);
    f->x += (double)(dir.x * forward * dt);
    f->z += (double)(dir.y * forward * dt);
    c = vec2(localFromWorldX(f->x), localFromWorldZ(f->z));

    // Altitude: above the ground here and 60 m ahead, herons low, the others over the canopy.
    Vec2 ahead = c + 60.0f * dir;
    float gHere = ground(c), gAhead = ground(ahead);
    // A rise ahead counts once it is more than 10 m above the ground here, so the climb starts
    // early. With 100 m here and 130 m ahead, E is 120.
    float E = maxf(gAhead - 10.0f, gHere);
    float target;
    if (f->kind == BIRD_HERONS) {
        target = E + f->heightOffset;
    } else {
        float canopy = E < 1.0f ? 0.0f : maxf(canopyAt(c, gHere), canopyAt(ahead, gAhead));
        float H = E + canopy;
        float top = H + (f->kind == BIRD_BATS ? 150.0f : 60.0f);
        // Follows the camera's height with the offset kept from spawning, but stays between 4 m
        // over the canopy and top. With E = 100 in jungle, H is 152 and a swarm stays between 156
        // and 212 m.
        target = maxf(minf(view.position.y + f->heightOffset, top), H + 4.0f);
    }
    // Closes the gap with a time constant of 1.5 s regardless of frame length, then turns the step
    // into a rate that can be limited: 3 m too low gives about 2 m/s. The division needs dt above
    // 0, which updateFlocks ensures.
    float vs = clampf((1.0f - expApprox(-2.0f * dt / 3.0f)) * (target - f->y) / dt + f->avoid.y, -4.0f, 8.0f);
    f->y += vs * dt;
    f->pitch = atan2Approx(vs, f->speed);
    // Speed times turning rate over gravity, the lean of a balanced turn for small angles: 0.3
    // rad/s at 10 m/s gives about 0.31.
    f->bank = clampf(turn * f->speed / 9.81f, -0.6f, 0.6f);
}

// The order matters: avoidance is updated first because the motion reads it, and the birds are
// posed last from the new heading, pitch and bank.
static void updateFlock(Flock* f, const CameraView& view, float dt)
{
    f->age += dt;
    avoidCamera(f, view, dt);
    if (f->kind == BIRD_RAPTORS) moveRaptors(f, dt);
    else moveFlying(f, view, dt);
    poseBirds(f, dt);
}

// ---- Spawning ----

static int32_t pickKind(float e, float hA, bool jungle, bool overRiver, float day, float dusk)
{
    float t = (1.0f - 0.8f * dusk) * day;
    // Not initialised, so each kind needs its own line below. A new kind without a weight would
    // put garbage into the sum.
    float w[BIRD_KINDS];
    w[BIRD_RAPTORS] = ((e > 80.0f ? 1.6f : 0.6f) + (hA > 120.0f ? 0.4f : 0.0f)) * t;
    w[BIRD_HERONS] = overRiver && e < 90.0f ? 0.5f * t : 0.0f;
    w[BIRD_MACAWS] = jungle ? (e >= 160.0f ? 0.3f : 1.2f) * t : 0.0f;
    w[BIRD_SWARM] = (e > 200.0f ? 0.3f : 1.0f) * (jungle ? 0.4f : 1.0f) * t;
    w[BIRD_BATS] = (e >= 250.0f ? 0.8f : 3.0f) * dusk;
    float sum = 0.0f;
    for (float x : w) sum += x;
    // Weighted draw: each kind owns a stretch of the sum as long as its weight. With raptors 0.6
    // and swarm 1.0 as the only weights, a random 0.5 gives pick 0.8, which passes the raptors and
    // leaves 0.2, inside the swarm's stretch.
    float pick = birdRandom() * sum;
    int32_t last = -1;
    for (int32_t k = 0; k < BIRD_KINDS; ++k) {
        if (w[k] <= 0.0f) continue;
        last = k;
        if (pick < w[k]) return k;
        pick -= w[k];
    }
    return last;  // rounding at the very end of the sum, or -1 when every weight is 0
}

// Fills the birds from the flock's count and variant, so both must be final before the call.
// batBeats is read only for bats.
static void setUpBirds(Flock* f, int32_t kind, float batBeats)
{
    const BirdKindInfo& k = KINDS[kind];
    float direction = 1.0f;
    // Drawn once per flock, so all its raptors circle the same way.
    if (kind == BIRD_RAPTORS) direction = birdRandom() >= 0.5f ? 1.0f : -1.0f;
    for (int32_t i = 0; i < f->count; ++i) {
        Bird* b = &f->birds[i];
        *b = Bird{};
        float fi = (float)i;
        switch (kind) {
        case BIRD_RAPTORS:
            b->base[0] = 25.0f + 30.0f * birdRandom();
            // Each raptor sits 8 m higher than the one before, scattered by up to 12 m either way.
            b->base[1] = 8.0f * fi - 12.0f + 24.0f * birdRandom();
            b->base[2] = TWO_PI_F * birdRandom();
            break;
        case BIRD_HERONS:  // in a line
            b->base[0] = 6.0f * birdRandom() - 3.0f;
            b->base[1] = 2.0f * birdRandom() - 1.0f;
            // Negative z is ahead, so the line extends forwards from bird 0. The scatter of 2 m
            // either way is less than the 7 m spacing, so birds keep their order.
            b->base[2] = 4.0f * birdRandom() - 2.0f - 7.0f * fi;
            break;
        case BIRD_MACAWS:  // in pairs side by side
            b->base[0] = (i & 1) ? 1.6f : -1.6f;
            b->base[1] = birdRandom() - 0.5f;
            // i / 2 is the pair's number, so the first pair flies at the centre. The spacing is
            // drawn for each bird, which leaves the partners of later pairs slightly staggered.
            b->base[2] = -(6.0f + 4.0f * birdRandom()) * (float)(i / 2);
            break;
        case BIRD_SWARM:
            b->base[0] = 16.0f * birdRandom() - 8.0f;
            b->base[1] = 6.0f * birdRandom() - 3.0f;
            b->base[2] = 20.0f * birdRandom() - 10.0f;
            break;
        default:
            if (!f->variant) {  // a group of bats
                b->base[0] = 12.0f * birdRandom() - 6.0f;
                b->base[1] = 4.0f * birdRandom() - 2.0f;
                b->base[2] = -(8.0f + 6.0f * birdRandom()) * fi;
            } else {
                b->base[0] = 14.0f * birdRandom() - 7.0f;
                b->base[1] = 6.0f * birdRandom() - 3.0f;
                b->base[2] = 16.0f * birdRandom() - 8.0f;
            }
        }
        b->phase = TWO_PI_F * birdRandom();
        // All bats of a flock share the rate that spawnFlock drew, since groups and swarms beat at
        // different speeds.
        if (kind == BIRD_BATS) b->frequency = batBeats;
        else if (k.beatHi > k.beatLo) b->frequency = between(k.beatLo, k.beatHi);
        else b->frequency = k.beatLo;
        // Holds two different things: the circling direction, 1 or -1, for raptors, and a position
        // in the drift cycle from 0 to 1 for the others.
        b->random = kind == BIRD_RAPTORS ? direction : birdRandom();
        b->timer = kind == BIRD_RAPTORS ? 0.5f + 11.5f * birdRandom() : 0.5f + 2.5f * birdRandom();
        b->flapping = kind == BIRD_RAPTORS ? 0.0f : 1.0f;  // raptors start gliding
        b->amplitude = b->flapping * k.flapAmplitude;
    }
}

// Tries to start a flock in the given slot at a place the camera can see. On failure it returns
// false and leaves the slot untouched.
static bool spawnFlock(Flock* f, const CameraView& view, float day, float dusk)
{
    Vec3 cam = view.position;
    float e = cam.y - ground(flat(cam));
    Vec2 fh = horizontalForward(view);
    // Terrain, climate and river are judged 200 m ahead, about where the flock may appear, rather
    // than at the camera.
    Vec2 A = flat(cam) + 200.0f * fh;
    float hA = ground(A);
    bool jungle = jungleAt(A, hA);
    bool overRiver = absf(A.x - riverX(A.y)) < riverW(A.y) + 40.0f;
    int32_t kind = pickKind(e, hA, jungle, overRiver, day, dusk);
    if (kind < 0) return false;

    Vec3 point = vec3(0.0f, 0.0f, 0.0f);
    bool found = false, jungleThere = false;
    for (int32_t attempt = 0; attempt < 6 && !found; ++attempt) {
        float u = 1.1f * birdRandom() - 0.55f, v, D;
        if (kind == BIRD_RAPTORS) v = 0.45f * birdRandom(), D = 320.0f + 200.0f * birdRandom();
        else if (kind == BIRD_HERONS) v = 0.4f * birdRandom() - 0.4f, D = 300.0f + 150.0f * birdRandom();
        else if (kind == BIRD_BATS) v = 0.05f + 0.35f * birdRandom(), D = 45.0f + 65.0f * birdRandom();
        else v = 0.6f * birdRandom() - 0.25f, D = 220.0f + 120.0f * birdRandom();
        Vec3 dir = view.forward + (view.right * (u * view.tanHalfX) + view.up * (v * view.tanHalfY));
        // dir is not a unit vector, so dividing by its length makes D the true distance from the
        // camera.
        Vec3 P = cam + dir * (D / length3(dir));
        float G = ground(flat(P));
        if (kind == BIRD_RAPTORS) {
            P.y = maxf(P.y, G + 50.0f);
        } else if (kind == BIRD_HERONS) {
            // Low over the river.
            P.x = riverX(P.z) + riverW(P.z) * (0.8f * birdRandom() - 0.4f);
            P.y = ground(flat(P)) + 3.0f + 6.0f * birdRandom();
        } else {
            // Keeps the value of the last attempt, which is the successful one because the loop
            // stops there. A swarm uses it as its variant.
            jungleThere = jungleAt(flat(P), G);
            float canopy = G < 1.0f ? 0.0f : jungleThere ? 52.0f : 28.0f;
            float lowest = G + canopy + 4.0f;
            float highest = G + canopy + (kind == BIRD_BATS ? 150.0f : 60.0f);
            P.y = P.y >= lowest ? minf(P.y, highest) : lowest;
        }
        // Tested only now, because the height and river corrections above can move the point out
        // of the picture or behind a hill.
        found = seesPoint(view, P, 0.8f) && lineOfSight(cam, P);
        point = P;
    }
    if (!found) return false;

    *f = Flock{};
    f->active = true;
    f->kind = kind;
    f->x = worldX(point.x);
    f->z = worldZ(point.z);
    f->y = point.y;
    f->lifetime = KINDS[kind].lifetime;
    f->tail = KINDS[kind].tail;
    // Negative means not fading; from 0 on it counts the seconds of the fade.
    f->fadeOut = -1.0f;
    // Flying across the picture: a flock right of the centre heads left, and the other way.
    float L = dot3(point - cam, view.right) > 0.0f ? 1.0f : -1.0f;
    // Heading of the sideways vector that points back across the view. With the camera along -z
    // and the flock on the right, this is atan2(-1, 0), minus a quarter turn, which flies left.
    float across = atan2Approx(L * fh.y, L * fh.x);
    float batBeats = 0.0f;
    switch (kind) {
    case BIRD_RAPTORS:
        // Gives 2 to 5. The factor 3.5 makes the largest count half as likely as the others, and
        // the counts below work the same way.
        f->count = 2 + (int32_t)(3.5f * birdRandom());
        f->speed = 10.0f + 3.0f * birdRandom();
        f->size = 2.1f + 0.7f * birdRandom();
        f->variant = birdRandom() >= 0.6f;
        break;
    case BIRD_HERONS: {
        // Along the river, first the way the camera looks, then mostly turned towards it.
        Vec2 t = normalize(vec2(riverDX(point.z), 1.0f));
        if (dot(t, fh) < 0.0f) t = vec2(-t.x, -t.y);
        f->heading = headingOf(t);
        if (!(birdRandom() >= 0.6f)) f->heading = wrapAngleNearest(f->heading + PI_F);
        f->count = 1 + (int32_t)(2.6f * birdRandom());
        f->speed = 8.5f + 2.5f * birdRandom();
        f->size = 1.6f + 0.3f * birdRandom();
        break;
    }
    case BIRD_BATS:
        f->heading = wrapAngleNearest(across + 1.2f * birdRandom() - 0.6f);
        if (birdRandom() < 0.65f) {
            f->count = 1 + (int32_t)(3.5f * birdRandom());
            f->speed = 7.0f + 2.0f * birdRandom();
            f->size = 1.15f + 0.3f * birdRandom();
            batBeats = 2.4f + 0.6f * birdRandom();
        } else {
            f->variant = true;  // a swarm
            f->count = 3 + (int32_t)(6.0f * birdRandom());
            f->speed = 6.0f + 2.5f * birdRandom();
            f->size = 0.32f + 0.13f * birdRandom();
            batBeats = 9.0f + 3.0f * birdRandom();
        }
        break;
    default:
        f->heading = wrapAngleNearest(across + 0.9f * birdRandom() - 0.45f);
        if (kind == BIRD_SWARM) {
            f->count = 10 + (int32_t)(14.0f * birdRandom());
            f->speed = 10.0f + 3.0f * birdRandom();
            f->size = 0.45f + 0.15f * birdRandom();
            f->variant = jungleThere;
        } else {
            // Always even, 2, 4 or 6, so that each macaw has a partner.
            f->count = 2 + 2 * (int32_t)(2.4f * birdRandom());
            f->speed = 12.0f + 3.0f * birdRandom();
            f->size = 1.05f + 0.2f * birdRandom();
            f->variant = birdRandom() >= 0.6f;
        }
    }
    // The birds live in a fixed array, so the count must be capped before setUpBirds writes to it.
    if (f->count > FLOCK_BIRDS_MAX) f->count = FLOCK_BIRDS_MAX;
    setUpBirds(f, kind, batBeats);
    // moveFlying reads the offset by the same rule: herons above ground or water, the other flying
    // kinds relative to the camera.
    f->heightOffset = kind == BIRD_HERONS ? point.y - ground(flat(point)) : point.y - cam.y;
    // A zero step changes no timers or angles but fills in offsets and wing positions, so the
    // flock can be drawn before its first update.
    poseBirds(f, 0.0f);
    return true;
}

// ---- Manager ----

void updateFlocks(float dt, const CameraView& view, int32_t maxFlocks, float day, float dusk)
{
    // Written this way round so that NaN is turned away along with zero and negative steps.
    if (!(dt > 0.0f)) return;
    int32_t active = 0;
    for (Flock& f : gBirds.flocks) {
        if (!f.active) continue;
        updateFlock(&f, view, dt);
        Vec3 centre = flockCentre(f);
        if (seesPoint(view, centre, 1.1f)) {
            f.outOfView = 0.0f;
        } else if ((f.outOfView += dt) > 2.5f) {
            f.active = false;  // gone out of sight: removed at once
            continue;
        }
        // Starts the fade only once; a flock that is already fading keeps its count.
        if (f.fadeOut < 0.0f && (f.age > f.lifetime || length3(centre - view.position) > 1200.0f)) f.fadeOut = 0.0f;
        // The 2.5 s match visibility, where 0.4 * 2.5 = 1 means fully faded, so the slot is freed
        // just as nothing is left to see.
        if (f.fadeOut >= 0.0f && (f.fadeOut += dt) > 2.5f) {
            f.active = false;
            continue;
        }
        ++active;
    }
    // 1 in full day or full dusk and 0 when both are 0, which stops the timer.
    float rate = maxf((1.0f - dusk / 2.0f) * day, dusk);
    gBirds.spawnTimer -= rate * dt;
    int32_t allowed = maxFlocks < FLOCK_SLOTS ? maxFlocks : FLOCK_SLOTS;
    // The timer keeps falling while there is no room or too little light, so a flock may appear as
    // soon as the other conditions hold.
    if (gBirds.spawnTimer <= 0.0f && active < allowed && rate > 0.3f) {
        Flock* slot = nullptr;
        for (Flock& f : gBirds.flocks)
            if (!f.active && !slot) slot = &f;
        // A failed attempt is repeated after a short wait, by when the view may have changed.
        if (slot && spawnFlock(slot, view, day, dusk)) gBirds.spawnTimer = 3.1f + 3.9f * birdRandom();
        else gBirds.spawnTimer = 0.4f;
    }
}

static float visibility(const Flock& f)
{
    float v = smoothstep(0.0f, 1.0f, 0.4f * f.age);
    if (f.fadeOut >= 0.0f) v *= 1.0f - smoothstep(0.0f, 1.0f, 0.4f * f.fadeOut);
    return v;
}

// Writes one record per bird of the active flocks and returns how many. out needs room for
// capacity * BIRD_RECORD_FLOATS floats; birds beyond the capacity are dropped.
int32_t writeBirdRecords(float* out, int32_t capacity)
{
    int32_t n = 0;
    for (const Flock& f : gBirds.flocks) {
        if (!f.active) continue;
        // Packs two values into one float: the whole part is the kind, the fraction the
        // visibility. The factor 0.99 keeps a fully visible flock of kind 3 at 3.99 instead of
        // turning it into kind 4.
        float kind = (float)f.kind + 0.99f * visibility(f);
        for (int32_t i = 0; i < f.count && n < capacity; ++i, ++n) {
            const Bird& b = f.birds[i];
            Vec3 p = birdPosition(f, b);
            float* r = out + n * BIRD_RECORD_FLOATS;
            r[0] = p.x, r[1] = p.y, r[2] = p.z, r[3] = b.yaw;
            r[4] = f.size, r[5] = b.wing, r[6] = b.tip, r[7] = kind;
            r[8] = b.pitch, r[9] = b.bank, r[10] = f.variant ? 1.0f : 0.0f, r[11] = f.tail;
        }
    }
    return n;
}

// Returns the kind's name and fills both outputs, or returns nullptr and leaves them unset when no
// flock is active.
const char* nearestFlock(Vec3 camera, float* distance, Vec3* position)
{
    const Flock* best = nullptr;
    float bestDistance = 0.0f;
    for (const Flock& f : gBirds.flocks) {
        if (!f.active) continue;
        float d = length3(flockCentre(f) - camera);
        if (!best || d < bestDistance) best = &f, bestDistance = d;
    }
    if (!best) return nullptr;
    *distance = bestDistance;
    *position = flockCentre(*best);
    return KINDS[best->kind].name;
}

int32_t countVisibleBirds(const CameraView& view, float scale)
{
    int32_t n = 0;
    for (const Flock& f : gBirds.flocks) {
        if (!f.active) continue;
        for (int32_t i = 0; i < f.count; ++i) {
            Vec3 p = birdPosition(f, f.birds[i]);
            float d = length3(p - view.position);
            // A bird counts only if scale * size / distance is at least 8. Multiplied out, it
            // needs no division at distance 0. With scale 1000 and size 0.5 the limit is 62.5 m.
            if (!seesPoint(view, p, 1.0f) || scale * f.size < 8.0f * d) continue;
            // Comes last because it samples the terrain up to seven times per bird.
            if (lineOfSight(view.position, p)) ++n;
        }
    }
    return n;
}
