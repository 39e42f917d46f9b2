// Stream ribbons: the shape of each kind of run, the change test of the per-frame build, the
// place of cached meshes across an origin move, and lake outflows that start in or reach the
// river.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <vector>
#include "world/mountain_lakes.h"
#include "world/river_profile.h"
#include "world/side_valleys.h"
#include "world/stream_meshes.h"
#include "world/terrain_height.h"
#include "world/waterfalls.h"
#include "world/world_origin.h"

static StreamVertex gOut[STREAM_OUTPUT_MAX];
static StreamVertex gMesh[STREAM_MESH_VERTICES];

// What every ribbon must satisfy: whole triangles of two edge vertices and one more, sides
// +/-1, widths and fades in range, and each quad's two triangles sharing their diagonal.
static void expectWellFormed(const StreamVertex* v, int32_t n, const char* what)
{
    ASSERT_EQ(n % 6, 0) << what;
    for (int32_t q = 0; q < n; q += 6) {
        const StreamVertex* t = v + q;
        EXPECT_EQ(0, memcmp(&t[0], &t[3], sizeof(StreamVertex))) << what << " quad " << q / 6;
        EXPECT_EQ(0, memcmp(&t[2], &t[4], sizeof(StreamVertex))) << what << " quad " << q / 6;
        EXPECT_EQ(t[0].side, -1.0f);
        EXPECT_EQ(t[1].side, 1.0f);
        EXPECT_EQ(t[5].side, -1.0f);
        EXPECT_EQ(t[0].along, t[1].along);
        EXPECT_GT(t[2].along, t[0].along) << what;
        for (int k = 0; k < 6; ++k) {
            EXPECT_TRUE(t[k].ratio > 0.0f && t[k].ratio < 1.0f) << what;
            EXPECT_TRUE(t[k].fade >= 0.0f && t[k].fade <= 1.0f) << what;
            EXPECT_TRUE(t[k].white >= 0.0f && t[k].white <= 1.0f) << what;
        }
        // The edges lie w + 2 m either side: half their distance is w + 2 with ratio w / (w + 2).
        float half = hypotf(t[1].x - t[0].x, t[1].z - t[0].z) / 2.0f;
        float w = half - 2.0f;
        EXPECT_NEAR(t[0].ratio, w / (w + 2.0f), 1e-3f) << what;
    }
}

