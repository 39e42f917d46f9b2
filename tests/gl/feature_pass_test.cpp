// The feature and water passes on a real driver (EGL surfaceless, llvmpipe): birds keep about
// 1.5 pixels of span however far away they are; in whole frames the water lies over the river
// bed without hiding it from the depth buffer, and ruins stand in front of the ground behind them.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include "platform/window.h"
#include "renderer/camera_matrices.h"
#include "renderer/feature_pass.h"
#include "renderer/gl_functions.h"
#include "renderer/heightmap.h"
#include "renderer/quality_presets.h"
#include "renderer/renderer.h"
#include "renderer_fixture.h"
#include "renderer/water_pass.h"
#include "renderer/shader_build.h"
#include "world/day_clock.h"
#include "world/mountain_lakes.h"
#include "world/river_profile.h"
#include "world/ruins.h"
#include "world/terrain_height.h"
#include "world/world_origin.h"

namespace {

const int kW = 160, kH = 90;

Vec3 along(Vec3 o, Vec3 d, float t) { return Vec3{o.x + d.x * t, o.y + d.y * t, o.z + d.z * t}; }

// The test's camera and clock: what a flight would hand to the renderer.
FrameInputs gView;

FrameInputs view(GLuint output, int32_t width, int32_t height, uint32_t skipPasses = 0)
{
    FrameInputs in = gView;
    in.output = output;
    in.width = width;
    in.height = height;
    in.skipPasses = skipPasses;
    return in;
}

void aimCamera(Vec3 eye, Vec3 target)
{
    gView = FrameInputs{};
    gView.fovDeg = 72.0f;
    gView.camPos = eye;
    gView.camFwd = normalize3(Vec3{target.x - eye.x, target.y - eye.y, target.z - eye.z});
    Vec3 right = normalize3(cross3(gView.camFwd, Vec3{0.0f, 1.0f, 0.0f}));
    gView.camUp = cross3(right, gView.camFwd);
}

// A new world at noon, as a jump to another place would start it.
void startWorld(uint32_t seed)
{
    resetWorld(seed);
    setSunOverride(-100.0f, 0.0f);
    setClockHour(12.0f, 0.0f);
    resetHeightmap();
    dropFrameHistory();
}

// The camera high above the ground looking down at 60 degrees towards +z.
void lookDown()
{
    startWorld(3);
    float pitch = -60.0f * 0.017453292f;
    aimCamera(Vec3{0.0f, 5000.0f, 0.0f}, Vec3{0.0f, 5000.0f + sinf(pitch), cosf(pitch)});
}

struct Rgba {
    std::vector<float> v;
    float alpha(int x, int y) const { return v[((size_t)y * kW + x) * 4 + 3]; }
};

// Draws the opaque feature pass alone into the draw target (cleared to alpha 1) and returns the
// resolved scene colour.
Rgba drawFeaturesAlone(const FeatureTables& tables)
{
    buildFrameUniforms(view(0, kW, kH));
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

// A frame of the given preset without multisampling, so that the scene target holds the depth
// of every pixel as drawn.
const QualityPreset& singleSampled(int32_t level)
{
    static QualityPreset p;
    p = presetForLevel(level);
    p.msaaSamples = 1;
    return p;
}

const GLenum kDepthComponent = 0x1902;

struct SceneReadback {
    int w = 0, h = 0;
    std::vector<float> rgba, depth;
};

SceneReadback renderAndRead(int outW, int outH, uint32_t skipPasses = 0)
{
    static GLuint output;
    static int madeW, madeH;
    if (!output || madeW != outW || madeH != outH) output = makeOutputTarget(outW, outH), madeW = outW, madeH = outH;
    for (int i = 0; i < 2; ++i) renderFrame(view(output, outW, outH, skipPasses));
    const TargetSet& t = rendererTargets();
    SceneReadback r;
    r.w = t.scene.width;
    r.h = t.scene.height;
    r.rgba.resize((size_t)r.w * r.h * 4);
    r.depth.resize((size_t)r.w * r.h);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, t.scene.framebuffer);
    gl.glReadPixels(0, 0, r.w, r.h, GL_RGBA, GL_FLOAT, r.rgba.data());
    gl.glReadPixels(0, 0, r.w, r.h, kDepthComponent, GL_FLOAT, r.depth.data());
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return r;
}

// The view ray through the centre of scene pixel (i, j), row 0 at the bottom.
Vec3 pixelRay(const SceneReadback& r, int i, int j)
{
    float nx = ((float)i + 0.5f) / (float)r.w * 2.0f - 1.0f;
    float ny = ((float)j + 0.5f) / (float)r.h * 2.0f - 1.0f;
    const FrameUniforms& f = gFrame;
    return normalize3(Vec3{f.camFwd.x + nx * f.tanHalf.x * f.camRight.x + ny * f.tanHalf.y * f.camUp.x,
                           f.camFwd.y + nx * f.tanHalf.x * f.camRight.y + ny * f.tanHalf.y * f.camUp.y,
                           f.camFwd.z + nx * f.tanHalf.x * f.camRight.z + ny * f.tanHalf.y * f.camUp.z});
}

// Distance along the ray to the processor's ground, or -1 within maxT.
float groundHit(Vec3 o, Vec3 d, float maxT)
{
    float prev = 0.0f;
    for (float t = 0.5f; t < maxT; t += 0.5f + 0.01f * t) {
        Vec3 p = along(o, d, t);
        if (p.y < terrainH(Vec2{p.x, p.z}, 8.0f)) {
            float lo = prev, hi = t;
            for (int k = 0; k < 24; ++k) {
                float m = 0.5f * (lo + hi);
                Vec3 q = along(o, d, m);
                (q.y < terrainH(Vec2{q.x, q.z}, 8.0f) ? hi : lo) = m;
            }
            return 0.5f * (lo + hi);
        }
        prev = t;
    }
    return -1.0f;
}

// Distance along the ray to the nearest of the ruin boxes, or -1.
float boxHit(Vec3 o, Vec3 d, const RuinBox* boxes, int32_t count)
{
    float best = -1.0f;
    for (int32_t b = 0; b < count; ++b) {
        const RuinBox& x = boxes[b];
        float c = cosf(x.yaw), s = sinf(x.yaw);
        // Into the box's axes: the inverse of the turn the vertex stage applies.
        Vec3 q = {o.x - x.x, o.y - x.y, o.z - x.z};
        Vec3 lo = {c * q.x + s * q.z, q.y, -s * q.x + c * q.z};
        Vec3 ld = {c * d.x + s * d.z, d.y, -s * d.x + c * d.z};
        float h[3] = {x.hx, x.hy, x.hz}, po[3] = {lo.x, lo.y, lo.z}, pd[3] = {ld.x, ld.y, ld.z};
        float t0 = 0.0f, t1 = 1e9f;
        for (int k = 0; k < 3 && t0 <= t1; ++k) {
            if (fabsf(pd[k]) < 1e-9f) {
                if (fabsf(po[k]) > h[k]) t0 = 2e9f;
                continue;
            }
            float a = (-h[k] - po[k]) / pd[k], e = (h[k] - po[k]) / pd[k];
            t0 = fmaxf(t0, fminf(a, e));
            t1 = fminf(t1, fmaxf(a, e));
        }
        if (t0 <= t1 && t0 > 0.0f && (best < 0.0f || t0 < best)) best = t0;
    }
    return best;
}

// Metres along the view axis from a reversed depth value (1 at 0.25 m, 0 at infinity).
float viewDistance(float depth) { return 0.25f / depth; }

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
    float scale = 0.5f / tanHalfFov(gView.fovDeg) * (float)kH;  // pixels per unit of slope
    const float size = 1.8f;
    const Case cases[] = {
        {20.0f, size / 20.0f * scale},  // its own size
        {60.0f, size / 60.0f * scale},
        {4000.0f, 1.5f},                // far beyond its own size: the floor
        {40000.0f, 1.5f},
    };
    for (const Case& c : cases) {
        FeatureTables& t = emptyTables();
        Vec3 p = along(gView.camPos, gView.camFwd, c.distance);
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

// Looking down a river: where the ground lies under water the depth buffer keeps the river bed
// (the water writes no depth), and where the water is shallow the water's own alpha shows that
// it was blended over the bed.
TEST(FeaturePass, WaterBlendsOverTheRiverBed)
{
    ASSERT_TRUE(rendererReady()) << shaderBuildMessage();
    startWorld(5);
    float z = 1500.0f;
    Vec3 eye = {riverX(z) - 25.0f, 30.0f, z};
    aimCamera(eye, Vec3{riverX(z + 60.0f), 0.0f, z + 60.0f});
    setupTargets(240, 135, singleSampled(2), 1.0f, false);
    // Without the forest, whose palms lean over the banks and hide some of the bed.
    SceneReadback r = renderAndRead(240, 135, PASS_TREES);
    int bed = 0, bedAtDepth = 0, shallow = 0, blended = 0;
    for (int j = 0; j < r.h; j += 3)
        for (int i = 0; i < r.w; i += 3) {
            Vec3 d = pixelRay(r, i, j);
            if (d.y > -0.05f) continue;
            float t = groundHit(eye, d, 600.0f);
            if (t < 0.0f) continue;
            Vec3 p = along(eye, d, t);
            if (p.y > -0.15f) continue;  // dry ground, or too near the shore to tell
            float tPlane = -eye.y / d.y;  // where the ray meets the water surface
            float want = t * dot3(d, gFrame.camFwd), plane = tPlane * dot3(d, gFrame.camFwd);
            if (want - plane < 1.0f) continue;
            float got = viewDistance(r.depth[(size_t)j * r.w + i]);
            ++bed;
            bedAtDepth += fabsf(got - want) < 0.35f * (want - plane);
            if (p.y > -0.7f) {
                ++shallow;
                blended += r.rgba[((size_t)j * r.w + i) * 4 + 3] < 0.999f;
            }
        }
    printf("%d pixels over the river bed, %d at the bed's depth; %d shallow, %d of them blended\n", bed, bedAtDepth, shallow,
           blended);
    ASSERT_GT(bed, 100) << "the view should look at the river";
    EXPECT_GT(bedAtDepth, 0.9 * bed);
    ASSERT_GT(shallow, 5);
    EXPECT_GT(blended, 0.7 * shallow);

    // The same frame without the water: the same depth everywhere, another colour on the river.
    SceneReadback dry = renderAndRead(240, 135, PASS_WATER | PASS_TREES);
    EXPECT_EQ(0, memcmp(dry.depth.data(), r.depth.data(), r.depth.size() * sizeof(float)));
    int changed = 0;
    for (size_t i = 0; i < r.depth.size(); ++i) {
        float d = fabsf(dry.rgba[i * 4] - r.rgba[i * 4]) + fabsf(dry.rgba[i * 4 + 2] - r.rgba[i * 4 + 2]);
        changed += d > 0.01f;
    }
    EXPECT_GT(changed, bed * 9 / 2) << "the river's pixels (a ninth of them counted above) change colour";
}

// The ruin view of a ruin: wherever a box of the ruin is nearer than the ground behind it, the
// depth buffer holds the box.
TEST(FeaturePass, RuinsStandInFrontOfTheGroundBehindThem)
{
    ASSERT_TRUE(rendererReady()) << shaderBuildMessage();
    const uint32_t seeds[] = {11u, 2u};
    for (uint32_t seed : seeds) {
        startWorld(seed);
        Vec3 centre;
        float R = 0.0f;
        float z = 0.0f;
        bool found = false;
        // A pyramid or a hall (a stone field is too small to cover much of a small frame).
        for (; z < 30000.0f && !found; z += 800.0f) found = nearestRuin(riverX(z), z, &centre, &R) && R > 20.0f;
        ASSERT_TRUE(found) << seed;
        Vec3 eye = {centre.x + 1.6f * R, centre.y + 0.9f * R, centre.z + 0.8f * R};
        aimCamera(eye, Vec3{centre.x, centre.y + 0.15f * R, centre.z});
        setupTargets(200, 112, singleSampled(2), 1.0f, false);
        SceneReadback r = renderAndRead(200, 112);
        const FeatureTables& t = featureTables();
        ASSERT_GT(t.boxCount, 0) << seed;
        int occluding = 0, atBoxDepth = 0;
        for (int j = 0; j < r.h; ++j)
            for (int i = 0; i < r.w; ++i) {
                Vec3 d = pixelRay(r, i, j);
                float tb = boxHit(eye, d, t.boxes, t.boxCount);
                if (tb < 0.0f) continue;
                float tg = groundHit(eye, d, tb + 200.0f);
                if (tg > 0.0f && tg < tb + 3.0f) continue;  // the ground is in front, or too close to tell
                float want = tb * dot3(d, gFrame.camFwd);
                float got = viewDistance(r.depth[(size_t)j * r.w + i]);
                ++occluding;
                atBoxDepth += fabsf(got - want) < 0.02f * want + 0.2f;
            }
        printf("seed %u: R %.0f, %d pixels where a box hides the ground, %d at the box's depth\n", seed, R, occluding, atBoxDepth);
        ASSERT_GT(occluding, 80) << seed;
        EXPECT_GT(atBoxDepth, 0.95 * occluding) << seed;
    }
}

// The water group alone on a target cleared to transparent black: the water quads blend their
// alpha in (streams and falls keep it), so alpha above 0 marks river and lake pixels. Without a
// lake in the table only the river quad is drawn, and a view of a mountain lake far from the
// river stays dry; with the table every listed lake gets its quad.
TEST(FeaturePass, WithoutLakesOnlyTheRiverQuadIsDrawn)
{
    ASSERT_TRUE(rendererReady()) << shaderBuildMessage();
    startWorld(1);
    LakeRecord lakes[LAKE_GATHER_MAX];
    ASSERT_GT(gatherLakes(Vec2{riverX(3000.0f), 3000.0f}, 3000.0f, 8, lakes), 0);
    LakeRecord lake = {};
    for (const LakeRecord& l : lakes)
        if (l.kind == 0 && fabsf(l.x - riverX(l.z)) > 4.0f * l.R + 300.0f) {
            lake = l;
            break;
        }
    ASSERT_TRUE(lake.active) << "the fixture should have a mountain lake well away from the river";
    // Steeply down on the lake, so that the river is not in view.
    aimCamera(Vec3{lake.x, lake.level + 2.5f * lake.R, lake.z - lake.R}, Vec3{lake.x, lake.level, lake.z});
    setupTargets(kW, kH, singleSampled(2), 1.0f, false);
    renderAndRead(kW, kH);  // the frame's tables and uploads

    const TargetSet& t = rendererTargets();
    int32_t listed = gFrame.lakeCount;
    ASSERT_GT(listed, 0);
    for (int32_t lakeCount : {0, listed}) {
        gFrame.lakeCount = lakeCount;
        bindTarget(t.draw.framebuffer, t.scene.width, t.scene.height);
        gl.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        gl.glClearDepth(0.0);
        gl.glDepthMask(GL_TRUE_);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.glEnable(GL_DEPTH_TEST);
        gl.glDepthFunc(GL_GREATER);
        WaterDraws drawn = drawWater(gFrame, 0);
        gl.glDepthMask(GL_TRUE_);
        gl.glDisable(GL_BLEND);
        gl.glDisable(GL_DEPTH_TEST);
        std::vector<float> rgba((size_t)t.scene.width * t.scene.height * 4);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, t.scene.framebuffer);
        gl.glReadPixels(0, 0, t.scene.width, t.scene.height, GL_RGBA, GL_FLOAT, rgba.data());
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        int wet = 0;
        for (size_t i = 3; i < rgba.size(); i += 4) wet += rgba[i] > 0.0f;
        EXPECT_EQ(drawn.waterQuads, 1 + lakeCount);
        if (lakeCount == 0) EXPECT_EQ(wet, 0) << "no river in this view, and no lake drawn";
        else EXPECT_GT(wet, t.scene.width * t.scene.height / 10) << "the lake fills a good part of the view";
    }
    gFrame.lakeCount = listed;
}
