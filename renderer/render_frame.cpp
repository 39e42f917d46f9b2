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
#include "renderer/pass_probe.h"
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

// Turns one FrameInputs into a finished image. setupTargets must have made the targets first; then
// renderFrame fills gFrame, uploads the frame's tables, and runs the passes in a fixed order, with
// a GPU timestamp between sections. What outlives a frame sits in gR: targets, last view matrix,
// logo easing and the timestamp ring. The stamps come back some frames later through
// collectTimers, and takeGpuMeasurement hands them on to the quality control.
FrameUniforms gFrame;

static const float kRange0 = 192.0f;         // metres: the finest patch level's split range
static const float kPatchBase = 64.0f;       // metres: side of a level-0 patch
static const int32_t kWarmupFrames = 4;      // measured frames ignored after targets change
// Terrain heights per frame for the patches' height bands: about 0.25 ms of the main thread, so that
// the preparation stays under a millisecond also in frames that learn.
static const int32_t kPatchBandHeights = 64;
// Patches wanting more grid cells than the split count are drawn in quarters. On the cheap presets
// the vertex work is most of the frame: smaller squares, whose grids follow the distance more
// closely (their cells are coarser too, by the preset).
static const int32_t kSplitCells = 16;
static const int32_t kSplitCellsCheap = 8;

// What each view keeps of its own: the panorama's monitors, drawn one after the other by one
// process, need targets of their own sizes and their own previous view.
struct ViewSlot {
    const QualityPreset* builtFor;  // the preset the targets were made for
    float userScale;
    int32_t width, height;  // internal render size
    TargetSet targets;
    float prevViewProj[16];
    bool hasPrev;
};

struct RendererState {
    const QualityPreset* preset;
    ViewSlot slots[RENDER_VIEW_SLOTS];
    int32_t slot;
    RenderTarget screenshot;
    GLuint queries[GPU_RING_SLOTS * GPU_TIMESTAMPS];
    int32_t ringPos;
    bool pending[GPU_RING_SLOTS];
    GpuTimerTotals timers;
    bool logoStarted;
    float logoOpacity;  // eased towards the logo's switch
    GLuint emptyVertexArray;
    GLuint noiseTexture;
    float lowestLevelCap;  // megapixels, 0: the preset's budget
};
static RendererState gR;

void setLowestLevelPixelCap(float megapixels) { gR.lowestLevelCap = megapixels > 0.0f ? megapixels : 0.0f; }

static ViewSlot& slotInUse() { return gR.slots[gR.slot]; }

void useViewSlot(int32_t slot) { gR.slot = slot < 0 ? 0 : slot >= RENDER_VIEW_SLOTS ? RENDER_VIEW_SLOTS - 1 : slot; }
int32_t viewSlotInUse() { return gR.slot; }

const QualityPreset& currentPreset() { return gR.preset ? *gR.preset : presetForLevel(2); }
int32_t targetWidth() { return slotInUse().width; }
int32_t targetHeight() { return slotInUse().height; }
float rendererUserScale() { return slotInUse().userScale; }
const TargetSet& rendererTargets() { return slotInUse().targets; }
void dropFrameHistory()
{
    for (ViewSlot& v : gR.slots) v.hasPrev = false;
}

// No vertex attributes are fed, so the bound program has to derive the three corners from the
// vertex index. The empty array is still bound because a core profile refuses to draw without one.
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

void drawBands(int32_t count)
{
    gl.glBindVertexArray(gR.emptyVertexArray);
    gl.glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, count);
    gl.glBindVertexArray(0);
}

// The viewport is not part of a framebuffer's state; without setting it here a pass would keep the
// size of the target before it.
void bindTarget(GLuint framebuffer, int32_t width, int32_t height)
{
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glViewport(0, 0, width, height);
}

// Leaves the texture bound to a unit of its own for the rest of the run, then makes unit 0 active
// again so that later binds do not displace it.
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
    ViewSlot& v = slotInUse();
    v.hasPrev = false;
    QualityPreset budgeted = preset;
    if (pixelLimit && preset.level == 0 && gR.lowestLevelCap > 0.0f && gR.lowestLevelCap < preset.pixelBudget)
        budgeted.pixelBudget = gR.lowestLevelCap;
    TargetSize size = internalRenderSize(width, height, budgeted, userScale, pixelLimit);
    v.userScale = userScale;
    if (size.width == v.width && size.height == v.height && v.targets.made && v.builtFor &&
        sameTargetStructure(*v.builtFor, preset)) {
        gR.preset = &preset;
        v.builtFor = &preset;
        return;
    }
    gR.preset = &preset;
    v.builtFor = &preset;
    gR.timers.warmup = kWarmupFrames;
    gR.timers.newMeasurement = false;
    remakeTargetSet(&v.targets, size.width, size.height, preset);
    v.width = size.width;
    v.height = size.height;
}

