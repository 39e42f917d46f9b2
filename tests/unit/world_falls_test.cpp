// Waterfalls: where canyon and side-valley falls may exist, the nearest-first table and its
// cap, the flight's queries against plain scans of the cells, the tree-placement lookup
// fallStream, and the caches' reaction to the seed and the origin.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <algorithm>
#include <vector>
#include "world/noise.h"
#include "world/river_profile.h"
#include "world/side_valleys.h"
#include "world/stream_meshes.h"
#include "world/terrain_height.h"
#include "world/waterfalls.h"
#include "world/world_origin.h"

// Moves the origin to the block of world z (x block 0, where the river is).
static float localAt(double z)
{
    // Rounds to the nearest block, so the local z stays within about half a block of zero. World z
    // 5000 gives floor(0.61 + 0.5) = block 1 and local z -3192. Local coordinates computed before
    // this call belong to the old origin and must not be mixed with later ones.
    setOriginBlock(0, floorToInt64(z / 8192.0 + 0.5));
    return localFromWorldZ(z);
}

TEST(Waterfalls, CanyonFallsDropFromTheGorgeRim)
{
    // With seed 0xffffffff the sum seed + 777 below wraps to 776 in 32 bits, so the wrapping case
    // is covered too.
    const uint32_t seeds[] = {1u, 0xffffffffu, 0x9bd628a9u};
    for (uint32_t seed : seeds) {
        resetWorld(seed);
        int falls = 0, deepCells = 0;
        for (int64_t k = -100; k < 400; ++k) {
            // The candidate's place in the cell, from the falls' own hash.
            uint32_t H = fallHash(k, seed + 777u);
            // The candidate stays 48 m clear of both cell edges: for k = 10 it lies between world
            // z 2448 and 2592. localAt also moves the origin there, so it has to run before the
            // river and terrain queries for this cell.
            float z = localAt(240.0 * (double)k + 48.0 + 144.0 * (double)svRnd(H, 8));
            deepCells += canyon(z) >= 0.9f;
            WaterfallRecord f = canyonFall(k);
            // Checked before inactive records are skipped: a cell without a fall still carries its
            // own key.
            EXPECT_EQ(f.key, k);
            if (!f.active) continue;
            ++falls;
            EXPECT_GE(canyon(z), 0.9f) << "seed " << seed << " cell " << k;
            Vec2 river = vec2(riverX(z), z);
            Vec2 lip = vec2(localFromWorldX(f.x), localFromWorldZ(f.z));
            // Both vectors are used below as steps in metres, which holds only because the flow
            // has unit length.
            Vec2 flow = vec2(f.flowX, f.flowZ), out = vec2(-f.flowX, -f.flowZ);
            EXPECT_NEAR(length(flow), 1.0f, 1e-5f);
            // The water flows towards the river, from the far side of a wall over 90 m high ...
            float D = distance(lip, river);
            EXPECT_GT(dot(flow, river - lip), 0.0f);
            // A distance from the river centre line, stopping 12 m short of riverW plus
            // canyonFloor. The ground there, measured against the flow, serves as the foot of the
            // wall.
            float t0 = riverW(z) + canyonFloor(z) - 12.0f;
            EXPECT_GT(D, t0);
            float wallFoot = terrainH(river + t0 * out, 8.0f);
            // The recorded lip lies 0.5 m below the ground, so 0.5 is added back before comparing
            // heights. A lip of 149.5 means ground at 150, and the wall foot must then be below
            // 60.
            EXPECT_GT(f.lip + 0.5f - wallFoot, 90.0f);
            // ... with a sheer drop of at least 70 m within 18 m of the lip.
            EXPECT_GE(f.lip + 0.5f - terrainH(lip + 18.0f * flow, 8.0f), 70.0f - 1e-3f);
            EXPECT_NEAR(f.lip + 0.5f, terrainH(lip, 8.0f), 0.05f);
            EXPECT_LT(f.bottom, f.lip - 70.0f);
            EXPECT_TRUE(f.width >= 5.0f && f.width <= 14.0f);
            EXPECT_TRUE(f.random >= 0.0f && f.random <= 1.0f);
        }
        // Inactive cells skip nearly all checks above, so these minimum counts keep the test from
        // passing on a world without canyons or falls.
        EXPECT_GT(deepCells, 20) << seed;
        EXPECT_GT(falls, 5) << seed;
    }
}

