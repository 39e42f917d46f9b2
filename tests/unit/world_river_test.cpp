// River, valley, canyon and lake profile: the open start, value ranges, continuity across
// origin blocks, the flight line and canyon numbering.
#include <gtest/gtest.h>
#include <math.h>
#include "world/river_profile.h"
#include "world/world_origin.h"

static const uint32_t kSeeds[] = {0u, 1u, 77u, 0x9bd628a9u, 0x7fffffffu, 0x80000000u, 0xffffffffu};

TEST(RiverProfile, EveryFlightStartsOnAnOpenRiver)
{
    for (uint32_t seed = 0; seed < 3000; ++seed) {
        resetWorld(seed * 2654435761u);
        ASSERT_EQ(canyon(0.0f), 0.0f) << seed;
        ASSERT_EQ(lake(0.0f), 0.0f) << seed;
    }
    for (uint32_t seed : kSeeds) {
        resetWorld(seed);
        EXPECT_EQ(canyon(0.0f), 0.0f);
        EXPECT_EQ(lake(0.0f), 0.0f);
    }
}

TEST(RiverProfile, PhasesComeFromTheSeedAlone)
{
    for (uint32_t seed : kSeeds) {
        resetWorld(seed);
        float first[8];
        for (int i = 0; i < 8; ++i) first[i] = gWorld.riverPhases[i];
        setOriginBlock(5, -9);
        resetWorld(seed);
        EXPECT_EQ(gWorld.originBx, 0);
        EXPECT_EQ(gWorld.originBz, 0);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(gWorld.riverPhases[i], first[i]);
            EXPECT_GE(gWorld.riverPhases[i], 0.0f);
            EXPECT_LE(gWorld.riverPhases[i], 6.2831855f);
        }
        for (int i = 0; i < 6; ++i) EXPECT_LT(riverPhaseBase(i), 6.283185307179586);
        // The canyon and lake bases keep the start out of both stretches.
        EXPECT_LE(riverPhaseBase(6), 5.1);
        EXPECT_GT(riverPhaseBase(6), 5.1 - 0.05 * 6.2832);
        EXPECT_LE(riverPhaseBase(7), 0.22);
    }
}

TEST(RiverProfile, ValuesStayInTheirRanges)
{
    for (uint32_t seed : kSeeds) {
        resetWorld(seed);
        float maxLake = 0.0f, maxCanyon = 0.0f;
        for (float z = -60000.0f; z < 60000.0f; z += 7.3f) {
            float c = canyon(z), lk = lake(z), rw = riverW(z), W = valleyOpenW(z), cf = canyonFloor(z);
            ASSERT_GE(c, 0.0f);
            ASSERT_LE(c, 1.0f);
            ASSERT_GE(lk, 0.0f);
            ASSERT_LE(lk, 1.0f);
            ASSERT_TRUE(lk == 0.0f || c < 1.0f) << z;  // river lakes never lie in a full canyon
            ASSERT_GE(rw, 8.0f);
            ASSERT_LE(rw, 165.0f);
            ASSERT_GE(W, rw + 40.0f - 1e-4f);
            ASSERT_GE(W, 48.0f);
            ASSERT_LE(W, 205.0f + 1e-3f);
            ASSERT_GE(cf, 7.0f);
            ASSERT_LE(cf, 72.0f);
            float fw = valleyFloorW(z);
            ASSERT_GE(fw, fminf(W, rw + cf) - 1e-3f);
            ASSERT_LE(fw, fmaxf(W, rw + cf) + 1e-3f);
            maxLake = fmaxf(maxLake, lk);
            maxCanyon = fmaxf(maxCanyon, c);
        }
        // 120 km hold full canyons and full river lakes.
        EXPECT_EQ(maxCanyon, 1.0f);
        EXPECT_GT(maxLake, 0.99f);
    }
}

TEST(RiverProfile, SameRiverFromTheNextOriginBlock)
{
    struct Move { int64_t bx, bz, dbx, dbz; } moves[] = {{0, 0, 0, 1}, {0, 0, 0, -1}, {0, 0, 1, 0}, {-3, 250, 0, 1}, {7, -40000, 1, -1}};
    const float zs[] = {4095.0f, 3000.5f, -100.25f, 0.0f, 1234.5f};
    for (uint32_t seed : kSeeds) {
        resetWorld(seed);
        for (const Move& m : moves) {
            for (float z : zs) {
                setOriginBlock(m.bx, m.bz);
                float before[6] = {riverX(z), riverW(z), valleyOpenW(z), canyon(z), lake(z), canyonFloor(z)};
                setOriginBlock(m.bx + m.dbx, m.bz + m.dbz);
                float z2 = z - 8192.0f * (float)m.dbz;
                float after[6] = {riverX(z2), riverW(z2), valleyOpenW(z2), canyon(z2), lake(z2), canyonFloor(z2)};
                // The river's lateral position moves with the origin's x block: local x stays.
                EXPECT_NEAR(before[0], after[0], 0.01f) << z;
                for (int i = 1; i < 6; ++i) EXPECT_NEAR(before[i], after[i], i < 3 || i == 5 ? 0.005f : 2e-4f) << i << " at " << z;
            }
        }
    }
}

