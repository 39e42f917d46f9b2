// The terrain's quadtree patch selection and the square grid mesh every patch is drawn with.
// Processor-side only: selection runs each frame on the camera and its view; the mesh is made when
// the preset's cell count changes. Uploading and drawing live in terrain_pass.cpp.
#pragma once
#include <stdint.h>

// One instance: corner with the smallest coordinates (camera-local metres), side length, level.
struct TerrainPatch {
    float x, z, size, level;
};

// Growable list of the frame's patches, nearest first; distances run alongside for the sort.
struct PatchList {
    TerrainPatch* items;
    float* distances;
    int32_t count;
    int32_t capacity;
};

enum { PATCH_MAX_LEVEL = 8 };

// Grows the list by doubling (starting at 16) until it holds at least n entries; a larger list
// stays. False when memory runs out (the list is left as it was).
bool reservePatches(PatchList* list, int32_t n);

// Fills the list with the patches around the camera (local x, z) that lie in the view of viewProj
// (column-major) and within radius, split while nearer than 1.5 times their size, sorted near to
// far. Roots are 16384 m squares aligned in world coordinates of the current origin block.
// Returns the count.
int32_t selectPatches(float cameraX, float cameraZ, const float viewProj[16], float baseSize, float range0,
                      float radius, PatchList* out);

// The grid mesh for N cells per side: (N + 1)^2 vertices (column, row) row by row, and 6 N^2
// indices, the diagonal alternating in a checkerboard. Arrays must hold 2 (N + 1)^2 floats and
// 6 N^2 indices.
void buildGridMesh(int32_t cells, float* vertices, uint32_t* indices);
