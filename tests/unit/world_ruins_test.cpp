// Ruins: where river ruins may stand and which way they face, the record cache and its seed
// tag, the boxes of each type, the gatherer's whole-ruin rule, and the flight's queries checked
// against a plain scan of the cells.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <algorithm>
#include <vector>
#include "world/river_profile.h"
#include "world/ruins.h"
#include "world/terrain_height.h"
#include "world/world_origin.h"

// Every active ruin whose cell lies in a generous window round the world point, by a plain
// scan (independent of the queries' own windows).
static std::vector<RuinRecord> ruinsAround(double X, double Z, double reach)
{
    std::vector<RuinRecord> out;
    for (int64_t i = (int64_t)floor((Z - reach) / 800.0) - 1; i <= (int64_t)floor((Z + reach) / 800.0) + 1; ++i) {
        RuinRecord r = ruinCell(RUIN_KIND_RIVER, i, 0);
        if (r.active) out.push_back(r);
    }
    for (int64_t i = (int64_t)floor((X - reach) / 1200.0) - 1; i <= (int64_t)floor((X + reach) / 1200.0) + 1; ++i)
        for (int64_t j = (int64_t)floor((Z - reach) / 1200.0) - 1; j <= (int64_t)floor((Z + reach) / 1200.0) + 1; ++j) {
            RuinRecord r = ruinCell(RUIN_KIND_LAND, i, j);
            if (r.active) out.push_back(r);
        }
    return out;
}

static double flatDistance(const RuinRecord& r, double X, double Z) { return hypot(r.x - X, r.z - Z); }

TEST(Ruins, RiverRuinsStandBesideAnOpenRiverFacingIt)
{
    const uint32_t seeds[] = {0u, 7u, 0xffffffffu, 0x9bd628a9u};
    for (uint32_t seed : seeds) {
        resetWorld(seed);
        int found = 0, buildings = 0;
        bool sawCanyon = false, sawLake = false;
        for (int64_t i = -40; i < 160; ++i) {
            // 160 km of river, each cell seen from its own origin block.
            setOriginBlock(0, floorToInt64((800.0 * (double)i + 400.0) / 8192.0 + 0.5));
            // The scanned stretch must contain canyons and river lakes, or the test proves nothing.
            float zc = localFromWorldZ(800.0 * (double)i + 400.0);
            sawCanyon |= canyon(zc) > 0.5f;
            sawLake |= lake(zc) > 0.5f;
            RuinRecord r = ruinCell(RUIN_KIND_RIVER, i, 0);
            if (!r.active) continue;
            ++found;
            float z = localFromWorldZ(r.z), x = localFromWorldX(r.x);
            EXPECT_GE(r.z, 800.0 * (double)i + 160.0);
            EXPECT_LE(r.z, 800.0 * (double)i + 640.0);
            EXPECT_LE(canyon(z), 0.02f) << "seed " << seed << " cell " << i;
            EXPECT_LE(lake(z), 0.02f) << "seed " << seed << " cell " << i;
            // Clear of the water, and its own +x axis points at the river.
            float off = x - riverX(z);
            EXPECT_GE(fabsf(off), 0.9f * r.R + riverW(z) + 6.0f - 1e-3f);
            EXPECT_LT(cosf(r.yaw) * off, 0.0f) << "seed " << seed << " cell " << i << " faces away";
            EXPECT_GE(r.base, 1.7f);
            EXPECT_LE(r.base + 0.3f, terrainH(vec2(x, z), 6.0f));  // the lowest of five samples, the centre one
            // The stairs of a pyramid and the gate of a hall are on the river side.
            if (r.type == RUIN_STONES) continue;
            ++buildings;
            RuinBox boxes[RUIN_BOXES_MAX];
            int32_t n = ruinBoxes(r, boxes, RUIN_BOXES_MAX);
            for (int32_t b = 0; b < n; ++b) {
                bool front = r.type == RUIN_PYRAMID ? boxes[b].material == 1.0f : boxes[b].hy == 2.5f;  // stairs, gate posts
                if (front) {
                    EXPECT_LT(fabsf(boxes[b].x - riverX(z)), fabsf(off)) << "seed " << seed << " cell " << i;
                }
            }
        }
        EXPECT_TRUE(sawCanyon && sawLake) << seed;
        EXPECT_GT(found, 10) << seed;
        EXPECT_GT(buildings, 3) << seed;
    }
}

