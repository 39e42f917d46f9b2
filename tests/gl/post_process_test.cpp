// The post-processing passes on a real driver (EGL surfaceless, llvmpipe), fed with made-up scene
// pictures: the scene target is cleared to known colours and depths, then postProcess or
// drawOverlays runs on it alone. Bloom glows only above its threshold, the motion blur smears only
// with a previous view and leaves birds sharp, the rays brighten what lies below a low sun, the
// cheap path composites small and upscales with grain, and the overlays land where they belong.
#include <gtest/gtest.h>
#include <algorithm>
#include <math.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include "platform/window.h"
#include "renderer/camera_matrices.h"
#include "world/day_clock.h"
#include "renderer/gl_functions.h"
#include "renderer/heightmap.h"
#include "renderer/logo_image.h"
#include "renderer/post_process.h"
#include "renderer/quality_presets.h"
#include "renderer/renderer.h"
#include "renderer_fixture.h"
#include "renderer/shader_build.h"
#include "world/world_origin.h"

namespace {

struct Rgb {
    int r, g, b;
};

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;  // rows bottom-up, as OpenGL reads them
    Rgb at(int x, int y) const
    {
        const unsigned char* p = &rgba[((size_t)y * w + x) * 4];
        return Rgb{p[0], p[1], p[2]};
    }
    int grey(int x, int y) const
    {
        Rgb c = at(x, y);
        return (c.r + c.g + c.b) / 3;
    }
};

Picture readBack(GLuint framebuffer, int w, int h)
{
    Picture p;
    p.w = w;
    p.h = h;
    p.rgba.resize((size_t)w * h * 4);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return p;
}

// Clears the scene target (or a rectangle of it) to a colour, alpha and depth.
void clearScene(float r, float g, float b, float a, float depth, int x = 0, int y = 0, int w = 0, int h = 0)
{
    const RenderTarget& scene = rendererTargets().scene;
    bindTarget(scene.framebuffer, scene.width, scene.height);
    if (w > 0) {
        gl.glEnable(GL_SCISSOR_TEST);
        gl.glScissor(x, y, w, h);
    }
    gl.glClearColor(r, g, b, a);
    gl.glClearDepth(depth);
    gl.glDepthMask(GL_TRUE_);
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void cameraMatrix(float yawDeg, float pitchDeg, float aspect, float out[16])
{
    float yaw = yawDeg * 0.017453292f, pitch = pitchDeg * 0.017453292f;
    Vec3 forward = {sinf(yaw) * cosf(pitch), sinf(pitch), cosf(yaw) * cosf(pitch)};
    Vec3 right = normalize3(cross3(forward, Vec3{0.0f, 1.0f, 0.0f}));
    float view[16], projection[16];
    lookAtMatrix(Vec3{0.0f, 100.0f, 0.0f}, forward, cross3(right, forward), view);
    reversedInfiniteProjection(72.0f, aspect, projection);
    multiplyMatrices(projection, view, out);
}

// A frame looking along +z with the sun behind the camera (no rays), no previous view and
// nothing over the picture.
FrameUniforms& quietFrame(float aspect)
{
    static FrameUniforms f;
    f = FrameUniforms{};
    cameraMatrix(0.0f, 0.0f, aspect, f.viewProj);
    for (int i = 0; i < 16; ++i) f.prevViewProj[i] = f.viewProj[i];
    f.camFwd = Vec3{0.0f, 0.0f, 1.0f};
    f.sky.sunDir = Vec3{0.0f, 0.2f, -0.98f};
    f.sky.exposure = 1.0f;
    f.time = 12.5f;
    f.clock = -1;
    f.clockDim = 1.0f;
    return f;
}

GLuint outputTarget(int w, int h)
{
    static GLuint framebuffer;
    static int madeW, madeH;
    if (!framebuffer || madeW != w || madeH != h) {
        framebuffer = makeOutputTarget(w, h);
        madeW = w;
        madeH = h;
    }
    return framebuffer;
}

// The composite's tone curve and gamma for a grey scene value, as an 8-bit value.
double compositeGrey(double c)
{
    double t = c * (2.51 * c + 0.03) / (c * (2.43 * c + 0.59) + 0.14);
    return 255.0 * pow(t < 1.0 ? t : 1.0, 1.0 / 2.2);
}

}  // namespace

