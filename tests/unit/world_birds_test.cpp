// Bird flocks: the camera view test, spawning rules by time of day, height and slot limits,
// fading in and out, removal out of sight, and the renderer's records in slot order.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <algorithm>
#include "world/bird_flocks.h"
#include "world/camera_view.h"
#include "world/river_profile.h"
#include "world/terrain_height.h"
#include "world/world_origin.h"

static const float DT = 1.0f / 60.0f;

// A level camera at p looking at target.
static CameraView lookAt(Vec3 p, Vec3 target, float tanX = 1.29f, float tanY = 0.73f)
{
    Vec3 f = normalize3(vec3(target.x - p.x, target.y - p.y, target.z - p.z));
    Vec3 right = normalize3(cross3(f, vec3(0.0f, 1.0f, 0.0f)));
    return makeCameraView(p, f, cross3(right, f), tanX, tanY);
}

// A camera `height` m above the river at local z, looking down the river (towards -z).
static CameraView overRiver(float z, float height)
{
    Vec3 p = vec3(riverX(z), fmaxf(terrainH(vec2(riverX(z), z), 4.0f), 0.0f) + height, z);
    Vec3 ahead = vec3(riverX(z - 300.0f), p.y, z - 300.0f);
    return lookAt(p, ahead);
}

static int activeFlocks()
{
    int n = 0;
    for (int i = 0; i < FLOCK_SLOTS; ++i) n += flockSlots()[i].active;
    return n;
}

static Vec3 centreOf(const Flock& f) { return vec3(localFromWorldX(f.x), f.y, localFromWorldZ(f.z)); }

TEST(CameraView, InViewTable)
{
    CameraView v = makeCameraView(vec3(10.0f, 20.0f, 30.0f), vec3(0.0f, 0.0f, -1.0f), vec3(0.0f, 1.0f, 0.0f), 0.5f, 0.25f);
    EXPECT_FLOAT_EQ(v.right.x, 1.0f);
    struct Case {
        Vec3 p;
        float maxDist;
        bool expected;
    } cases[] = {
        {{10.0f, 20.0f, 0.0f}, 900.0f, true},      // straight ahead
        {{10.0f, 20.0f, 60.0f}, 900.0f, false},    // behind
        {{10.0f, 20.0f, 29.0f}, 900.0f, false},    // exactly 1 m deep
        {{10.0f, 20.0f, 28.9f}, 900.0f, true},     // just deeper
        {{10.0f, 20.0f, -870.0f}, 900.0f, false},  // beyond the distance
        {{14.9f, 20.0f, 20.0f}, 900.0f, true},     // inside the right edge (10 m deep, 5 m across)
        {{15.0f, 20.0f, 20.0f}, 900.0f, false},    // on it
        {{10.0f, 22.6f, 20.0f}, 900.0f, false},    // above the top edge
        {{10.0f, 17.6f, 20.0f}, 900.0f, true},     // inside the bottom edge
    };
    for (const Case& c : cases) EXPECT_EQ(inView(v, c.p, c.maxDist), c.expected) << c.p.x << " " << c.p.y << " " << c.p.z;
    // Before the renderer has published its field of view the defaults stand in.
    CameraView d = makeCameraView(vec3(0.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, -1.0f), vec3(0.0f, 1.0f, 0.0f), 0.0f, -1.0f);
    EXPECT_EQ(d.tanHalfX, 1.29f);
    EXPECT_EQ(d.tanHalfY, 0.73f);
}