TEST(Ruins, CacheAnswersBySeedTagAndForgetsOnXBlockChanges)
{
    clearRuinCache();
    resetWorld(0xffffffffu);  // its tag seed + 1 is 0, as in a cleared slot
    int64_t before = ruinRecordsComputed();
    RuinRecord a = ruinCell(RUIN_KIND_RIVER, 0, 0);
    EXPECT_EQ(ruinRecordsComputed(), before + 1) << "a cleared slot passed for a record";
    EXPECT_NE(a.hash, 0u);

    // Per cell (two cells may share a slot, so each is asked twice in a row): a repeated
    // request is answered from the cache; another seed misses through the tag and gives another
    // ruin; the first seed again recomputes the same record.
    int differ = 0;
    for (int64_t i = 0; i < 40; ++i) {
        int64_t ci = i % 7 - 3, cj = i / 7;
        resetWorld(3u);
        RuinRecord first = ruinCell(RUIN_KIND_LAND, ci, cj);
        int64_t computed = ruinRecordsComputed();
        RuinRecord again = ruinCell(RUIN_KIND_LAND, ci, cj);
        EXPECT_EQ(ruinRecordsComputed(), computed);
        EXPECT_EQ(0, memcmp(&again, &first, sizeof again));
        resetWorld(4u);
        differ += ruinCell(RUIN_KIND_LAND, ci, cj).hash != first.hash;
        EXPECT_EQ(ruinRecordsComputed(), computed + 1);
        resetWorld(3u);
        again = ruinCell(RUIN_KIND_LAND, ci, cj);
        EXPECT_EQ(ruinRecordsComputed(), computed + 2);
        EXPECT_EQ(0, memcmp(&again, &first, sizeof again));
        // A move of the origin along z keeps the record (it holds world positions) ...
        setOriginBlock(0, 1);
        EXPECT_EQ(ruinCell(RUIN_KIND_LAND, ci, cj).x, first.x);
        EXPECT_EQ(ruinRecordsComputed(), computed + 2);
        // ... a move along x forgets it: the river valley moved with the block.
        setOriginBlock(1, 1);
        ruinCell(RUIN_KIND_LAND, ci, cj);
        EXPECT_EQ(ruinRecordsComputed(), computed + 3);
    }
    EXPECT_EQ(differ, 40);
}

// Active ruins of all types from a few seeds.
static std::vector<RuinRecord> sampleRuins()
{
    std::vector<RuinRecord> out;
    const uint32_t seeds[] = {1u, 2u, 0xabcdef01u};
    for (uint32_t seed : seeds) {
        resetWorld(seed);
        for (int64_t i = -6; i < 6; ++i)
            for (int64_t j = -6; j < 6; ++j) {
                RuinRecord r = ruinCell(RUIN_KIND_LAND, i, j);
                if (r.active) out.push_back(r);
            }
    }
    return out;
}

