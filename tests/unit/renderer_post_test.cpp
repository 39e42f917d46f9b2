// Post-processing decided on the processor: the logo's run-length data, the matrix inverse of the
// motion blur, the sun-ray strength, what a frame's post-processing does, and where the overlays go.
#include <gtest/gtest.h>
#include <math.h>
#include <vector>
#include "renderer/camera_matrices.h"
#include "renderer/logo_image.h"
#include "renderer/post_process.h"
#include "renderer/quality_presets.h"

// The table is pairs of a pixel count and a value, so the counts alone give the picture's size and
// can be checked before anything is expanded.
TEST(LogoImage, RunsExpandToExactlyThePicture)
{
    int64_t pixels = 0;
    for (int32_t i = 0; i < kLogoRunPairs; ++i) {
        // A zero count would add nothing to the sum below, so the total could not reveal such a
        // pair; it has to be caught here.
        EXPECT_GT(kLogoRuns[2 * i], 0) << "pair " << i << " holds no pixel";
        pixels += kLogoRuns[2 * i];
    }
    // Four bytes per pixel: 338148 bytes are 84537 pixels. A lost or doubled run changes this sum.
    EXPECT_EQ(pixels * 4, 338148);

    // The 64 bytes after the capacity passed to the expansion are a guard, filled with 0xEE so
    // that a write past the end shows up.
    std::vector<uint8_t> rgba(LOGO_BYTES + 64, 0xEE);
    ASSERT_EQ(expandLogoRuns(kLogoRuns, kLogoRunPairs, rgba.data(), LOGO_BYTES), 338148);
    EXPECT_EQ(rgba[LOGO_BYTES], 0xEE);

    // Two colours only; the corners are clear; both colours are drawn somewhere fully opaque.
    int64_t opaqueWhite = 0, opaqueBlue = 0;
    // The colour test covers clear pixels too: a run with alpha 0 still writes its white or blue,
    // so no third colour may appear under a transparent pixel.
    for (int32_t p = 0; p < LOGO_WIDTH * LOGO_HEIGHT; ++p) {
        const uint8_t* c = &rgba[(size_t)p * 4];
        bool white = c[0] == 255 && c[1] == 255 && c[2] == 255;
        bool blue = c[0] == 74 && c[1] == 143 && c[2] == 231;
        ASSERT_TRUE(white || blue) << "pixel " << p;
        opaqueWhite += white && c[3] == 255;
        opaqueBlue += blue && c[3] == 255;
    }
    // Pixel numbers run row by row, so the last row starts at (LOGO_HEIGHT - 1) * LOGO_WIDTH.
    const int32_t corners[4] = {0, LOGO_WIDTH - 1, (LOGO_HEIGHT - 1) * LOGO_WIDTH, LOGO_WIDTH * LOGO_HEIGHT - 1};
    for (int32_t p : corners) EXPECT_EQ(rgba[(size_t)p * 4 + 3], 0) << "corner pixel " << p;
    EXPECT_GT(opaqueWhite, 2000);
    EXPECT_GT(opaqueBlue, 2000);
}

TEST(LogoImage, ExpansionMapsValuesAndStopsAtTheCapacity)
{
    // Two opaque blue pixels, one half-transparent white one, then three clear pixels.
    const uint8_t pairs[] = {2, 0x80 | 127, 1, 64, 3, 0};
    // The value's top bit picks blue instead of white, and its low seven bits are the alpha,
    // stretched from 0..127 to 0..255: 127 becomes 255 and 64 becomes 128.
    const uint8_t want[] = {74, 143, 231, 255, 74, 143, 231, 255, 255, 255, 255, 128};
    uint8_t out[24];
    ASSERT_EQ(expandLogoRuns(pairs, 3, out, sizeof out), 24);
    for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(out[i], want[i]) << i;
    // Value 0 is white with alpha 0, so in the last three pixels only each fourth byte is 0.
    for (int32_t i = 12; i < 24; ++i) EXPECT_EQ(out[i], i % 4 == 3 ? 0 : 255) << i;

    uint8_t small[11];
    // Eleven bytes hold two whole pixels and three bytes of a third. The result is the 8 bytes of
    // whole pixels, not the capacity.
    EXPECT_EQ(expandLogoRuns(pairs, 3, small, sizeof small), 8);  // a pixel that does not fit whole is left out
}

