// The renderer's frame on a real driver (EGL surfaceless, llvmpipe): golden images of a fixed view
// on the full and the cheap path, the heightmap against the processor's terrain, the slice-wise
// rebuild, target reuse, the grid rebuild and the GPU timers.
//
// Golden images live next to this file in golden/. To make them anew after an intended change of
// the picture: MIREWING_UPDATE_GOLDEN=1 build/linux/tests/mirewing_gl_tests --gtest_filter='RendererFrame.Golden*'
// and look at the written pictures before committing them.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include "platform/window.h"
#include "renderer_fixture.h"
#include "renderer/camera_matrices.h"
#include "world/day_clock.h"
#include "renderer/gl_functions.h"
#include "renderer/heightmap.h"
#include "renderer/quality_presets.h"
#include "renderer/renderer.h"
#include "renderer/shader_build.h"
#include "renderer/terrain_pass.h"
#include "world/mountain_lakes.h"
#include "world/river_profile.h"
#include "world/terrain_height.h"
#include "world/world_origin.h"

namespace {

const int kW = 320, kH = 180;

// The test's camera and clock: what a flight would hand to the renderer.
FrameInputs gView;

FrameInputs view(float frameTime, GLuint output, int32_t width, int32_t height)
{
    FrameInputs in = gView;
    in.frameTime = frameTime;
    in.output = output;
    in.width = width;
    in.height = height;
    return in;
}

// The camera 120 m over the river at local z, turned 10 degrees towards +x, looking 6 degrees down.
void placeCamera(float z, float alt)
{
    float x = riverX(z);
    float ground = fmaxf(terrainH(Vec2{x, z}, 8.0f), 0.0f);
    float yaw = 10.0f * 0.017453292f, pitch = -6.0f * 0.017453292f;
    gView = FrameInputs{};
    gView.fovDeg = 72.0f;
    gView.camPos = Vec3{x, ground + alt, z};
    gView.camFwd = Vec3{sinf(yaw) * cosf(pitch), sinf(pitch), cosf(yaw) * cosf(pitch)};
    Vec3 right = normalize3(cross3(gView.camFwd, Vec3{0.0f, 1.0f, 0.0f}));
    gView.camUp = cross3(right, gView.camFwd);
}

void startScene(uint32_t seed, float hour, float z)
{
    resetWorld(seed);
    setSunOverride(-100.0f, 0.0f);
    setClockHour(hour, 0.0f);
    placeCamera(z, 120.0f);
    resetHeightmap();
    dropFrameHistory();
}

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
};

Image readOutput(GLuint framebuffer, int w, int h)
{
    std::vector<unsigned char> rgba((size_t)w * h * 4);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    Image img;
    img.w = w;
    img.h = h;
    img.rgb.resize((size_t)w * h * 3);
    for (int y = 0; y < h; ++y)  // top row first, as pictures are stored
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) img.rgb[((size_t)y * w + x) * 3 + c] = rgba[((size_t)(h - 1 - y) * w + x) * 4 + c];
    return img;
}

std::string goldenPath(const char* name)
{
    return std::string(MIREWING_SOURCE_DIR) + "/tests/gl/golden/" + name;
}

bool readPpm(const std::string& path, Image* img)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    int maxValue = 0;
    bool ok = fscanf(f, "P6 %d %d %d", &img->w, &img->h, &maxValue) == 3 && maxValue == 255 && fgetc(f) != EOF;
    if (ok) {
        img->rgb.resize((size_t)img->w * img->h * 3);
        ok = fread(img->rgb.data(), 1, img->rgb.size(), f) == img->rgb.size();
    }
    fclose(f);
    return ok;
}

void writePpm(const std::string& path, const Image& img)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fprintf(f, "P6\n%d %d\n255\n", img.w, img.h);
    fwrite(img.rgb.data(), 1, img.rgb.size(), f);
    fclose(f);
}