TEST(PostProcessGl, BloomGlowsOnlyAroundLightAboveTheThreshold)
{
    ASSERT_TRUE(rendererReady()) << shaderBuildMessage();
    const int S = 128;
    setupTargets(S, S, presetForLevel(3), 1.0f, false);
    ASSERT_EQ(rendererTargets().bloomCount, 4);  // 64, 32, 16 and 8 pixels
    GLuint out = outputTarget(S, S);
    FrameUniforms& f = quietFrame(1.0f);

    // A small very bright light on black ground: the glow reaches well beyond it.
    clearScene(0.0f, 0.0f, 0.0f, 1.0f, 0.5f);
    clearScene(50.0f, 50.0f, 50.0f, 1.0f, 0.5f, 62, 62, 4, 4);
    postProcess(f, out, S, S, false);
    Picture glow = readBack(out, S, S);
    postProcess(f, out, S, S, true);  // the plain composite has no glow
    Picture plain = readBack(out, S, S);
    for (int d : {3, 6, 10}) {
        EXPECT_GT(glow.grey(65 + d, 64), plain.grey(65 + d, 64) + 8) << d << " pixels to the right";
        EXPECT_GT(glow.grey(64, 61 - d), plain.grey(64, 61 - d) + 8) << d << " pixels below";
    }
    EXPECT_LE(glow.grey(4, 4), 2);  // the far corner stays dark
    EXPECT_GT(glow.grey(20, 64), 0);

    // A dim even scene, below the threshold and its knee, gets no bloom: only the tone curve.
    clearScene(0.5f, 0.5f, 0.5f, 1.0f, 0.5f);
    postProcess(f, out, S, S, false);
    Picture dim = readBack(out, S, S);
    EXPECT_NEAR(dim.grey(64, 64), compositeGrey(0.5), 1.5);
}

TEST(PostProcessGl, MotionBlurSmearsWithAPreviousViewAndLeavesBirdsSharp)
{
    ASSERT_TRUE(rendererReady()) << shaderBuildMessage();
    const int S = 128;
    setupTargets(S, S, presetForLevel(3), 1.0f, false);
    GLuint out = outputTarget(S, S);
    FrameUniforms& f = quietFrame(1.0f);
    cameraMatrix(10.0f, 0.0f, 1.0f, f.prevViewProj);  // a fast turn since the last frame

    // A white post 25 m ahead, and a bird (alpha 0) of the same white higher up.
    auto scene = [] {
        clearScene(0.0f, 0.0f, 0.0f, 1.0f, 0.01f);
        clearScene(1.0f, 1.0f, 1.0f, 1.0f, 0.01f, 62, 10, 4, 60);
        clearScene(1.0f, 1.0f, 1.0f, 0.0f, 0.01f, 62, 90, 4, 20);
    };
    scene();
    f.hasPrev = 0;
    postProcess(f, out, S, S, false);
    Picture sharp = readBack(out, S, S);
    scene();
    f.hasPrev = 1;
    postProcess(f, out, S, S, false);
    Picture blurred = readBack(out, S, S);

    for (int dx : {2, 3}) {
        int right = 66 + dx - 1, left = 62 - dx;
        EXPECT_LE(sharp.grey(right, 40), 2) << dx;
        EXPECT_LE(sharp.grey(left, 40), 2) << dx;
        EXPECT_GT(blurred.grey(right, 40), 60) << "post smeared " << dx << " pixels right";
        EXPECT_GT(blurred.grey(left, 40), 60) << "post smeared " << dx << " pixels left";
        // Only the filtered edge of the bird, half bird and half ground, reaches its neighbours.
        EXPECT_LT(blurred.grey(right, 100), blurred.grey(right, 40) / 2) << "the bird stays sharp";
        EXPECT_LT(blurred.grey(left, 100), blurred.grey(left, 40) / 2) << "the bird stays sharp";
    }
    EXPECT_EQ(blurred.grey(64, 100), sharp.grey(64, 100));
    EXPECT_LT(blurred.grey(64, 40), sharp.grey(64, 40) - 8);  // the post itself spreads out
}

