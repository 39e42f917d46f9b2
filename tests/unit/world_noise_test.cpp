// Hashing, gradient noise, noise octaves across origin blocks, and the noise texture.
#include <gtest/gtest.h>
#include <math.h>
#include "world/noise.h"
#include "world/world_origin.h"

TEST(Noise, HashOfZeroAndGradient)
{
    EXPECT_EQ(hashCell(0, 0, 0u), 0u);
    Vec2 g = grad2(0, 0, 0u);
    EXPECT_EQ(g.x, -1.0f);
    EXPECT_EQ(g.y, -1.0f);
    // The coordinates and the seed have their own multipliers.
    EXPECT_NE(hashCell(1, 0, 0u), hashCell(0, 1, 0u));
    EXPECT_NE(hashCell(1, 0, 0u), hashCell(0, 0, 1u));
    // A full 16-bit half maps to +1.
    bool sawTop = false;
    for (int32_t x = 0; x < 200000 && !sawTop; ++x) {
        Vec2 q = grad2(x, 7, 99u);
        ASSERT_GE(q.x, -1.0f);
        ASSERT_LE(q.x, 1.0f);
        if ((hashCell(x, 7, 99u) & 0xffffu) == 0xffffu) {
            EXPECT_EQ(q.x, 1.0f);
            sawTop = true;
        }
    }
    EXPECT_EQ(svRnd(0x0000ff00u, 8), 1.0f);
    EXPECT_EQ(svRnd(0x0000ff00u, 0), 0.0f);
    EXPECT_EQ(svRnd(0x80000000u, 24), 128.0f / 255.0f);
}

TEST(Noise, GradientNoiseAtLatticeIsZeroWithTheCellGradient)
{
    struct Case { int32_t x, y; uint32_t seed; } cases[] = {
        {0, 0, 0u}, {5, -3, 1u}, {-2147483647 - 1, 2147483647, 0xffffffffu}, {123456, 654321, 0x9e3779b9u},
    };
    for (const Case& c : cases) {
        Vec3 n = gnoised(c.x, c.y, vec2(0.0f, 0.0f), c.seed);
        Vec2 g = grad2(c.x, c.y, c.seed);
        EXPECT_EQ(n.x, 0.0f);
        EXPECT_EQ(n.y, g.x);
        EXPECT_EQ(n.z, g.y);
    }
}

TEST(Noise, GradientNoiseIsContinuousAndItsDerivativeMatches)
{
    for (int32_t cell = -3; cell < 3; ++cell) {
        for (float t = 0.05f; t < 1.0f; t += 0.1f) {
            // Across the cell edge in x and in y (the neighbour cell wraps like a 32-bit int).
            Vec3 left = gnoised(cell, 4, vec2(0.99999f, t), 17u);
            Vec3 right = gnoised(cell + 1, 4, vec2(0.0f, t), 17u);
            EXPECT_NEAR(left.x, right.x, 1e-4f);
            Vec3 below = gnoised(cell, 4, vec2(t, 0.99999f), 17u);
            Vec3 above = gnoised(cell, 5, vec2(t, 0.0f), 17u);
            EXPECT_NEAR(below.x, above.x, 1e-4f);
            // Analytic against central differences.
            Vec2 f = vec2(t, 1.0f - t * 0.7f);
            Vec3 n = gnoised(cell, -cell, f, 3u);
            float h = 1e-3f;
            float ddx = (gnoised(cell, -cell, vec2(f.x + h, f.y), 3u).x - gnoised(cell, -cell, vec2(f.x - h, f.y), 3u).x) / (2 * h);
            float ddy = (gnoised(cell, -cell, vec2(f.x, f.y + h), 3u).x - gnoised(cell, -cell, vec2(f.x, f.y - h), 3u).x) / (2 * h);
            EXPECT_NEAR(n.y, ddx, 2e-3f);
            EXPECT_NEAR(n.z, ddy, 2e-3f);
        }
    }
    // The last cell's right neighbour is the first cell, as with the shader's wrapping ints.
    EXPECT_NEAR(gnoised(2147483647, 0, vec2(0.99999f, 0.3f), 5u).x, gnoised(-2147483647 - 1, 0, vec2(0.0f, 0.3f), 5u).x, 1e-4f);
}

