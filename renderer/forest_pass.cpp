// Flight corridor, tree placement dispatches and the canopy read-back ring.
#include "renderer/forest_pass.h"
#include "renderer/heightmap.h"
#include "renderer/render_targets.h"
#include "renderer/renderer.h"
#include "renderer/shader_build.h"
#include "renderer/world_program.h"
#include "base/math_approx.h"
#include "renderer/camera_matrices.h"

// Keeps GPU results alive between frames and renews them only when their inputs change.
// planCorridor decides on a redraw and fixes the square's corner, drawCorridor then renders the
// route into it, and placeTrees runs the compute dispatches once placementStale finds the last
// view outgrown. A corridor redraw raises a counter that is part of the placement's view, so it
// also forces a new placement. Crown heights travel through fenced slots that placeTrees fills and
// readCanopy empties. The shared state is gForest.
static const float kCorridorSize = 2048.0f;   // metres per side of the corridor square
static const float kCorridorReach = 80.0f;    // metres: farthest distance stored (uMaxR)
static const float kClearDistance = 10000.0f; // distance of a texel far from every segment
static const float kGiantDistMax = 904.0f;    // metres: giants never farther (corridor reach)
static const int32_t kCanopyHalf = CANOPY_GRID_N / 2;
static const float kCanopyCell = 8.0f;        // metres

// Bookkeeping for the canopy buffer with the same index in treeBuffers().canopyBuffers. The corner
// is kept here because the camera may have moved on by the time the map is read.
struct CanopySlot {
    GLsync fence;  // null when nothing is pending
    uint32_t sequence;
    double worldX0, worldZ0;
};

// The single instance is static and so starts zeroed: no fence pending, no corridor drawn and no
// valid lists, which makes the first frame do the full work.
struct ForestState {
    RenderTarget corridor;
    Vec2 corridorOrigin;
    bool corridorDrawn;
    bool corridorDueNow;  // planCorridor asked this frame for a new drawing
    // The inputs of the last drawing, from here to drawnCamZ; corridorDue compares the frame with
    // them.
    int32_t drawnCount, drawnVersion;
    uint32_t drawnSeed;
    int32_t drawnBlk[2];
    float drawnCamX, drawnCamZ;
    GLuint emptyVertexArray;  // the corridor's rectangles come from the route buffer
    GLuint routeBuffer;
    int32_t routeCapacity;  // points
    int32_t routeCount;
    CanopySlot slots[CANOPY_RING_SLOTS];
    // The slot the next placement writes; it advances only when that placement was asked for a
    // canopy map.
    int32_t ringPos;
    uint32_t sequenceCounter;
    bool placed;      // trees are drawn this frame
    bool ranNow;      // the dispatches ran this frame
    bool listsValid;  // the lists hold a placement
    PlacementView last;
    uint32_t corridorDrawings;
    CanopyMap map;
};
static ForestState gForest;

// Giants reach 1.8 times as far as other trees up to the cap: a treeDist of 300 gives 540 m, while
// 600 would give 1080 and is held at 904 m.
static float giantDistance(float treeDist) { return minf(1.8f * treeDist, kGiantDistMax); }