// Keeps one target and reuses it while the size stays the same. A request for another size deletes
// it, so a framebuffer name returned earlier is then no longer valid.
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
    // Each full hour adds 40, turning 60 minutes into 100, and each full day takes 2400 off. 9.25
    // hours are 555 minutes, 555 + 360 = 915; 24.5 hours are 1470 minutes, 1470 + 960 - 2400 = 30,
    // half past midnight.
    return v + 40 * (v / 60) - 2400 * (v / 1440);
}

FrameResults buildFrameUniforms(const FrameInputs& in)
{
    FrameUniforms& f = gFrame;
    const QualityPreset& preset = currentPreset();
    float aspect = in.height > 0 ? (float)in.width / (float)in.height : 1.0f;
    float view[16], projection[16];
    lookAtMatrix(in.camPos, in.camFwd, in.camUp, view);
    const ViewWindow& w = in.view;
    bool part = w.right > w.left && w.top > w.bottom;
    bool wholeGiven = part && w.wholeRight > w.wholeLeft && w.wholeTop > w.wholeBottom;
    float t = tanHalfFov(in.fovDeg);
    if (part) {
        offAxisProjection(w.left, w.right, w.bottom, w.top, projection);
        f.tanHalf = Vec2{0.5f * (w.right - w.left), 0.5f * (w.top - w.bottom)};
        f.tanCentre = Vec2{0.5f * (w.right + w.left), 0.5f * (w.top + w.bottom)};
    } else {
        reversedInfiniteProjection(in.fovDeg, aspect, projection);
        f.tanHalf = Vec2{t * aspect, t};
        f.tanCentre = Vec2{0.0f, 0.0f};
    }
    multiplyMatrices(projection, view, f.viewProj);
    if (wholeGiven) {
        float ww = w.wholeRight - w.wholeLeft, wh = w.wholeTop - w.wholeBottom;
        f.window = Vec4{(w.left - w.wholeLeft) / ww, (w.bottom - w.wholeBottom) / wh, (w.right - w.left) / ww,
                        (w.top - w.bottom) / wh};
        f.wholeAspect = ww / wh;
        // Pixels of the output and of the whole picture have one size where a panorama's
        // monitors meet; the output's corner counts in them.
        float pixel = (w.right - w.left) / (float)(in.width > 0 ? in.width : 1);
        f.pixelOffset = Vec2{(float)(int32_t)((w.left - w.wholeLeft) / pixel + 0.5f),
                             (float)(int32_t)((w.bottom - w.wholeBottom) / pixel + 0.5f)};
        float wholeProjection[16];
        offAxisProjection(w.wholeLeft, w.wholeRight, w.wholeBottom, w.wholeTop, wholeProjection);
        multiplyMatrices(wholeProjection, view, f.wholeViewProj);
    } else {
        f.window = Vec4{0.0f, 0.0f, 1.0f, 1.0f};
        f.wholeAspect = part ? (w.right - w.left) / (w.top - w.bottom) : aspect;
        f.pixelOffset = Vec2{0.0f, 0.0f};
        for (int32_t i = 0; i < 16; ++i) f.wholeViewProj[i] = f.viewProj[i];
    }
    if (in.prevCamera) {
        float prevView[16];
        lookAtMatrix(in.prevCamPos, in.prevCamFwd, in.prevCamUp, prevView);
        multiplyMatrices(projection, prevView, slotInUse().prevViewProj);
        slotInUse().hasPrev = true;
    }
    for (int32_t i = 0; i < 16; ++i) f.prevViewProj[i] = slotInUse().hasPrev ? slotInUse().prevViewProj[i] : f.viewProj[i];
    f.hasPrev = slotInUse().hasPrev && !in.noMotionBlur ? 1 : 0;

    f.camPos = in.camPos;
    f.camFwd = in.camFwd;
    f.camRight = normalize3(cross3(in.camFwd, in.camUp));
    f.camUp = in.camUp;
    f.time = in.simTime;
    f.sky = skyState(in.simTime);
    f.sky.exposure *= 1.0f - clampf(in.darken, 0.0f, 1.0f);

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
    float imageHeight = slotInUse().height > 0 ? (float)slotInUse().height : (float)in.height;
    f.pixelScale = 0.5f * imageHeight / f.tanHalf.y * (in.detailScale > 0.0f ? in.detailScale : 1.0f);
    float ground = terrainH(Vec2{f.camPos.x, f.camPos.z}, preset.meshOctaves);
    f.gridRule = gridRuleFor(preset.cellPixels, f.pixelScale, f.camPos.y - maxf(ground, 0.0f),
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
    f.overlayShift = overlayDrift(in.overlaysDrift ? in.overlayTime : -1.0f, in.height);
    f.clockDim = in.overlaysDrift ? clockBrightness(f.sky.night) : 1.0f;
    f.notice = in.notice && in.notice[0] ? in.notice : nullptr;
    f.noticeAlpha = in.noticeAlpha;
    if (in.screenshot || in.hideOverlays) {
        f.notice = nullptr;
        f.logoAlpha = 0.0f;
        f.flashAlpha = 0.0f;
        f.clock = -1;
    }
    for (int32_t i = 0; i < 16; ++i) slotInUse().prevViewProj[i] = f.viewProj[i];
    slotInUse().hasPrev = true;
    int32_t lender = in.raysFromSlot - 1;
    f.sharedRays = lender >= 0 && lender < RENDER_VIEW_SLOTS && lender != gR.slot && gR.slots[lender].targets.made
                       ? gR.slots[lender].targets.raysMask.color
                       : 0;
    FrameResults results = {};
    results.tanHalf = wholeGiven ? Vec2{0.5f * (w.wholeRight - w.wholeLeft), 0.5f * (w.wholeTop - w.wholeBottom)}
                                 : f.tanHalf;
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
    // The last stamp is issued last, so once it is there the others are too, and reading them does
    // not stall the processor.
    gl.glGetQueryObjectiv(q[GPU_TIMESTAMPS - 1], GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available) return;
    uint64_t stamps[GPU_TIMESTAMPS];
    for (int32_t i = 0; i < GPU_TIMESTAMPS; ++i) gl.glGetQueryObjectui64v(q[i], GL_QUERY_RESULT, &stamps[i]);
    addTimestampSet(&gR.timers, stamps);
}

// The index is the position within the current slot. Every stamp is issued in every drawn frame,
// even around a skipped pass, because collectTimers reads the whole slot.
static void stamp(int32_t index) { gl.glQueryCounter(gR.queries[gR.ringPos * GPU_TIMESTAMPS + index], GL_TIMESTAMP); }

FrameResults renderFrame(const FrameInputs& in)
{
    FrameResults results = buildFrameUniforms(in);
    frameUploads(in);
    if (!slotInUse().targets.made) return results;
    gFrame.corridorOrigin = planCorridor(gFrame);
    const FrameUniforms& f = gFrame;
    const TargetSet& t = slotInUse().targets;
    const int32_t iw = slotInUse().width, ih = slotInUse().height;

    readCanopy();
    bindRoutePoints();
    collectTimers();
    stamp(0);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_DEPTH_TEST);
    drawCorridor(f);
    markPass("corridor");
    stamp(1);
    updateHeightmap(f);
    markPass("heightmap");
    stamp(2);
    bool trees = placeTrees(f, !(in.skipPasses & PASS_TREES));
    markPass("tree placement");
    stamp(3);

    bindTarget(t.draw.framebuffer, iw, ih);
    gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.glClearDepth(0.0);
    gl.glDepthMask(GL_TRUE_);
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDepthFunc(GL_GREATER);
    gl.glDisable(GL_BLEND);
    bool multisampled = !t.drawIsScene;
    if (trees) drawTrees(f);
    probePass("trees", t.draw, multisampled);
    if (!(in.skipPasses & PASS_FEATURES)) drawRuinsAndBirds(f);
    probePass("ruins+birds", t.draw, multisampled);
    stamp(4);
    bool ground = drawTerrain(f);
    probePass("terrain", t.draw, multisampled);
    stamp(5);
    gl.glDepthMask(GL_FALSE_);
    gl.glDepthFunc(GL_GEQUAL);
    // Under the flat ground the sky fills the view, so that a gap between squares shows it.
    drawSky(f, currentPreset().drawDistance, ground && !flatTerrain());
    probePass("sky", t.draw, multisampled);
    gl.glDepthFunc(GL_GREATER);
    stamp(6);
    drawWater(f, in.skipPasses);
    gl.glDepthMask(GL_TRUE_);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_DEPTH_TEST);
    if (!t.drawIsScene) {
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, t.draw.framebuffer);
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.scene.framebuffer);
        gl.glBlitFramebuffer(0, 0, iw, ih, 0, 0, iw, ih,
                             GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    probePass("scene", t.scene, false);
    stamp(7);
    PostPlan post = postEffects(f, in.width, in.height, (in.skipPasses & PASS_POST) != 0);
    if (in.skipPasses & PASS_SMOOTH) post.smoothEdges = false;
    stamp(8);
    postComposite(f, post, in.output, in.width, in.height);
    stamp(9);
    gR.pending[gR.ringPos] = true;
    gR.ringPos = (gR.ringPos + 1) % GPU_RING_SLOTS;
    return results;
}