TEST(PostProcessGl, NoPreviousViewOnTheFirstFrameAfterNewTargets)
{
    ASSERT_TRUE(rendererReady()) << shaderBuildMessage();
    resetWorld(4);
    setClockHour(12.0f, 0.0f);
    FrameInputs in = {};
    in.frameTime = 1.0f / 60.0f;
    in.camPos = Vec3{0.0f, 300.0f, 0.0f};
    in.camFwd = Vec3{0.0f, 0.0f, 1.0f};
    in.camUp = Vec3{0.0f, 1.0f, 0.0f};
    in.fovDeg = 72.0f;
    in.height = 54;
    setupTargets(96, 54, presetForLevel(3), 1.0f, true);
    struct Step {
        const char* what;
        int width, level;
        bool hasPrev;
    } steps[] = {
        {"first frame", 96, 3, false},
        {"second frame", 96, 3, true},
        {"after a resize", 80, 3, false},
        {"the frame after that", 80, 3, true},
        {"after a level change", 80, 4, false},
        {"after a change back", 80, 3, false},
    };
    int width = 96, level = 3;
    for (const Step& s : steps) {
        if (s.width != width || s.level != level) setupTargets(s.width, 54, presetForLevel(s.level), 1.0f, true);
        width = s.width;
        level = s.level;
        in.width = s.width;
        buildFrameUniforms(in);
        EXPECT_EQ(gFrame.hasPrev != 0, s.hasPrev) << s.what;
    }
}

TEST(PostProcessGl, RaysBrightenTheLandBelowALowSun)
{
    ASSERT_TRUE(rendererReady()) << shaderBuildMessage();
    const int W = 160, H = 90;
    setupTargets(W, H, presetForLevel(3), 1.0f, false);
    GLuint out = outputTarget(W, H);
    FrameUniforms& f = quietFrame((float)W / H);
    // Bright sky above a dark ridge that fills the lower half.
    auto scene = [&] {
        clearScene(3.0f, 2.8f, 2.4f, 1.0f, 0.0f);
        clearScene(0.03f, 0.04f, 0.03f, 1.0f, 0.3f, 0, 0, W, H / 2);
    };
    scene();
    postProcess(f, out, W, H, false);  // sun behind the camera
    Picture none = readBack(out, W, H);
    f.sky.sunDir = normalize3(Vec3{0.0f, 0.06f, 1.0f});  // low, straight ahead, above the ridge
    SunRays rays = sunRays(f.viewProj, f.sky.sunDir, f.camFwd, 0.0f, 0.0f);
    ASSERT_GT(rays.strength, 0.3f);
    scene();
    postProcess(f, out, W, H, false);
    Picture lit = readBack(out, W, H);

    // Just below the ridge under the sun the rays are strongest; far down in the corners weak.
    int below = none.grey(W / 2, H / 2 - 3);
    EXPECT_GT(lit.grey(W / 2, H / 2 - 3), below + 25) << "from " << below;
    EXPECT_LT(lit.grey(4, 2), none.grey(4, 2) + 12);
    EXPECT_GT(lit.grey(W / 2, H / 2 - 3) - none.grey(W / 2, H / 2 - 3), lit.grey(4, 2) - none.grey(4, 2) + 15);
}

