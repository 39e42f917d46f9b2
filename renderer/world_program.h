// Binding a world program with the uniforms that every world pass shares: the feature tables,
// the terrain mesh octaves, camera, time, world origin, seed and river phases, the sky, mist,
// the corridor, noise and heightmap textures.
#pragma once
#include <stdint.h>
#include "renderer/frame_uniforms.h"
#include "renderer/gl_functions.h"

enum { WORLD_RUIN_MAX = 24, WORLD_FALL_MAX = 12, CORRIDOR_SIZE_M = 2048 };

// Feature tables that the feature upload fills once a frame, before the passes (ruins: local x,
// z, R, 0; falls as the waterfalls define them). Empty until something is gathered.
struct WorldTables {
    float ruins[WORLD_RUIN_MAX * 4];
    int32_t ruinCount;
    float falls[WORLD_FALL_MAX * 4];
    int32_t fallCount;
};
extern WorldTables gWorldTables;

// Makes the program current and sets the common uniforms from the frame.
void useWorldProgram(GLuint program, const FrameUniforms& frame);
