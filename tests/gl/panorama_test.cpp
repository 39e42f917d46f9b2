// A panorama's monitors on a real driver: each monitor's off-axis part of one camera, put where it
// lies, equals the one wide picture of the whole view around its seams, with every pass on (the
// sun low and just beside a seam, so that sun rays, bloom, the vignette and the colour fringe all
// reach across it), for monitors of one height and for a taller one between two lower ones.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <vector>
#include "renderer_fixture.h"
#include "renderer/camera_matrices.h"
#include "renderer/heightmap.h"
#include "renderer/quality_presets.h"
#include "renderer/renderer.h"
#include "renderer/shader_build.h"
#include "world/day_clock.h"
#include "world/river_profile.h"
#include "world/terrain_height.h"
#include "world/world_origin.h"

namespace {

const int kWholeW = 480, kWholeH = 180;

struct Monitor {
    int x, y, w, h;  // pixels of the whole picture, from its top left
};

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;  // top row first
};

FrameInputs camera()
{
    resetWorld(5);
    float z = 1500.0f, x = riverX(z);
    float ground = fmaxf(terrainH(Vec2{x, z}, 8.0f), 0.0f);
    float yaw = 10.0f * 0.017453292f, pitch = -4.0f * 0.017453292f;
    FrameInputs in = {};
    in.fovDeg = 72.0f;
    in.camPos = Vec3{x, ground + 120.0f, z};
    in.camFwd = Vec3{sinf(yaw) * cosf(pitch), sinf(pitch), cosf(yaw) * cosf(pitch)};
    Vec3 right = normalize3(cross3(in.camFwd, Vec3{0.0f, 1.0f, 0.0f}));
    in.camUp = cross3(right, in.camFwd);
    in.simTime = 0.0f;
    return in;
}

Picture render(FrameInputs in, GLuint output, int w, int h)
{
    in.output = output;
    in.width = w;
    in.height = h;
    renderFrame(in);
    std::vector<unsigned char> rgba((size_t)w * h * 4);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, output);
    gl.glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    Picture p;
    p.w = w;
    p.h = h;
    p.rgb.resize((size_t)w * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) p.rgb[((size_t)y * w + x) * 3 + c] = rgba[((size_t)(h - 1 - y) * w + x) * 4 + c];
    return p;
}

// PSNR of a monitor's columns [c0, c1) against the same pixels of the whole picture.
double bandPsnr(const Picture& part, const Monitor& m, const Picture& whole, int c0, int c1)
{
    double sum = 0.0;
    int64_t n = 0;
    for (int y = 0; y < m.h; ++y)
        for (int x = c0; x < c1; ++x)
            for (int c = 0; c < 3; ++c) {
                double d = (double)part.rgb[((size_t)y * m.w + x) * 3 + c] -
                           (double)whole.rgb[((size_t)(y + m.y) * whole.w + x + m.x) * 3 + c];
                sum += d * d;
                ++n;
            }
    double mse = sum / (double)n;
    return mse <= 0.0 ? 99.0 : 10.0 * log10(255.0 * 255.0 / mse);
}

