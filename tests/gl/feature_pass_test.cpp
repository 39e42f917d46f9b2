// The feature and water passes on a real driver (EGL surfaceless, llvmpipe): birds keep about
// 1.5 pixels of span however far away they are.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "flight/flight_state.h"
#include "platform/window.h"
#include "renderer/camera_matrices.h"
#include "renderer/day_clock.h"
#include "renderer/feature_pass.h"
#include "renderer/gl_functions.h"
#include "renderer/heightmap.h"
#include "renderer/quality_presets.h"
#include "renderer/renderer.h"
#include "renderer/shader_build.h"
#include "world/world_origin.h"

namespace {

const int kW = 160, kH = 90;

bool rendererReady()
{
    static int state;  // 0 not tried, 1 ready, 2 failed
    if (state == 0) {
        // Its own shader cache beside the test program, never the user's.
        char exe[4096] = {};
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string folder = n > 0 ? std::string(exe, (size_t)n) : std::string("./x");
        folder = folder.substr(0, folder.find_last_of('/')) + "/renderer-test-cache";
        setenv("XDG_CACHE_HOME", folder.c_str(), 1);
        bool ok = (gl.glCreateProgram || (createMainWindow(4, kW, kH, 0) && loadGlFunctions(resolveGlProc))) &&
                  initRenderer();
        state = ok ? 1 : 2;
        if (ok) reservePatches(&gFrame.patches, 4096);
    }
    return state == 1;
}

// The camera high above the ground looking down at 60 degrees towards +z, noon.
void lookDown()
{
    resetWorld(3);
    gSimTime = 0.0f;
    setClockHour(12.0f, 0.0f);
    resetHeightmap();
    dropFrameHistory();
    float pitch = -60.0f * 0.017453292f;
    gFlight = loadedFlightState();
    gFlight.position = Vec3{0.0f, 5000.0f, 0.0f};
    gFlight.forward = Vec3{0.0f, sinf(pitch), cosf(pitch)};
    gFlight.up = Vec3{0.0f, cosf(pitch), -sinf(pitch)};
}

struct Rgba {
    std::vector<float> v;
    float alpha(int x, int y) const { return v[((size_t)y * kW + x) * 4 + 3]; }
};

// Draws the opaque feature pass alone into the draw target (cleared to alpha 1) and returns the
// resolved scene colour.
Rgba drawFeaturesAlone(const FeatureTables& tables)
{
    buildFrameUniforms(0.0f, kW, kH);
    uploadFeatureTables(tables);
    const TargetSet& t = rendererTargets();
    bindTarget(t.draw.framebuffer, kW, kH);
    gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.glClearDepth(0.0);
    gl.glDepthMask(GL_TRUE_);
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDepthFunc(GL_GREATER);
    drawRuinsAndBirds(gFrame);
    gl.glDisable(GL_DEPTH_TEST);
    if (!t.drawIsScene) {
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, t.draw.framebuffer);
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.scene.framebuffer);
        gl.glBlitFramebuffer(0, 0, kW, kH, 0, 0, kW, kH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    Rgba out;
    out.v.resize((size_t)kW * kH * 4);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, t.scene.framebuffer);
    gl.glReadPixels(0, 0, kW, kH, GL_RGBA, GL_FLOAT, out.v.data());
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return out;
}

FeatureTables& emptyTables()
{
    static FeatureTables t;
    t = FeatureTables{};
    return t;
}

}  // namespace

// A heron seen from above on the view axis, near and far: alpha 0 marks its pixels, and the
// multisampled resolve turns partial cover into partial alpha, so 1 - alpha sums to its area.
TEST(FeaturePass, BirdsKeepAboutOneAndAHalfPixelsOfSpan)
{
    ASSERT_TRUE(rendererReady()) << shaderBuildMessage();
    lookDown();
    setupTargets(kW, kH, presetForLevel(4), 1.0f, false);  // four samples
    ASSERT_FALSE(rendererTargets().drawIsScene);
    struct Case {
        float distance;    // metres along the view axis
        float wantPixels;  // expected wing span on screen
    };
    float scale = 0.5f / tanHalfFov(gFlight.fovDeg) * (float)kH;  // pixels per unit of slope
    const float size = 1.8f;
    const Case cases[] = {
        {20.0f, size / 20.0f * scale},  // its own size
        {60.0f, size / 60.0f * scale},
        {4000.0f, 1.5f},                // far beyond its own size: the floor
        {40000.0f, 1.5f},
    };
    for (const Case& c : cases) {
        FeatureTables& t = emptyTables();
        Vec3 p = {gFlight.position.x + gFlight.forward.x * c.distance, gFlight.position.y + gFlight.forward.y * c.distance,
                  gFlight.position.z + gFlight.forward.z * c.distance};
        // Flying along +x (yaw 90 degrees), wings level: seen from above, the span runs along z,
        // which is up the screen.
        float rec[12] = {p.x, p.y, p.z, 1.5707964f, size, 0.0f, 0.0f, 1.99f, 0.0f, 0.0f, 0.0f, 0.04f};
        for (int i = 0; i < 12; ++i) t.birds[i] = rec[i];
        t.birdCount = 1;
        Rgba img = drawFeaturesAlone(t);
        double area = 0.0;
        int top = kH, bottom = -1;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                float cover = 1.0f - img.alpha(x, y);
                area += cover;
                if (cover > 0.01f) top = y < top ? y : top, bottom = y > bottom ? y : bottom;
            }
        ASSERT_GT(area, 0.05) << "a bird at " << c.distance << " m left no mark";
        // The span on screen, seen from above: rows from the first to the last touched one.
        float rows = (float)(bottom - top + 1);
        printf("%.0f m: %.2f pixels of cover over %.0f rows, want a span of %.2f\n", c.distance, area, rows, c.wantPixels);
        EXPECT_LE(rows, c.wantPixels + 2.0f) << c.distance;
        EXPECT_GE(rows, c.wantPixels * 0.5f) << c.distance;
    }
}