TEST(Waterfalls, SideValleyFallsOnlyAtVisibleSteps)
{
    const uint32_t seeds[] = {1u, 2u, 0x9bd628a9u};
    int withoutStep = 0, hidden = 0, falls = 0;
    for (uint32_t seed : seeds) {
        resetWorld(seed);
        for (int64_t k = -10; k < 40; ++k) {
            // Only the origin move matters here. The valley's points are local, so the origin must
            // be set before sideValley(k) is asked: k = 3 gives world z 9100 and block 1.
            localAt(2600.0 * (double)k + 1300.0);
            SideValley v = sideValley(k);
            WaterfallRecord f = sideValleyFall(k);
            if (v.active && v.stp <= 0.0f) ++withoutStep;
            if (v.active && v.stp > 0.0f && !svStepVisible(v)) ++hidden;
            // The rule holds in one direction only: without a visible step there is no fall, but a
            // visible step may still lack one.
            if (!svStepVisible(v)) {
                EXPECT_FALSE(f.active) << "seed " << seed << " valley " << k;
                continue;
            }
            if (!f.active) continue;
            ++falls;
            Vec2 P = svPoint(v, v.L + 6.5f);
            // The x block stays 0, so x must match exactly; z goes through a block offset and gets
            // a millimetre of rounding.
            EXPECT_EQ(localFromWorldX(f.x), P.x);
            EXPECT_NEAR(localFromWorldZ(f.z), P.y, 1e-3f);
            EXPECT_GE(f.lip - f.bottom, 20.0f);
            EXPECT_LT(dot(vec2(f.flowX, f.flowZ), v.d), -0.9f) << "flows down the valley";
            EXPECT_TRUE(f.width >= 4.5f && f.width <= 7.5f);
        }
    }
    EXPECT_GT(withoutStep, 2);
    EXPECT_GT(hidden + withoutStep, 4);
    EXPECT_GT(falls, 10);
}

// All active falls whose cells lie near world z, by a plain scan.
struct Found {
    WaterfallRecord record;
    // 0 for a canyon fall, 1 for a side-valley fall, the same values as FallEntry::kind.
    float kind;
};
// Returns a superset in no order of distance; callers apply their own radius or index window.
static std::vector<Found> fallsAround(double Z, double reach)
{
    std::vector<Found> out;
    // floor comes before the cast because a plain cast would round negative cells towards zero. Z
    // = -4000 with reach 3000 scans cells -32 to -3, two spare cells at each end.
    for (int64_t k = (int64_t)floor((Z - reach) / 240.0) - 2; k <= (int64_t)floor((Z + reach) / 240.0) + 2; ++k)
        if (canyonFall(k).active) out.push_back(Found{canyonFall(k), 0.0f});
    // The range reaches 3500 m further towards lower z, so a valley whose cell starts well below
    // the searched stretch is still found. Z = -4000 with reach 3000 scans valleys -5 to 0.
    for (int64_t k = (int64_t)floor((Z - reach - 3500.0) / 2600.0); k <= (int64_t)floor((Z + reach) / 2600.0) + 1; ++k)
        if (sideValleyFall(k).active) out.push_back(Found{sideValleyFall(k), 1.0f});
    return out;
}