TEST(Streams, EachKindFollowsItsSource)
{
    const uint32_t seeds[] = {1u, 0x9bd628a9u};
    int rills = 0, feeds = 0, outflows = 0, cascades = 0;
    for (uint32_t seed : seeds) {
        resetWorld(seed);
        Vec3 points[4];
        int32_t pointCount = 0;
        // Rills: on the valley axis, flowing towards the river, fading out at the mouth.
        for (int64_t k = -2; k < 6; ++k) {
            SideValley v = sideValley(k);
            int32_t n = streamMesh(STREAM_KIND_RILL, k, nullptr, gMesh, STREAM_MESH_VERTICES, points, &pointCount);
            if (!v.active) {
                EXPECT_EQ(n, 0);
                continue;
            }
            ++rills;
            expectWellFormed(gMesh, n, "rill");
            ASSERT_GT(n, 600);
            EXPECT_EQ(pointCount, 0);
            for (int32_t i = 0; i < n; i += 6) {
                Vec2 mid = vec2((gMesh[i].x + gMesh[i + 1].x) / 2.0f, (gMesh[i].z + gMesh[i + 1].z) / 2.0f);
                Vec2 q = mid - v.start;
                float t = dot(q, v.d);
                EXPECT_NEAR(distance(mid, svPoint(v, t)), 0.0f, 1.5f);
                EXPECT_TRUE(t > -1.0f && t < v.L + v.L2 + 131.0f);
            }
            EXPECT_EQ(gMesh[n - 1].fade, 0.0f);  // it fades out before the river
        }
        // Fall feeds: 220 m of stream ending at the lip, the last sample not below it.
        for (int64_t k = -50; k < 150; ++k) {
            WaterfallRecord f = canyonFall(k);
            int32_t n = streamMesh(STREAM_KIND_FALL, k, nullptr, gMesh, STREAM_MESH_VERTICES, points, &pointCount);
            if (!f.active) {
                EXPECT_EQ(n, 0);
                continue;
            }
            ++feeds;
            expectWellFormed(gMesh, n, "feed");
            EXPECT_EQ(n, 55 * 6);
            const StreamVertex& end = gMesh[n - 2];  // the right edge of the last sample
            Vec2 lip = vec2(localFromWorldX(f.x), localFromWorldZ(f.z));
            Vec2 mid = vec2((gMesh[n - 1].x + end.x) / 2.0f, (gMesh[n - 1].z + end.z) / 2.0f);
            EXPECT_LT(distance(mid, lip), 0.01f);
            EXPECT_GE(end.y, f.lip + 0.3f - 1e-3f);
            EXPECT_EQ(gMesh[0].along, 0.0f);
            EXPECT_EQ(end.along, 220.0f);
            EXPECT_GT(end.fade, 0.99f);  // no fade where the water tips over the lip
        }
        // Lake outflows: from the rim down, cascades only where it is steep.
        LakeRecord lakes[LAKE_GATHER_MAX];
        int32_t lakeCount = gatherLakes(vec2(0.0f, 0.0f), 9000.0f, 16, lakes);
        for (int32_t i = 0; i < lakeCount; ++i) {
            if (lakes[i].kind != 0) continue;
            int32_t n = streamMesh(STREAM_KIND_OUTFLOW, 0, &lakes[i], gMesh, STREAM_MESH_VERTICES, points, &pointCount);
            ++outflows;
            expectWellFormed(gMesh, n, "outflow");
            EXPECT_LE(n, STREAM_MESH_VERTICES);
            if (n == 0) continue;
            Vec2 start = vec2((gMesh[0].x + gMesh[1].x) / 2.0f, (gMesh[0].z + gMesh[1].z) / 2.0f);
            EXPECT_NEAR(distance(start, vec2(lakes[i].x, lakes[i].z)), 1.25f * lakes[i].R, 0.01f);
            EXPECT_EQ(gMesh[0].fade, 0.0f);
            EXPECT_EQ(gMesh[n - 1].fade, 0.0f);
            for (int32_t k = 0; k + 6 <= n; k += 6) EXPECT_LE(gMesh[k + 2].y, gMesh[k].y + 0.5f + 1e-3f);  // climbs 0.5 m a step at most
            cascades += pointCount;
            // Each cascade point is one of the stream's samples.
            for (int32_t c = 0; c < pointCount; ++c) {
                bool onStream = false;
                for (int32_t k = 0; k < n && !onStream; k += 3) {
                    Vec2 mid = vec2((gMesh[k].x + gMesh[k + 1].x) / 2.0f, (gMesh[k].z + gMesh[k + 1].z) / 2.0f);
                    onStream = k % 6 == 0 && distance(mid, vec2(points[c].x, points[c].z)) < 0.01f &&
                               fabsf(gMesh[k].y - 0.3f - points[c].y) < 1e-3f;
                }
                EXPECT_TRUE(onStream) << "cascade " << c;
            }
        }
    }
    EXPECT_GT(rills, 4);
    EXPECT_GT(feeds, 5);
    EXPECT_GT(outflows, 5);
    EXPECT_GT(cascades, 0);
}

TEST(Streams, OutflowsStartingInOrReachingTheRiver)
{
    resetWorld(3u);
    Vec3 points[4];
    int32_t pointCount = 0;
    // A lake whose outflow starts on the river bed: one sample, no triangle.
    LakeRecord wet = {};
    wet.active = true;
    wet.z = 500.0f;
    wet.x = riverX(500.0f);
    wet.R = 2.0f;
    wet.level = 5.0f;
    wet.outflowAngle = 1.5707964f;
    ASSERT_LT(terrainH(vec2(wet.x, wet.z + 2.5f), 6.0f), 1.5f);
    EXPECT_EQ(streamMesh(STREAM_KIND_OUTFLOW, 0, &wet, gMesh, STREAM_MESH_VERTICES, points, &pointCount), 0);
    // A lake on the valley side above the river: its water runs down into the river and the
    // ribbon fades out at its end.
    int reached = 0;
    for (float z = -3000.0f; z < 3000.0f && reached < 3; z += 500.0f) {
        LakeRecord bank = wet;
        float W = valleyOpenW(z);
        bank.z = z;
        bank.x = riverX(z) + W + 60.0f;
        bank.R = 8.0f;
        bank.outflowAngle = 3.1415927f;  // towards -x, the river
        int32_t n = streamMesh(STREAM_KIND_OUTFLOW, 0, &bank, gMesh, STREAM_MESH_VERTICES, points, &pointCount);
        if (n == 0 || gMesh[n - 1].y - 0.3f >= 1.5f) continue;
        ++reached;
        expectWellFormed(gMesh, n, "bank outflow");
        EXPECT_EQ(gMesh[n - 1].fade, 0.0f);
        EXPECT_EQ(gMesh[n - 2].fade, 0.0f);
        EXPECT_GT(gMesh[n / 2].fade, 0.0f);
    }
    EXPECT_GT(reached, 0);
}

