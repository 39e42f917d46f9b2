// World origin: re-centring limits, diagonal moves, placing the origin, and a landscape that
// stays put when the origin moves.
#include <gtest/gtest.h>
#include "world/river_profile.h"
#include "world/terrain_height.h"
#include "world/world_origin.h"

TEST(WorldOrigin, RecentresOnlyBeyondHalfABlock)
{
    struct Case { float x, z; int64_t dbx, dbz; float nx, nz; } cases[] = {
        {4096.0f, 0.0f, 0, 0, 4096.0f, 0.0f},
        {-4096.0f, 4096.0f, 0, 0, -4096.0f, 4096.0f},
        {4096.5f, 0.0f, 1, 0, -4095.5f, 0.0f},
        {-4096.5f, 10.0f, -1, 0, 4095.5f, 10.0f},
        {0.0f, 4100.25f, 0, 1, 0.0f, -4091.75f},
        {5000.0f, -5000.0f, 1, -1, -3192.0f, 3192.0f},
        {-9000.0f, 0.0f, -1, 0, -808.0f, 0.0f},  // at most one block per step
    };
    for (const Case& c : cases) {
        resetWorld(9u);
        setOriginBlock(-3, 250);
        int64_t shifts = gWorld.originShifts;
        float x = c.x, z = c.z;
        bool moved = recentre(&x, &z);
        EXPECT_EQ(moved, c.dbx != 0 || c.dbz != 0);
        EXPECT_EQ(gWorld.originBx, -3 + c.dbx);
        EXPECT_EQ(gWorld.originBz, 250 + c.dbz);
        EXPECT_EQ(x, c.nx);
        EXPECT_EQ(z, c.nz);
        EXPECT_EQ(gWorld.originShifts, shifts + (moved ? 1 : 0));  // a diagonal move counts once
    }
}

TEST(WorldOrigin, PlacesTheNearestBlock)
{
    struct Case { double X, Z; int64_t bx, bz; float x, z; } cases[] = {
        {12288.0, 0.0, 2, 0, -4096.0f, 0.0f},
        {12287.9, 0.0, 1, 0, 4095.9f, 0.0f},
        {-12288.0, 4096.0, -1, 1, -4096.0f, -4096.0f},
        {0.0, -4096.1, 0, -1, 0.0f, 4095.9f},
        {8192.0 * 1e6 + 3.5, -8192.0 * 250 - 7.25, 1000000, -250, 3.5f, -7.25f},
    };
    resetWorld(1u);
    for (const Case& c : cases) {
        float x, z;
        placeOrigin(c.X, c.Z, &x, &z);
        EXPECT_EQ(gWorld.originBx, c.bx) << c.X;
        EXPECT_EQ(gWorld.originBz, c.bz) << c.Z;
        EXPECT_EQ(x, c.x);
        EXPECT_FLOAT_EQ(z, c.z);
        EXPECT_NEAR(worldX(x), c.X, 5e-4);
        EXPECT_NEAR(worldZ(z), c.Z, 5e-4);
    }
    // Phases follow the origin's z block exactly as a move of the same size would.
    float a[8];
    setOriginBlock(0, 3);
    for (int i = 0; i < 8; ++i) a[i] = gWorld.riverPhases[i];
    float x, z;
    placeOrigin(0.0, 3 * 8192.0, &x, &z);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(gWorld.riverPhases[i], a[i]);
}

// A camera flying along the river across a block edge sees the same ground after the jump.
TEST(WorldOrigin, TerrainIsUnchangedByRecentring)
{
    const uint32_t seeds[] = {0u, 5u, 0xffffffffu, 0x9bd628a9u};
    const int64_t startBlocks[] = {0, 250, -17};
    for (uint32_t seed : seeds) {
        for (int64_t bz : startBlocks) {
            resetWorld(seed);
            setOriginBlock(-3, bz);
            for (float side : {-60.0f, 0.0f, 35.0f, 400.0f}) {
                setOriginBlock(-3, bz);
                float z = 4096.5f;
                float x = riverX(z) + side;
                float before = terrainH(vec2(x, z), 6.0f);
                float before8 = terrainH(vec2(x + 3.0f, z - 2.0f), 8.0f);
                ASSERT_TRUE(recentre(&x, &z));
                EXPECT_EQ(z, -4095.5f);
                EXPECT_NEAR(terrainH(vec2(x, z), 6.0f), before, 0.02f) << seed << " side " << side;
                EXPECT_NEAR(terrainH(vec2(x + 3.0f, z - 2.0f), 8.0f), before8, 0.02f) << seed << " side " << side;
            }
        }
    }
}
