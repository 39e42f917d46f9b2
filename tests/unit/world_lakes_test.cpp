// Mountain and bank lakes: acceptance rules, the bowl and its rim, the influence edge, the
// nearest-first gathering and the record caches.
#include <gtest/gtest.h>
#include <math.h>
#include <vector>
#include "world/mountain_lakes.h"
#include "world/river_profile.h"
#include "world/terrain_height.h"
#include "world/world_origin.h"

static std::vector<LakeRecord> activeMountainLakes(int64_t range)
{
    std::vector<LakeRecord> out;
    for (int64_t cz = -range; cz < range; ++cz)
        for (int64_t cx = -range; cx < range; ++cx) {
            LakeRecord r = mountainLakeCell(cx, cz);
            if (r.active) out.push_back(r);
        }
    return out;
}

static std::vector<LakeRecord> activeBankLakes(int64_t from, int64_t to)
{
    std::vector<LakeRecord> out;
    for (int64_t k = from; k < to; ++k) {
        LakeRecord r = riverLakeCell(k);
        if (r.active) out.push_back(r);
    }
    return out;
}

TEST(Lakes, AcceptedLakesHoldWater)
{
    const uint32_t seeds[] = {0u, 5u, 0xffffffffu};
    for (uint32_t seed : seeds) {
        resetWorld(seed);
        std::vector<LakeRecord> mountain = activeMountainLakes(5);
        ASSERT_GT(mountain.size(), 3u) << seed;
        for (const LakeRecord& r : mountain) {
            EXPECT_EQ(r.kind, 0);
            EXPECT_GE(r.level, 60.0f);
            EXPECT_TRUE(r.R >= 60.0f && r.R <= 150.0f);
            // The centre lies in the middle half of its cell.
            double fx = worldX(r.x) - 2048.0 * (double)r.cx, fz = worldZ(r.z) - 2048.0 * (double)r.cz;
            EXPECT_TRUE(fx >= 512.0 && fx <= 1536.0 && fz >= 512.0 && fz <= 1536.0);
            Vec2 c = vec2(r.x, r.z);
            EXPECT_NEAR(terrainH(c, 6.0f), r.level - lakeDepth0(r.R), 1e-3f);
            EXPECT_EQ(lakeLevel(c), r.level);
            // The outflow leaves at the lowest rim point, 3 m above the level.
            Vec2 out = c + (r.R + 70.0f) * vec2(cosApprox(r.outflowAngle), sinApprox(r.outflowAngle));
            EXPECT_NEAR(mainH0(out, 3.0f), r.level + 3.0f, 1e-3f);
        }
        std::vector<LakeRecord> bank = activeBankLakes(-80, 80);
        ASSERT_GT(bank.size(), 3u) << seed;
        for (const LakeRecord& r : bank) {
            EXPECT_EQ(r.kind, 1);
            EXPECT_GE(r.level, 0.8f);
            LakeRecord copy = r;
            EXPECT_LE(lakeRimLevel(&copy, 25.0f, 0.6f), 25.0f);
            EXPECT_EQ(copy.level, r.level);
            EXPECT_TRUE(r.R >= 22.0f && r.R <= 60.0f);
            float off = fabsf(r.x - riverX(r.z));
            EXPECT_GE(off, riverW(r.z) + 15.0f + 1.2f * r.R - 1e-3f);
        }
    }
}

