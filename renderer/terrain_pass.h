// Drawing the terrain: the grid meshes and instance buffers, the per-frame patch upload and the
// instanced draws (one per grid in use) with the cheap or full terrain program.
#pragma once
#include <stdint.h>
#include "renderer/frame_uniforms.h"

// The terrain vertex array with its grid, index and instance buffers.
void initTerrainPass();
// Builds the grid meshes of 2, 4, ..., 128 cells once; true when they were built now.
bool ensureGrids();
// Writes the frame's squares of ground, grouped by grid, at the start of the instance buffer
// (grown as needed).
void uploadPatches(const MeshList& squares);
// The grids of the last upload in drawing order: cells per side and squares of each; returns how
// many grids are drawn.
int32_t terrainGridGroups(int32_t cells[PATCH_GRID_COUNT], int32_t patches[PATCH_GRID_COUNT]);
// False when there was no ground to draw.
bool drawTerrain(const FrameUniforms& frame);
// The --flatterrain option: a plain dark ground colour instead of the shading.
void setFlatTerrain(bool on);
bool flatTerrain();
// For looking at the shading: 0 draws the picture, 1 to TERRAIN_DEBUG_TERM_COUNT one term of the
// terrain shading alone, in the order of terrainDebugTermName.
void setTerrainDebugTerm(int32_t term);
constexpr int32_t TERRAIN_DEBUG_TERM_COUNT = 14;
// The name of term 1 to TERRAIN_DEBUG_TERM_COUNT ("slope", "rock" ...); null for any other.
const char* terrainDebugTermName(int32_t term);
