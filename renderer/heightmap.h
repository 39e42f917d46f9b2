// The heightmap around the camera: two slots, one in use while the other is built a slice of rows
// per frame, read by the sun-shadow march of every pass (cachedH, sunShadow in the prelude) and by
// the tree placement.
#pragma once
#include <stdint.h>
#include "renderer/frame_uniforms.h"
#include "renderer/render_targets.h"

struct HeightmapSlot {
    RenderTarget target;   // 32-bit float red, size x size
    double centreX, centreZ;  // world metres
    int32_t size;          // texels per side
    float texel;           // metres per texel
    bool topKnown;         // whether top holds the highest ground the map can hold
    float top;             // metres
};

// True when a new map is due: none in use, the preset's size or texel differs, or the camera's
// world position is more than 0.15 of the map's extent from the centre on an axis.
bool heightmapNeedsRebuild(const HeightmapSlot* inUse, int32_t size, float texel, double cameraX, double cameraZ);
// Centre of a new map: a tenth of its extent ahead of the camera, on a grid of 64 texels.
void heightmapCentre(int32_t size, float texel, Vec3 forward, double cameraX, double cameraZ, double* centreX,
                     double* centreZ);
// Rows to draw this frame: all remaining ones for the first map, else max(8, size / 24), never
// more than remain.
int32_t heightmapRowsThisFrame(bool firstMap, int32_t size, int32_t rowsDrawn);

// The frame's heightmap step: starts a rebuild when due, draws the next slice, and swaps the
// finished map in (bound on texture unit 6).
void updateHeightmap(const FrameUniforms& frame);
// Forget both maps; the next frame builds a new one in one go (after a jump of the camera).
void resetHeightmap();
// Changes whenever another map comes into use or the maps are forgotten.
uint32_t heightmapGeneration();
// The map in use: local corner and extent in metres. False when there is none.
bool heightmapInUse(Vec2* originLocal, float* sizeMetres);
// The slot in use, or null.
const HeightmapSlot* heightmapSlotInUse();
// The highest ground the map in use can hold (the sun-shadow march stops above it). False while
// it is not known yet.
bool heightmapTop(float* top);