TEST(Streams, RebuildsOnlyWhenTheSourcesOrTheOriginChange)
{
    resetWorld(1u);
    clearFallCaches();
    Vec2 camera = vec2(riverX(3000.0f), 3000.0f);
    int32_t count = -1;
    ASSERT_TRUE(buildStreamMeshes(camera, gOut, &count));
    ASSERT_GT(count, 1000);
    EXPECT_LE(count, STREAM_OUTPUT_MAX);
    expectWellFormed(gOut, count, "frame");
    std::vector<StreamVertex> first(gOut, gOut + count);
    // The same sources: nothing rebuilt, the output untouched.
    StreamVertex mark;
    memset(&mark, 0x55, sizeof mark);
    gOut[0] = mark;
    int32_t again = -1;
    EXPECT_FALSE(buildStreamMeshes(camera + vec2(3.0f, 10.0f), gOut, &again));
    EXPECT_EQ(again, -1);
    EXPECT_EQ(0, memcmp(&gOut[0], &mark, sizeof mark));
    // Another seed at the same place: other sources, rebuilt.
    resetWorld(2u);
    ASSERT_TRUE(buildStreamMeshes(camera, gOut, &again));
    EXPECT_TRUE(again != count || memcmp(gOut, first.data(), sizeof(StreamVertex) * (size_t)count) != 0);
    // Back to the first seed: the same vertices as before.
    resetWorld(1u);
    ASSERT_TRUE(buildStreamMeshes(camera, gOut, &again));
    ASSERT_EQ(again, count);
    EXPECT_EQ(0, memcmp(gOut, first.data(), sizeof(StreamVertex) * (size_t)count));
    // Far along the river the sources differ.
    EXPECT_TRUE(buildStreamMeshes(vec2(riverX(-3000.0f), -3000.0f), gOut, &again));
}

TEST(Streams, MeshesStayPutWhenTheOriginMoves)
{
    const uint32_t seeds[] = {1u, 0x9bd628a9u};
    for (uint32_t seed : seeds) {
        resetWorld(seed);
        clearFallCaches();
        float x = riverX(4090.0f), z = 4090.0f;
        int32_t before = 0;
        ASSERT_TRUE(buildStreamMeshes(vec2(x, z), gOut, &before));
        ASSERT_GT(before, 0);
        std::vector<double> world;
        for (int32_t i = 0; i < before; ++i) {
            world.push_back(worldX(gOut[i].x));
            world.push_back(worldZ(gOut[i].z));
        }
        Vec3 cascadesBefore[CASCADE_MAX];
        int32_t cascadeCount = copyCascades(cascadesBefore, CASCADE_MAX);
        z += 10.0f;
        ASSERT_TRUE(recentre(&x, &z));
        int32_t after = 0;
        ASSERT_TRUE(buildStreamMeshes(vec2(x, z), gOut, &after));
        ASSERT_EQ(after, before);
        double worst = 0.0;
        for (int32_t i = 0; i < after; ++i) {
            worst = fmax(worst, fabs(worldX(gOut[i].x) - world[(size_t)i * 2]));
            worst = fmax(worst, fabs(worldZ(gOut[i].z) - world[(size_t)i * 2 + 1]));
        }
        EXPECT_LT(worst, 0.002) << seed;  // the rounding of local floats up to 12 km
        Vec3 cascadesAfter[CASCADE_MAX];
        ASSERT_EQ(copyCascades(cascadesAfter, CASCADE_MAX), cascadeCount);
        for (int32_t i = 0; i < cascadeCount; ++i) EXPECT_NEAR(cascadesAfter[i].z + 8192.0f, cascadesBefore[i].z, 0.002f);
    }
}
