// The part of the view the sky is drawn over: every pixel whose ray may pass over the ground
// inside the draw distance lies in it, and the part leaves out most of what the ground covers.
#include <gtest/gtest.h>
#include <math.h>
#include "renderer/sky_pass.h"

namespace {

struct SkyCamera {
    const char* name;
    float pitch, roll;  // degrees
    float height;       // metres above the lowest ground
    float centreX;      // tangent of the view's centre off the axis (a monitor of a panorama), 0 else
    int32_t kind;       // expected SKY_*, or -1 for any
    float mostInside;   // the largest share of the screen the part may hold
};

struct Basis {
    Vec3 fwd, right, up;
};

Basis cameraBasis(float pitchDeg, float rollDeg)
{
    float p = pitchDeg * 0.017453292f, r = rollDeg * 0.017453292f;
    Vec3 fwd = {0.3f * cosf(p), sinf(p), 0.954f * cosf(p)};
    fwd = normalize3(fwd);
    Vec3 right0 = normalize3(cross3(fwd, Vec3{0.0f, 1.0f, 0.0f}));
    Vec3 up0 = cross3(right0, fwd);
    // Rolled about the forward direction; the up vector handed over is the rolled one.
    Vec3 up = up0 * cosf(r) + right0 * sinf(r);
    Vec3 right = normalize3(cross3(fwd, up));
    return Basis{fwd, right, up};
}

bool insideTriangle(const Vec2 c[3], Vec2 p)
{
    float s = 0.0f;
    bool neg = false, pos = false;
    for (int i = 0; i < 3; ++i) {
        Vec2 a = c[i], b = c[(i + 1) % 3];
        s = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        neg = neg || s < 0.0f;
        pos = pos || s > 0.0f;
    }
    return !(neg && pos);
}

}  // namespace

TEST(SkyCover, HoldsEveryRayThatMaySeeTheSky)
{
    static const SkyCamera kCameras[] = {
        {"level, a little down", -8.0f, 0.0f, 120.0f, 0.0f, SKY_PART, 0.5f},
        {"banked", -8.0f, 25.0f, 120.0f, 0.0f, SKY_PART, 0.6f},
        {"banked the other way, high", -15.0f, -30.0f, 1500.0f, 0.0f, SKY_PART, 0.6f},
        {"a monitor left of the middle", -5.0f, 10.0f, 80.0f, -1.2f, SKY_PART, 0.7f},
        {"straight down", -85.0f, 0.0f, 60.0f, 0.0f, SKY_NONE, 0.0f},
        {"up into the sky", 50.0f, 0.0f, 60.0f, 0.0f, SKY_WHOLE, 1.0f},
        {"on its side", 0.0f, 90.0f, 60.0f, 0.0f, -1, 1.0f},
    };
    const float drawDistance = 9000.0f, tanY = tanf(36.0f * 0.017453292f);
    const Vec2 tanHalf = {tanY * 16.0f / 9.0f, tanY};
    for (const SkyCamera& cam : kCameras) {
        SCOPED_TRACE(cam.name);
        Basis b = cameraBasis(cam.pitch, cam.roll);
        Vec2 centre = {cam.centreX, 0.0f};
        SkyCover c = skyCover(b.fwd, b.right, tanHalf, centre, cam.height, drawDistance, 180);
        if (cam.kind >= 0) {
            EXPECT_EQ(c.kind, cam.kind);
        }
        // The rays as the geometry's projection makes them: up square to forward.
        Vec3 up = normalize3(cross3(b.right, b.fwd));
        float fall = cam.height / drawDistance;
        int inside = 0, samples = 0;
        for (int j = 0; j <= 90; ++j)
            for (int i = 0; i <= 160; ++i) {
                Vec2 ndc = {-1.0f + 2.0f * (float)i / 160.0f, -1.0f + 2.0f * (float)j / 90.0f};
                Vec3 d = b.fwd + b.right * (centre.x + ndc.x * tanHalf.x) + up * (centre.y + ndc.y * tanHalf.y);
                bool mayShowSky = d.y >= -fall * sqrtf(d.x * d.x + d.z * d.z);
                bool covered = c.kind == SKY_WHOLE || (c.kind == SKY_PART && insideTriangle(c.corners, ndc));
                ++samples;
                inside += covered ? 1 : 0;
                if (mayShowSky) {
                    ASSERT_TRUE(covered) << "sky left out at " << ndc.x << ", " << ndc.y;
                }
            }
        EXPECT_LE((float)inside / (float)samples, cam.mostInside);
    }
}

TEST(SkyCover, WholeViewWithoutAGroundToTrust)
{
    Basis b = cameraBasis(-8.0f, 0.0f);
    const Vec2 tanHalf = {1.29f, 0.73f}, centre = {0.0f, 0.0f};
    // No draw distance, a camera at or below the lowest ground, or no image: the whole view.
    EXPECT_EQ(skyCover(b.fwd, b.right, tanHalf, centre, 100.0f, 0.0f, 180).kind, SKY_WHOLE);
    EXPECT_EQ(skyCover(b.fwd, b.right, tanHalf, centre, 0.0f, 9000.0f, 180).kind, SKY_WHOLE);
    EXPECT_EQ(skyCover(b.fwd, b.right, tanHalf, centre, 100.0f, 9000.0f, 0).kind, SKY_WHOLE);
}