TEST(Waterfalls, TableHoldsTheNearestTwelveAtMost)
{
    resetWorld(1u);
    // With a nonzero z block, local and world z differ, so a query that mixed them up would give
    // wrong distances.
    setOriginBlock(0, 1);
    struct Case {
        float z, radius;
        int32_t n;
    } cases[] = {{800.0f, 6000.0f, 20}, {800.0f, 6000.0f, 12}, {800.0f, 6000.0f, 3}, {-2000.0f, 1000.0f, 12},
                 {-4000.0f, 400.0f, 12}, {0.0f, 3000.0f, 0}};
    int fullTables = 0;
    for (const Case& c : cases) {
        Vec2 camera = vec2(riverX(c.z), c.z);
        double X = worldX(camera.x), Z = worldZ(camera.y);
        std::vector<double> inRange;
        for (const Found& f : fallsAround(Z, c.radius)) {
            double d2 = (f.record.x - X) * (f.record.x - X) + (f.record.z - Z) * (f.record.z - Z);
            if (d2 <= (double)c.radius * c.radius) inRange.push_back(d2);
        }
        std::sort(inRange.begin(), inRange.end());
        // The spare element makes table[n] exist even when the table is full. Everything is filled
        // with a byte pattern, and the entry after the last one written must still hold it.
        FallEntry table[FALL_TABLE_MAX + 1], mark;
        memset(table, 0x7f, sizeof table);
        memset(&mark, 0x7f, sizeof mark);
        int32_t n = gatherFalls(camera, c.radius, c.n, table);
        // The request is clamped to 0..12 before the unsigned cast: asking for 20 with 15 in range
        // gives 12, asking for 3 gives 3.
        int32_t expected = (int32_t)std::min<size_t>(inRange.size(), (size_t)std::max(0, std::min(c.n, 12)));
        EXPECT_EQ(n, expected) << c.z << " " << c.radius << " " << c.n;
        fullTables += n == 12;
        EXPECT_EQ(0, memcmp(&table[std::max(n, 0)], &mark, sizeof mark)) << "wrote beyond its entries";
        for (int32_t i = 0; i < n; ++i) {
            double dx = worldX(table[i].lipX) - X, dz = worldZ(table[i].lipZ) - Z;
            // Comparing entry i with the i-th sorted distance also proves the nearest-first order.
            // The tolerance is for squared distances: at 3000 m it is about 9001, or 1.5 m.
            EXPECT_NEAR(dx * dx + dz * dz, inRange[(size_t)i], 1.0 + 1e-3 * inRange[(size_t)i]) << "entry " << i;
            EXPECT_TRUE(table[i].kind == 0.0f || table[i].kind == 1.0f);
            EXPECT_NEAR(table[i].drop, table[i].lipY - table[i].bottom, 1e-4f);
            EXPECT_GT(table[i].drop, 0.0f);
        }
        // The renderer's uniforms hold the canyon falls and far dummies for the rest.
        Vec4 uniforms[FALL_TABLE_MAX];
        fillFallUniforms(table, n, uniforms);
        for (int32_t i = 0; i < FALL_TABLE_MAX; ++i) {
            // Slots keep their table index: a side-valley entry becomes a dummy in place, and
            // later canyon falls do not move up.
            if (i < n && table[i].kind == 0.0f) {
                EXPECT_EQ(uniforms[i].x, table[i].lipX);
                EXPECT_EQ(uniforms[i].w, table[i].flowZ);
            } else {
                EXPECT_EQ(uniforms[i].x, 10000000.0f);
            }
        }
    }
    EXPECT_GT(fullTables, 0) << "the fixture should have more falls in range than the table holds";
}