// Values that are not finite in the scene (a NaN, an infinity) are a fault of some scene pass, but
// the post-processing must not spread them: no black block, no bright ring of bloom, no smear.
// The scene is an even grey with one bad texel of each kind; the picture must equal the clean one.
TEST(PostProcessGl, ABadSceneValueLeavesNoVisibleBlock)
{
    ASSERT_TRUE(rendererReady()) << shaderBuildMessage();
    const int W = 160, H = 90;
    GLuint out = outputTarget(W, H);
    const float bad[] = {NAN, INFINITY, -INFINITY};
    struct Case {
        int level;
        bool sunAhead;  // a low sun in the middle of a sky of even grey: the rays streak towards it
        const char* what;
    } cases[] = {
        {0, false, "Minimal: composite small, then the upscale"},
        {2, false, "Mittel: motion blur, bloom, colour fringe"},
        {3, true, "Hoch: sun rays over the sky"},
        {4, false, "Ultra: seven bloom levels"},
    };
    for (const Case& c : cases) {
        setupTargets(W, H, presetForLevel(c.level), 1.0f, false);
        const RenderTarget& scene = rendererTargets().scene;
        FrameUniforms& f = quietFrame((float)W / H);
        cameraMatrix(4.0f, 1.0f, (float)W / H, f.prevViewProj);  // a turn: the blur has work to do
        f.hasPrev = 1;
        float depth = 0.5f;
        if (c.sunAhead) {
            f.sky.sunDir = normalize3(Vec3{0.0f, 0.06f, 1.0f});
            ASSERT_GT(sunRays(f.viewProj, f.sky.sunDir, f.camFwd, 0.0f, 0.0f).strength, 0.3f) << c.what;
            depth = 0.0f;
        }
        // Bad texels in the middle, near an edge and in a corner, where the fringe pulls hardest.
        const int spots[][2] = {{scene.width / 2, scene.height / 2}, {3, scene.height / 3}, {scene.width - 2, 1}};
        auto paint = [&](bool withBad) {
            clearScene(0.35f, 0.3f, 0.25f, 1.0f, depth);
            if (!withBad) return;
            for (int i = 0; i < 3; ++i) clearScene(bad[i], bad[i], bad[i], 1.0f, depth, spots[i][0], spots[i][1], 1, 1);
        };
        paint(true);
        std::vector<float> texels((size_t)scene.width * scene.height * 4);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, scene.framebuffer);
        gl.glReadPixels(0, 0, scene.width, scene.height, GL_RGBA, GL_FLOAT, texels.data());
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        for (int i = 0; i < 3; ++i) {
            float v = texels[((size_t)spots[i][1] * scene.width + spots[i][0]) * 4];
            ASSERT_FALSE(isfinite(v)) << c.what << ": the scene holds the bad value " << i;
        }
        postProcess(f, out, W, H, false);
        Picture faulty = readBack(out, W, H);
        paint(false);
        postProcess(f, out, W, H, false);
        Picture clean = readBack(out, W, H);
        int worst = 0, worstX = 0, worstY = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                Rgb a = faulty.at(x, y), b = clean.at(x, y);
                int d = abs(a.r - b.r) > abs(a.g - b.g) ? abs(a.r - b.r) : abs(a.g - b.g);
                d = abs(a.b - b.b) > d ? abs(a.b - b.b) : d;
                if (d > worst) worst = d, worstX = x, worstY = y;
            }
        EXPECT_LE(worst, 3) << c.what << ": differs by " << worst << " at " << worstX << "," << worstY;
    }
}

// The share of horizontally neighbouring pixels in the middle of a picture that differ: film
// grain makes about half of them differ, the smooth middle of an even scene almost none.
double neighbourChange(const Picture& p)
{
    int differ = 0, pairs = 0;
    for (int y = 3 * p.h / 8; y < 5 * p.h / 8; ++y)
        for (int x = 3 * p.w / 8; x < 5 * p.w / 8; ++x) {
            differ += p.at(x, y).g != p.at(x + 1, y).g;
            ++pairs;
        }
    return (double)differ / pairs;
}

TEST(PostProcessGl, CheapPresetCompositesSmallAndUpscalesWithGrain)
{
    ASSERT_TRUE(rendererReady()) << shaderBuildMessage();
    const int W = 128, H = 72;
    GLuint out = outputTarget(W, H);
    FrameUniforms& f = quietFrame((float)W / H);

    // Render scale 0.5: the composite fills the 64 x 36 target without grain; the upscale adds it.
    setupTargets(W, H, presetForLevel(0), 1.0f, true);
    const RenderTarget lowRes = rendererTargets().lowRes;
    ASSERT_EQ(lowRes.width, 64);
    clearScene(0.3f, 0.3f, 0.3f, 1.0f, 0.5f);
    postProcess(f, out, W, H, false);
    Picture small = readBack(lowRes.framebuffer, lowRes.width, lowRes.height);
    Picture big = readBack(out, W, H);
    EXPECT_NEAR(small.grey(32, 18), compositeGrey(0.3), 1.0);
    EXPECT_LT(neighbourChange(small), 0.1);
    EXPECT_GT(neighbourChange(big), 0.3);

    // Twice the user scale: rendered at the output size, composited straight out with grain; the
    // low-resolution target is not touched.
    setupTargets(W, H, presetForLevel(0), 2.0f, true);
    ASSERT_EQ(targetWidth(), W);
    const RenderTarget untouched = rendererTargets().lowRes;
    bindTarget(untouched.framebuffer, untouched.width, untouched.height);
    gl.glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    clearScene(0.3f, 0.3f, 0.3f, 1.0f, 0.5f);
    postProcess(f, out, W, H, false);
    Picture marker = readBack(untouched.framebuffer, untouched.width, untouched.height);
    EXPECT_EQ(marker.at(10, 10).r, 255);
    EXPECT_EQ(marker.at(10, 10).g, 0);
    EXPECT_GT(neighbourChange(readBack(out, W, H)), 0.3);
}

