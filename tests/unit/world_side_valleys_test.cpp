// Side valleys: records, the floor profile with and without a step, carving, and the table
// for the renderer.
#include <gtest/gtest.h>
#include <math.h>
#include "world/river_profile.h"
#include "world/side_valleys.h"
#include "world/terrain_height.h"
#include "world/world_origin.h"

// Evaluates candidate k from the block around its mouth, so its local z is small.
static SideValley valleyNearOrigin(int64_t k)
{
    float x, z;
    placeOrigin(0.0, (double)k * 2600.0, &x, &z);
    return sideValley(k);
}

TEST(SideValleys, RecordsAreWithinTheirRangesAndNeverInCanyonsOrLakes)
{
    const uint32_t seeds[] = {0u, 12u, 0xffffffffu};
    for (uint32_t seed : seeds) {
        resetWorld(seed);
        int active = 0, stepless = 0, blockedByWater = 0, total = 0;
        for (int64_t k = -150; k < 150; ++k) {
            SideValley v = valleyNearOrigin(k);
            float z = localFromWorldZ(v.z0);
            ASSERT_GE(v.z0, (k + 0.25) * 2600.0);
            ASSERT_LE(v.z0, (k + 0.75) * 2600.0);
            ++total;
            if (canyon(z) >= 0.05f || lake(z) >= 0.05f) {
                ++blockedByWater;
                EXPECT_FALSE(v.active) << k;
            }
            if (!v.active) continue;
            ++active;
            EXPECT_EQ(v.start.x, riverX(z));
            EXPECT_EQ(v.start.y, z);
            EXPECT_NEAR(v.d.x * v.d.x + v.d.y * v.d.y, 1.0f, 1e-6f);
            EXPECT_GE(fabsf(v.d.x), 0.91f);  // at most about 24 degrees up or down the river
            EXPECT_TRUE(v.L >= 1500.0f && v.L <= 3000.0f);
            EXPECT_TRUE(v.wf >= 25.0f && v.wf <= 50.0f);
            EXPECT_TRUE(v.grad >= 0.045f && v.grad <= 0.075f + 1e-7f);
            EXPECT_TRUE(v.ph >= 0.0f && v.ph <= 6.28f);
            if (v.stp == 0.0f) {
                ++stepless;
                EXPECT_EQ(v.L2, 0.0f);
            } else {
                EXPECT_TRUE(v.stp >= 35.0f && v.stp <= 90.0f);
                EXPECT_TRUE(v.L2 >= 300.0f && v.L2 <= 600.0f);
            }
        }
        // Three in four candidates pass the hash; canyons and river lakes take many of those.
        EXPECT_GT(active, total / 3);
        EXPECT_LT(active, total * 3 / 4);
        EXPECT_GT(stepless, 0);
        EXPECT_LT(stepless, active / 2);
        EXPECT_GT(blockedByWater, 0);
    }
}

TEST(SideValleys, FloorProfile)
{
    const float L = 2000.0f, grad = 0.05f, wf = 30.0f, ph = 1.0f;
    // Without a step the floor turns into a 0.9 slope at the rill's end and has no rill above it.
    EXPECT_FLOAT_EQ(svFloor(L, L, grad, 0, 0, 0, wf, ph), 1.6f + grad * L);
    EXPECT_FLOAT_EQ(svFloor(L + 10.0f, L, grad, 0, 0, 0, wf, ph), 1.6f + grad * (L + 10.0f) + 9.0f);
    EXPECT_FALSE(svInRill(L + 10.0f, L, 0, 0));
    EXPECT_TRUE(svInRill(L - 10.0f, L, 0, 0));
    // Behind the mouth the floor rises steeply into the bank.
    EXPECT_FLOAT_EQ(svFloor(-10.0f, L, grad, 0, 0, 0, wf, ph), 1.6f + 30.0f);
    // With a step: continuous at t = L - 30 wherever across the valley, exactly stp high on the axis.
    const float stp = 60.0f, L2 = 400.0f;
    for (float c = -120.0f; c <= 120.0f; c += 7.5f) {
        float below = svFloor(L - 30.0001f, L, grad, stp, L2, c, wf, ph);
        float above = svFloor(L - 29.9999f, L, grad, stp, L2, c, wf, ph);
        EXPECT_NEAR(below, above, 1e-3f) << c;
    }
    EXPECT_EQ(svJag(0.0f, ph), 0.0f);
    float top = svFloor(L + 10.0f, L, grad, stp, L2, 0.0f, wf, ph);
    EXPECT_FLOAT_EQ(top, 1.6f + grad * (L + 10.0f) + stp + 0.1f * 10.0f);
    // The upper run climbs 10 cm per metre for L2 metres, then 0.9.
    float end = svFloor(L + L2 + 50.0f, L, grad, stp, L2, 0.0f, wf, ph);
    EXPECT_FLOAT_EQ(end, 1.6f + grad * (L + L2 + 50.0f) + stp + 0.1f * L2 + 0.9f * 50.0f);
    EXPECT_TRUE(svInRill(L + L2 - 1.0f, L, stp, L2));
    EXPECT_FALSE(svInRill(L + 3.0f, L, stp, L2));  // on the step face
    // Towards the walls the step is lowered.
    EXPECT_LT(svFloor(L + 10.0f, L, grad, stp, L2, wf + 60.0f, wf, ph), top - 10.0f);
    // Walls: a parabola from 20 m inside the floor edge, then a slope of 1.
    struct Wall { float x, h; } walls[] = {{-30.0f, 0.0f}, {-20.0f, 0.0f}, {0.0f, 5.0f}, {20.0f, 20.0f}, {100.0f, 100.0f}};
    for (const Wall& w : walls) EXPECT_FLOAT_EQ(svSide(w.x), w.h) << w.x;
    EXPECT_NEAR(svSide(19.999f), svSide(20.001f), 0.003f);
    EXPECT_FLOAT_EQ(svRill(0.0f), 1.2f);
    EXPECT_EQ(svRill(3.5f), 0.0f);
}

