// Terrain height: river bed depths, continuity of the valley across its case splits, the
// fractional octave, canyon walls, and side valleys that only cut down.
#include <gtest/gtest.h>
#include <math.h>
#include "world/river_profile.h"
#include "world/terrain_height.h"
#include "world/world_origin.h"

// A local z where the predicate holds, searched from z0 in steps of 10 m.
template <typename F>
static float findZ(float z0, F ok)
{
    for (float z = z0; z < z0 + 200000.0f; z += 10.0f)
        if (ok(z)) return z;
    return NAN;
}

// Point at roughly `off` metres from the river, measured square to its local direction.
static Vec2 across(float z, float off) { return vec2(riverX(z) + off * sqrtf(1.0f + riverDX(z) * riverDX(z)), z); }

TEST(TerrainHeight, RiverBedIsDeepestAtTheCentre)
{
    const uint32_t seeds[] = {0u, 7u, 0xffffffffu};
    for (uint32_t seed : seeds) {
        resetWorld(seed);
        struct Stretch { float lk, depth; } stretches[] = {{0.0f, 3.2f}, {1.0f, 9.2f}};
        for (const Stretch& s : stretches) {
            // A line across the river on which riverDist changes sign (its bank noise is negative
            // at the centre line).
            float z = findZ(100.0f, [&](float z) {
                return canyon(z) == 0.0f && lake(z) == s.lk && riverDist(vec2(riverX(z), z), s.lk) < -0.5f;
            });
            ASSERT_FALSE(isnan(z));
            // Where riverDist passes 0 the bed is at minus the full depth, never below.
            float deepest = 0.0f;
            for (float x = riverX(z) - 40.0f; x < riverX(z) + 40.0f; x += 0.01f) deepest = fminf(deepest, mainH0(vec2(x, z), 4.0f));
            EXPECT_GE(deepest, -s.depth) << seed;
            EXPECT_LT(deepest, -s.depth + 0.01f) << seed;
        }
    }
}

TEST(TerrainHeight, ValleyHasNoStepsAcrossItsCaseSplits)
{
    const uint32_t seeds[] = {0u, 7u, 0x9bd628a9u};
    for (uint32_t seed : seeds) {
        resetWorld(seed);
        float zs[3] = {
            findZ(100.0f, [](float z) { return canyon(z) == 0.0f && lake(z) == 0.0f; }),
            findZ(100.0f, [](float z) { return canyon(z) > 0.3f && canyon(z) < 0.7f; }),
            findZ(100.0f, [](float z) { return lake(z) > 0.3f && lake(z) < 0.7f; }),
        };
        for (float z : zs) {
            ASSERT_FALSE(isnan(z));
            // The bank at d = rw, the mountains that start at d = W, the canyon wall at wc:
            // 1 cm steps never jump by more than the steepest wall allows.
            float x0 = riverX(z) - 700.0f;
            float prev = mainH0(vec2(x0, z), 6.0f), worst = 0.0f;
            for (float x = x0 + 0.01f; x < x0 + 1400.0f; x += 0.01f) {
                float h = mainH0(vec2(x, z), 6.0f);
                worst = fmaxf(worst, fabsf(h - prev));
                prev = h;
            }
            EXPECT_LT(worst, 0.15f) << "seed " << seed << " z " << z;
        }
    }
}

TEST(TerrainHeight, FractionalOctaveFadesTheLastOneIn)
{
    resetWorld(11u);
    for (float x = -3000.0f; x < 3000.0f; x += 731.0f) {
        for (float z = -3000.0f; z < 3000.0f; z += 577.0f) {
            Vec2 p = vec2(x, z);
            float m2 = mountains(p, 2.0f), m25 = mountains(p, 2.5f), m3 = mountains(p, 3.0f);
            EXPECT_NEAR(m25, 0.5f * (m2 + m3), 1e-3f);
            EXPECT_NE(m2, m3);
            // Without detail octaves only the size selector remains: 260..980 m times 0.55.
            float m0 = mountains(p, 0.0f);
            EXPECT_GE(m0, 0.55f * 260.0f - 1e-3f);
            EXPECT_LE(m0, 0.55f * 980.0f + 1e-3f);
        }
    }
}

TEST(TerrainHeight, CanyonWallsRiseTheCanyonDepth)
{
    const uint32_t seeds[] = {0u, 3u, 0xffffffffu};
    for (uint32_t seed : seeds) {
        resetWorld(seed);
        float z = findZ(100.0f, [](float z) { return canyon(z) == 1.0f; });
        ASSERT_FALSE(isnan(z));
        float rim = riverW(z) + canyonFloor(z) + 45.0f;  // past the wall (its noise is at most 9 m)
        for (float side : {-1.0f, 1.0f}) {
            EXPECT_GE(mainH0(across(z, side * rim), 6.0f), CANYON_DEPTH) << seed;
            // On the canyon floor the ground stays near the river.
            EXPECT_LT(mainH0(across(z, side * (riverW(z) + 2.0f)), 6.0f), 5.0f) << seed;
        }
    }
}

TEST(TerrainHeight, SideValleysOnlyCutDown)
{
    resetWorld(0x9bd628a9u);
    int cut = 0;
    for (float x = -4000.0f; x < 4000.0f; x += 97.0f) {
        for (float z = -4000.0f; z < 4000.0f; z += 89.0f) {
            Vec2 p = vec2(x, z);
            float t = terrainH(p, 4.0f), m = mainH(p, 4.0f);
            ASSERT_LE(t, m);
            if (t < m - 1.0f) ++cut;
            EXPECT_EQ(t, terrainH(p, 4.0f));  // no hidden state changes the answer
        }
    }
    EXPECT_GT(cut, 50);
}