TEST(Birds, SpawnRateAndSlotLimits)
{
    resetWorld(11u);
    struct Case {
        float day, dusk;
        int32_t maxFlocks;
        bool spawns;
    } cases[] = {
        {0.3f, 0.0f, 5, false},   // rate 0.3 is not enough
        {0.0f, 0.0f, 5, false},   // full night without dusk
        {0.0f, 0.31f, 5, true},   // bats in the dark
        {1.0f, 0.0f, 0, false},   // the preset allows none
        {1.0f, 0.0f, 5, true},
    };
    for (const Case& c : cases) {
        resetBirds(11u);
        bool spawned = false;
        for (int s = 0; s < 60 * 60 && !spawned; ++s) {
            updateFlocks(DT, overRiver(0.0f, 40.0f), c.maxFlocks, c.day, c.dusk);
            spawned = activeFlocks() > 0;
        }
        EXPECT_EQ(spawned, c.spawns) << c.day << " " << c.dusk << " " << c.maxFlocks;
    }
    // Darkness brings only bats.
    resetBirds(12u);
    for (int s = 0; s < 60 * 30; ++s) {
        updateFlocks(DT, overRiver(0.0f, 40.0f), 5, 0.0f, 1.0f);
        for (int i = 0; i < FLOCK_SLOTS; ++i)
            if (flockSlots()[i].active) {
                EXPECT_EQ(flockSlots()[i].kind, BIRD_BATS);
            }
    }
    // A view so wide that nothing leaves it: flocks pile up to eight whatever the preset says.
    resetBirds(13u);
    CameraView wide = overRiver(0.0f, 60.0f);
    wide.tanHalfX = wide.tanHalfY = 200.0f;
    int most = 0;
    for (int s = 0; s < 60 * 90; ++s) {
        updateFlocks(DT, wide, 20, 1.0f, 0.0f);
        most = std::max(most, activeFlocks());
    }
    EXPECT_EQ(most, 8);
    resetBirds(13u);
    most = 0;
    for (int s = 0; s < 60 * 90; ++s) {
        updateFlocks(DT, wide, 3, 1.0f, 0.0f);
        most = std::max(most, activeFlocks());
    }
    EXPECT_EQ(most, 3);
}

TEST(Birds, HeronsOnlyLowOverTheRiver)
{
    resetWorld(21u);
    int heronsLow = 0, heronsHigh = 0, high = 0;
    for (uint32_t seed = 0; seed < 6; ++seed) {
        resetBirds(seed);
        for (int s = 0; s < 60 * 120; ++s) {
            updateFlocks(DT, overRiver(0.0f, 20.0f), 5, 1.0f, 0.0f);
            for (int i = 0; i < FLOCK_SLOTS; ++i)
                heronsLow += flockSlots()[i].active && flockSlots()[i].kind == BIRD_HERONS && flockSlots()[i].age == DT;
        }
        resetBirds(seed);
        for (int s = 0; s < 60 * 120; ++s) {
            updateFlocks(DT, overRiver(0.0f, 95.0f), 5, 1.0f, 0.0f);
            for (int i = 0; i < FLOCK_SLOTS; ++i) {
                const Flock& f = flockSlots()[i];
                if (!f.active || f.age != DT) continue;
                ++high;
                heronsHigh += f.kind == BIRD_HERONS;
            }
        }
    }
    EXPECT_GT(heronsLow, 3);
    EXPECT_GT(high, 20);
    EXPECT_EQ(heronsHigh, 0);
}

// Spawns one flock of any kind with a camera over the river; returns its slot.
static int spawnOne(uint32_t seed, float day, float dusk)
{
    resetBirds(seed);
    for (int s = 0; s < 60 * 30; ++s) {
        updateFlocks(DT, overRiver(0.0f, 40.0f), 1, day, dusk);
        for (int i = 0; i < FLOCK_SLOTS; ++i)
            if (flockSlots()[i].active) return i;
    }
    return -1;
}

// The visibility the record carries: its kind's fraction over 0.99.
static float recordVisibility(int slot)
{
    static float records[200 * BIRD_RECORD_FLOATS];
    int32_t n = writeBirdRecords(records, 200);
    int32_t at = 0;
    for (int i = 0; i < slot; ++i)
        if (flockSlots()[i].active) at += flockSlots()[i].count;
    EXPECT_LT(at, n);
    float v = records[at * BIRD_RECORD_FLOATS + 7];
    return (v - floorf(v)) / 0.99f;
}