// Renders the fixed view and compares it with its golden picture. llvmpipe builds differ in the
// last bits of a few pixels; a broken pass changes large areas.
void checkGolden(const char* name, int32_t level)
{
    ASSERT_TRUE(rendererReady()) << "no OpenGL 4.6 context (MESA_GL_VERSION_OVERRIDE=4.6?) or " << shaderBuildMessage();
    startScene(5, 17.0f, 1500.0f);  // a low sun: the valley lies in the ridges' shadow
    setupTargets(kW, kH, presetForLevel(level), 1.0f, true);
    static GLuint output;
    if (!output) output = makeOutputTarget(kW, kH);
    for (int i = 0; i < 2; ++i) renderFrame(view(0.0f, output, kW, kH));
    Image got = readOutput(output, kW, kH);

    std::string path = goldenPath(name);
    const char* update = getenv("MIREWING_UPDATE_GOLDEN");
    if (update && update[0] == '1') {
        writePpm(path, got);
        GTEST_SKIP() << "wrote " << path;
    }
    Image want;
    ASSERT_TRUE(readPpm(path, &want)) << "no golden picture " << path << " (see the top of this file)";
    ASSERT_EQ(want.w, kW);
    ASSERT_EQ(want.h, kH);
    // Whole-picture differences, and the worst 20 x 20 block, so that a pass that changes only
    // part of the picture (clouds, a shadow) still shows.
    double sum = 0.0;
    int64_t large = 0;
    double blocks[(kW / 20) * (kH / 20)] = {};
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < 3; ++c) {
                size_t i = ((size_t)y * kW + x) * 3 + c;
                int d = abs((int)got.rgb[i] - (int)want.rgb[i]);
                sum += d;
                large += d > 24;
                blocks[(y / 20) * (kW / 20) + x / 20] += d / (20.0 * 20.0 * 3.0);
            }
    double mean = sum / (double)got.rgb.size();
    double largeShare = (double)large / (double)got.rgb.size();
    double worstBlock = 0.0;
    for (double b : blocks) worstBlock = b > worstBlock ? b : worstBlock;
    printf("%s: mean difference %.3f, worst block %.3f, %.4f of the values differ by more than 24\n", name, mean,
           worstBlock, largeShare);
    EXPECT_LT(mean, 1.5) << name;
    EXPECT_LT(worstBlock, 3.0) << name;
    EXPECT_LT(largeShare, 0.01) << name;
    if (mean >= 1.5 || worstBlock >= 3.0 || largeShare >= 0.01) {
        std::string failed = std::string(testing::TempDir()) + "/" + name;
        writePpm(failed, got);
        ADD_FAILURE() << "this run's picture: " << failed;
    }
}

}  // namespace

TEST(RendererFrame, GoldenFullTerrainWithMultisampling) { checkGolden("frame_mittel.ppm", 2); }

TEST(RendererFrame, GoldenCheapTerrainWithUpscale) { checkGolden("frame_minimal.ppm", 0); }

// The heightmap holds the processor's terrain height with four octaves at each texel centre.
TEST(RendererFrame, HeightmapAgreesWithTheProcessorTerrain)
{
    ASSERT_TRUE(rendererReady());
    startScene(11, 10.0f, -700.0f);
    setOriginBlock(1, -1);  // corners in local coordinates of another block
    placeCamera(-700.0f, 200.0f);
    setupTargets(64, 36, presetForLevel(0), 1.0f, true);
    GLuint output = makeOutputTarget(64, 36);
    renderFrame(view(0.0f, output, 64, 36));
    const HeightmapSlot* slot = heightmapSlotInUse();
    ASSERT_NE(slot, nullptr) << "the first map is drawn in one frame";
    ASSERT_EQ(slot->size, 512);
    std::vector<float> texels((size_t)slot->size * slot->size);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, slot->target.framebuffer);
    gl.glReadPixels(0, 0, slot->size, slot->size, GL_RED, GL_FLOAT, texels.data());
    Vec2 corner;
    float extent;
    ASSERT_TRUE(heightmapInUse(&corner, &extent));
    EXPECT_EQ(extent, 512.0f * 16.0f);
    int checked = 0;
    for (int j = 3; j < slot->size; j += 61)
        for (int i = 5; i < slot->size; i += 67) {
            Vec2 p = {corner.x + ((float)i + 0.5f) * slot->texel, corner.y + ((float)j + 0.5f) * slot->texel};
            LakeRecord lake;
            if (lakeSite(p, &lake)) continue;  // the shader knows only the lakes uploaded for the camera
            float want = terrainH(p, 4.0f);
            EXPECT_NEAR(texels[(size_t)j * slot->size + i], want, 0.05f + 1e-4f * fabsf(want)) << i << "," << j;
            ++checked;
        }
    EXPECT_GT(checked, 50);
    setOriginBlock(0, 0);
}

