// Bird flocks: raptors circling in a thermal, herons along the river, macaws in pairs, swarms of
// small birds and bats at dusk. Unlike the rest of the world they are not a function of place:
// a random stream seeded from the world seed spawns them ahead of the camera, and they live,
// fly, avoid the camera and fade away again. At most eight flocks exist; each bird becomes a
// 12-float record for the renderer. Drawing is the renderer's matter.
#pragma once
#include <stdint.h>
#include "world/camera_view.h"
#include "base/small_math.h"

enum {
    BIRD_RAPTORS = 0,
    BIRD_HERONS = 1,
    BIRD_MACAWS = 2,
    BIRD_SWARM = 3,
    BIRD_BATS = 4,
    BIRD_KINDS = 5,
    FLOCK_SLOTS = 8,
    FLOCK_BIRDS_MAX = 23,
    BIRD_RECORD_FLOATS = 12,  // three vec4 per bird
};

struct Bird {
    float base[3];    // raptors: circle radius, height offset, angle; others: offset (x, y, z) in the flock
    float phase;      // wing phase, radians
    float frequency;  // wing beats per second
    float amplitude;  // current flap amplitude
    float timer;      // seconds left of flapping or gliding
    float flapping;   // 1 while flapping, 0 while gliding
    float random;     // 0..1; raptors: circling direction +1 or -1
    float offset[3];  // current offset from the flock centre (x, height, z)
    float yaw, pitch, bank;
    float wing;       // wing angle
    float tip;        // wing-tip angle relative to the wing
};

struct Flock {
    bool active;
    int32_t kind;         // BIRD_...
    int32_t count;        // birds
    double x, z;          // world position of the centre, metres
    float y;              // altitude, metres
    float heading;        // radians; moves along (sin, -cos) in (x, z)
    float speed;          // m/s
    float heightOffset;   // herons: above the ground; others: relative to the camera at spawn
    Vec3 avoid;           // avoidance velocity, m/s
    float lifetime, age;  // seconds
    float outOfView;      // seconds since last seen
    float fadeOut;        // seconds of fading, negative while not fading
    float size;           // wing span scale
    float tail;           // tail length
    bool variant;         // colour variant of the renderer
    float pitch, bank;    // of the flock's motion
    float turnRate;       // radians per second in the last step
    Bird birds[FLOCK_BIRDS_MAX];
};

// The German name of a kind, as the still-shot caption prints it.
const char* birdKindName(int32_t kind);

// At the world reset: the random stream from the seed, every slot empty, 4 s to the first spawn.
void resetBirds(uint32_t seed);
// Once per simulation step (nothing happens for dt <= 0). maxFlocks comes from the quality
// preset (never more than 8); day is 1 by day and 0 at night, dusk the weight of dusk and
// darkness that brings the bats.
void updateFlocks(float dt, const CameraView& view, int32_t maxFlocks, float day, float dusk);
// The 12-float records of the birds of all active flocks in slot order, at most capacity
// records; returns how many were written.
int32_t writeBirdRecords(float* out, int32_t capacity);
// The kind name and local centre of the flock nearest to the camera (3-D); null when there is
// no flock.
const char* nearestFlock(Vec3 camera, float* distance, Vec3* position);
// Birds in view whose projected size scale * size / distance is at least 8 and that the ground
// does not hide.
int32_t countVisibleBirds(const CameraView& view, float scale);
// The eight flock slots, for reports and tests.
const Flock* flockSlots();
