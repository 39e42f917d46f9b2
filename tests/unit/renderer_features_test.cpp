// The feature tables a frame hands to the GPU (ruin sites and boxes, falls with their uniforms,
// birds, stream vertices) as the world gives them out, and the ruin cube's winding.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include "renderer/camera_matrices.h"
#include "renderer/feature_pass.h"
#include "renderer/quality_presets.h"
#include "world/bird_flocks.h"
#include "world/camera_view.h"
#include "world/river_profile.h"
#include "world/ruins.h"
#include "world/world_origin.h"

namespace {

FeatureTables& tables()
{
    static FeatureTables t;
    return t;
}

Vec3 overRiver(float z) { return Vec3{riverX(z), 80.0f, z}; }

}  // namespace

// Side-valley falls are drawn from FallBuf like the canyon falls, but only canyon falls enter
// uFalls (the tree placement keeps their feeding streams clear); the rest are far-away dummies.
TEST(FeatureTables, FallsKeepEveryEntryButOnlyCanyonFallsInTheUniforms)
{
    resetWorld(1u);
    const QualityPreset& ultra = presetForLevel(4);
    int mixedTables = 0;
    for (float z = -20000.0f; z <= 20000.0f && mixedTables < 3; z += 500.0f) {
        FeatureTables& t = tables();
        gatherFeatureTables(overRiver(z), ultra, &t);
        ASSERT_GE(t.fallCount, 0);
        ASSERT_LE(t.fallCount, FALL_TABLE_MAX);
        int canyon = 0, valley = 0;
        for (int32_t i = 0; i < FALL_TABLE_MAX; ++i) {
            Vec4 u = t.fallSites[i];
            if (i < t.fallCount && t.falls[i].kind == 0.0f) {
                ++canyon;
                EXPECT_EQ(u.x, t.falls[i].lipX);
                EXPECT_EQ(u.y, t.falls[i].lipZ);
                EXPECT_EQ(u.z, t.falls[i].flowX);
                EXPECT_EQ(u.w, t.falls[i].flowZ);
            } else {
                valley += i < t.fallCount;
                EXPECT_EQ(u.x, 10000000.0f) << "entry " << i << " at z " << z;
                EXPECT_EQ(u.y, 10000000.0f);
                EXPECT_EQ(u.z, 1.0f);
                EXPECT_EQ(u.w, 0.0f);
            }
        }
        // Within min(0.4 draw distance, 3000) m, nearest first.
        float previous = 0.0f;
        for (int32_t i = 0; i < t.fallCount; ++i) {
            float dx = t.falls[i].lipX - riverX(z), dz = t.falls[i].lipZ - z;
            float d2 = dx * dx + dz * dz;
            EXPECT_LE(d2, 3000.0f * 3000.0f * 1.0001f);
            EXPECT_GE(d2, previous * 0.9999f);
            previous = d2;
        }
        mixedTables += canyon > 0 && valley > 0;
    }
    EXPECT_GT(mixedTables, 0) << "the fixture should meet canyon and side-valley falls together";
}

// The shaders know at most 24 ruin sites, and the preset may ask for fewer; the nearest ruins
// come first, each with all of its boxes.
TEST(FeatureTables, RuinSitesFollowThePresetAndKeepWholeRuins)
{
    resetWorld(4u);
    struct Case {
        int32_t ruinSites;
        float drawDistance;
    } cases[] = {{4, 9000.0f}, {8, 10000.0f}, {24, 16000.0f}, {100, 16000.0f}, {0, 16000.0f}};
    int limited = 0;
    for (const Case& c : cases) {
        QualityPreset p = presetForLevel(4);
        p.ruinSites = c.ruinSites;
        p.drawDistance = c.drawDistance;
        for (float z = 0.0f; z <= 30000.0f; z += 2500.0f) {
            FeatureTables& t = tables();
            gatherFeatureTables(overRiver(z), p, &t);
            // Everything in range, with room for every site.
            static RuinBox boxes[FEATURE_BOX_MAX];
            Vec4 sites[RUIN_GATHER_MAX];
            int32_t found = 0;
            float radius = fminf(0.5f * c.drawDistance, 5000.0f);
            int32_t boxCount = gatherRuins(vec2(riverX(z), z), radius, boxes, FEATURE_BOX_MAX, sites, RUIN_GATHER_MAX, &found);
            int32_t want = found < c.ruinSites ? found : c.ruinSites;
            want = want < FEATURE_SITE_MAX ? want : FEATURE_SITE_MAX;
            ASSERT_EQ(t.siteCount, want) << c.ruinSites << " at z " << z;
            EXPECT_EQ(0, memcmp(t.sites, sites, sizeof(Vec4) * (size_t)t.siteCount));
            // The boxes of the listed ruins, nearest first: a prefix of all boxes in range.
            ASSERT_LE(t.boxCount, boxCount);
            EXPECT_EQ(0, memcmp(t.boxes, boxes, sizeof(RuinBox) * (size_t)t.boxCount));
            if (want < found) {
                EXPECT_LT(t.boxCount, boxCount);
                ++limited;
            } else {
                EXPECT_EQ(t.boxCount, boxCount);
            }
        }
    }
    EXPECT_GT(limited, 2) << "the fixture should find more ruins than a small preset lists";
}