TEST(Ruins, BoxesOfEachTypeStayOnTheClearedFloor)
{
    std::vector<RuinRecord> ruins = sampleRuins();
    int perType[3] = {};
    int pyramidSizes[4] = {};
    for (const RuinRecord& r : ruins) {
        ASSERT_TRUE(r.type >= 0 && r.type <= 2);
        ++perType[r.type];
        RuinBox boxes[64];
        int32_t n = ruinBoxes(r, boxes, 64);
        switch (r.type) {
        case RUIN_PYRAMID:  // 2 n + 12 for n = 5..8 tiers
            EXPECT_TRUE(n >= 22 && n <= 28 && n % 2 == 0) << n;
            EXPECT_TRUE(r.R >= 28.0f && r.R <= 42.0f);
            ++pyramidSizes[(n - 22) / 2];
            break;
        case RUIN_HALL:
            EXPECT_TRUE(n >= 3 && n <= 34) << n;
            EXPECT_EQ(r.R, 24.0f);
            break;
        default:
            EXPECT_TRUE(n >= 7 && n <= 10) << n;
            EXPECT_EQ(r.R, 14.0f);
        }
        float cx = localFromWorldX(r.x), cz = localFromWorldZ(r.z);
        for (int32_t b = 0; b < n; ++b) {
            const RuinBox& box = boxes[b];
            // Every corner of the footprint lies on the floor that ruinClear keeps free of forest.
            for (int corner = 0; corner < 4; ++corner) {
                float a = (corner & 1 ? 1.0f : -1.0f) * box.hx, c = (corner & 2 ? 1.0f : -1.0f) * box.hz;
                float x = box.x + a * cosf(box.yaw) - c * sinf(box.yaw), z = box.z + a * sinf(box.yaw) + c * cosf(box.yaw);
                EXPECT_LT(hypotf(x - cx, z - cz), 1.2f * r.R) << "type " << r.type << " box " << b;
            }
            EXPECT_GE(box.y - box.hy, r.base - 3.0f - 1e-3f);
            EXPECT_TRUE(box.hx > 0.0f && box.hy > 0.0f && box.hz > 0.0f);
            EXPECT_TRUE(box.shade >= 0.0f && box.shade <= 1.0f && box.tone > 0.0f && box.tone <= 1.0f);
            EXPECT_TRUE(box.material == 0.0f || (box.material == 1.0f && r.type == RUIN_PYRAMID));
        }
        // A short output takes what fits.
        RuinBox few[5];
        EXPECT_EQ(ruinBoxes(r, few, 5), 5);
        EXPECT_EQ(0, memcmp(few, boxes, sizeof few));
    }
    EXPECT_GT(perType[0], 5);
    EXPECT_GT(perType[1], 5);
    EXPECT_GT(perType[2], 3);
    EXPECT_GT(pyramidSizes[0] + pyramidSizes[1], 0);
    EXPECT_GT(pyramidSizes[2] + pyramidSizes[3], 0);
    RuinRecord inactive = {};
    RuinBox none[4];
    EXPECT_EQ(ruinBoxes(inactive, none, 4), 0);
}

