// Drawing the terrain: the grid mesh and instance buffers, the per-frame patch upload and the one
// instanced draw with the cheap or full terrain program.
#pragma once
#include <stdint.h>
#include "renderer/frame_uniforms.h"

// The terrain vertex array with its grid, index and instance buffers.
void initTerrainPass();
// Rebuilds the grid mesh when the cell count changed; true when it was rebuilt.
bool ensureGrid(int32_t cells);
// Writes the frame's patch instances at the start of the instance buffer (grown as needed).
void uploadPatches(const TerrainPatch* patches, int32_t count);
void drawTerrain(const FrameUniforms& frame);
// The --flatterrain option: a plain dark ground colour instead of the shading.
void setFlatTerrain(bool on);
// For looking at the shading: 0 draws the picture, 1 to TERRAIN_DEBUG_TERM_COUNT one term of the
// terrain shading alone, in the order of terrainDebugTermName.
void setTerrainDebugTerm(int32_t term);
constexpr int32_t TERRAIN_DEBUG_TERM_COUNT = 14;
// The name of term 1 to TERRAIN_DEBUG_TERM_COUNT ("slope", "rock" ...); null for any other.
const char* terrainDebugTermName(int32_t term);
