// Terrain buffers and the terrain draw. Patch selection and the choice of each patch's grid live
// in terrain_patches.cpp.
#include "renderer/terrain_pass.h"
#include "platform/memory.h"
#include "renderer/forest_pass.h"
#include "renderer/renderer.h"
#include "renderer/shader_build.h"
#include "renderer/terrain_patches.h"
#include "renderer/world_program.h"

// One patch as the vertex stage reads it: attribute 1 (corner, size, level) and attribute 2 (the
// edges' steps in cells of its grid).
struct PatchInstance {
    TerrainPatch patch;
    float edges[4];
};

struct GridRange {
    int32_t cells;
    uint32_t firstIndex;  // into the one index buffer, whose indices count from the buffer's first vertex
};

struct TerrainPassState {
    GLuint vertexArray;
    GLuint gridBuffer, indexBuffer, instanceBuffer;
    bool gridsBuilt;
    GridRange grids[PATCH_GRID_COUNT];  // 2, 4, ..., 128 cells
    int32_t instanceCapacity;           // patches
    PatchInstance* staged;              // the frame's instances, grouped by grid
    int32_t stagedCapacity;
    int32_t groupStart[PATCH_GRID_COUNT], groupCount[PATCH_GRID_COUNT];
    int32_t groupOrder[PATCH_GRID_COUNT];  // grids in the order of their nearest patch
    int32_t groups;
    bool flat;
    int32_t debugTerm;
};
static TerrainPassState gTerrain;

static int32_t gridIndex(int32_t cells)
{
    int32_t i = 0;
    while (i + 1 < PATCH_GRID_COUNT && (PATCH_CELLS_MIN << i) < cells) ++i;
    return i;
}

static void pointInstances(int32_t firstInstance)
{
    GLsizeiptr offset = (GLsizeiptr)firstInstance * (GLsizeiptr)sizeof(PatchInstance);
    gl.glBindBuffer(GL_ARRAY_BUFFER, gTerrain.instanceBuffer);
    gl.glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE_, sizeof(PatchInstance), (const void*)(uintptr_t)offset);
    gl.glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE_, sizeof(PatchInstance),
                             (const void*)(uintptr_t)(offset + (GLsizeiptr)sizeof(TerrainPatch)));
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void initTerrainPass()
{
    // New buffers hold nothing yet: the next draw must fill the grids and the instances again,
    // also when an earlier initialisation (another context, a test) left its sizes behind.
    gTerrain.gridsBuilt = false;
    gTerrain.instanceCapacity = 0;
    gl.glGenVertexArrays(1, &gTerrain.vertexArray);
    gl.glGenBuffers(1, &gTerrain.gridBuffer);
    gl.glGenBuffers(1, &gTerrain.indexBuffer);
    gl.glGenBuffers(1, &gTerrain.instanceBuffer);
    gl.glBindVertexArray(gTerrain.vertexArray);
    gl.glBindBuffer(GL_ARRAY_BUFFER, gTerrain.gridBuffer);
    gl.glEnableVertexAttribArray(0);
    gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE_, 2 * sizeof(float), nullptr);
    gl.glEnableVertexAttribArray(1);
    gl.glEnableVertexAttribArray(2);
    pointInstances(0);
    gl.glVertexAttribDivisor(1, 1);
    gl.glVertexAttribDivisor(2, 1);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gTerrain.indexBuffer);
    gl.glBindVertexArray(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
}

bool ensureGrids()
{
    if (gTerrain.gridsBuilt) return false;
    int64_t vertexCount = 0, indexCount = 0;
    for (int32_t i = 0; i < PATCH_GRID_COUNT; ++i) {
        int64_t n = (int64_t)PATCH_CELLS_MIN << i;
        vertexCount += (n + 1) * (n + 1);
        indexCount += 6 * n * n;
    }
    float* vertices = (float*)memAlloc((size_t)vertexCount * 2 * sizeof(float));
    uint32_t* indices = (uint32_t*)memAlloc((size_t)indexCount * sizeof(uint32_t));
    if (!vertices || !indices) {
        memFree(vertices);
        memFree(indices);
        return false;
    }
    uint32_t firstVertex = 0, firstIndex = 0;
    for (int32_t i = 0; i < PATCH_GRID_COUNT; ++i) {
        int32_t n = PATCH_CELLS_MIN << i;
        buildGridMesh(n, vertices + 2 * (size_t)firstVertex, indices + firstIndex, firstVertex);
        gTerrain.grids[i] = GridRange{n, firstIndex};
        firstVertex += (uint32_t)((n + 1) * (n + 1));
        firstIndex += (uint32_t)(6 * n * n);
    }
    gl.glBindVertexArray(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, gTerrain.gridBuffer);
    gl.glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)vertexCount * 2 * (GLsizeiptr)sizeof(float), vertices, GL_STATIC_DRAW);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindVertexArray(gTerrain.vertexArray);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)indexCount * (GLsizeiptr)sizeof(uint32_t), indices, GL_STATIC_DRAW);
    gl.glBindVertexArray(0);
    memFree(vertices);
    memFree(indices);
    gTerrain.gridsBuilt = true;
    return true;
}