TEST(Lakes, BowlShoreRimAndInfluenceEdge)
{
    resetWorld(5u);
    std::vector<LakeRecord> lakes = activeMountainLakes(4);
    ASSERT_FALSE(lakes.empty());
    int edgesFound = 0;
    for (const LakeRecord& r : lakes) {
        Vec2 c = vec2(r.x, r.z);
        float level;
        for (float a = 0.1f; a < 6.2f; a += 0.7f) {
            Vec2 dir = vec2(cosf(a), sinf(a));
            float Rq = lakeRadius(r.R, r.phase, dir);
            // Just inside the outline the water is shallow; just outside stands a 0.5 m rim.
            Vec2 in = c + (Rq * 0.9999f) * dir;
            Vec2 out = c + (Rq * 1.0001f) * dir;
            EXPECT_NEAR(withLake(in, mainH0(in, 6.0f), &level), r.level, 0.01f);
            EXPECT_EQ(level, r.level);
            EXPECT_NEAR(withLake(out, fmaxf(mainH0(out, 6.0f), r.level + 1.0f), &level), r.level + 0.5f, 0.01f);
            EXPECT_EQ(lakeLevel(in), r.level);
            EXPECT_EQ(lakeLevel(out), 0.0f);
        }
        // A point exactly at the influence radius is outside and keeps its ground. Such a point
        // is searched among the floats around the diagonal point at that radius.
        float dB = 1.3f * r.R + 110.0f;
        Vec2 guess = vec2((float)(r.x + 0.6 * dB), (float)(r.z + 0.8 * dB)), edge = guess;
        float ux = nextafterf(guess.x, INFINITY) - guess.x, uy = nextafterf(guess.y, INFINITY) - guess.y;
        for (int i = 0; i < 201 * 201 && distance(edge, c) != dB; ++i)
            edge = vec2(guess.x + (float)(i % 201 - 100) * ux, guess.y + (float)(i / 201 - 100) * uy);
        if (distance(edge, c) != dB) continue;
        ++edgesFound;
        EXPECT_EQ(withLake(edge, 123.0f, &level), 123.0f);
        EXPECT_EQ(level, -1e5f);
        Vec2 inside = vec2(nextafterf(edge.x, r.x), nextafterf(edge.y, r.z));
        withLake(inside, 123.0f, &level);
        EXPECT_EQ(level, r.level);
    }
    EXPECT_GT(edgesFound, 0);
    // The outline is defined at the very centre too.
    EXPECT_FLOAT_EQ(lakeRadius(100.0f, 1.0f, vec2(0.0f, 0.0f)), 100.0f * (1.0f + 0.16f * sinf(1.0f) + 0.08f * sinf(2.0f)));
}

TEST(Lakes, GatheringIsNearestFirstAndBounded)
{
    const uint32_t seeds[] = {0u, 1u, 0xffffffffu};
    for (uint32_t seed : seeds) {
        resetWorld(seed);
        setOriginBlock(1, -2);
        Vec2 camera = vec2(riverX(500.0f), 500.0f);
        LakeRecord all[LAKE_GATHER_MAX];
        int32_t n = gatherLakes(camera, 9000.0f, 40, all);  // more than 16 asked: 16 at most
        ASSERT_EQ(n, 16) << "seed " << seed << ": expected a crowded 9 km";
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_TRUE(all[i].active);
            EXPECT_LE(distance(vec2(all[i].x, all[i].z), camera), 9000.0f);
            if (i > 0) {
                EXPECT_LE(distance(vec2(all[i - 1].x, all[i - 1].z), camera), distance(vec2(all[i].x, all[i].z), camera));
            }
        }
        // Fewer asked: the same nearest ones.
        LakeRecord few[LAKE_GATHER_MAX];
        int32_t m = gatherLakes(camera, 9000.0f, 5, few);
        ASSERT_EQ(m, 5);
        for (int32_t i = 0; i < m; ++i) {
            EXPECT_EQ(few[i].x, all[i].x);
            EXPECT_EQ(few[i].z, all[i].z);
        }
        // A smaller radius: exactly those of the full list within it (the full list is not cut there).
        float r = distance(vec2(all[6].x, all[6].z), camera) + 1.0f;
        int32_t within = gatherLakes(camera, r, 16, few);
        int32_t expected = 0;
        while (expected < n && distance(vec2(all[expected].x, all[expected].z), camera) <= r) ++expected;
        EXPECT_EQ(within, expected);
        // Nothing on the river itself within a metre.
        EXPECT_EQ(gatherLakes(camera, 1.0f, 12, few), 0);
        EXPECT_EQ(gatherLakes(camera, 9000.0f, 0, few), 0);

        float table[LAKE_TABLE_MAX * 4], phases[LAKE_TABLE_MAX];
        EXPECT_EQ(fillLakeTable(camera, 20000.0f, false, table, phases), 12);
        EXPECT_EQ(fillLakeTable(camera, 20000.0f, true, table, phases), 8);
        for (int32_t i = 0; i < 8; ++i) {
            EXPECT_EQ(table[i * 4 + 0], all[i].x);
            EXPECT_EQ(table[i * 4 + 1], all[i].z);
            EXPECT_EQ(table[i * 4 + 2], all[i].R);
            EXPECT_EQ(table[i * 4 + 3], all[i].level);
            EXPECT_EQ(phases[i], all[i].phase);
        }
    }
}