// Clears the target at once, so that a pass sampling the corridor before any drawing reads a huge
// distance instead of undefined texels.
void initForestPass()
{
    gl.glGenVertexArrays(1, &gForest.emptyVertexArray);
    gForest.corridor = makeTextureTarget(CORRIDOR_TEXELS, CORRIDOR_TEXELS, GL_RGBA16F, true);
    bindTarget(gForest.corridor.framebuffer, CORRIDOR_TEXELS, CORRIDOR_TEXELS);
    gl.glClearColor(kClearDistance, 0.0f, 0.0f, -1.0f);
    gl.glClearDepth(1.0);
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

GLuint corridorTexture() { return gForest.corridor.color; }
Vec2 corridorOrigin() { return gForest.corridorOrigin; }
bool treesPlacedThisFrame() { return gForest.placed; }
bool placementRanThisFrame() { return gForest.ranNow; }
const CanopyMap& canopyMap() { return gForest.map; }

// A count of zero or less only resets routeCount and leaves the buffer and its old contents alone,
// so points may then be null. drawCorridor relies on routeCount, not on the buffer's size.
void uploadRoute(const Vec4* points, int32_t count)
{
    if (count < 0) count = 0;
    gForest.routeCount = count;
    if (count == 0) return;
    if (!gForest.routeBuffer) gl.glGenBuffers(1, &gForest.routeBuffer);
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, gForest.routeBuffer);
    GLsizeiptr bytes = (GLsizeiptr)count * (GLsizeiptr)sizeof(Vec4);
    // Only growth reallocates. A shorter route overwrites the front of the buffer, and the stale
    // points behind it stay out of the draw because routeCount bounds it.
    if (count > gForest.routeCapacity) {
        gl.glBufferData(GL_SHADER_STORAGE_BUFFER, bytes, points, GL_STREAM_DRAW);
        gForest.routeCapacity = count;
    } else {
        gl.glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, bytes, points);
    }
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
}

void bindRoutePoints()
{
    if (gForest.routeBuffer) gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, gForest.routeBuffer);
}

// The camera may wander this far from the last drawing before the trees near the far edge of the
// forest would read beyond the texture's square.
static float redrawDistance(float treeDist)
{
    // 974 is the square's half width of 1024 m less 50 m to spare. With a treeDist of 300 the
    // giants reach 540 m and the camera may move 434 m; at the giants' cap of 904 m only 70 m
    // remain.
    return 974.0f - maxf(400.0f, maxf(treeDist, giantDistance(treeDist)));
}

// Compares horizontal movement only, since the texture is a map over x and z; climbing or sinking
// does not call for a redraw.
static bool corridorDue(const FrameUniforms& f, float treeDist)
{
    ForestState& s = gForest;
    if (!s.corridorDrawn || f.routePointCount != s.drawnCount || f.routeVersion != s.drawnVersion) return true;
    // A new world (another seed, or the origin moved) makes the old texture meaningless.
    if (f.seed != s.drawnSeed || f.originBlk[0] != s.drawnBlk[0] || f.originBlk[1] != s.drawnBlk[1]) return true;
    float dx = f.camPos.x - s.drawnCamX, dz = f.camPos.z - s.drawnCamZ;
    float m = redrawDistance(treeDist);
    return dx * dx + dz * dz >= m * m;
}

// Records the drawing as done before it happens, so drawCorridor must follow with the same frame
// before the next call here. Otherwise the next call finds nothing due, clears the request, and
// the texture no longer matches the returned corner.
Vec2 planCorridor(const FrameUniforms& f)
{
    ForestState& s = gForest;
    s.corridorDueNow = corridorDue(f, currentPreset().treeDist);
    if (s.corridorDueNow) {
        s.corridorDrawn = true;
        s.drawnCount = f.routePointCount;
        s.drawnVersion = f.routeVersion;
        s.drawnSeed = f.seed;
        s.drawnBlk[0] = f.originBlk[0];
        s.drawnBlk[1] = f.originBlk[1];
        s.drawnCamX = f.camPos.x;
        s.drawnCamZ = f.camPos.z;
        // Snaps the corner to 2 m, the width of one texel (2048 m over 1024), so texel edges stay
        // on the same local grid from one drawing to the next. A camera at x = 101.5 snaps to 100
        // and gives a corner of -924.
        s.corridorOrigin = Vec2{floorApprox(f.camPos.x / 2.0f) * 2.0f - 1024.0f, floorApprox(f.camPos.z / 2.0f) * 2.0f - 1024.0f};
    }
    return s.corridorOrigin;
}

