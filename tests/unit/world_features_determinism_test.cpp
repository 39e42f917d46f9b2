// The features are a function of the seed (and, for birds, of the camera's history): the same
// seed gives the same ruins, falls, stream vertices and bird records, whatever was computed
// before it; another seed gives other ones.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include "world/bird_flocks.h"
#include "world/river_profile.h"
#include "world/ruins.h"
#include "world/stream_meshes.h"
#include "world/terrain_height.h"
#include "world/waterfalls.h"
#include "world/world_origin.h"

struct Fingerprint {
    uint64_t ruins, falls, streams, birds;
    int64_t ruinBoxes, fallEntries, streamVertices, birdRecords;  // how much went in
};

static uint64_t fold(uint64_t h, const void* data, size_t bytes)
{
    const unsigned char* p = (const unsigned char*)data;
    for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

static Fingerprint fingerprint(uint32_t seed)
{
    static RuinBox boxes[2048];
    static StreamVertex vertices[STREAM_OUTPUT_MAX];
    static float records[200 * BIRD_RECORD_FLOATS];
    Fingerprint f = {0xcbf29ce484222325ull, 0xcbf29ce484222325ull, 0xcbf29ce484222325ull, 0xcbf29ce484222325ull, 0, 0, 0, 0};
    resetWorld(seed);
    resetBirds(seed);
    // A flight down the river: 90 s at 45 m/s, 40 m above the ground, across an origin move.
    float z = -2000.0f, x = riverX(z);
    for (int step = 0; step < 60 * 90; ++step) {
        const float dt = 1.0f / 60.0f;
        z -= 45.0f * dt;
        x = riverX(z);
        float y = fmaxf(terrainH(vec2(x, z), 4.0f), 0.0f) + 40.0f;
        float ax = riverX(z - 60.0f) - x;
        float len = sqrtf(ax * ax + 60.0f * 60.0f);
        CameraView view = makeCameraView(vec3(x, y, z), vec3(ax / len, 0.0f, -60.0f / len), vec3(0.0f, 1.0f, 0.0f), 1.29f, 0.73f);
        updateFlocks(dt, view, 5, 1.0f, 0.1f);
        if (recentre(&x, &z)) x = riverX(z);
        if (step % 30 != 0) continue;
        int32_t n = writeBirdRecords(records, 200);
        f.birds = fold(f.birds, records, sizeof(float) * BIRD_RECORD_FLOATS * (size_t)n);
        f.birdRecords += n;
        if (step % 600 != 0) continue;
        Vec2 camera = vec2(x, z);
        Vec4 table[24];
        int32_t sites = 0;
        int32_t b = gatherRuins(camera, 5000.0f, boxes, 2048, table, 24, &sites);
        f.ruins = fold(fold(f.ruins, boxes, sizeof(RuinBox) * (size_t)b), table, sizeof(Vec4) * (size_t)sites);
        f.ruinBoxes += b;
        FallEntry falls[FALL_TABLE_MAX];
        int32_t nf = gatherFalls(camera, 3000.0f, 12, falls);
        f.falls = fold(f.falls, falls, sizeof(FallEntry) * (size_t)nf);
        f.fallEntries += nf;
        int32_t nv = 0;
        if (buildStreamMeshes(camera, vertices, &nv)) {
            f.streams = fold(f.streams, vertices, sizeof(StreamVertex) * (size_t)nv);
            f.streamVertices += nv;
        }
    }
    return f;
}

TEST(FeatureDeterminism, SameSeedSameFeaturesOtherSeedOthers)
{
    // Seed 1 flies through a canyon with falls in this stretch; the others are arbitrary.
    Fingerprint a = fingerprint(1u);
    Fingerprint b = fingerprint(0x9bd628a9u);
    Fingerprint again = fingerprint(1u);  // after the caches were filled for another seed
    EXPECT_GT(a.ruinBoxes, 0);
    EXPECT_GT(a.fallEntries, 0);
    EXPECT_GT(a.streamVertices, 0);
    EXPECT_GT(a.birdRecords, 0);
    EXPECT_EQ(a.ruins, again.ruins);
    EXPECT_EQ(a.falls, again.falls);
    EXPECT_EQ(a.streams, again.streams);
    EXPECT_EQ(a.birds, again.birds);
    EXPECT_EQ(a.birdRecords, again.birdRecords);
    EXPECT_NE(a.ruins, b.ruins);
    EXPECT_NE(a.falls, b.falls);
    EXPECT_NE(a.streams, b.streams);
    EXPECT_NE(a.birds, b.birds);
}