TEST(PostProcessGl, OverlaysLandWhereTheyBelong)
{
    ASSERT_TRUE(rendererReady()) << shaderBuildMessage();
    const int W = 1920, H = 1080;
    GLuint out = outputTarget(W, H);
    auto blank = [&] {
        bindTarget(out, W, H);
        gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT);
    };
    FrameUniforms& f = quietFrame((float)W / H);

    // The logo: everything it draws lies in its rectangle, which it nearly fills, the right way up.
    blank();
    f.logoAlpha = 1.0f;
    drawOverlays(f, out, W, H);
    Picture logo = readBack(out, W, H);
    OverlayRect r = logoRect(W, H);
    int x0 = W, x1 = -1, y0 = H, y1 = -1, brightest = 0;
    double weight = 0.0, sumY = 0.0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int v = logo.grey(x, y);
            if (v <= 3) continue;
            x0 = x < x0 ? x : x0, x1 = x > x1 ? x : x1;
            y0 = y < y0 ? y : y0, y1 = y > y1 ? y : y1;
            weight += v;
            sumY += v * (r.y + r.height - (y + 0.5));  // distance from the rectangle's top
            if (v > logo.grey(brightest % W, brightest / W)) brightest = y * W + x;
        }
    EXPECT_GE(x0, (int)r.x);
    EXPECT_LE(x1, (int)(r.x + r.width));
    EXPECT_GE(y0, (int)r.y);
    EXPECT_LE(y1, (int)(r.y + r.height));
    EXPECT_GT(x1 - x0, 0.9 * r.width);
    EXPECT_GT(y1 - y0, 0.9 * r.height);
    // Where the picture's brightness lies from its top, against the decoded picture itself.
    std::vector<uint8_t> rgba(LOGO_BYTES);
    expandLogoRuns(kLogoRuns, kLogoRunPairs, rgba.data(), LOGO_BYTES);
    double pictureWeight = 0.0, pictureY = 0.0;
    for (int y = 0; y < LOGO_HEIGHT; ++y)
        for (int x = 0; x < LOGO_WIDTH; ++x) {
            const uint8_t* p = &rgba[((size_t)y * LOGO_WIDTH + x) * 4];
            double v = (p[0] + p[1] + p[2]) / 3.0 * p[3] / 255.0;
            pictureWeight += v;
            pictureY += v * (y + 0.5) / LOGO_HEIGHT;
        }
    double pictureCentre = pictureY / pictureWeight, drawnCentre = sumY / weight / r.height;
    ASSERT_GT(fabs(pictureCentre - 0.5), 0.03) << "the test needs a picture whose weight is off its middle";
    EXPECT_NEAR(drawnCentre, pictureCentre, 0.015);

    // The clock at 09:05: lit and dark segments of each digit, and the colon.
    blank();
    f.logoAlpha = 0.0f;
    f.clock = 905;
    drawOverlays(f, out, W, H);
    Picture clock = readBack(out, W, H);
    OverlayRect c = clockRect(W, H);
    const float centres[7][2] = {{0.30f, 0.08f}, {0.50f, 0.29f}, {0.50f, 0.71f}, {0.30f, 0.92f},
                                 {0.10f, 0.71f}, {0.10f, 0.29f}, {0.30f, 0.50f}};
    const int masks[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const int cells[4] = {0, 1, 3, 4}, digits[4] = {0, 9, 0, 5};
    auto pixel = [&](int cell, float u, float v) {  // cell coordinates: u across (0..0.6), v down
        int x = (int)(c.x + (cell + u / 0.6f) / 5.0f * c.width);
        int y = (int)(c.y + (1.0f - v) * c.height);
        return clock.grey(x, y);
    };
    for (int i = 0; i < 4; ++i)
        for (int s = 0; s < 7; ++s) {
            bool on = (masks[digits[i]] >> s & 1) != 0;
            int v = pixel(cells[i], centres[s][0], centres[s][1]);
            if (on) {
                EXPECT_GT(v, 200) << "digit " << i << " segment " << s;
            } else {
                EXPECT_LT(v, 40) << "digit " << i << " segment " << s;
            }
        }
    EXPECT_GT(pixel(2, 0.3f, 0.33f), 200);
    EXPECT_GT(pixel(2, 0.3f, 0.67f), 200);
    EXPECT_LT(pixel(2, 0.3f, 0.5f), 40);

    // The flash: a warm white, weaker in the corners.
    blank();
    f.clock = -1;
    f.flashAlpha = 1.0f;
    drawOverlays(f, out, W, H);
    Picture flash = readBack(out, W, H);
    Rgb mid = flash.at(W / 2, H / 2);
    EXPECT_NEAR(mid.r, 0.45 * 255.0, 1.5);
    EXPECT_NEAR(mid.g, 0.45 * 0.98 * 255.0, 1.5);
    EXPECT_NEAR(mid.b, 0.45 * 0.94 * 255.0, 1.5);
    EXPECT_NEAR(flash.at(0, 0).r, 0.45 * 0.7 * 255.0, 2.0);
    EXPECT_EQ(logo.rgba[(size_t)brightest * 4 + 3], 255);  // the output's own alpha is left alone under the logo
}