TEST(SideValleys, CarvingFollowsTheRecordsAndOnlyCutsDown)
{
    resetWorld(0x9bd628a9u);
    setOriginBlock(0, 3);
    int carvedFloor = 0;
    for (int64_t k = 8; k < 14; ++k) {
        SideValley v = sideValley(k);
        if (!v.active) continue;
        // On the axis the carving is the floor minus the rill, unless a neighbour cuts deeper.
        for (float t = 100.0f; t < v.L - 100.0f; t += 173.0f) {
            Vec2 a = svPoint(v, t);
            float expect = svFloor(t, v.L, v.grad, v.stp, v.L2, 0.0f, v.wf, v.ph) - 1.2f + 0.9f * svSide(-v.wf);
            EXPECT_LE(sideCarve(a), expect + 0.05f);
            if (fabsf(sideCarve(a) - expect) < 0.05f) ++carvedFloor;
            EXPECT_LE(terrainH(a, 4.0f), mainH(a, 4.0f));
        }
    }
    EXPECT_GT(carvedFloor, 10);
    // Far beside every axis nothing is carved.
    for (float z = -8000.0f; z < 8000.0f; z += 111.0f) {
        EXPECT_EQ(sideCarve(vec2(riverX(z) + 12000.0f, z)), 1e5f) << z;
        EXPECT_EQ(sideCarve(vec2(riverX(z) - 12000.0f, z)), 1e5f) << z;
    }
}

TEST(SideValleys, SameValleysFromTheNextOriginBlock)
{
    resetWorld(4u);
    setOriginBlock(2, 250);
    int nearValley = 0;
    for (float z = -4000.0f; z < 4000.0f; z += 50.0f) {
        for (float dx = -2500.0f; dx <= 2500.0f; dx += 250.0f) {
            setOriginBlock(2, 250);
            Vec2 p = vec2(riverX(z) + dx, z);
            float before = sideCarve(p);
            setOriginBlock(2, z > 0.0f ? 251 : 249);
            float after = sideCarve(vec2(p.x, z > 0.0f ? z - 8192.0f : z + 8192.0f));
            if (before < 1e5f) ++nearValley;
            EXPECT_NEAR(after, before, 1e-3f + 1e-5f * fabsf(before)) << z << " " << dx;
        }
    }
    EXPECT_GT(nearValley, 500);
}

TEST(SideValleys, TableHoldsOnlyActiveValleysAroundTheCamera)
{
    const uint32_t seeds[] = {0u, 1u, 2u, 3u, 0xffffffffu};
    int seenFull = 0;
    for (uint32_t seed : seeds) {
        resetWorld(seed);
        for (float camZ = -4000.0f; camZ < 4000.0f; camZ += 333.0f) {
            float table[SV_TABLE_MAX * 12];
            int32_t n = fillSideValleyTable(camZ, table);
            ASSERT_LE(n, 4);
            if (n == 4) ++seenFull;
            int64_t first = (int64_t)floor(worldZ(camZ) / 2600.0) - 2;
            int32_t i = 0;
            for (int64_t k = first; k < first + 4; ++k) {
                SideValley v = sideValley(k);
                if (!v.active) continue;
                ASSERT_LT(i, n);
                const float* r = table + i * 12;
                EXPECT_EQ(r[0], v.start.x);
                EXPECT_EQ(r[1], v.start.y);
                EXPECT_EQ(r[2], v.d.x);
                EXPECT_EQ(r[3], v.d.y);
                EXPECT_EQ(r[4], v.L);
                EXPECT_EQ(r[5], v.grad);
                EXPECT_EQ(r[6], v.wf);
                EXPECT_EQ(r[7], v.ph);
                EXPECT_EQ(r[8], v.stp);
                EXPECT_EQ(r[9], v.L2);
                ++i;
            }
            EXPECT_EQ(i, n);
        }
    }
    EXPECT_GT(seenFull, 0);
}

TEST(SideValleys, StepVisibility)
{
    resetWorld(21u);
    int visible = 0, withStep = 0;
    for (int64_t k = -20; k < 20; ++k) {
        SideValley v = valleyNearOrigin(k);
        if (!v.active || v.stp == 0.0f) {
            EXPECT_FALSE(svStepVisible(v));
            continue;
        }
        ++withStep;
        if (!svStepVisible(v)) continue;
        ++visible;
        // The test point at L + 6.5 is the lip on top of the step: it really stands above the foot.
        Vec2 foot = svPoint(v, v.L - 20.0f);
        Vec2 lip = svPoint(v, v.L + 6.5f);
        EXPECT_GT(terrainH(lip, 8.0f), terrainH(foot, 8.0f) + 0.5f * v.stp) << k;
    }
    EXPECT_GT(withStep, 5);
    EXPECT_GT(visible, 0);
}