// A later map is built a slice per frame while the old one stays in use.
TEST(RendererFrame, NewHeightmapArrivesAfterAboutTwentyFourFrames)
{
    ASSERT_TRUE(rendererReady());
    startScene(3, 10.0f, 0.0f);
    setupTargets(64, 36, presetForLevel(0), 1.0f, true);
    GLuint output = makeOutputTarget(64, 36);
    renderFrame(view(0.0f, output, 64, 36));
    const HeightmapSlot* first = heightmapSlotInUse();
    ASSERT_NE(first, nullptr);
    double firstX = first->centreX;
    // The map's centre lies 819 m ahead; 3000 m on is more than 0.15 of its 8192 m from there.
    gView.camPos.z += 3000.0f;
    int frames = 0;
    while (heightmapSlotInUse() == first && frames < 40) {
        renderFrame(view(0.0f, output, 64, 36));
        ++frames;
        if (heightmapSlotInUse() == first) {
            EXPECT_EQ(heightmapSlotInUse()->centreX, firstX);
        }
    }
    EXPECT_EQ(frames, 25);  // 512 rows, 21 a frame
    EXPECT_NE(heightmapSlotInUse(), first);
}

TEST(RendererFrame, TargetsAreRebuiltOnlyWhenSizeOrStructureChange)
{
    ASSERT_TRUE(rendererReady());
    setupTargets(200, 100, presetForLevel(3), 1.0f, true);
    GLuint scene = rendererTargets().scene.framebuffer;
    EXPECT_FALSE(rendererTargets().drawIsScene);  // two samples
    EXPECT_EQ(rendererTargets().bloomCount, 3);   // 100x50, 50x25, 25x12; 12x6 is too small
    QualityPreset other = presetForLevel(3);
    other.gridCells = 32;
    other.shadowSteps = 4;
    setupTargets(200, 100, other, 1.0f, true);
    EXPECT_EQ(rendererTargets().scene.framebuffer, scene);
    EXPECT_EQ(currentPreset().gridCells, 32);  // the preset is replaced all the same
    setupTargets(200, 100, presetForLevel(3), 0.5f, true);
    EXPECT_EQ(targetWidth(), 100);
    EXPECT_EQ(targetHeight(), 50);
    setupTargets(0, 100, presetForLevel(4), 1.0f, true);  // ignored
    EXPECT_EQ(targetWidth(), 100);
    setupTargets(200, 100, presetForLevel(0), 1.0f, true);
    EXPECT_TRUE(rendererTargets().drawIsScene);
    EXPECT_NE(rendererTargets().lowRes.framebuffer, 0u);
    EXPECT_EQ(rendererTargets().blur.framebuffer, 0u);
    EXPECT_EQ(rendererTargets().raysMask.framebuffer, 0u);
}