// Whole frames: the overlays come with the frame inputs, and neither a frame without
// post-processing nor a photo frame shows them.
TEST(PostProcessGl, FramesWithoutPostOrForAPhotoHaveNoOverlays)
{
    ASSERT_TRUE(rendererReady()) << shaderBuildMessage();
    const int W = 96, H = 54;
    resetWorld(6);
    setClockHour(11.0f, 0.0f);
    resetHeightmap();
    setupTargets(W, H, presetForLevel(0), 1.0f, true);
    GLuint out = outputTarget(W, H);
    FrameInputs in = {};
    in.output = out;
    in.width = W;
    in.height = H;
    in.camPos = Vec3{0.0f, 900.0f, 0.0f};
    in.camFwd = Vec3{0.0f, -0.2f, 0.98f};
    in.camUp = cross3(normalize3(cross3(in.camFwd, Vec3{0.0f, 1.0f, 0.0f})), in.camFwd);
    in.fovDeg = 72.0f;
    in.logoShown = true;
    in.clockShown = true;
    in.flash = 1.0f;
    struct Case {
        const char* what;
        uint32_t skip;
        bool screenshot, overlays;
    } cases[] = {
        {"the program's frame", 0, false, true},
        {"without post-processing", PASS_POST, false, false},
        {"a photo frame", 0, true, false},
    };
    renderFrame(in);  // the whole heightmap is drawn in the first frame
    for (const Case& c : cases) {
        in.skipPasses = c.skip;
        in.screenshot = c.screenshot;
        in.flash = 0.0f;
        in.logoShown = in.clockShown = false;
        renderFrame(in);
        Picture bare = readBack(out, W, H);
        in.flash = 1.0f;
        in.logoShown = in.clockShown = true;
        renderFrame(in);
        Picture p = readBack(out, W, H);
        EXPECT_EQ(gFrame.clock >= 0, !c.screenshot) << c.what;
        // The flash lightens the middle by about 0.45 of the way to white.
        int lift = p.grey(W / 2, H / 2) - bare.grey(W / 2, H / 2);
        if (c.overlays) {
            EXPECT_GT(lift, 40) << c.what;
        } else {
            EXPECT_EQ(lift, 0) << c.what;
        }
    }
}