// sunAzimuth 137 puts a low sun 33 degrees right of the view, on the seam at x = 320; 320 puts it
// behind the camera, where no pass reaches across a seam from it.
void checkPanorama(int level, const std::vector<Monitor>& monitors, const char* name, float sunAzimuth, double least)
{
    ASSERT_TRUE(rendererReady()) << "no OpenGL 4.6 context (MESA_GL_VERSION_OVERRIDE=4.6?) or " << shaderBuildMessage();
    setClockHour(17.5f, 0.0f);
    setSunOverride(5.0f, sunAzimuth);
    resetHeightmap();
    const float tv = tanHalfFov(72.0f), th = tv * (float)kWholeW / (float)kWholeH;
    const float pixel = 2.0f * tv / (float)kWholeH;  // tangent per pixel, the same for all
    FrameInputs in = camera();
    in.view = ViewWindow{-th, th, -tv, tv, -th, th, -tv, tv};

    useViewSlot(0);
    setupTargets(kWholeW, kWholeH, presetForLevel(level), 1.0f, false);
    static GLuint wholeOutput;
    if (!wholeOutput) wholeOutput = makeOutputTarget(kWholeW, kWholeH);
    Picture whole;
    for (int i = 0; i < 3; ++i) {
        dropFrameHistory();
        whole = render(in, wholeOutput, kWholeW, kWholeH);
    }

    // The whole picture small, for the sun rays that every monitor shows a part of.
    const int32_t raysSlot = RENDER_VIEW_SLOTS - 1;
    useViewSlot(raysSlot);
    setupTargets(kWholeW / 2, kWholeH / 2, presetForLevel(level), 1.0f, false);
    static GLuint smallOutput;
    if (!smallOutput) smallOutput = makeOutputTarget(kWholeW / 2, kWholeH / 2);
    dropFrameHistory();
    FrameInputs small = in;
    small.detailScale = 2.0f;
    render(small, smallOutput, kWholeW / 2, kWholeH / 2);

    for (size_t k = 0; k < monitors.size(); ++k) {
        const Monitor& m = monitors[k];
        useViewSlot((int32_t)k + 1);
        setupTargets(m.w, m.h, presetForLevel(level), 1.0f, false);
        FrameInputs part = in;
        part.raysFromSlot = raysSlot + 1;
        float top = tv - (float)m.y * pixel;
        part.view = ViewWindow{-th + (float)m.x * pixel, -th + (float)(m.x + m.w) * pixel, top - (float)m.h * pixel, top,
                               -th, th, -tv, tv};
        GLuint output = makeOutputTarget(m.w, m.h);
        dropFrameHistory();
        Picture got = render(part, output, m.w, m.h);
        // 16 columns on either side of each seam, and the monitor as a whole.
        double all = bandPsnr(got, m, whole, 0, m.w);
        printf("%s level %d monitor %zu: PSNR %.1f dB", name, level, k, all);
        if (k > 0) {
            double left = bandPsnr(got, m, whole, 0, 16);
            printf(", left seam %.1f dB", left);
            EXPECT_GE(left, least) << name << " monitor " << k << " at its left seam";
        }
        if (k + 1 < monitors.size()) {
            double right = bandPsnr(got, m, whole, m.w - 16, m.w);
            printf(", right seam %.1f dB", right);
            EXPECT_GE(right, least) << name << " monitor " << k << " at its right seam";
        }
        printf("\n");
        EXPECT_GE(all, least) << name << " monitor " << k;
    }
    useViewSlot(0);
    setSunOverride(-999.0f, 0.0f);
}

}  // namespace

TEST(PanoramaGl, MonitorsOfOneHeightMeetTheWidePicture)
{
    std::vector<Monitor> row = {{0, 0, 160, 180}, {160, 0, 160, 180}, {320, 0, 160, 180}};
    checkPanorama(2, row, "row", 320.0f, 40.0);
    // The cheap path: low-resolution composite, upscale and its grain.
    checkPanorama(0, row, "row", 137.0f, 40.0);
}

TEST(PanoramaGl, ATallerMonitorBetweenLowerOnesMeetsTheWidePicture)
{
    std::vector<Monitor> mixed = {{0, 20, 160, 140}, {160, 0, 160, 180}, {320, 20, 160, 140}};
    checkPanorama(3, mixed, "mixed", 320.0f, 40.0);
}

// A sun beside a seam lights the monitor next to it with rays from a sky it does not show itself:
// every monitor takes its rays from a half-size picture of the whole. Its coarser sky edges keep
// them within 30 dB of the wide picture's own (a monitor's own rays alone: below 20 dB there).
TEST(PanoramaGl, SunRaysComeFromTheWholePicture)
{
    std::vector<Monitor> row = {{0, 0, 160, 180}, {160, 0, 160, 180}, {320, 0, 160, 180}};
    checkPanorama(2, row, "rays", 137.0f, 30.0);
}