// Every bird of every active flock, in slot order, never more than 200.
TEST(FeatureTables, BirdRecordsOfAllActiveFlocks)
{
    resetWorld(2u);
    resetBirds(2u);
    Vec3 eye = overRiver(0.0f);
    Vec3 forward = normalize3(Vec3{riverDX(0.0f), 0.0f, 1.0f});
    Vec3 right = normalize3(cross3(forward, Vec3{0.0f, 1.0f, 0.0f}));
    CameraView view = makeCameraView(eye, forward, cross3(right, forward), 1.29f, 0.73f);
    int withBirds = 0;
    for (int step = 0; step < 60 * 90; ++step) {
        updateFlocks(1.0f / 60.0f, view, 8, 1.0f, 0.0f);
        if (step % 300) continue;
        FeatureTables& t = tables();
        gatherFeatureTables(eye, presetForLevel(4), &t);
        int32_t expected = 0;
        for (int32_t i = 0; i < FLOCK_SLOTS; ++i) expected += flockSlots()[i].active ? flockSlots()[i].count : 0;
        EXPECT_EQ(t.birdCount, expected < FEATURE_BIRD_MAX ? expected : FEATURE_BIRD_MAX);
        EXPECT_LE(t.birdCount, FEATURE_BIRD_MAX);
        for (int32_t i = 0; i < t.birdCount; ++i) {
            float kind = t.birds[i * 12 + 7];
            EXPECT_GE(kind, 0.0f);
            EXPECT_LT(kind, 5.0f);
        }
        withBirds += t.birdCount > 0;
    }
    EXPECT_GT(withBirds, 3);
}

// The stream vertices are replaced only when the world built new meshes; a frame that keeps
// the old ones keeps their count too.
TEST(FeatureTables, StreamVerticesStayUntilTheWorldBuildsNewOnes)
{
    resetWorld(1u);
    FeatureTables& t = tables();
    int32_t built = 0;
    float z = 0.0f;
    for (; z <= 20000.0f; z += 1000.0f) {
        gatherFeatureTables(overRiver(z), presetForLevel(4), &t);
        if (t.streamsChanged && t.streamCount > 0) {
            built = t.streamCount;
            break;
        }
    }
    ASSERT_GT(built, 0) << "the fixture should reach a stream";
    EXPECT_EQ(built % 3, 0) << "whole triangles";
    StreamVertex first = t.streams[0];
    for (int i = 0; i < 3; ++i) {
        gatherFeatureTables(overRiver(z), presetForLevel(4), &t);
        EXPECT_FALSE(t.streamsChanged);
        EXPECT_EQ(t.streamCount, built);
        EXPECT_EQ(0, memcmp(&t.streams[0], &first, sizeof first));
    }
}

// Back faces are culled, so every face must turn counter-clockwise towards the outside.
TEST(RuinCube, FacesTurnCounterClockwiseTowardsTheOutside)
{
    float v[RUIN_CUBE_VERTICES * 6];
    uint16_t idx[RUIN_CUBE_INDICES];
    buildRuinCube(v, idx);
    int faces[6] = {};
    for (int tri = 0; tri < RUIN_CUBE_INDICES / 3; ++tri) {
        const float* a = v + idx[tri * 3] * 6;
        const float* b = v + idx[tri * 3 + 1] * 6;
        const float* c = v + idx[tri * 3 + 2] * 6;
        Vec3 e1 = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        Vec3 e2 = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        Vec3 n = {a[3], a[4], a[5]};
        Vec3 centre = {(a[0] + b[0] + c[0]) / 3.0f, (a[1] + b[1] + c[1]) / 3.0f, (a[2] + b[2] + c[2]) / 3.0f};
        EXPECT_GT(dot3(cross3(e1, e2), n), 0.0f) << "triangle " << tri;
        EXPECT_GT(dot3(centre, n), 0.0f) << "the normal points outwards";
        for (const float* p : {a, b, c}) {
            EXPECT_EQ(p[3], n.x);  // one normal per face
            EXPECT_EQ(p[4], n.y);
            EXPECT_EQ(p[5], n.z);
            EXPECT_EQ(dot3(Vec3{p[0], p[1], p[2]}, n), 1.0f) << "on the face's plane";
            for (int k = 0; k < 3; ++k) EXPECT_EQ(fabsf(p[k]), 1.0f);
        }
        int axis = n.x != 0.0f ? 0 : n.y != 0.0f ? 1 : 2;
        faces[axis * 2 + (dot3(n, Vec3{1.0f, 1.0f, 1.0f}) > 0.0f ? 1 : 0)]++;
    }
    for (int f : faces) EXPECT_EQ(f, 2) << "two triangles on each of the six faces";
}
