// The renderer's spine: initialisation, the window's targets, the frame uniforms, the per-frame
// gathers and uploads, the pass order with its GPU state, and the timestamp ring.
// Everything the frame depends on arrives in FrameInputs; nothing here reads the flight's or the
// application's state.
#include "renderer/renderer.h"
#include "renderer/camera_matrices.h"
#include "world/day_clock.h"
#include "renderer/feature_pass.h"
#include "renderer/forest_pass.h"
#include "renderer/gpu_timers.h"
#include "renderer/heightmap.h"
#include "renderer/post_process.h"
#include "renderer/shader_build.h"
#include "renderer/sky_pass.h"
#include "renderer/terrain_pass.h"
#include "renderer/tree_meshes.h"
#include "renderer/water_pass.h"
#include "renderer/world_program.h"
#include "world/mountain_lakes.h"
#include "world/noise.h"
#include "world/river_profile.h"
#include "world/side_valleys.h"
#include "world/terrain_height.h"
#include "world/world_origin.h"

FrameUniforms gFrame;

static const float kRange0 = 192.0f;         // metres: the finest patch level's split range
static const float kPatchBase = 64.0f;       // metres: side of a level-0 patch
static const int32_t kWarmupFrames = 4;      // measured frames ignored after targets change
static const int32_t kPatchBandHeights = 96;  // terrain heights per frame for the patches' height bands (about 0.3 ms)
// Terrain grid cells span about this many pixels across, and patches wanting more cells than the
// split count are drawn in quarters. On the cheap presets the vertex work is most of the frame:
// coarser cells and smaller squares, whose grids follow the distance more closely.
static const float kPixelsPerCell = 4.0f;
static const float kPixelsPerCellCheap = 5.0f;
static const int32_t kSplitCells = 16;
static const int32_t kSplitCellsCheap = 8;

struct RendererState {
    const QualityPreset* preset;
    float userScale;
    int32_t width, height;  // internal render size
    TargetSet targets;
    RenderTarget screenshot;
    GLuint queries[GPU_RING_SLOTS * GPU_TIMESTAMPS];
    int32_t ringPos;
    bool pending[GPU_RING_SLOTS];
    GpuTimerTotals timers;
    float prevViewProj[16];
    bool hasPrev;
    bool logoStarted;
    float logoOpacity;  // eased towards the logo's switch
    GLuint emptyVertexArray;
    GLuint noiseTexture;
    float lowestLevelCap;  // megapixels, 0: the preset's budget
};
static RendererState gR;

void setLowestLevelPixelCap(float megapixels) { gR.lowestLevelCap = megapixels > 0.0f ? megapixels : 0.0f; }

const QualityPreset& currentPreset() { return gR.preset ? *gR.preset : presetForLevel(2); }
int32_t targetWidth() { return gR.width; }
int32_t targetHeight() { return gR.height; }
float rendererUserScale() { return gR.userScale; }
const TargetSet& rendererTargets() { return gR.targets; }
void dropFrameHistory() { gR.hasPrev = false; }

void drawFullscreen()
{
    gl.glBindVertexArray(gR.emptyVertexArray);
    gl.glDrawArrays(GL_TRIANGLES, 0, 3);
    gl.glBindVertexArray(0);
}

void drawRectangle()
{
    gl.glBindVertexArray(gR.emptyVertexArray);
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl.glBindVertexArray(0);
}

void bindTarget(GLuint framebuffer, int32_t width, int32_t height)
{
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glViewport(0, 0, width, height);
}

static void uploadNoiseTexture()
{
    int32_t size = 0;
    const float* texels = buildNoiseTexture(&size);
    gl.glGenTextures(1, &gR.noiseTexture);
    gl.glActiveTexture(GL_TEXTURE0 + TEXTURE_UNIT_NOISE);
    gl.glBindTexture(GL_TEXTURE_2D, gR.noiseTexture);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, (GLint)GL_R16F, size, size, 0, GL_RED, GL_FLOAT, texels);
    gl.glGenerateMipmap(GL_TEXTURE_2D);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    gl.glActiveTexture(GL_TEXTURE0);
}

bool initRenderer()
{
    if (!buildShaders()) return false;
    // The first frames should not have to grow the patch list.
    reservePatches(&gFrame.patches, 4096);
    reserveMeshes(&gFrame.meshes, 4096);
    initPostProcess();
    uploadNoiseTexture();
    gl.glGenQueries(GPU_RING_SLOTS * GPU_TIMESTAMPS, gR.queries);
    gl.glGenVertexArrays(1, &gR.emptyVertexArray);
    initTerrainPass();
    buildTreeMeshes();
    initForestPass();
    initFeaturePass();
    gl.glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    return true;
}