TEST(Ruins, GatheringTakesWholeRuinsNearestFirst)
{
    struct Case {
        int32_t boxCapacity, tableCapacity;
    } cases[] = {{2048, 24}, {2048, 3}, {39, 24}, {40, 24}, {79, 24}, {100, 24}, {130, 24}, {2048, 1}, {2048, 0}};
    resetWorld(0x9bd628a9u);
    setOriginBlock(0, 250);
    const float radius = 5000.0f;
    // The camera over the river where most ruins lie within the radius.
    Vec2 camera = vec2(0.0f, 0.0f);
    std::vector<RuinRecord> inRange;
    for (float z = -4000.0f; z <= 4000.0f; z += 1000.0f) {
        Vec2 c = vec2(riverX(z), z);
        std::vector<RuinRecord> near;
        for (const RuinRecord& r : ruinsAround(worldX(c.x), worldZ(c.y), radius))
            if (flatDistance(r, worldX(c.x), worldZ(c.y)) <= radius) near.push_back(r);
        if (near.size() > inRange.size()) inRange = near, camera = c;
    }
    double X = worldX(camera.x), Z = worldZ(camera.y);
    ASSERT_GE(inRange.size(), 6u) << "the fixture needs more ruins than the small tables hold";
    for (const Case& c : cases) {
        std::vector<RuinBox> boxes((size_t)std::max(c.boxCapacity, 1) + 8);
        for (RuinBox& b : boxes) b.x = 12345.0f;  // a mark for slots that must stay untouched
        Vec4 table[25];
        int32_t sites = -1;
        int32_t n = gatherRuins(camera, radius, boxes.data(), c.boxCapacity, table, c.tableCapacity, &sites);
        ASSERT_LE(n, c.boxCapacity);
        EXPECT_EQ(boxes[(size_t)n].x, 12345.0f);
        ASSERT_LE(sites, c.tableCapacity);
        // Walk the table: each entry is a ruin of the scan, nearest first, with all its boxes.
        int32_t at = 0;
        double last = -1.0;
        for (int32_t s = 0; s < sites; ++s) {
            const RuinRecord* match = nullptr;
            for (const RuinRecord& r : inRange)
                if (localFromWorldX(r.x) == table[s].x && localFromWorldZ(r.z) == table[s].y) match = &r;
            ASSERT_NE(match, nullptr) << "entry " << s;
            EXPECT_EQ(table[s].z, match->R);
            double d = flatDistance(*match, X, Z);
            EXPECT_GE(d, last - 1e-3);
            last = d;
            RuinBox own[RUIN_BOXES_MAX];
            int32_t m = ruinBoxes(*match, own, RUIN_BOXES_MAX);
            ASSERT_LE(at + m, n) << "a ruin's boxes were cut";
            EXPECT_EQ(0, memcmp(&boxes[(size_t)at], own, sizeof(RuinBox) * (size_t)m)) << "entry " << s;
            at += m;
        }
        EXPECT_EQ(at, n);
        // Every ruin left out is at least as far as the last listed, and one is left out only
        // because the table is full or fewer than 40 box slots remain.
        int32_t nearer = 0;
        for (const RuinRecord& r : inRange) nearer += flatDistance(r, X, Z) < last - 1e-3;
        EXPECT_LE(nearer, sites);
        if (sites < (int32_t)inRange.size()) {
            EXPECT_TRUE(sites == c.tableCapacity || c.boxCapacity - n < RUIN_BOXES_MAX) << c.boxCapacity << " " << c.tableCapacity;
        }
    }
    // Nothing within a metre of the river's centre line.
    Vec4 table[4];
    RuinBox boxes[80];
    int32_t sites = -1;
    EXPECT_EQ(gatherRuins(camera, 1.0f, boxes, 80, table, 4, &sites), 0);
    EXPECT_EQ(sites, 0);
}

TEST(Ruins, NearestQueriesMatchAPlainScan)
{
    const uint32_t seeds[] = {5u, 0x9bd628a9u};
    for (uint32_t seed : seeds) {
        resetWorld(seed);
        setOriginBlock(0, -7);
        int nearOnes = 0, farOnes = 0, between = 0;
        for (int k = 0; k < 60; ++k) {
            float z = -3000.0f + 100.0f * (float)k;
            float x = riverX(z) + (float)((k * 37) % 21 - 10) * 150.0f;
            double X = worldX(x), Z = worldZ(z);
            std::vector<RuinRecord> all = ruinsAround(X, Z, 2600.0);
            double best = 1e30;
            const RuinRecord* nearest = nullptr;
            for (const RuinRecord& r : all) {
                double d = flatDistance(r, X, Z);
                if (d < best) best = d, nearest = &r;
            }
            float dist = nearestRuinDistance(x, z);
            if (best <= 1500.0) {
                EXPECT_NEAR(dist, best, 0.01);
                ++nearOnes;
            } else {
                EXPECT_EQ(dist, 1e9f);
                ++farOnes;
            }
            Vec3 pos;
            float R = 0.0f;
            bool found = nearestRuin(x, z, &pos, &R);
            EXPECT_EQ(found, best <= 2500.0);
            if (found) {
                EXPECT_EQ(pos.x, localFromWorldX(nearest->x));
                EXPECT_EQ(pos.z, localFromWorldZ(nearest->z));
                EXPECT_EQ(pos.y, nearest->base);
                EXPECT_EQ(R, nearest->R);
                between += best > 1500.0;
            }
        }
        EXPECT_GT(nearOnes, 5) << seed;
        EXPECT_GT(farOnes + between, 0) << seed;
        // The route planner's view of the river cells.
        for (int64_t i = -30; i < 30; ++i) {
            RuinRecord r = ruinCell(RUIN_KIND_RIVER, i, 0);
            RiverRuin rr = {};
            ASSERT_EQ(riverRuin(i, &rr), r.active != 0);
            if (!r.active) continue;
            EXPECT_EQ(rr.x, r.x);
            EXPECT_EQ(rr.z, r.z);
            EXPECT_EQ(rr.R, r.R);
            EXPECT_EQ(rr.building, r.type != RUIN_STONES);
        }
    }
}

