// The part of the view the sky is drawn over: every pixel whose ray may pass over the ground
// inside the draw distance, and every cell the ground is not known to cover, lies in one of its
// rectangles, which leave out most of what the ground covers.
#include <gtest/gtest.h>
#include <math.h>
#include <vector>
#include "renderer/sky_pass.h"

namespace {

struct Basis {
    Vec3 fwd, right, up;
};

Basis cameraBasis(float pitchDeg, float rollDeg)
{
    float p = pitchDeg * 0.017453292f, r = rollDeg * 0.017453292f;
    Vec3 fwd = normalize3(Vec3{0.3f * cosf(p), sinf(p), 0.954f * cosf(p)});
    Vec3 right0 = normalize3(cross3(fwd, Vec3{0.0f, 1.0f, 0.0f}));
    Vec3 up0 = cross3(right0, fwd);
    // Rolled about the forward direction; the up vector handed over is the rolled one.
    Vec3 up = up0 * cosf(r) + right0 * sinf(r);
    Vec3 right = normalize3(cross3(fwd, up));
    return Basis{fwd, right, up};
}

bool inBands(const Vec4* bands, int32_t count, Vec2 p)
{
    for (int32_t i = 0; i < count; ++i)
        if (p.x >= bands[i].x && p.x <= bands[i].y && p.y >= bands[i].z && p.y <= bands[i].w) return true;
    return false;
}

double bandArea(const Vec4* bands, int32_t count)
{
    double a = 0.0;
    for (int32_t i = 0; i < count; ++i) a += (double)(bands[i].y - bands[i].x) * (double)(bands[i].w - bands[i].z) / 4.0;
    return a;
}

const float kDrawDistance = 9000.0f;
const Vec2 kTanHalf = {0.7265425f * 16.0f / 9.0f, 0.7265425f};  // 72 degrees high, 16:9

}  // namespace

TEST(SkyBands, HoldEveryRayThatMaySeeTheSky)
{
    static const struct {
        const char* name;
        float pitch, roll;  // degrees
        float height;       // metres above the lowest ground
        float centreX;      // tangent of the view's centre off the axis (a monitor of a panorama), 0 else
        float mostInside;   // the largest share of the screen the bands may hold
        float leastInside;
    } kCameras[] = {
        {"level, a little down", -8.0f, 0.0f, 120.0f, 0.0f, 0.45f, 0.3f},
        {"banked", -8.0f, 25.0f, 120.0f, 0.0f, 0.6f, 0.2f},
        {"banked the other way, high", -15.0f, -30.0f, 1500.0f, 0.0f, 0.6f, 0.1f},
        {"a monitor left of the middle", -5.0f, 10.0f, 80.0f, -1.2f, 0.7f, 0.2f},
        {"straight down", -85.0f, 0.0f, 60.0f, 0.0f, 0.0f, 0.0f},
        {"up into the sky", 50.0f, 0.0f, 60.0f, 0.0f, 1.0f, 1.0f},
        {"on its side", 0.0f, 90.0f, 60.0f, 0.0f, 1.0f, 0.3f},
        {"upside down", -5.0f, 180.0f, 60.0f, 0.0f, 1.0f, 0.3f},
    };
    for (const auto& cam : kCameras) {
        SCOPED_TRACE(cam.name);
        Basis b = cameraBasis(cam.pitch, cam.roll);
        Vec2 centre = {cam.centreX, 0.0f};
        SkyLine line = skyLine(b.fwd, b.right, kTanHalf, centre, cam.height, kDrawDistance, 180);
        Vec4 bands[SKY_BANDS];
        int32_t count = skyBands(line, nullptr, 192, 108, bands);
        ASSERT_LE(count, SKY_BANDS);
        // The rays as the geometry's projection makes them: up square to forward.
        Vec3 up = normalize3(cross3(b.right, b.fwd));
        float fall = cam.height / kDrawDistance;
        for (int j = 0; j <= 90; ++j)
            for (int i = 0; i <= 160; ++i) {
                Vec2 ndc = {-1.0f + 2.0f * (float)i / 160.0f, -1.0f + 2.0f * (float)j / 90.0f};
                Vec3 d = b.fwd + b.right * (centre.x + ndc.x * kTanHalf.x) + up * (centre.y + ndc.y * kTanHalf.y);
                if (d.y >= -fall * sqrtf(d.x * d.x + d.z * d.z)) {
                    ASSERT_TRUE(inBands(bands, count, ndc)) << "sky left out at " << ndc.x << ", " << ndc.y;
                }
            }
        double area = bandArea(bands, count);
        EXPECT_LE(area, cam.mostInside + 1e-6);
        EXPECT_GE(area, cam.leastInside - 1e-6);
    }
}