TEST(Birds, FlockSeenThroughoutLivesItsLifetimeAndFades)
{
    resetWorld(31u);
    const float lifetimes[BIRD_KINDS] = {120.0f, 60.0f, 50.0f, 50.0f, 40.0f};
    int followed = 0, lifetimesEnded = 0;
    for (uint32_t seed = 1; seed < 40 && followed < 6; ++seed) {
        int slot = spawnOne(seed, seed % 4 == 0 ? 0.0f : 1.0f, seed % 4 == 0 ? 1.0f : 0.0f);
        ASSERT_GE(slot, 0);
        const Flock& f = flockSlots()[slot];
        EXPECT_NEAR(recordVisibility(slot), 0.0f, 0.02f);
        float fadeStart = -1.0f, lastVisibility = 1.0f;
        bool halfIn = false;
        Vec3 camera = overRiver(0.0f, 40.0f).position;
        // The camera keeps the flock in the middle of the picture; no other flock may come.
        for (int s = 0; s < 60 * 200 && f.active; ++s) {
            Vec3 c = centreOf(f);
            float age = f.age;
            updateFlocks(DT, lookAt(camera, c), 0, 1.0f, 0.0f);
            if (!f.active) {
                ASSERT_GE(fadeStart, 0.0f) << "removed without fading, seed " << seed;
                EXPECT_NEAR(age + DT - fadeStart, 2.5f, 2.0f * DT) << "seed " << seed;
                break;
            }
            float v = recordVisibility(slot);
            if (f.age > 1.25f - DT / 2 && f.age < 1.25f + DT / 2) {
                EXPECT_NEAR(v, 0.5f, 0.02f);  // half faded in after 1.25 s
                halfIn = true;
            }
            if (fadeStart < 0.0f && f.fadeOut >= 0.0f) {
                fadeStart = f.age - f.fadeOut;
                bool far = sqrtf((c.x - camera.x) * (c.x - camera.x) + (c.y - camera.y) * (c.y - camera.y) +
                                 (c.z - camera.z) * (c.z - camera.z)) > 1150.0f;
                bool aged = fabsf(fadeStart - lifetimes[f.kind]) < 2.0f * DT;
                EXPECT_TRUE(far || aged) << "seed " << seed << " kind " << f.kind;
                lifetimesEnded += aged;
            }
            if (fadeStart >= 0.0f) {
                EXPECT_LE(v, lastVisibility + 1e-6f);
                lastVisibility = v;
            }
        }
        EXPECT_TRUE(halfIn);
        EXPECT_FALSE(f.active);
        ++followed;
    }
    EXPECT_EQ(followed, 6);
    EXPECT_GT(lifetimesEnded, 1);
}

TEST(Birds, FlockNeverSeenIsRemovedAfterTwoAndAHalfSeconds)
{
    resetWorld(41u);
    for (uint32_t seed = 1; seed < 6; ++seed) {
        int slot = spawnOne(seed, 1.0f, 0.0f);
        ASSERT_GE(slot, 0);
        const Flock& f = flockSlots()[slot];
        CameraView away = overRiver(0.0f, 40.0f);
        away.forward = vec3(-away.forward.x, -away.forward.y, -away.forward.z);
        away.right = vec3(-away.right.x, -away.right.y, -away.right.z);
        float lived = 0.0f;
        while (f.active && lived < 10.0f) {
            updateFlocks(DT, away, 0, 1.0f, 0.0f);
            lived += DT;
        }
        EXPECT_NEAR(lived, 2.5f, 1.5f * DT) << seed;
    }
}