TEST(RiverProfile, FlightLineStaysOnTheFloor)
{
    for (uint32_t seed : kSeeds) {
        resetWorld(seed);
        float largest = 0.0f;
        for (float z = -30000.0f; z < 30000.0f; z += 3.1f) {
            float c = canyon(z), W = valleyOpenW(z), rw = riverW(z), cf = canyonFloor(z);
            float room = fmaxf(W - 25.0f + (rw + cf - 20.0f - (W - 25.0f)) * c, 0.5f);
            float off = fabsf(flightLineX(z) - riverX(z));
            ASSERT_LE(off, room + 1e-3f) << z;
            largest = fmaxf(largest, off);
        }
        EXPECT_GT(largest, 10.0f);  // the small meanders really are cut somewhere
        // Without the small and canyon meanders there is nothing to cut.
        EXPECT_NEAR(riverXCoarse(500.0f) - riverXBig(500.0f), 240.0f * sinf(500.0f / 380.0f + gWorld.riverPhases[1]), 1e-3f);
    }
}

TEST(RiverProfile, CanyonsAreNumberedByTheirCentres)
{
    for (uint32_t seed : kSeeds) {
        resetWorld(seed);
        double base6 = riverPhaseBase(6);
        double period = 2.0 * 3.141592653589793 * 1500.0;
        for (int64_t n = -3; n <= 3; ++n) {
            double centre = (1.5707963267948966 - base6 + 2.0 * 3.141592653589793 * (double)n) * 1500.0;
            EXPECT_EQ(canyonIndex(centre), n);
            EXPECT_EQ(canyonIndex(centre - 0.49 * period), n);
            EXPECT_EQ(canyonIndex(centre + 0.49 * period), n);
            EXPECT_EQ(canyonIndex(centre + 0.51 * period), n + 1);
            // The weight is full at the centre, seen from the block around it.
            float local;
            float lx;
            placeOrigin(0.0, centre, &lx, &local);
            EXPECT_EQ(canyon(local), 1.0f) << n;
        }
    }
}

TEST(RiverProfile, DistanceIsPerpendicularToTheLocalRiver)
{
    resetWorld(3u);
    for (float z = -2000.0f; z < 2000.0f; z += 97.0f) {
        // 100 m sideways is 100 / sqrt(1 + slope^2) metres from a locally straight river,
        // give or take the bank noise (3 m) and no lake noise outside lakes.
        float slope = riverDX(z);
        float d = riverDist(vec2(riverX(z) + 100.0f, z), lake(z));
        if (lake(z) == 0.0f) {
            EXPECT_NEAR(d, 100.0f / sqrtf(1.0f + slope * slope), 3.0f) << z;
        }
        // The slope is the derivative of the line (the canyon weight held constant).
        float numeric = (riverX(z + 0.5f) - riverX(z - 0.5f));
        if (canyon(z) == 0.0f || canyon(z) == 1.0f) {
            EXPECT_NEAR(slope, numeric, 2e-3f) << z;
        }
    }
}

// The span between two z holds all of the river's water there: every point the water reaches
// lies within the banks' reach at its own z (the bank noise stays within its bound), and that
// reach, at every z of the window, within the span (the bends between the span's samples stay
// within their bound). Windows from a metre to the strip's longest pieces, along far enough to
// cross lakes, canyons and their edges.
TEST(RiverProfile, SpanHoldsTheWaterBetweenItsEnds)
{
    static const float kLengths[] = {1.0f, 9.0f, 40.0f, 150.0f, 320.0f};
    long windows = 0, wet = 0, inLakes = 0;
    double widest = 0.0;
    for (uint32_t seed : {3u, 77u, 0x9bd628a9u}) {
        resetWorld(seed);
        for (float z0 = -30000.0f; z0 < 30000.0f; z0 += 61.7f) {
            for (float length : kLengths) {
                float z1 = z0 + length;
                Vec2 span = riverSpan(z0, z1);
                ++windows;
                for (int i = 0; i <= 64; ++i) {
                    float z = z0 + length * (float)i / 64.0f;
                    float dx = riverDX(z);
                    float reach = (riverW(z) + 6.0f + 50.0f * lake(z)) * sqrtf(1.0f + dx * dx);
                    ASSERT_LE(span.x, riverX(z) - reach) << "seed " << seed << " window " << z0 << " + " << length;
                    ASSERT_GE(span.y, riverX(z) + reach) << "seed " << seed << " window " << z0 << " + " << length;
                }
                widest = fmax(widest, (double)(span.y - span.x));
            }
            // Across the river at z0: the water ends within the banks' reach there, and so within
            // the shortest window's span.
            float lk = lake(z0), dx = riverDX(z0);
            float reach = (riverW(z0) + 6.0f + 50.0f * lk) * sqrtf(1.0f + dx * dx);
            Vec2 span = riverSpan(z0, z0 + kLengths[0]);
            for (float x = -reach - 40.0f; x <= reach + 40.0f; x += 0.7f) {
                Vec2 p = vec2(riverX(z0) + x, z0);
                if (!(riverDist(p, lk) < riverW(z0))) continue;
                ++wet;
                inLakes += lk > 0.5f ? 1 : 0;
                ASSERT_LT(fabsf(x), reach) << "seed " << seed << " z " << z0;
                ASSERT_GT(p.x, span.x) << "seed " << seed << " z " << z0;
                ASSERT_LT(p.x, span.y) << "seed " << seed << " z " << z0;
            }
        }
    }
    // The cases reach the lakes, and a span is no wider than the widest lake with its reach.
    EXPECT_GT(inLakes, 1000);
    EXPECT_GT(wet, 100000);
    EXPECT_LT(widest, 1400.0);
    printf("%ld windows, %ld wet points (%ld in river lakes), widest span %.0f m\n", windows, wet, inLakes, widest);
}