TEST(SkyBands, FollowTheGroundsCover)
{
    // Ground covering the cells below a ridge line, with a notch, and a hole in it (an uncovered
    // cell in the middle of covered ones, as a gap between parts of hiding ground leaves one).
    const int32_t columns = 192, rows = 108;
    std::vector<uint8_t> covered((size_t)columns * rows, 0);
    auto ridge = [](int32_t i) { return 60 + (int32_t)(20.0 * sin(0.05 * i)) - (i > 100 && i < 110 ? 30 : 0); };
    for (int32_t i = 0; i < columns; ++i)
        for (int32_t j = 0; j < ridge(i); ++j) covered[(size_t)j * columns + i] = 1;
    covered[(size_t)20 * columns + 150] = 0;
    const SkyLine anywhere = {1.0f, 0.0f, 0.0f};
    Vec4 bands[SKY_BANDS];
    int32_t count = skyBands(anywhere, covered.data(), columns, rows, bands);
    ASSERT_GT(count, 0);
    ASSERT_LE(count, SKY_BANDS);
    long open = 0;
    for (int32_t j = 0; j < rows; ++j)
        for (int32_t i = 0; i < columns; ++i) {
            if (covered[(size_t)j * columns + i]) continue;
            ++open;
            // The whole cell, up to its edges.
            for (int k = 0; k < 4; ++k) {
                Vec2 corner = {-1.0f + 2.0f * ((float)i + (k & 1 ? 0.999f : 0.001f)) / columns,
                               -1.0f + 2.0f * ((float)j + (k & 2 ? 0.999f : 0.001f)) / rows};
                ASSERT_TRUE(inBands(bands, count, corner)) << "open cell " << i << ", " << j << " left out";
            }
        }
    // Apart from the column group of the hole, the bands hold little more than the open cells.
    double openShare = (double)open / ((double)columns * rows);
    EXPECT_LT(bandArea(bands, count), openShare + 0.12);

    // A level ridge is one rectangle; ground everywhere leaves nothing to draw.
    std::fill(covered.begin(), covered.end(), 0);
    for (int32_t i = 0; i < columns; ++i)
        for (int32_t j = 0; j < 50; ++j) covered[(size_t)j * columns + i] = 1;
    ASSERT_EQ(skyBands(anywhere, covered.data(), columns, rows, bands), 1);
    EXPECT_FLOAT_EQ(bands[0].x, -1.0f);
    EXPECT_FLOAT_EQ(bands[0].y, 1.0f);
    EXPECT_FLOAT_EQ(bands[0].z, -1.0f + 2.0f * 50.0f / rows);
    EXPECT_FLOAT_EQ(bands[0].w, 1.0f);
    std::fill(covered.begin(), covered.end(), 1);
    EXPECT_EQ(skyBands(anywhere, covered.data(), columns, rows, bands), 0);
}

TEST(SkyBands, WholeViewWithoutAGroundToTrust)
{
    Basis b = cameraBasis(-8.0f, 0.0f);
    const Vec2 centre = {0.0f, 0.0f};
    // No draw distance, a camera at or below the lowest ground, or no image: the whole view.
    const SkyLine lines[] = {skyLine(b.fwd, b.right, kTanHalf, centre, 100.0f, 0.0f, 180),
                             skyLine(b.fwd, b.right, kTanHalf, centre, 0.0f, kDrawDistance, 180),
                             skyLine(b.fwd, b.right, kTanHalf, centre, 100.0f, kDrawDistance, 0)};
    for (const SkyLine& line : lines) {
        Vec4 bands[SKY_BANDS];
        int32_t count = skyBands(line, nullptr, 192, 108, bands);
        ASSERT_EQ(count, 1);
        EXPECT_DOUBLE_EQ(bandArea(bands, count), 1.0);
    }
}