// Builds projection times view for a camera at eye. forward must have unit length and must not be
// parallel to the y axis, or the cross product with world up has no direction to normalize.
// Looking along +z, right comes out as -x.
static void cameraMatrix(Vec3 eye, Vec3 forward, float fov, float aspect, float out[16])
{
    Vec3 right = normalize3(cross3(forward, Vec3{0.0f, 1.0f, 0.0f}));
    float view[16], projection[16];
    lookAtMatrix(eye, forward, cross3(right, forward), view);
    reversedInfiniteProjection(fov, aspect, projection);
    multiplyMatrices(projection, view, out);
}

TEST(MatrixInverse, CameraMatricesComeBackToIdentity)
{
    struct Case {
        Vec3 eye, forward;
    } cases[] = {
        {{0.0f, 50.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
        {{-3000.0f, 420.0f, 7900.0f}, {0.6f, -0.3f, -0.74f}},  // far out in the origin block
        {{12.0f, 3.0f, -40.0f}, {0.0f, -0.995f, 0.0998f}},     // looking nearly straight down
    };
    for (const Case& c : cases) {
        float m[16], inverse[16], product[16];
        cameraMatrix(c.eye, normalize3(c.forward), 72.0f, 16.0f / 9.0f, m);
        ASSERT_TRUE(invertMatrix(m, inverse));
        multiplyMatrices(m, inverse, product);
        // In a 4 x 4 matrix stored flat, the diagonal sits at 0, 5, 10 and 15, hence i % 5. The
        // tolerance leaves room for float rounding with eye positions in the thousands.
        for (int32_t i = 0; i < 16; ++i) EXPECT_NEAR(product[i], i % 5 == 0 ? 1.0f : 0.0f, 2e-3f) << i;
    }
}

// The inverse must report failure and also overwrite its output, so that a caller that ignores the
// result reads zeros rather than old values.
TEST(MatrixInverse, SingularMatricesGiveAllZeros)
{
    float rankThree[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 0, 0, 1};  // column 1 = 2 x column 0
    float tiny[16] = {};
    tiny[0] = tiny[5] = tiny[10] = tiny[15] = 1e-8f;  // determinant 1e-32
    float zero[16] = {};
    for (const float* m : {(const float*)rankThree, (const float*)tiny, (const float*)zero}) {
        float out[16];
        // Filled with 7 so that zeros found afterwards must have been written by the call.
        for (float& v : out) v = 7.0f;
        EXPECT_FALSE(invertMatrix(m, out));
        for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(out[i], 0.0f) << i;
    }
    float small[16] = {};
    // Together with the 1e-8 matrix this brackets the limit on the determinant: 1e-32 is refused,
    // 1e-28 is accepted.
    small[0] = small[5] = small[10] = small[15] = 1e-7f;  // determinant 1e-28: still inverted
    float out[16];
    EXPECT_TRUE(invertMatrix(small, out));
    EXPECT_NEAR(out[0], 1e7f, 1.0f);
}

// Unit vector towards the sun. Azimuth 0 is +z and grows towards +x, so 180 lies behind a camera
// that looks along +z; 8 degrees up and straight ahead gives about (0, 0.139, 0.990).
static Vec3 sunAt(float elevationDeg, float azimuthDeg)
{
    float e = elevationDeg * 0.017453292f, a = azimuthDeg * 0.017453292f;
    return Vec3{cosf(e) * sinf(a), sinf(e), cosf(e) * cosf(a)};
}

TEST(SunRays, StrengthFollowsTheSunsPlace)
{
    const Vec3 ahead = Vec3{0.0f, 0.0f, 1.0f};
    float m[16];
    cameraMatrix(Vec3{0.0f, 100.0f, 0.0f}, ahead, 72.0f, 16.0f / 9.0f, m);
    // Each case without rays breaks one condition and keeps the others favourable, so a failure
    // names the condition that was lost.
    struct Case {
        const char* what;
        Vec3 sun;
        float night, mist;
        bool rays;
    } cases[] = {
        {"low sun ahead", sunAt(8.0f, 0.0f), 0.0f, 0.0f, true},
        {"sun at the horizon", sunAt(0.0f, 0.0f), 0.0f, 0.0f, true},
        {"sun behind the camera", sunAt(8.0f, 180.0f), 0.0f, 0.0f, false},
        {"sun beside the camera, clip w just above 0", sunAt(0.0f, 89.95f), 0.0f, 0.0f, false},
        {"sun at -0.03", Vec3{0.0f, -0.03f, 0.99955f}, 0.0f, 0.0f, false},
        {"sun further down", sunAt(-5.0f, 0.0f), 0.0f, 0.0f, false},
        {"night", sunAt(8.0f, 0.0f), 1.0f, 0.0f, false},
        {"sun far off the screen's side", sunAt(8.0f, 75.0f), 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SunRays r = sunRays(m, c.sun, ahead, c.night, c.mist);
        EXPECT_EQ(r.strength > 0.0f, c.rays) << c.what << ": " << r.strength;
        if (!c.rays) {
            // Exactly 0, not merely small: no faint remainder may be left where the rays are off.
            EXPECT_EQ(r.strength, 0.0f) << c.what;
        }
    }

    // Straight ahead 0.3 up: g = 0.22 (1 + 1.2 (1 - ss((0.3 - 0.08) / 0.37))); centred on the screen.
    Vec3 up = normalize3(Vec3{0.0f, 0.3f, sqrtf(1.0f - 0.09f)});
    float looking[16];
    cameraMatrix(Vec3{0.0f, 100.0f, 0.0f}, up, 72.0f, 16.0f / 9.0f, looking);
    SunRays r = sunRays(looking, up, up, 0.0f, 0.0f);
    // Worked through: 0.22 / 0.37 = 0.5946, its smoothstep is 0.6402, and 0.22 * (1 + 1.2 *
    // 0.3598) = 0.3150. The camera looks straight at the sun, so its distance from the screen's
    // centre takes nothing away.
    EXPECT_NEAR(r.strength, 0.31499f, 1e-4f);
    EXPECT_NEAR(r.sunUv.x, 0.5f, 1e-4f);
    EXPECT_NEAR(r.sunUv.y, 0.5f, 1e-4f);

    // Mist and a low sun make the rays stronger; the sun's place follows it on the screen.
    SunRays low = sunRays(m, sunAt(8.0f, 0.0f), ahead, 0.0f, 0.0f);
    SunRays misty = sunRays(m, sunAt(8.0f, 0.0f), ahead, 0.0f, 1.0f);
    SunRays high = sunRays(m, sunAt(20.0f, 0.0f), ahead, 0.0f, 0.0f);
    EXPECT_GT(misty.strength, 2.0f * low.strength);
    // By the formula above, the height factor is about 2.12 at 8 degrees and 1.25 at 20 degrees.
    EXPECT_GT(low.strength, high.strength);
    SunRays left = sunRays(m, sunAt(8.0f, 20.0f), ahead, 0.0f, 0.0f);  // +x lies left of +z
    EXPECT_LT(left.sunUv.x, 0.4f);
    // The camera looks level and the sun stands above its axis, so sunUv.y grows upwards from 0.5
    // at the centre.
    EXPECT_GT(low.sunUv.y, 0.55f);
}

namespace {

// A frame and the window's targets as a preset makes them, with stand-in framebuffer names.
struct PlanFixture {
    FrameUniforms frame = {};
    TargetSet targets = {};

    // Optional targets are made only where the preset uses them; the others stay all zero, which
    // stands for a target that does not exist. The defaults favour motion blur and rays, and each
    // test then changes the one value it is about.
    PlanFixture(int32_t level, int32_t internalWidth, int32_t internalHeight)
    {
        const QualityPreset& p = presetForLevel(level);
        targets.scene = RenderTarget{1, 1, 1, internalWidth, internalHeight};
        if (p.blurTaps > 0) targets.blur = RenderTarget{2, 2, 0, internalWidth, internalHeight};
        if (p.cheap) targets.lowRes = RenderTarget{3, 3, 0, internalWidth, internalHeight};
        if (p.raySteps > 0) targets.raysMask = RenderTarget{4, 4, 0, internalWidth / 4, internalHeight / 4};
        targets.bloomCount = 4;
        targets.made = true;
        cameraMatrix(Vec3{0.0f, 100.0f, 0.0f}, Vec3{0.0f, 0.0f, 1.0f}, 72.0f, 16.0f / 9.0f, frame.viewProj);
        frame.camFwd = Vec3{0.0f, 0.0f, 1.0f};
        frame.sky.sunDir = sunAt(8.0f, 0.0f);  // low, straight ahead
        frame.hasPrev = 1;
        // -1 means no clock is shown; 0 cannot serve for that because it is midnight.
        frame.clock = -1;
    }
    // level must be the one given to the constructor, otherwise preset and targets contradict each
    // other. The output size may differ from the internal size, which is how a render scale below
    // 1 is expressed. Tests may edit frame between calls, as each call plans afresh.
    PostPlan plan(int32_t level, int32_t outputWidth, int32_t outputHeight, bool plain = false) const
    {
        return planPostProcess(frame, presetForLevel(level), targets, outputWidth, outputHeight, plain);
    }
};

}  // namespace

TEST(PostPlan, MotionBlurNeedsTapsAndARealPreviousFrame)
{
    PlanFixture high(3, 640, 360);
    PostPlan p = high.plan(3, 640, 360);
    EXPECT_TRUE(p.blur);
    EXPECT_FLOAT_EQ(p.blurStrength, 0.55f);
    high.frame.hasPrev = 0;  // the first frame after new targets, a level change, a jump or a shot
    p = high.plan(3, 640, 360);
    // The blur pass stays in the plan and only its strength drops to 0, so a missing previous
    // frame does not change which passes run.
    EXPECT_TRUE(p.blur);
    EXPECT_EQ(p.blurStrength, 0.0f);

    PlanFixture minimal(0, 640, 360);
    EXPECT_FALSE(minimal.plan(0, 640, 360).blur);
    EXPECT_EQ(minimal.plan(0, 640, 360).blurStrength, 0.0f);
}

TEST(PostPlan, RaysOnlyWithTheirTargetsAndTheSunInFront)
{
    PlanFixture high(3, 640, 360);
    PostPlan p = high.plan(3, 640, 360);
    EXPECT_TRUE(p.rays);
    EXPECT_GT(p.rayStrength, 0.003f);

    high.frame.sky.sunDir = sunAt(8.0f, 180.0f);
    p = high.plan(3, 640, 360);
    EXPECT_FALSE(p.rays);
    EXPECT_EQ(p.rayStrength, 0.0f);

    // Just below the horizon, though still straight ahead: height alone switches the rays off
    // here.
    high.frame.sky.sunDir = Vec3{0.0f, -0.031f, 0.9995f};
    EXPECT_EQ(high.plan(3, 640, 360).rayStrength, 0.0f);

    PlanFixture minimal(0, 640, 360);  // no ray steps, no ray targets
    EXPECT_FALSE(minimal.plan(0, 640, 360).rays);
    EXPECT_EQ(minimal.plan(0, 640, 360).rayStrength, 0.0f);
}

TEST(PostPlan, CheapPresetUpscalesWithGrainOnlyWhenRenderedSmaller)
{
    // Render scale 0.5 of 1280 x 720: composite at 640 x 360, the upscale adds the grain.
    PlanFixture half(0, 640, 360);
    PostPlan p = half.plan(0, 1280, 720);
    // The two flags are opposites here, so the grain is added once and at output size; grain in
    // the composite would be enlarged by the upscale.
    EXPECT_TRUE(p.lowRes);
    EXPECT_FALSE(p.compositeGrain);
    // Render scale 1: straight into the output, with grain.
    PlanFixture whole(0, 1280, 720);
    p = whole.plan(0, 1280, 720);
    EXPECT_FALSE(p.lowRes);
    EXPECT_TRUE(p.compositeGrain);
    // A full preset has no low-resolution target even when rendered smaller.
    PlanFixture high(3, 640, 360);
    EXPECT_FALSE(high.plan(3, 1280, 720).lowRes);
    EXPECT_TRUE(high.plan(3, 1280, 720).compositeGrain);
}

TEST(PostPlan, OverlaysFollowTheFrameValues)
{
    PlanFixture f(3, 640, 360);
    // These two values bracket the visibility limit: an overlay at alpha 0.003 is skipped, one at
    // 0.0031 is drawn.
    f.frame.logoAlpha = 0.003f;  // faded out
    f.frame.flashAlpha = 0.0031f;
    f.frame.clock = 0;           // midnight is a time like any other
    PostPlan p = f.plan(3, 640, 360);
    EXPECT_FALSE(p.logo);
    EXPECT_TRUE(p.flash);
    EXPECT_TRUE(p.clock);
    f.frame.logoAlpha = 1.0f;
    f.frame.clock = -1;
    p = f.plan(3, 640, 360);
    EXPECT_TRUE(p.logo);
    EXPECT_FALSE(p.clock);
}

TEST(PostPlan, PlainCompositeLeavesOutEverythingElse)
{
    // Level 3 with every overlay value set would give blur, rays, logo, flash and clock, so
    // whatever is missing below is the work of the plain flag.
    PlanFixture f(3, 640, 360);
    f.frame.logoAlpha = 1.0f;
    f.frame.flashAlpha = 1.0f;
    f.frame.clock = 1200;
    PostPlan p = f.plan(3, 640, 360, true);
    EXPECT_FALSE(p.blur);
    // Zero although the fixture's targets hold four bloom levels.
    EXPECT_EQ(p.bloomLevels, 0);
    EXPECT_FALSE(p.rays);
    EXPECT_EQ(p.rayStrength, 0.0f);
    EXPECT_FALSE(p.logo || p.clock || p.flash);
    EXPECT_TRUE(p.compositeGrain);
    PlanFixture cheap(0, 640, 360);
    EXPECT_TRUE(cheap.plan(0, 1280, 720, true).lowRes);  // the composite itself is unchanged
}

TEST(Overlays, RectanglesAtTheOutputsCorners)
{
    // Sizes and margins scale with the output height: at 1080 the logo is 91.8 high and ends 32.4
    // before the right edge (1920 - 1787.9 - 99.7). The clock is three times as wide as high; 30.2
    // at 1080 would shrink to about 10 at 360, so its minimum of 14 applies.
    struct Case {
        int32_t w, h;
        OverlayRect logo, clock;
    } cases[] = {
        {1920, 1080, {1787.9f, 32.4f, 99.7f, 91.8f}, {1807.7f, 1028.2f, 90.7f, 30.2f}},
        {640, 360, {596.0f, 10.8f, 33.2f, 30.6f}, {590.8f, 338.8f, 42.0f, 14.0f}},  // the clock's least height
    };
    for (const Case& c : cases) {
        OverlayRect logo = logoRect(c.w, c.h), clock = clockRect(c.w, c.h);
        // The expected values are rounded to one decimal, up to 0.05 off, hence the tolerance of
        // 0.06.
        EXPECT_NEAR(logo.x, c.logo.x, 0.06f) << c.w;
        EXPECT_NEAR(logo.y, c.logo.y, 0.06f) << c.w;
        EXPECT_NEAR(logo.width, c.logo.width, 0.06f) << c.w;
        EXPECT_NEAR(logo.height, c.logo.height, 0.06f) << c.w;
        EXPECT_NEAR(clock.x, c.clock.x, 0.06f) << c.w;
        EXPECT_NEAR(clock.y, c.clock.y, 0.06f) << c.w;
        EXPECT_NEAR(clock.width, c.clock.width, 0.06f) << c.w;
        EXPECT_NEAR(clock.height, c.clock.height, 0.06f) << c.w;
    }
}

// Over an hour of frames the logo and the clock travel a few pixels every way, so that each of
// their pixels leaves its place on the screen, yet never by a pixel from one frame to the next,
// also at the lowest frame rate and where the path closes; without a time they stay in place.
TEST(Overlays, DriftIsSlowClosedAndGoesEveryWay)
{
    struct Case { int32_t height; float fps; } cases[] = {{1080, 60.0f}, {1080, 5.0f}, {360, 60.0f}, {2160, 5.0f}};
    for (const Case& c : cases) {
        Vec2 first = overlayDrift(0.0f, c.height), last = first;
        EXPECT_EQ(first.x, 0.0f);
        EXPECT_EQ(first.y, 0.0f);
        float lowX = 0.0f, highX = 0.0f, lowY = 0.0f, highY = 0.0f, step = 0.0f;
        int32_t frames = (int32_t)(3600.0f * c.fps);
        for (int32_t i = 1; i <= frames; ++i) {
            // The program hands over the run's time less whole periods, as a float.
            double t = (double)i / (double)c.fps;
            Vec2 d = overlayDrift((float)(t - OVERLAY_DRIFT_PERIOD * floor(t / OVERLAY_DRIFT_PERIOD)), c.height);
            step = fmaxf(step, sqrtf((d.x - last.x) * (d.x - last.x) + (d.y - last.y) * (d.y - last.y)));
            lowX = fminf(lowX, d.x), highX = fmaxf(highX, d.x), lowY = fminf(lowY, d.y), highY = fmaxf(highY, d.y);
            last = d;
        }
        float reach = fmaxf(0.004f * (float)c.height, 2.0f);
        EXPECT_LT(step, 1.0f) << c.height << " at " << c.fps << " fps";
        for (float v : {-lowX, highX, -lowY, highY}) {
            EXPECT_GE(v, 1.0f) << c.height << " at " << c.fps << " fps";
            EXPECT_GE(v, 0.95f * reach) << c.height;
            EXPECT_LE(v, reach + 1e-3f) << c.height;
        }
    }
    Vec2 still = overlayDrift(-1.0f, 1080);
    EXPECT_EQ(still.x, 0.0f);
    EXPECT_EQ(still.y, 0.0f);
    EXPECT_EQ(clockBrightness(0.0f), 1.0f);
    EXPECT_NEAR(clockBrightness(1.0f), 0.55f, 1e-6f);
}

TEST(Overlays, ClockDigits)
{
    // The clock value is hours * 100 + minutes, not a count of minutes: 905 is 9:05. Leading zeros
    // are kept, so midnight gives four digits as well.
    struct Case {
        int32_t clock, digits[4];
    } cases[] = {{905, {0, 9, 0, 5}}, {2359, {2, 3, 5, 9}}, {0, {0, 0, 0, 0}}, {1200, {1, 2, 0, 0}}};
    for (const Case& c : cases) {
        int32_t d[4];
        clockDigits(c.clock, d);
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(d[i], c.digits[i]) << c.clock << " digit " << i;
    }
}