void drawCorridor(const FrameUniforms& f)
{
    ForestState& s = gForest;
    if (s.corridorDueNow) {
        s.corridorDueNow = false;
        // placementViewOf copies this count, so trees placed against the old corridor become
        // stale.
        s.corridorDrawings += 1;
        bindTarget(s.corridor.framebuffer, CORRIDOR_TEXELS, CORRIDOR_TEXELS);
        gl.glClearColor(kClearDistance, 0.0f, 0.0f, -1.0f);
        gl.glClearDepth(1.0);
        // glClear obeys the depth mask, so depth writes must be on or the old depths would survive
        // and reject new fragments.
        gl.glDepthMask(GL_TRUE_);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // The frame's count and the uploaded count can differ; the smaller one keeps the draw
        // within points that were really uploaded.
        int32_t points = f.routePointCount < s.routeCount ? f.routePointCount : s.routeCount;
        if (points >= 2) {
            gl.glEnable(GL_DEPTH_TEST);
            // Where the rectangles of several segments overlap, the fragment with the smallest
            // depth wins, whatever the order of the segments.
            gl.glDepthFunc(GL_LESS);
            GLuint program = gPrograms.corridor;
            useWorldProgram(program, f);
            gl.glUniform2f(uniformLocation(program, "uCorrOrigin"), s.corridorOrigin.x, s.corridorOrigin.y);
            gl.glUniform1f(uniformLocation(program, "uCorrSize"), kCorridorSize);
            gl.glUniform1f(uniformLocation(program, "uMaxR"), kCorridorReach);
            bindRoutePoints();
            gl.glBindVertexArray(s.emptyVertexArray);
            // There are no vertex attributes: each pair of neighbouring points makes two
            // triangles, so 5 points give 4 segments and 24 vertices.
            gl.glDrawArrays(GL_TRIANGLES, 0, 6 * (points - 1));
            gl.glBindVertexArray(0);
            gl.glDisable(GL_DEPTH_TEST);
        }
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // Runs outside the redraw branch because later passes need the texture bound even when it is
    // unchanged. Unit 0 is made active again afterwards for code that binds without choosing a
    // unit.
    gl.glActiveTexture(GL_TEXTURE0 + TEXTURE_UNIT_CORRIDOR);
    gl.glBindTexture(GL_TEXTURE_2D, s.corridor.color);
    gl.glActiveTexture(GL_TEXTURE0);
}


// Widens angles rather than tangents, so the margin is the same 3 degrees at the centre and at the
// rim. An edge at tangent 1 (45 degrees) moves to 48 degrees, about 1.11. An edge must stay below
// 87 degrees, or the widened tangent would pass through infinity.
void placementCullMatrix(const PlacementView& v, float out[16])
{
    const float margin = PLACEMENT_TURN_DEGREES * 0.017453292f;
    // Each edge of the view (in view tangents) turned outwards by the margin.
    auto widen = [margin](float tangent, float outwards) {
        float a = atanApprox(tangent) + outwards * margin;
        return sinApprox(a) / cosApprox(a);
    };
    float left = widen(v.tanCentre.x - v.tanHalf.x, -1.0f), right = widen(v.tanCentre.x + v.tanHalf.x, 1.0f);
    float bottom = widen(v.tanCentre.y - v.tanHalf.y, -1.0f), top = widen(v.tanCentre.y + v.tanHalf.y, 1.0f);
    float view[16], projection[16];
    lookAtMatrix(v.camPos, v.camFwd, v.camUp, view);
    offAxisProjection(left, right, bottom, top, projection);
    multiplyMatrices(projection, view, out);
}

// Cheap equality tests come first, then the tolerances, then the view's corners. The tolerance
// tests are written as negated comparisons so that a NaN counts as stale.
bool placementStale(const PlacementView& last, const PlacementView& now)
{
    if (last.preset != now.preset || last.listCap != now.listCap || last.seed != now.seed ||
        last.originBlk[0] != now.originBlk[0] || last.originBlk[1] != now.originBlk[1] ||
        last.corridorDrawings != now.corridorDrawings || last.heightmapGeneration != now.heightmapGeneration ||
        last.canopyOn != now.canopyOn)
        return true;
    if (!(absf(now.pixelScale - last.pixelScale) <= 0.001f * last.pixelScale)) return true;
    // The dot product equals the cosine of the angle only for unit vectors, so both sun directions
    // must be normalised.
    if (!(dot3(now.sunDir, last.sunDir) >= 0.999983f)) return true;  // a third of a degree
    Vec3 d = {now.camPos.x - last.camPos.x, now.camPos.y - last.camPos.y, now.camPos.z - last.camPos.z};
    // Compares squares, so the limit is 36 for 6 m. The movement needs no part in the corner test
    // below because the cull spheres were enlarged by the same distance.
    if (!(dot3(d, d) <= PLACEMENT_MOVE_METRES * PLACEMENT_MOVE_METRES)) return true;
    // Every corner ray of the view now must lie inside the widened view the lists were culled with.
    float m[16];
    placementCullMatrix(last, m);
    Vec3 right = normalize3(cross3(now.camFwd, now.camUp));
    Vec3 up = cross3(right, now.camFwd);
    // Bit 0 of k picks the left or right edge and bit 1 the bottom or top. Testing four corners is
    // enough: the widened view is convex, so rays between them lie inside too. Rolling the camera
    // is covered in the same way.
    for (int32_t k = 0; k < 4; ++k) {
        float sx = now.tanCentre.x + ((k & 1) ? now.tanHalf.x : -now.tanHalf.x);
        float sy = now.tanCentre.y + ((k & 2) ? now.tanHalf.y : -now.tanHalf.y);
        Vec3 ray = {now.camFwd.x + right.x * sx + up.x * sy, now.camFwd.y + right.y * sx + up.y * sy,
                    now.camFwd.z + right.z * sx + up.z * sy};
        for (int32_t p = 0; p < 4; ++p) {
            int32_t row = p / 2;
            float sign = (p & 1) ? -1.0f : 1.0f;
            // The matrix is column-major, so m[3], m[7], m[11] are its w row. Adding or
            // subtracting the x row (p 0, 1) or the y row (p 2, 3) gives the inward normal of a
            // side plane. The translation column is left out because a ray is a direction, not a
            // point.
            Vec3 n = {m[3] + sign * m[row], m[7] + sign * m[4 + row], m[11] + sign * m[8 + row]};
            if (!(dot3(n, ray) > 0.0f)) return true;
        }
    }
    return false;
}

// Gathers the inputs that placementStale compares; a new input that changes the lists must be
// added in both places. The corridor count is read here, so a redraw made after this call is
// noticed only at the next one.
static PlacementView placementViewOf(const FrameUniforms& f, const QualityPreset& preset, bool canopyOn)
{
    PlacementView v = {};
    v.camPos = f.camPos;
    v.camFwd = f.camFwd;
    v.camUp = f.camUp;
    v.tanHalf = f.tanHalf;
    v.tanCentre = f.tanCentre;
    v.sunDir = f.sky.sunDir;
    v.pixelScale = f.pixelScale;
    // Kept as an address and compared as one, so values edited inside the same preset object do
    // not make the lists stale.
    v.preset = &preset;
    v.listCap = treeListCap();
    v.seed = f.seed;
    v.originBlk[0] = f.originBlk[0];
    v.originBlk[1] = f.originBlk[1];
    v.corridorDrawings = gForest.corridorDrawings;
    v.heightmapGeneration = heightmapGeneration();
    v.canopyOn = canopyOn;
    return v;
}

// glUniform calls act on the program in use, so useWorldProgram must have run for this same
// program first.
static void setPlacementUniforms(GLuint program, const QualityPreset& preset, int32_t cx, int32_t cz, bool canopyOn)
{
    gl.glUniform2i(uniformLocation(program, "uCanopyMin"), cx, cz);
    gl.glUniform1i(uniformLocation(program, "uCanopyOn"), canopyOn ? 1 : 0);
    gl.glUniform3f(uniformLocation(program, "uLodDist"), preset.lodNear, preset.lodMid, preset.treeDist);
    gl.glUniform1f(uniformLocation(program, "uGiantDist"), giantDistance(preset.treeDist));
    gl.glUniform1f(uniformLocation(program, "uUnderDist"), preset.underDist);
    gl.glUniform1i(uniformLocation(program, "uCap"), treeListCap());
    gl.glUniform1i(uniformLocation(program, "uShadowSteps"), preset.treeShadowSteps);
    gl.glUniform1f(uniformLocation(program, "uPalmDist"), preset.palmDist);
}

// Covers a square of cells around the camera, with cellFactor in cells per metre. For 400 m and 8
// m cells n is 102, the corner lies 51 cells before the camera's cell, and 13 groups of eight per
// side cover it. The two extra cells make up for rounding and for the camera's place within its
// cell.
static void dispatchKind(GLuint program, const FrameUniforms& f, int32_t kind, float distance, float cellFactor)
{
    int32_t n = 2 + (int32_t)(2.0f * distance * cellFactor);
    int32_t minX = (int32_t)floorApprox(cellFactor * f.camPos.x) - n / 2;
    int32_t minZ = (int32_t)floorApprox(cellFactor * f.camPos.z) - n / 2;
    gl.glUniform2i(uniformLocation(program, "uCellMin"), minX, minZ);
    gl.glUniform1i(uniformLocation(program, "uCells"), n);
    gl.glUniform1i(uniformLocation(program, "uKind"), kind);
    GLuint groups = (GLuint)((n + 7) / 8);
    gl.glDispatchCompute(groups, groups, 1);
}

// Either returns early with no trees, keeps the earlier lists, or places anew. Canopy maps are
// written only in the last case, so a map stays as it is while the lists still serve.
bool placeTrees(const FrameUniforms& f, bool wanted)
{
    ForestState& s = gForest;
    const QualityPreset& preset = currentPreset();
    s.placed = false;
    s.ranNow = false;
    Vec2 hOrigin;
    float hSize;
    bool canopyOn = f.canopyOn != 0;
    if (!canopyOn && s.map.valid) {
        // The version rises only on the change from valid to invalid, so users of the map see one
        // change rather than one each frame.
        s.map.valid = false;
        ++s.map.version;
    }
    if (!wanted || !(preset.treeDist > 0.0f) || !heightmapInUse(&hOrigin, &hSize)) {
        // Forgets the lists, so the next frame that wants trees places them again even if the view
        // has not changed.
        s.listsValid = false;
        return false;
    }
    // The lists change only as the view, the world or the inputs do: a placement serves the frames
    // after it while the camera stays within its margins.
    PlacementView view = placementViewOf(f, preset, canopyOn);
    if (s.listsValid && !placementStale(s.last, view)) {
        s.placed = true;
        return true;
    }
    s.last = view;
    s.listsValid = true;
    s.ranNow = true;
    float cull[16];
    placementCullMatrix(view, cull);
    const TreeBuffers& t = treeBuffers();
    gl.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, t.commandBuffer);
    // Puts the draw commands back to their template before the shader works on them; without this
    // the results of the previous placement would carry over.
    gl.glBufferSubData(GL_DRAW_INDIRECT_BUFFER, 0, sizeof t.commandTemplate, t.commandTemplate);
    gl.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, t.commandBuffer);
    gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, t.instanceBuffer);

    CanopySlot& slot = s.slots[s.ringPos];
    // The ring has come round to a map that was never collected. Its fence is dropped, since the
    // buffer is about to be overwritten and must not be taken for the old map.
    if (slot.fence) {
        gl.glDeleteSync(slot.fence);
        slot.fence = nullptr;
    }
    GLuint canopyBuffer = t.canopyBuffers[s.ringPos];
    if (canopyOn) {
        // Integer zero has the same bits as 0.0f, the value of a cell without a crown. Without the
        // clear, crowns from this buffer's earlier use would remain.
        uint32_t zero = 0;
        gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, canopyBuffer);
        gl.glClearBufferData(GL_SHADER_STORAGE_BUFFER, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
        gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    }
    gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, canopyBuffer);
    int32_t cx = (int32_t)floorApprox(f.camPos.x / kCanopyCell) - kCanopyHalf;
    int32_t cz = (int32_t)floorApprox(f.camPos.z / kCanopyCell) - kCanopyHalf;
    // Stored in world metres, because the local origin may move before the map is read. With block
    // 1 and a camera at local x = 100, cx is 12 - 64 = -52 and the corner is 8192 - 416 = 7776.
    slot.worldX0 = (double)f.originBlk[0] * 8192.0 + (double)cx * (double)kCanopyCell;
    slot.worldZ0 = (double)f.originBlk[1] * 8192.0 + (double)cz * (double)kCanopyCell;

    GLuint program = gPrograms.treesComp;
    useWorldProgram(program, f);
    setPlacementUniforms(program, preset, cx, cz, canopyOn);
    gl.glUniformMatrix4fv(uniformLocation(program, "uCullViewProj"), 1, GL_FALSE_, cull);
    gl.glUniform1f(uniformLocation(program, "uCullMargin"), PLACEMENT_MOVE_METRES);
    // The factors are the inverse cell sizes: 8 m cells for kind 0, 16 m for kind 1 and 4 m for
    // kind 2.
    dispatchKind(program, f, 0, preset.treeDist, 1.0f / 8.0f);
    dispatchKind(program, f, 1, giantDistance(preset.treeDist), 1.0f / 16.0f);
    if (preset.underDist > 0.0f) dispatchKind(program, f, 2, preset.underDist, 1.0f / 4.0f);
    // Makes the shader's writes visible to later shaders, to the indirect draws and to the buffer
    // copies in readCanopy and the next template upload.
    gl.glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_COMMAND_BARRIER_BIT | GL_BUFFER_UPDATE_BARRIER_BIT);

    if (canopyOn) {
        // Must come after the dispatches and the barrier: a signalled fence then means the whole
        // map is written. Sequences start at 1 and order the maps independently of their slots.
        slot.fence = gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        slot.sequence = ++s.sequenceCounter;
        s.ringPos = (s.ringPos + 1) % CANOPY_RING_SLOTS;
    }
    s.placed = true;
    return true;
}

