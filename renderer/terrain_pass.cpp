// Terrain buffers and the terrain draw. Patch selection lives in terrain_patches.cpp.
#include "renderer/terrain_pass.h"
#include "platform/memory.h"
#include "renderer/forest_pass.h"
#include "renderer/renderer.h"
#include "renderer/shader_build.h"
#include "renderer/terrain_patches.h"
#include "renderer/world_program.h"

struct TerrainPassState {
    GLuint vertexArray;
    GLuint gridBuffer, indexBuffer, instanceBuffer;
    int32_t gridCells;         // 0 before the first grid
    int32_t instanceCapacity;  // patches
    bool flat;
    int32_t debugTerm;
};
static TerrainPassState gTerrain;

void initTerrainPass()
{
    // New buffers hold nothing yet: the next draw must fill the grid and the instances again,
    // also when an earlier initialisation (another context, a test) left its sizes behind.
    gTerrain.gridCells = 0;
    gTerrain.instanceCapacity = 0;
    gl.glGenVertexArrays(1, &gTerrain.vertexArray);
    gl.glGenBuffers(1, &gTerrain.gridBuffer);
    gl.glGenBuffers(1, &gTerrain.indexBuffer);
    gl.glGenBuffers(1, &gTerrain.instanceBuffer);
    gl.glBindVertexArray(gTerrain.vertexArray);
    gl.glBindBuffer(GL_ARRAY_BUFFER, gTerrain.gridBuffer);
    gl.glEnableVertexAttribArray(0);
    gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE_, 2 * sizeof(float), nullptr);
    gl.glBindBuffer(GL_ARRAY_BUFFER, gTerrain.instanceBuffer);
    gl.glEnableVertexAttribArray(1);
    gl.glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE_, sizeof(TerrainPatch), nullptr);
    gl.glVertexAttribDivisor(1, 1);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gTerrain.indexBuffer);
    gl.glBindVertexArray(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
}

bool ensureGrid(int32_t cells)
{
    if (cells == gTerrain.gridCells) return false;
    size_t vertexBytes = (size_t)(cells + 1) * (size_t)(cells + 1) * 2 * sizeof(float);
    size_t indexBytes = (size_t)cells * (size_t)cells * 6 * sizeof(uint32_t);
    float* vertices = (float*)memAlloc(vertexBytes);
    uint32_t* indices = (uint32_t*)memAlloc(indexBytes);
    buildGridMesh(cells, vertices, indices);
    gl.glBindVertexArray(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, gTerrain.gridBuffer);
    gl.glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)vertexBytes, vertices, GL_STATIC_DRAW);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindVertexArray(gTerrain.vertexArray);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)indexBytes, indices, GL_STATIC_DRAW);
    gl.glBindVertexArray(0);
    memFree(vertices);
    memFree(indices);
    gTerrain.gridCells = cells;
    return true;
}

void uploadPatches(const TerrainPatch* patches, int32_t count)
{
    gl.glBindBuffer(GL_ARRAY_BUFFER, gTerrain.instanceBuffer);
    if (count > gTerrain.instanceCapacity) {
        gTerrain.instanceCapacity = 16 + (int32_t)(1.3f * (float)count);
        gl.glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)gTerrain.instanceCapacity * (GLsizeiptr)sizeof(TerrainPatch),
                        nullptr, GL_STREAM_DRAW);
    }
    if (count > 0) gl.glBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)count * (GLsizeiptr)sizeof(TerrainPatch), patches);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void setFlatTerrain(bool on) { gTerrain.flat = on; }

void setTerrainDebugTerm(int32_t term) { gTerrain.debugTerm = term; }

const char* terrainDebugTermName(int32_t term)
{
    // In the order of the terms in terrain_frag's debug view.
    static const char* const kNames[TERRAIN_DEBUG_TERM_COUNT] = {"slope",  "rock",   "veg", "forest", "strata",
                                                                 "wall",   "la",     "lb",  "albedo", "normal",
                                                                 "sun",    "mist",   "fog", "mesherror"};
    return term >= 1 && term <= TERRAIN_DEBUG_TERM_COUNT ? kNames[term - 1] : nullptr;
}

void drawTerrain(const FrameUniforms& f)
{
    const QualityPreset& preset = currentPreset();
    int32_t n = preset.gridCells;
    ensureGrid(n);
    if (f.patchCount <= 0) return;
    GLuint program = preset.cheap ? gPrograms.terrainCheap : gPrograms.terrain;
    useWorldProgram(program, f);
    gl.glUniform1f(uniformLocation(program, "uGrid"), (float)n);
    gl.glUniform1f(uniformLocation(program, "uRange0"), f.range0);
    gl.glUniform1f(uniformLocation(program, "uFsOct"), preset.pixelOctaves);
    gl.glUniform1i(uniformLocation(program, "uShadowSteps"), preset.shadowSteps);
    // The ground darkens beneath the trees only where trees were placed this frame.
    gl.glUniform1f(uniformLocation(program, "uTreeDist"), treesPlacedThisFrame() ? preset.treeDist : 0.0f);
    gl.glUniform1i(uniformLocation(program, "uFlat"), gTerrain.flat ? 1 : 0);
    gl.glUniform1i(uniformLocation(program, "uDebugTerm"), gTerrain.debugTerm);
    gl.glDisable(GL_CULL_FACE);
    gl.glBindVertexArray(gTerrain.vertexArray);
    gl.glDrawElementsInstanced(GL_TRIANGLES, 6 * n * n, GL_UNSIGNED_INT, nullptr, f.patchCount);
    gl.glBindVertexArray(0);
}