void setupTargets(int32_t width, int32_t height, const QualityPreset& preset, float userScale, bool pixelLimit)
{
    if (width < 1 || height < 1) return;
    // The last frame's view belongs to another size or level: no motion blur from it.
    gR.hasPrev = false;
    QualityPreset budgeted = preset;
    if (pixelLimit && preset.level == 0 && gR.lowestLevelCap > 0.0f && gR.lowestLevelCap < preset.pixelBudget)
        budgeted.pixelBudget = gR.lowestLevelCap;
    TargetSize size = internalRenderSize(width, height, budgeted, userScale, pixelLimit);
    gR.userScale = userScale;
    if (size.width == gR.width && size.height == gR.height && gR.targets.made && gR.preset &&
        sameTargetStructure(*gR.preset, preset)) {
        gR.preset = &preset;
        return;
    }
    gR.preset = &preset;
    gR.timers.warmup = kWarmupFrames;
    gR.timers.newMeasurement = false;
    remakeTargetSet(&gR.targets, size.width, size.height, preset);
    gR.width = size.width;
    gR.height = size.height;
}

GLuint screenshotTarget(int32_t width, int32_t height)
{
    if (gR.screenshot.framebuffer && gR.screenshot.width == width && gR.screenshot.height == height)
        return gR.screenshot.framebuffer;
    deleteTarget(&gR.screenshot);
    gR.screenshot = makeTextureTarget(width, height, GL_RGBA8, false);
    return gR.screenshot.framebuffer;
}

GLuint makeOutputTarget(int32_t width, int32_t height) { return makeTextureTarget(width, height, GL_RGBA8, false).framebuffer; }

bool takeGpuMeasurement(float* milliseconds) { return takeTimerMeasurement(&gR.timers, milliseconds); }

int32_t gpuSectionAverages(const char* names[GPU_SECTION_COUNT], float averages[GPU_SECTION_COUNT])
{
    return timerSectionAverages(&gR.timers, names, averages);
}

int32_t clockDisplayValue(float hours)
{
    int32_t v = (int32_t)(60.0f * hours);  // minutes of the day
    return v + 40 * (v / 60) - 2400 * (v / 1440);
}

FrameResults buildFrameUniforms(const FrameInputs& in)
{
    FrameUniforms& f = gFrame;
    const QualityPreset& preset = currentPreset();
    float aspect = in.height > 0 ? (float)in.width / (float)in.height : 1.0f;
    float view[16], projection[16];
    lookAtMatrix(in.camPos, in.camFwd, in.camUp, view);
    reversedInfiniteProjection(in.fovDeg, aspect, projection);
    multiplyMatrices(projection, view, f.viewProj);
    for (int32_t i = 0; i < 16; ++i) f.prevViewProj[i] = gR.hasPrev ? gR.prevViewProj[i] : f.viewProj[i];
    f.hasPrev = gR.hasPrev ? 1 : 0;

    f.camPos = in.camPos;
    f.camFwd = in.camFwd;
    f.camRight = normalize3(cross3(in.camFwd, in.camUp));
    f.camUp = in.camUp;
    float t = tanHalfFov(in.fovDeg);
    f.tanHalf = Vec2{t * aspect, t};
    f.time = in.simTime;
    f.sky = skyState(in.simTime);

    f.originBlk[0] = (int32_t)gWorld.originBx;
    f.originBlk[1] = (int32_t)gWorld.originBz;
    f.seed = gWorld.seed;
    float a[4], b[4];
    riverPhaseTable(a, b);
    f.rivPhA = Vec4{a[0], a[1], a[2], a[3]};
    f.rivPhB = Vec4{b[0], b[1], b[2], b[3]};
    f.cloudOfs = Vec2{(float)(f.originBlk[0] & 1) * 8192.0f, (float)(f.originBlk[1] & 1) * 8192.0f};
    f.range0 = kRange0;
    // Sizes on the screen are measured on the internal image (the output's when there is none).
    float imageHeight = gR.height > 0 ? (float)gR.height : (float)in.height;
    f.pixelScale = 0.5f * imageHeight / t;
    float ground = terrainH(Vec2{f.camPos.x, f.camPos.z}, preset.meshOctaves);
    f.gridRule = gridRuleFor(preset.cheap ? kPixelsPerCellCheap : kPixelsPerCell, f.pixelScale, f.camPos.y - maxf(ground, 0.0f),
                             f.camPos.x, f.camPos.z, preset.cheap ? kSplitCellsCheap : kSplitCells);
    PatchCulling culling = {f.gridRule, (float)preset.gridCells * 8.0f * kRange0, preset.meshOctaves,
                            kPatchBandHeights, true, f.camPos.y};
    f.patchCount = selectPatches(f.camPos.x, f.camPos.z, f.viewProj, kPatchBase, kRange0, preset.drawDistance, culling,
                                 &f.patches);
    assignPatchGrids(f.gridRule, f.viewProj, f.patches, &f.meshes);

    float logoTarget = in.logoShown ? 1.0f : 0.0f;
    // The logo starts as it is switched at start-up and eases only when it is toggled later; a
    // photo frame hides it without disturbing the easing.
    if (!gR.logoStarted) gR.logoOpacity = logoTarget;
    gR.logoStarted = true;
    gR.logoOpacity += (1.0f - expApprox(-6.0f * in.frameTime)) * (logoTarget - gR.logoOpacity);
    f.logoAlpha = gR.logoOpacity;
    f.flashAlpha = in.flash;
    f.clock = in.clockShown ? clockDisplayValue(hourFromPhase(dayPhase(in.simTime))) : -1;
    f.notice = in.notice && in.notice[0] ? in.notice : nullptr;
    f.noticeAlpha = in.noticeAlpha;
    if (in.screenshot) {
        f.notice = nullptr;
        f.logoAlpha = 0.0f;
        f.flashAlpha = 0.0f;
        f.clock = -1;
    }
    for (int32_t i = 0; i < 16; ++i) gR.prevViewProj[i] = f.viewProj[i];
    gR.hasPrev = true;
    FrameResults results = {};
    results.tanHalf = f.tanHalf;
    results.canopy = &canopyMap();
    return results;
}