// The same world position seen from two origin blocks gives the same octave at every level
// (and so every rotation), also far from the world's start.
TEST(Noise, OctaveIsTheSameFromEveryOriginBlock)
{
    struct Shift { int64_t bx, bz, dbx, dbz; } shifts[] = {
        {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, -1, 0}, {0, 0, 1, 1}, {-3, 250, 1, -1}, {-3, 250, -1, 1},
        {100000, -7, 0, 1}, {-131071, 131071, 1, 1},
    };
    const Vec2 locals[] = {{10.5f, -20.25f}, {4095.0f, 4000.0f}, {-4000.0f, 3.0f}, {0.0f, 0.0f}, {-1234.567f, 2890.1f}};
    resetWorld(42u);
    for (const Shift& s : shifts) {
        for (int32_t lvl = 0; lvl <= 12; ++lvl) {
            for (const Vec2& l : locals) {
                setOriginBlock(s.bx, s.bz);
                Vec3 a = octave(l, lvl, 1000u + (uint32_t)lvl);
                setOriginBlock(s.bx + s.dbx, s.bz + s.dbz);
                Vec2 moved = vec2((float)(l.x - 8192.0 * s.dbx), (float)(l.y - 8192.0 * s.dbz));
                Vec3 b = octave(moved, lvl, 1000u + (uint32_t)lvl);
                // The local position rounds differently: allow its float spacing in cell units.
                float tol = 2e-6f * (float)(1 << lvl) + 1e-6f;
                EXPECT_NEAR(a.x, b.x, tol) << "level " << lvl << " block " << s.bx << "," << s.bz;
                EXPECT_NEAR(a.y, b.y, 30 * tol) << "level " << lvl;
                EXPECT_NEAR(a.z, b.z, 30 * tol) << "level " << lvl;
            }
        }
    }
    resetWorld(0u);
}

TEST(Noise, OctaveLevelsDoNotShareLattices)
{
    // With the quarter turns and offsets, no two levels vanish at the same points.
    resetWorld(0u);
    int32_t bothZero = 0;
    for (int32_t i = 0; i < 64; ++i) {
        Vec2 p = vec2(8.0f * (float)i, 0.0f);
        if (octave(p, 8, 5u).x == 0.0f && octave(p, 7, 5u).x == 0.0f) ++bothZero;
    }
    EXPECT_EQ(bothZero, 0);
}

TEST(NoiseTexture, BuiltOnceTilesAndSamplesLikeTheTextureUnit)
{
    int32_t size = 0;
    const float* a = buildNoiseTexture(&size);
    ASSERT_EQ(size, 512);
    float lo = 1.0f, hi = 0.0f, seam = 0.0f, inner = 0.0f;
    for (int32_t i = 0; i < 512 * 512; ++i) lo = fminf(lo, a[i]), hi = fmaxf(hi, a[i]);
    EXPECT_GE(lo, 0.0f);
    EXPECT_LT(hi, 0.96875f);
    EXPECT_GT(hi - lo, 0.3f);
    for (int32_t r = 0; r < 512; ++r) {
        // Column 511 blends into column 0 as smoothly as neighbouring columns inside do; rows too.
        seam = fmaxf(seam, fabsf(a[r * 512 + 511] - a[r * 512]));
        seam = fmaxf(seam, fabsf(a[511 * 512 + r] - a[r]));
        inner = fmaxf(inner, fabsf(a[r * 512 + 200] - a[r * 512 + 201]));
    }
    EXPECT_LT(seam, 2.0f * inner + 1e-3f);
    int32_t size2 = 0;
    EXPECT_EQ(buildNoiseTexture(&size2), a);
    EXPECT_EQ(a[12345], buildNoiseTexture(&size2)[12345]);

    // Texel centres give the texel; between two centres the mean; coordinates repeat.
    EXPECT_FLOAT_EQ(sampleNoiseTexture(10.5f / 512.0f, 3.5f / 512.0f), a[3 * 512 + 10]);
    EXPECT_FLOAT_EQ(sampleNoiseTexture(0.0f, 3.5f / 512.0f), 0.5f * (a[3 * 512 + 511] + a[3 * 512]));
    EXPECT_FLOAT_EQ(sampleNoiseTexture(10.5f / 512.0f, 0.0f), 0.5f * (a[511 * 512 + 10] + a[10]));
    EXPECT_FLOAT_EQ(sampleNoiseTexture(0.3f + 1.0f, -0.25f), sampleNoiseTexture(0.3f, 0.75f));
}
