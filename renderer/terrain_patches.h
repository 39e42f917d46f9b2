// The terrain's quadtree patch selection and the square grid mesh every patch is drawn with.
// Processor-side only: selection runs each frame on the camera and its view; the mesh is made when
// the preset's cell count changes. Uploading and drawing live in terrain_pass.cpp.
#pragma once
#include <stdint.h>

// One instance: corner with the smallest coordinates (camera-local metres), side length, level.
struct TerrainPatch {
    float x, z, size, level;
};

enum {
    PATCH_MAX_LEVEL = 8,
    PATCH_CELLS_MIN = 2,    // cells per side of the coarsest grid
    PATCH_CELLS_MAX = 128,  // and of the finest; every power of two between has a grid
    PATCH_GRID_COUNT = 7,
};

// The grid a square of ground is drawn with: cells per side (a power of two), and per edge (low x,
// high x, low z, high z) how many of its cells one step between the edge's vertices spans, so that
// the edge keeps only the vertices of a coarser neighbour (1: all of its own).
struct PatchGrid {
    int32_t cells;
    float edges[4];
};

// Growable list of the frame's patches, nearest first; distances (to the camera, horizontal) run
// alongside for the sort.
struct PatchList {
    TerrainPatch* items;
    float* distances;
    int32_t count;
    int32_t capacity;
};

// A square drawn with one grid: a whole patch, or near the camera a part of one (down to 8 m),
// with the level of the patch it belongs to.
struct GroundMesh {
    TerrainPatch square;
    PatchGrid grid;
};

struct MeshList {
    GroundMesh* items;
    int32_t count;
    int32_t capacity;
};

// How finely the ground is meshed: the grid spacing wanted per metre of distance from the camera
// (the pixels a cell should span over the focal length in pixels), the camera's height above the
// ground, which counts into the distance of every point alike, and the camera's place. All are the
// same for the whole frame, so that the spacing wanted at a point, and with it the sliding of the
// vertices there, does not depend on the square the point belongs to.
struct GridRule {
    float spacingPerMetre;
    float height;  // metres
    float cameraX, cameraZ;  // local metres
    int32_t splitCells;      // a patch or part wanting more cells is drawn as quarters
};
// The rule for a view: cells of `pixelsPerCell` on an image whose focal length is `focalPixels`
// (half its height over the tangent of half the vertical field of view), never so coarse that a
// patch split at 1.5 times its size would want more than the finest grid.
GridRule gridRuleFor(float pixelsPerCell, float focalPixels, float heightAboveGround, float cameraX, float cameraZ,
                     int32_t splitCells);
// The spacing wanted at a horizontal distance from the camera (metres).
float wantedSpacing(const GridRule& rule, float horizontalDistance);
// The grid of a square of `size` metres whose nearest point lies at the horizontal distance: the
// power of two of cells nearest (in ratio) to size over the spacing wanted there, within the grids'
// range.
int32_t naturalCells(const GridRule& rule, float size, float distance);
// Grows the list by doubling (starting at 64); false when memory runs out.
bool reserveMeshes(MeshList* list, int32_t n);
// The squares the frame's patches are drawn as, with their grids: each its natural grid, made
// finer where a larger neighbour is finer still or too coarse to reach its corners (the extra
// vertices lie where the geomorphing has already slid them, so this changes nothing that shows),
// and the edges that meet a coarser neighbour of the same or a larger size keep only that
// neighbour's vertices. Neighbours meet without T-junctions. Parts of patches outside the view of
// viewProj are left out. The patch list must be what selectPatches made last. Returns the count.
int32_t assignPatchGrids(const GridRule& rule, const float viewProj[16], const PatchList& patches, MeshList* out);

// How the selection culls with the ground's real heights: the mesh (its grid rule, and the octave
// falloff of uMeshOct: distance scale and most octaves), how many terrain heights it may compute
// for the height bands of squares in one call (a square costs 289 to 4225 per octave count,
// sampled a row of 17 to 65 at a time across calls, and a budget above 0 always pays for one more
// row; a square whose band is not known yet is taken to span the whole height range), and the
// camera's height for leaving out patches that nearer ground hides. A zero record culls with the
// whole height range only.
struct PatchCulling {
    GridRule grid;  // for the mesh right under the camera
    float octaveScale;
    float maxOctaves;
    int32_t budget;
    bool hidden;    // leave out patches hidden behind nearer ground
    float cameraY;  // local metres
};

// Grows the list by doubling (starting at 16) until it holds at least n entries; a larger list
// stays. False when memory runs out (the list is left as it was).
bool reservePatches(PatchList* list, int32_t n);

// Fills the list with the patches around the camera (local x, z) that lie in the view of viewProj
// (column-major) and within radius, split while nearer than 1.5 times their size, sorted near to
// far. Roots are 16384 m squares aligned in world coordinates of the current origin block.
// A patch is left out when the band its mesh can reach (heights of the world's terrain at the
// octaves its vertices use, with a margin) lies outside the view, or, with `hidden`, behind the
// ground of nearer patches. Returns the count.
int32_t selectPatches(float cameraX, float cameraZ, const float viewProj[16], float baseSize, float range0,
                      float radius, const PatchCulling& culling, PatchList* out);

// What the last selectPatches found the kept patches' ground to cover, on a grid of
// GROUND_COVER_COLUMNS x GROUND_COVER_ROWS cells over the view (normalised device coordinates
// from -1 to 1; a byte per cell, row by row from the bottom, 1 where every ray through the cell
// meets that ground), or null when that selection did not look for hidden ground.
enum { GROUND_COVER_COLUMNS = 192, GROUND_COVER_ROWS = 108 };
const uint8_t* groundCover();

// The height band a patch's mesh can reach: the lowest and highest terrain height over the square
// (world x, z from its local corner and size) for every whole octave count from kLo to kHi, as the
// shader draws it with or without the lake it may not know, with a margin for the ground between
// the samples. The terrain heights computed are taken from the budget, a row of samples at a
// time (one square is sampled at a time: another square's band waits for it); false while the
// band is not complete. Bands once computed are kept for the world's seed.
bool patchHeightBand(float x, float z, float size, int32_t kLo, int32_t kHi, int32_t* budget, float* lo, float* hi);
// The highest ground over the square region [x, x + extent] x [z, z + extent] (local metres) at k
// octaves, from bands of squares of 1536 m on the world grid that cover it. The terrain heights
// computed are taken from the budget; false while some band is still missing (call again).
bool groundTop(float x, float z, float extent, int32_t k, int32_t* budget, float* top);
// Forgets every computed band.
void clearPatchBands();

// The grid mesh for N cells per side: (N + 1)^2 vertices (column, row) row by row, and 6 N^2
// indices, the diagonal alternating in a checkerboard, counted from `firstVertex`. Arrays must
// hold 2 (N + 1)^2 floats and 6 N^2 indices.
void buildGridMesh(int32_t cells, float* vertices, uint32_t* indices, uint32_t firstVertex = 0);