// The route for the corridor, the world tables of the frame and the patch instances.
static void frameUploads(const FrameInputs& in)
{
    FrameUniforms& f = gFrame;
    const QualityPreset& preset = currentPreset();
    int32_t points = in.routePoints ? in.routePointCount : 0;
    f.routePointCount = points < 0 ? 0 : points > CORRIDOR_MAX_POINTS ? CORRIDOR_MAX_POINTS : points;
    f.routeVersion = in.routeVersion;
    uploadRoute(in.routePoints, f.routePointCount);
    f.canopyOn = in.canopyOn ? 1 : 0;
    uploadFeatures(f);
    f.lakeCount = fillLakeTable(Vec2{f.camPos.x, f.camPos.z}, preset.drawDistance, preset.cheap != 0, f.lakes, f.lakePhs);
    f.svCount = fillSideValleyTable(f.camPos.z, f.sv);
    uploadPatches(f.meshes);
}

// Reads the ring slot about to be reused when its last timestamp is ready; a slot whose results
// are not ready yet is dropped, since its queries are issued again at once.
static void collectTimers()
{
    int32_t slot = gR.ringPos;
    if (!gR.pending[slot]) return;
    gR.pending[slot] = false;
    const GLuint* q = gR.queries + slot * GPU_TIMESTAMPS;
    GLint available = 0;
    gl.glGetQueryObjectiv(q[GPU_TIMESTAMPS - 1], GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available) return;
    uint64_t stamps[GPU_TIMESTAMPS];
    for (int32_t i = 0; i < GPU_TIMESTAMPS; ++i) gl.glGetQueryObjectui64v(q[i], GL_QUERY_RESULT, &stamps[i]);
    addTimestampSet(&gR.timers, stamps);
}

static void stamp(int32_t index) { gl.glQueryCounter(gR.queries[gR.ringPos * GPU_TIMESTAMPS + index], GL_TIMESTAMP); }

FrameResults renderFrame(const FrameInputs& in)
{
    FrameResults results = buildFrameUniforms(in);
    frameUploads(in);
    if (!gR.targets.made) return results;
    gFrame.corridorOrigin = planCorridor(gFrame);
    const FrameUniforms& f = gFrame;
    const TargetSet& t = gR.targets;

    readCanopy();
    bindRoutePoints();
    collectTimers();
    stamp(0);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_DEPTH_TEST);
    drawCorridor(f);
    stamp(1);
    updateHeightmap(f);
    stamp(2);
    bool trees = placeTrees(f, !(in.skipPasses & PASS_TREES));
    stamp(3);

    bindTarget(t.draw.framebuffer, gR.width, gR.height);
    gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.glClearDepth(0.0);
    gl.glDepthMask(GL_TRUE_);
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDepthFunc(GL_GREATER);
    gl.glDisable(GL_BLEND);
    if (trees) drawTrees(f);
    if (!(in.skipPasses & PASS_FEATURES)) drawRuinsAndBirds(f);
    stamp(4);
    drawTerrain(f);
    stamp(5);
    gl.glDepthMask(GL_FALSE_);
    gl.glDepthFunc(GL_GEQUAL);
    drawSky(f);
    gl.glDepthFunc(GL_GREATER);
    stamp(6);
    drawWater(f, in.skipPasses);
    gl.glDepthMask(GL_TRUE_);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_DEPTH_TEST);
    if (!t.drawIsScene) {
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, t.draw.framebuffer);
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.scene.framebuffer);
        gl.glBlitFramebuffer(0, 0, gR.width, gR.height, 0, 0, gR.width, gR.height,
                             GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    stamp(7);
    PostPlan post = postEffects(f, in.width, in.height, (in.skipPasses & PASS_POST) != 0);
    stamp(8);
    postComposite(f, post, in.output, in.width, in.height);
    stamp(9);
    gR.pending[gR.ringPos] = true;
    gR.ringPos = (gR.ringPos + 1) % GPU_RING_SLOTS;
    return results;
}