TEST(Ruins, TopOfTheBoxesUnderAPoint)
{
    resetWorld(2u);
    int tested = 0;
    for (int64_t bz = 0; bz < 3; ++bz) {
        setOriginBlock(0, bz);
        for (const RuinRecord& r : ruinsAround(0.0, (double)bz * 8192.0, 4000.0)) {
            if (fabs(r.x) > 4000.0 || fabs(r.z - (double)bz * 8192.0) > 4096.0) continue;
            RuinBox boxes[RUIN_BOXES_MAX];
            int32_t n = ruinBoxes(r, boxes, RUIN_BOXES_MAX);
            float highest = -1e9f;
            for (int32_t b = 0; b < n; ++b) {
                const RuinBox& box = boxes[b];
                highest = fmaxf(highest, box.y + box.hy);
                // At the box's centre, and 0.9 m beyond its end along its own long axis (inside the
                // 1 m widening), the top is at least this box's top.
                EXPECT_GE(ruinTopAt(box.x, box.z), box.y + box.hy);
                float along = box.hx + 0.9f;
                EXPECT_GE(ruinTopAt(box.x + along * cosf(box.yaw), box.z + along * sinf(box.yaw)), box.y + box.hy - 1e-4f);
            }
            // Nothing is higher than the ruin's own highest box near its centre (neighbours are far).
            EXPECT_LE(ruinTopAt(localFromWorldX(r.x), localFromWorldZ(r.z)), highest);
            ++tested;
        }
    }
    EXPECT_GT(tested, 6);
    // Out on the river, far from every ruin.
    for (float z = -2000.0f; z < 2000.0f; z += 97.0f) {
        float x = riverX(z);
        if (nearestRuinDistance(x, z) > 100.0f) {
            EXPECT_EQ(ruinTopAt(x, z), -1e9f);
        }
    }
}

TEST(Ruins, ClearedFloorWeight)
{
    const Vec4 table[2] = {{100.0f, 200.0f, 20.0f, 0.0f}, {130.0f, 200.0f, 10.0f, 0.0f}};
    struct Case {
        Vec2 p;
        float expected;
    } cases[] = {
        {{100.0f, 200.0f}, 1.0f},  {{100.0f, 217.0f}, 1.0f},   // within 0.85 R of the first
        {{100.0f, 176.0f}, 0.0f},  {{100.0f, 150.0f}, 0.0f},   // 1.2 R and beyond
        {{130.0f, 208.5f}, 1.0f},  {{145.0f, 200.0f}, 0.0f},   // the second ruin's own edges
        {{100.0f, 220.5f}, 0.5f},                               // half way through the first edge
    };
    for (const Case& c : cases) EXPECT_NEAR(ruinClear(c.p, table, 2), c.expected, 1e-5f) << c.p.x << " " << c.p.y;
    EXPECT_EQ(ruinClear(vec2(100.0f, 200.0f), table, 0), 0.0f);
}