TEST(Waterfalls, RoutePlannerAndCaptionQueriesMatchPlainScans)
{
    const uint32_t seeds[] = {1u, 0x9bd628a9u};
    for (uint32_t seed : seeds) {
        resetWorld(seed);
        int hits = 0, misses = 0;
        for (double upper = -6000.0; upper < 40000.0; upper += 1700.0) {
            double lower = upper - 1100.0;
            localAt(upper);
            double expected = 0.0;
            bool any = false;
            // Cells are tried from the upper end downwards and the scan stops at the first hit, so
            // the fall in the highest matching cell is expected. For upper = -6000 these are cells
            // -25 down to -30.
            for (int64_t k = (int64_t)floor(upper / 240.0); k >= (int64_t)floor(lower / 240.0) && !any; --k) {
                WaterfallRecord f = canyonFall(k);
                if (f.active && f.z >= lower && f.z <= upper) expected = f.z, any = true;
            }
            double z = -1.0;
            // The position is compared only after a hit; a miss leaves its value untested.
            ASSERT_EQ(fallBetween(upper, lower, &z), any) << upper;
            if (any) {
                EXPECT_EQ(z, expected);
                ++hits;
            } else {
                ++misses;
            }
        }
        EXPECT_GT(hits, 2) << seed;
        EXPECT_GT(misses, 2) << seed;

        // Distance to the nearest fall's middle, or to a cascade point plus 60 m.
        setOriginBlock(0, 0);
        Vec2 streamCamera = vec2(riverX(2000.0f), 2000.0f);
        static StreamVertex vertices[STREAM_OUTPUT_MAX];
        int32_t count = 0;
        clearFallCaches();
        // Must run before copyCascades, which hands out the cascade points of this build.
        // nearestWaterfall is expected to count the same points.
        buildStreamMeshes(streamCamera, vertices, &count);
        Vec3 cascades[CASCADE_MAX];
        int32_t cascadeCount = copyCascades(cascades, CASCADE_MAX);
        int nearOnes = 0;
        for (float z = -4000.0f; z < 4000.0f; z += 250.0f) {
            Vec3 camera = vec3(riverX(z) + 100.0f, 60.0f, z);
            // Stays at 1e9 when no fall or cascade qualifies, and the query must then return about
            // that too.
            float expected = 1e9f;
            for (int32_t i = 0; i < cascadeCount; ++i)
                expected = fminf(expected, sqrtf((camera.x - cascades[i].x) * (camera.x - cascades[i].x) +
                                                 (camera.y - cascades[i].y) * (camera.y - cascades[i].y) +
                                                 (camera.z - cascades[i].z) * (camera.z - cascades[i].z)) + 60.0f);
            double Z = worldZ(z);
            for (const Found& f : fallsAround(Z, 3000.0)) {
                // Canyon cells within 800 m along z, side valleys by their index window.
                int64_t k = f.record.key;
                // The last constant is 1700 / 2600, so the valley window runs from Z - 2500 to Z +
                // 2500 in index terms. At Z = 0 it holds valleys -1 and 0, and the canyon window
                // cells -4 to 3.
                bool inWindow = f.kind == 0.0f ? k >= (int64_t)floor((Z - 800.0) / 240.0) && k <= (int64_t)floor((Z + 800.0) / 240.0)
                                               : k >= (int64_t)floor((Z - 2500.0) / 2600.0) &&
                                                     k <= (int64_t)floor((Z + 800.0) / 2600.0 + 0.6538461538461539);
                if (!inWindow) continue;
                float dx = localFromWorldX(f.record.x) - camera.x, dz = localFromWorldZ(f.record.z) - camera.z;
                float dy = (f.record.lip + f.record.bottom) / 2.0f - camera.y;
                expected = fminf(expected, sqrtf(dx * dx + dy * dy + dz * dz));
            }
            float got = nearestWaterfall(camera);
            EXPECT_NEAR(got, expected, 1e-3f * fmaxf(1.0f, expected)) << z;
            nearOnes += got < 800.0f;
        }
        EXPECT_GT(nearOnes, 0) << seed;
    }
}