TEST(Birds, RecordsOfAllFlocksInSlotOrder)
{
    resetWorld(51u);
    resetBirds(51u);
    CameraView wide = overRiver(0.0f, 60.0f);
    wide.tanHalfX = wide.tanHalfY = 200.0f;
    for (int s = 0; s < 60 * 30; ++s) updateFlocks(DT, wide, 8, 1.0f, 0.0f);
    ASSERT_GE(activeFlocks(), 4);
    static float records[200 * BIRD_RECORD_FLOATS];
    int32_t n = writeBirdRecords(records, 200);
    int32_t at = 0, expected = 0;
    for (int i = 0; i < FLOCK_SLOTS; ++i) {
        const Flock& f = flockSlots()[i];
        if (!f.active) continue;
        expected += f.count;
        for (int32_t b = 0; b < f.count && at < n; ++b, ++at) {
            const float* r = records + at * BIRD_RECORD_FLOATS;
            Vec3 c = centreOf(f);
            EXPECT_NEAR(r[0], c.x + f.birds[b].offset[0], 1e-3f);
            EXPECT_NEAR(r[1], c.y + f.birds[b].offset[1], 1e-3f);
            EXPECT_NEAR(r[2], c.z + f.birds[b].offset[2], 1e-3f);
            EXPECT_EQ(r[3], f.birds[b].yaw);
            EXPECT_EQ(r[4], f.size);
            EXPECT_EQ((int)floorf(r[7]), f.kind);
            EXPECT_EQ(r[10], f.variant ? 1.0f : 0.0f);
            EXPECT_EQ(r[11], f.tail);
        }
    }
    EXPECT_EQ(n, std::min(expected, 200));
    // Flocks keep world positions: after an origin move the records are the same birds 8192 m
    // further along local z.
    setOriginBlock(gWorld.originBx, gWorld.originBz - 1);
    static float moved[200 * BIRD_RECORD_FLOATS];
    ASSERT_EQ(writeBirdRecords(moved, 200), n);
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_EQ(moved[i * BIRD_RECORD_FLOATS], records[i * BIRD_RECORD_FLOATS]);
        EXPECT_NEAR(moved[i * BIRD_RECORD_FLOATS + 2], records[i * BIRD_RECORD_FLOATS + 2] + 8192.0f, 2e-3f);
    }
    setOriginBlock(gWorld.originBx, gWorld.originBz + 1);
    // A small buffer takes the first birds.
    float few[5 * BIRD_RECORD_FLOATS];
    ASSERT_EQ(writeBirdRecords(few, 5), 5);
    EXPECT_EQ(0, memcmp(few, records, sizeof few));
    EXPECT_EQ(writeBirdRecords(few, 0), 0);

    // The nearest flock by its centre, and the birds that are big enough to count.
    Vec3 cam = wide.position;
    float distance = 0.0f;
    Vec3 where;
    const char* name = nearestFlock(cam, &distance, &where);
    ASSERT_NE(name, nullptr);
    float best = 1e30f;
    const char* bestName = nullptr;
    for (int i = 0; i < FLOCK_SLOTS; ++i) {
        const Flock& f = flockSlots()[i];
        if (!f.active) continue;
        Vec3 c = centreOf(f);
        float d = sqrtf((c.x - cam.x) * (c.x - cam.x) + (c.y - cam.y) * (c.y - cam.y) + (c.z - cam.z) * (c.z - cam.z));
        if (d < best) best = d, bestName = birdKindName(f.kind);
    }
    EXPECT_STREQ(name, bestName);
    EXPECT_NEAR(distance, best, 1e-2f);
    EXPECT_EQ(countVisibleBirds(wide, 0.0f), 0);
    EXPECT_GT(countVisibleBirds(wide, 1e6f), 0);
    CameraView sky = makeCameraView(vec3(cam.x, 10000.0f, cam.z), vec3(0.0f, 1.0f, 0.0f), vec3(0.0f, 0.0f, -1.0f), 1.29f, 0.73f);
    EXPECT_EQ(countVisibleBirds(sky, 1e6f), 0);
    resetBirds(51u);
    EXPECT_EQ(nearestFlock(cam, &distance, &where), nullptr);
    EXPECT_EQ(writeBirdRecords(records, 200), 0);
}

TEST(Birds, FlockDodgesTheCamera)
{
    resetWorld(61u);
    int dodged = 0;
    for (uint32_t seed = 1; seed < 8; ++seed) {
        int slot = spawnOne(seed, 1.0f, 0.0f);
        ASSERT_GE(slot, 0);
        const Flock& f = flockSlots()[slot];
        // The camera 30 m behind the flock's centre, a little to its left, flying at it.
        Vec3 c = centreOf(f);
        Vec3 cam = vec3(c.x - 8.0f, c.y + 2.0f, c.z + 30.0f);
        updateFlocks(DT, lookAt(cam, vec3(cam.x, cam.y, cam.z - 100.0f)), 0, 1.0f, 0.0f);
        EXPECT_GT(f.avoid.x, 0.0f) << "away from the camera's line, seed " << seed;
        EXPECT_GT(f.avoid.y, 0.0f) << "upwards when not below the camera, seed " << seed;
        dodged += f.avoid.x > 0.0f;
    }
    EXPECT_GT(dodged, 5);
}