// On a software renderer the lowest level keeps at most a tenth of a megapixel inside, whatever
// the window; other levels keep their own budget.
TEST(RendererFrame, LowestLevelKeepsItsPixelCap)
{
    ASSERT_TRUE(rendererReady());
    setLowestLevelPixelCap(SOFTWARE_LOWEST_MEGAPIXELS);
    setupTargets(1600, 900, presetForLevel(0), 1.0f, true);
    EXPECT_LE((double)targetWidth() * targetHeight(), 0.1e6);
    EXPECT_GT((double)targetWidth() * targetHeight(), 0.09e6);
    EXPECT_NEAR((double)targetWidth() / targetHeight(), 16.0 / 9.0, 0.02);
    setupTargets(1600, 900, presetForLevel(1), 1.0f, true);
    EXPECT_EQ(targetWidth(), (int32_t)(1600 * 0.67f));
    setLowestLevelPixelCap(0.0f);
    setupTargets(1600, 900, presetForLevel(0), 1.0f, true);
    EXPECT_EQ(targetWidth(), 800);
    setupTargets(kW, kH, presetForLevel(0), 1.0f, true);
}

// The grids are made once; a frame draws every patch with the grid chosen for it, and the grids
// coarsen with distance.
TEST(RendererFrame, GridsAreMadeOnceAndEveryPatchIsDrawn)
{
    ASSERT_TRUE(rendererReady());
    ensureGrids();
    EXPECT_FALSE(ensureGrids());
    startScene(5, 12.0f, 1500.0f);
    setupTargets(kW, kH, presetForLevel(3), 1.0f, true);
    static GLuint output;
    if (!output) output = makeOutputTarget(kW, kH);
    renderFrame(view(0.0f, output, kW, kH));
    EXPECT_FALSE(ensureGrids());
    int32_t cells[PATCH_GRID_COUNT], patches[PATCH_GRID_COUNT];
    int32_t groups = terrainGridGroups(cells, patches);
    ASSERT_GE(groups, 2);
    int32_t drawn = 0;
    for (int32_t i = 0; i < groups; ++i) {
        drawn += patches[i];
        EXPECT_GE(cells[i], PATCH_CELLS_MIN);
        EXPECT_LE(cells[i], PATCH_CELLS_MAX);
        EXPECT_EQ(cells[i] & (cells[i] - 1), 0) << cells[i];
        for (int32_t j = 0; j < i; ++j) EXPECT_NE(cells[i], cells[j]) << "one draw per grid";
    }
    EXPECT_EQ(drawn, gFrame.meshes.count);
    // Per metre, the nearest square is meshed at least as finely as the farthest.
    const MeshList& list = gFrame.meshes;
    ASSERT_GT(list.count, 2);
    const GroundMesh &first = list.items[0], &last = list.items[list.count - 1];
    EXPECT_GE((float)first.grid.cells / first.square.size, (float)last.grid.cells / last.square.size);
}

TEST(RendererFrame, GpuTimersDeliverMeasurementsAfterTheWarmUp)
{
    ASSERT_TRUE(rendererReady());
    startScene(2, 12.0f, 0.0f);
    setupTargets(48, 27, presetForLevel(0), 1.0f, true);
    GLuint output = makeOutputTarget(48, 27);
    const char* names[GPU_SECTION_COUNT];
    float averages[GPU_SECTION_COUNT];
    gpuSectionAverages(names, averages);
    float ms = 0.0f;
    int measured = 0;
    for (int i = 0; i < 16; ++i) {
        renderFrame(view(1.0f / 60.0f, output, 48, 27));
        gl.glFinish();
        measured += takeGpuMeasurement(&ms) ? 1 : 0;
    }
    // Results come back four frames late, and the first four read after new targets (some may be
    // from frames of earlier tests still in the ring) are ignored: 16 frames give 8 to 12.
    EXPECT_GE(measured, 8);
    EXPECT_LE(measured, 12);
    EXPECT_GT(ms, 0.0f);
    ASSERT_EQ(gpuSectionAverages(names, averages), GPU_SECTION_COUNT);
    EXPECT_STREQ(names[1], "Hoehenkarte");
    EXPECT_STREQ(names[4], "Gelaende");
    float sum = 0.0f;
    for (int i = 0; i < GPU_SECTION_COUNT; ++i) {
        EXPECT_GE(averages[i], 0.0f);
        sum += averages[i];
    }
    EXPECT_GT(sum, 0.0f);
}