// Groups the squares by grid, each group near to far, the groups in the order of their nearest
// square, so that the ground is still drawn roughly front to back.
static bool stagePatches(const MeshList& list, int32_t count)
{
    TerrainPassState& t = gTerrain;
    if (count > t.stagedCapacity) {
        int32_t capacity = t.stagedCapacity < 64 ? 64 : t.stagedCapacity;
        while (capacity < count) capacity *= 2;
        PatchInstance* staged = (PatchInstance*)memRealloc(t.staged, (size_t)t.stagedCapacity * sizeof(PatchInstance),
                                                           (size_t)capacity * sizeof(PatchInstance));
        if (!staged) return false;
        t.staged = staged;
        t.stagedCapacity = capacity;
    }
    for (int32_t g = 0; g < PATCH_GRID_COUNT; ++g) t.groupCount[g] = 0;
    t.groups = 0;
    for (int32_t k = 0; k < count; ++k) {
        int32_t g = gridIndex(list.items[k].grid.cells);
        if (t.groupCount[g]++ == 0) t.groupOrder[t.groups++] = g;
    }
    int32_t start = 0;
    for (int32_t i = 0; i < t.groups; ++i) {
        int32_t g = t.groupOrder[i];
        t.groupStart[g] = start;
        start += t.groupCount[g];
    }
    int32_t next[PATCH_GRID_COUNT];
    for (int32_t g = 0; g < PATCH_GRID_COUNT; ++g) next[g] = t.groupStart[g];
    for (int32_t k = 0; k < count; ++k) {
        const PatchGrid& grid = list.items[k].grid;
        PatchInstance& inst = t.staged[next[gridIndex(grid.cells)]++];
        inst.patch = list.items[k].square;
        for (int32_t e = 0; e < 4; ++e) inst.edges[e] = grid.edges[e];
    }
    return true;
}

void uploadPatches(const MeshList& list)
{
    int32_t count = list.count;
    if (count > 0 && !stagePatches(list, count)) count = 0;
    if (count <= 0) gTerrain.groups = 0;
    gl.glBindBuffer(GL_ARRAY_BUFFER, gTerrain.instanceBuffer);
    if (count > gTerrain.instanceCapacity) {
        gTerrain.instanceCapacity = 16 + (int32_t)(1.3f * (float)count);
        gl.glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)gTerrain.instanceCapacity * (GLsizeiptr)sizeof(PatchInstance),
                        nullptr, GL_STREAM_DRAW);
    }
    if (count > 0)
        gl.glBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)count * (GLsizeiptr)sizeof(PatchInstance), gTerrain.staged);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
}

int32_t terrainGridGroups(int32_t cells[PATCH_GRID_COUNT], int32_t patches[PATCH_GRID_COUNT])
{
    for (int32_t i = 0; i < gTerrain.groups; ++i) {
        int32_t g = gTerrain.groupOrder[i];
        cells[i] = PATCH_CELLS_MIN << g;
        patches[i] = gTerrain.groupCount[g];
    }
    return gTerrain.groups;
}

void setFlatTerrain(bool on) { gTerrain.flat = on; }
bool flatTerrain() { return gTerrain.flat; }

void setTerrainDebugTerm(int32_t term) { gTerrain.debugTerm = term; }

const char* terrainDebugTermName(int32_t term)
{
    // In the order of the terms in terrain_frag's debug view.
    static const char* const kNames[TERRAIN_DEBUG_TERM_COUNT] = {"slope",  "rock",   "veg", "forest", "strata",
                                                                 "wall",   "la",     "lb",  "albedo", "normal",
                                                                 "sun",    "mist",   "fog", "mesherror"};
    return term >= 1 && term <= TERRAIN_DEBUG_TERM_COUNT ? kNames[term - 1] : nullptr;
}

bool drawTerrain(const FrameUniforms& f)
{
    const QualityPreset& preset = currentPreset();
    ensureGrids();
    if (gTerrain.groups <= 0 || !gTerrain.gridsBuilt) return false;
    GLuint program = preset.cheap ? gPrograms.terrainCheap : gPrograms.terrain;
    useWorldProgram(program, f);
    GLint gridLocation = uniformLocation(program, "uGrid");
    gl.glUniform2f(uniformLocation(program, "uGridRule"), f.gridRule.spacingPerMetre, f.gridRule.height);
    gl.glUniform1f(uniformLocation(program, "uFsOct"), preset.pixelOctaves);
    gl.glUniform1i(uniformLocation(program, "uShadowSteps"), preset.shadowSteps);
    // The ground darkens beneath the trees only where trees are drawn this frame.
    gl.glUniform1f(uniformLocation(program, "uTreeDist"), treesPlacedThisFrame() ? preset.treeDist : 0.0f);
    gl.glUniform1i(uniformLocation(program, "uFlat"), gTerrain.flat ? 1 : 0);
    gl.glUniform1i(uniformLocation(program, "uDebugTerm"), gTerrain.debugTerm);
    // The camera is always above the ground, so a ray meets a face turned towards it before any
    // face turned away: the back faces (the far sides of hills) are hidden and need not be
    // rasterized. The grids turn counter-clockwise seen from above; folding an edge or sliding a
    // vertex onto the coarser lattice flattens a triangle but never turns it over.
    gl.glEnable(GL_CULL_FACE);
    gl.glCullFace(GL_BACK);
    gl.glFrontFace(GL_CCW);
    gl.glBindVertexArray(gTerrain.vertexArray);
    for (int32_t i = 0; i < gTerrain.groups; ++i) {
        int32_t g = gTerrain.groupOrder[i];
        const GridRange& grid = gTerrain.grids[g];
        gl.glUniform1f(gridLocation, (float)grid.cells);
        pointInstances(gTerrain.groupStart[g]);
        gl.glDrawElementsInstanced(GL_TRIANGLES, 6 * grid.cells * grid.cells, GL_UNSIGNED_INT,
                                   (const void*)(uintptr_t)(grid.firstIndex * sizeof(uint32_t)), gTerrain.groupCount[g]);
    }
    pointInstances(0);
    gl.glBindVertexArray(0);
    gl.glDisable(GL_CULL_FACE);
    return true;
}