static bool sameLakes(const LakeRecord* a, int32_t na, const LakeRecord* b, int32_t nb)
{
    if (na != nb) return false;
    for (int32_t i = 0; i < na; ++i)
        if (a[i].cx != b[i].cx || a[i].cz != b[i].cz || a[i].kind != b[i].kind || a[i].x != b[i].x ||
            a[i].z != b[i].z || a[i].level != b[i].level || a[i].phase != b[i].phase)
            return false;
    return true;
}

// The table search gives the same lakes from cold caches, from warm ones, and after other
// searches far away (in cells on both sides of zero) have taken slots.
TEST(Lakes, GatheringIsTheSameWhateverTheCachesHold)
{
    resetWorld(11u);
    setOriginBlock(-1, 3);
    const float zs[] = {-30000.0f, -700.0f, 0.0f, 4100.0f, 70000.0f};
    for (float z : zs) {
        Vec2 camera = vec2(riverX(z), z);
        LakeRecord cold[LAKE_GATHER_MAX], warm[LAKE_GATHER_MAX], after[LAKE_GATHER_MAX], other[LAKE_GATHER_MAX];
        clearLakeCaches();
        int32_t nCold = gatherLakes(camera, 9000.0f, 16, cold);
        int32_t nWarm = gatherLakes(camera, 9000.0f, 16, warm);
        Vec2 far = vec2(camera.x + 40000.0f, camera.y - 65536.0f);
        gatherLakes(far, 9000.0f, 16, other);
        int32_t nAfter = gatherLakes(camera, 9000.0f, 16, after);
        EXPECT_GT(nCold, 0) << z;
        EXPECT_TRUE(sameLakes(cold, nCold, warm, nWarm)) << z;
        EXPECT_TRUE(sameLakes(cold, nCold, after, nAfter)) << z;
    }
}

TEST(Lakes, CachesFollowSeedAndOrigin)
{
    // A cleared slot must not pass for the record of cell 0 with seed 0xffffffff, whose
    // tag seed + 1 wraps to zero in 32 bits.
    resetWorld(0xffffffffu);
    clearLakeCaches();
    LakeRecord cached = riverLakeCell(0);
    LakeRecord cachedM = mountainLakeCell(0, 0);
    setOriginBlock(0, 1);
    setOriginBlock(0, 0);
    LakeRecord fresh = riverLakeCell(0);
    LakeRecord freshM = mountainLakeCell(0, 0);
    EXPECT_EQ(cached.kind, 1);
    EXPECT_EQ(cached.active, fresh.active);
    EXPECT_EQ(cached.R, fresh.R);
    EXPECT_EQ(cachedM.R, freshM.R);
    EXPECT_EQ(cachedM.active, freshM.active);

    // Records hold local positions: another origin block moves them by whole blocks. (Only
    // along z: the river valley, which decides where lakes may lie, moves with the x block.)
    resetWorld(5u);
    std::vector<LakeRecord> before = activeMountainLakes(3);
    ASSERT_FALSE(before.empty());
    setOriginBlock(0, -1);
    for (const LakeRecord& r : before) {
        LakeRecord moved = mountainLakeCell(r.cx, r.cz);
        ASSERT_TRUE(moved.active);
        EXPECT_EQ(moved.x, r.x);
        EXPECT_NEAR(moved.z, r.z + 8192.0f, 1e-3f);
        EXPECT_NEAR(moved.level, r.level, 0.01f);
    }
    // Another seed gives other lakes in the same cells.
    resetWorld(6u);
    int same = 0;
    for (const LakeRecord& r : before) {
        LakeRecord other = mountainLakeCell(r.cx, r.cz);
        if (other.active && other.x == r.x && other.z == r.z) ++same;
    }
    EXPECT_EQ(same, 0);
}