TEST(Waterfalls, StreamAboveACanyonFall)
{
    // Two falls flowing along +x and -z; a dummy far away.
    const Vec4 falls[3] = {{100.0f, 50.0f, 1.0f, 0.0f}, {-300.0f, 400.0f, 0.0f, -1.0f}, {1e7f, 1e7f, 1.0f, 0.0f}};
    // Point t metres upstream of lip i, swung sideways by up to 7 m. The swing fades in over 40 m,
    // so the axis starts exactly at the lip. For fall 0 at t = 120 it is about -6.1 m, giving
    // (-20, 43.9).
    auto axis = [&](int i, float t) {
        Vec2 lip = vec2(falls[i].x, falls[i].y), d = vec2(falls[i].z, falls[i].w);
        float m = 7.0f * sinf(0.035f * t + 2.1f * (float)i) * smoothstep(0.0f, 40.0f, t);
        return lip - t * d + m * vec2(-d.y, d.x);
    };
    struct Case {
        Vec2 p;
        float e;     // expected distance from the axis, 1e5 for none
        int flowOf;  // which fall's direction, -1 for none
    } cases[] = {
        {axis(0, 0.0f), 0.0f, 0},     {axis(0, 120.0f), 0.0f, 0},   {axis(1, 200.0f), 0.0f, 1},
        {vec2(100.5f, 50.0f), 0.0f, 0},                              // just below the lip still counts
        {vec2(101.5f, 50.0f), 1e5f, -1},                             // beyond 1 m downstream
        {axis(0, 230.0f), 1e5f, -1},                                 // beyond 220 m upstream
        {axis(0, 60.0f) + vec2(0.0f, -14.0f), 14.0f, 0},             // beside the axis
        {axis(0, 60.0f) + vec2(0.0f, 30.0f), 1e5f, -1},              // too far beside it
    };
    for (const Case& c : cases) {
        Vec4 r = fallStream(c.p, falls, 3);
        if (c.flowOf < 0) {
            EXPECT_EQ(r.x, 1e5f) << c.p.x << " " << c.p.y;
            EXPECT_EQ(r.z, 0.0f);
            continue;
        }
        // The distance is measured across the flow, not to the closest point of the curve: 14 m
        // sideways must give 14.
        EXPECT_NEAR(r.x, c.e, 0.02f) << c.p.x << " " << c.p.y;
        EXPECT_EQ(r.y, -50.0f);
        EXPECT_EQ(r.z, falls[c.flowOf].z);
        EXPECT_EQ(r.w, falls[c.flowOf].w);
    }
}

TEST(Waterfalls, CachesFollowSeedAndXBlock)
{
    resetWorld(0u);  // a zeroed cache must not pass for valley 0 of seed 0
    clearFallCaches();
    std::vector<WaterfallRecord> first;
    for (int64_t k = 0; k < 8; ++k) first.push_back(sideValleyFall(k));
    int active = 0;
    for (const WaterfallRecord& f : first) active += f.active;
    EXPECT_GT(active, 0);
    // The caches are deliberately not cleared here; they have to notice the new seed themselves.
    resetWorld(77u);
    int same = 0;
    for (int64_t k = 0; k < 8; ++k) {
        WaterfallRecord other = sideValleyFall(k);
        same += memcmp(&first[(size_t)k], &other, sizeof other) == 0;
    }
    // Not every record must differ, since a valley can be without a fall under both seeds.
    EXPECT_LT(same, 8);
    resetWorld(0u);
    for (int64_t k = 0; k < 8; ++k) {
        WaterfallRecord again = sideValleyFall(k);
        EXPECT_EQ(0, memcmp(&again, &first[(size_t)k], sizeof again)) << k;
    }
    // Along z the records stay (world positions); a move in x rebuilds them for the moved valley.
    setOriginBlock(0, 1);
    for (int64_t k = 0; k < 8; ++k) EXPECT_EQ(sideValleyFall(k).x, first[(size_t)k].x);
    // The river valley moves with the x block, so an active fall should shift by about 8192 m in
    // world x. The threshold of 8000 leaves room for small differences.
    setOriginBlock(1, 1);
    int moved = 0;
    for (int64_t k = 0; k < 8; ++k)
        if (first[(size_t)k].active) moved += sideValleyFall(k).x > first[(size_t)k].x + 8000.0;
    EXPECT_GT(moved, 0);
}