// A timeout of zero only polls. The flush bit makes sure the fence is submitted, as otherwise it
// might never signal; a failed wait counts as not ready.
static bool fenceSignalled(GLsync fence)
{
    GLenum r = gl.glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
    return r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED;
}

// Takes the newest finished map and discards older ones. If slots hold sequences 7, 8 and 9 and
// the first two have finished, 8 is read, the fences of 7 and 8 go, and 9 stays pending.
void readCanopy()
{
    ForestState& s = gForest;
    int32_t best = -1;
    for (int32_t i = 0; i < CANOPY_RING_SLOTS; ++i) {
        const CanopySlot& slot = s.slots[i];
        if (!slot.fence || !fenceSignalled(slot.fence)) continue;
        if (best < 0 || slot.sequence > s.slots[best].sequence) best = i;
    }
    if (best < 0) return;
    uint32_t sequence = s.slots[best].sequence;
    // Keeps the held map from being replaced by an older one. After the map was made invalid, any
    // finished sequence is accepted.
    if (s.map.valid && sequence <= s.map.sequence) return;
    for (CanopySlot& slot : s.slots)
        if (slot.fence && slot.sequence <= sequence) {
            gl.glDeleteSync(slot.fence);
            slot.fence = nullptr;
        }
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, treeBuffers().canopyBuffers[best]);
    // The fence has already signalled, so the copy need not wait for the dispatches that wrote
    // this buffer.
    gl.glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, (GLsizeiptr)sizeof s.map.cells, s.map.cells);
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    // The corner must come from the slot, not from the present camera, or the cells would be laid
    // over the wrong ground.
    s.map.worldX0 = s.slots[best].worldX0;
    s.map.worldZ0 = s.slots[best].worldZ0;
    s.map.sequence = sequence;
    s.map.valid = true;
    ++s.map.version;
}