// The live picture moves the logo and the clock along their drift and dims the clock at night;
// a frame without the drift (still shots) keeps them exactly in place at full brightness.
TEST(PostProcessGl, LiveOverlaysDriftAndTheClockDimsAtNight)
{
    ASSERT_TRUE(rendererReady()) << shaderBuildMessage();
    const int W = 640, H = 360;
    GLuint out = outputTarget(W, H);
    FrameInputs in = {};
    in.width = W;
    in.height = H;
    in.camPos = Vec3{0.0f, 900.0f, 0.0f};
    in.camFwd = Vec3{0.0f, 0.0f, 1.0f};
    in.camUp = Vec3{0.0f, 1.0f, 0.0f};
    in.fovDeg = 72.0f;
    in.logoShown = true;
    in.clockShown = true;
    in.frameTime = 10.0f;
    setClockHour(23.0f, 0.0f);  // night
    auto litBox = [&](const FrameUniforms& f, int box[4], int* brightest) {
        bindTarget(out, W, H);
        gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        drawOverlays(f, out, W, H);
        Picture p = readBack(out, W, H);
        box[0] = W, box[1] = H, box[2] = -1, box[3] = -1;
        *brightest = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                int v = p.grey(x, y);
                if (v <= 3) continue;
                box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
                box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
                if (y >= H / 2) *brightest = std::max(*brightest, v);  // the clock's half (rows count up)
            }
    };
    int still[4], live[4], stillClock, liveClock;
    buildFrameUniforms(in);
    EXPECT_EQ(gFrame.overlayShift.x, 0.0f);
    EXPECT_EQ(gFrame.overlayShift.y, 0.0f);
    EXPECT_EQ(gFrame.clockDim, 1.0f);
    litBox(gFrame, still, &stillClock);

    // A quarter of the drift's fifth: the x shift is at its largest there.
    in.overlaysDrift = true;
    in.overlayTime = OVERLAY_DRIFT_PERIOD / 20.0f;
    buildFrameUniforms(in);
    Vec2 shift = overlayDrift(in.overlayTime, H);
    ASSERT_GT(fabsf(shift.x), 1.9f);
    EXPECT_EQ(gFrame.overlayShift.x, shift.x);
    EXPECT_EQ(gFrame.overlayShift.y, shift.y);
    EXPECT_LT(gFrame.clockDim, 0.6f);
    litBox(gFrame, live, &liveClock);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(live[i] - still[i], i % 2 == 0 ? shift.x : shift.y, 1.01f) << "edge " << i;
    EXPECT_GT(stillClock, 240);
    EXPECT_NEAR(liveClock, stillClock * gFrame.clockDim, 3.0f);
    setClockHour(9.0f, 0.0f);
}

// The calm flight's frames keep no previous view for the motion blur, so it never smears.
TEST(PostProcessGl, CalmFramesAreNotBlurred)
{
    ASSERT_TRUE(rendererReady()) << shaderBuildMessage();
    FrameInputs in = {};
    in.width = 96;
    in.height = 54;
    in.camPos = Vec3{0.0f, 900.0f, 0.0f};
    in.camFwd = Vec3{0.0f, 0.0f, 1.0f};
    in.camUp = Vec3{0.0f, 1.0f, 0.0f};
    in.fovDeg = 72.0f;
    buildFrameUniforms(in);
    in.camFwd = Vec3{0.6f, 0.0f, 0.8f};  // a fast swing, which would smear
    TargetSet targets = {};
    targets.blur.framebuffer = 1;  // the plan only asks whether there is a blur target
    buildFrameUniforms(in);
    EXPECT_GT(planPostProcess(gFrame, presetForLevel(4), targets, 96, 54, false).blurStrength, 0.0f);
    in.noMotionBlur = true;
    buildFrameUniforms(in);
    EXPECT_EQ(gFrame.hasPrev, 0);
    EXPECT_EQ(planPostProcess(gFrame, presetForLevel(4), targets, 96, 54, false).blurStrength, 0.0f);
}

// The logo's opacity eases when it is switched, but a photo frame only hides it for itself.
TEST(PostProcessGl, LogoEasesAndAPhotoFrameLeavesItsOpacityAlone)
{
    ASSERT_TRUE(rendererReady()) << shaderBuildMessage();
    FrameInputs in = {};
    in.width = 96;
    in.height = 54;
    in.camPos = Vec3{0.0f, 900.0f, 0.0f};
    in.camFwd = Vec3{0.0f, 0.0f, 1.0f};
    in.camUp = Vec3{0.0f, 1.0f, 0.0f};
    in.fovDeg = 72.0f;
    in.frameTime = 10.0f;
    in.logoShown = true;
    buildFrameUniforms(in);
    ASSERT_GT(gFrame.logoAlpha, 0.999f);
    in.frameTime = 0.0f;
    in.screenshot = true;
    buildFrameUniforms(in);
    EXPECT_EQ(gFrame.logoAlpha, 0.0f);
    in.frameTime = 1.0f / 60.0f;
    in.screenshot = false;
    buildFrameUniforms(in);
    EXPECT_GT(gFrame.logoAlpha, 0.999f) << "no fade-in after a photo";
    in.logoShown = false;  // switched off: one frame takes it 1 - e^(-0.1) of the way
    buildFrameUniforms(in);
    EXPECT_NEAR(gFrame.logoAlpha, expf(-0.1f), 2e-3f);
}
