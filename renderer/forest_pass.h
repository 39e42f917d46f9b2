// The flight corridor and the placement of the forest. The corridor texture tells every point
// near the planned route its distance to it, the altitude flown there, the clearance half-width
// and the route kind; the placement compute shader walks the cells around the camera each frame
// and fills the instance lists that tree_meshes.cpp draws, keeping crowns out of the corridor.
// While asked for, it also keeps the highest crown per 8 m cell; those maps come back to the
// processor through a ring of three buffers with fences, a few frames late and without waiting.
#pragma once
#include <stdint.h>
#include "renderer/frame_uniforms.h"
#include "renderer/gl_functions.h"
#include "renderer/tree_meshes.h"

enum {
    CORRIDOR_TEXELS = 1024,     // per side; the square is 2048 m wide
    CORRIDOR_MAX_POINTS = 800,  // route points uploaded per frame
};

// The newest crown-height map that came back: 128 x 128 cells of 8 m, row = z, each the highest
// crown top (absolute metres) whose crown reaches into the cell, 0 where none does.
struct CanopyMap {
    bool valid;
    uint32_t version;         // changes whenever the map or its validity changes
    uint32_t sequence;        // of the placement that wrote it
    double worldX0, worldZ0;  // world metres of the corner
    float cells[CANOPY_GRID_N * CANOPY_GRID_N];
};

// The corridor target; it starts clear (no route near any point).
void initForestPass();
// Route points (local x, local z, altitude, kind * 100 + half-width) into storage binding 2;
// the buffer grows to exactly the size needed when more points come than ever before.
void uploadRoute(const Vec4* points, int32_t count);
// Binds the route points to binding 2 when there are any.
void bindRoutePoints();
// Decides, before the passes, whether the corridor texture is drawn anew (the route, the world or
// the camera moved enough) and returns the local corner of its square, which the frame hands to
// every world pass.
Vec2 planCorridor(const FrameUniforms& frame);
// Redraws the corridor texture when planCorridor asked for it; binds it on texture unit 5 in
// every frame.
void drawCorridor(const FrameUniforms& frame);
// The corridor texture (colour) and the local corner of its square.
GLuint corridorTexture();
Vec2 corridorOrigin();
// What the tree placement depends on besides the world: the view it culled with, and the inputs
// that change its result wholesale.
struct PlacementView {
    Vec3 camPos, camFwd, camUp;
    Vec2 tanHalf;       // half the view's extent in view tangents (x, y)
    Vec2 tanCentre;     // its centre: (0, 0) but for a panorama's monitor
    Vec3 sunDir;
    float pixelScale;
    const void* preset;
    int32_t listCap;
    uint32_t seed;
    int32_t originBlk[2];
    uint32_t corridorDrawings, heightmapGeneration;
    bool canopyOn;
};
// The placement culls with a view wider by this many degrees on every side, and with spheres
// larger by this many metres; while the camera stays within both of them, its lists still hold
// every tree the view can show.
static const float PLACEMENT_TURN_DEGREES = 3.0f;
static const float PLACEMENT_MOVE_METRES = 6.0f;
// True when the lists placed for `last` no longer serve `now`: the camera moved or turned beyond
// the margins, or the preset, list cap, image scale, world, corridor drawing, heightmap, canopy
// request or the sun (by a third of a degree) changed.
bool placementStale(const PlacementView& last, const PlacementView& now);
// The view-projection the placement culls with: the view of `v`, widened by the turn margin.
void placementCullMatrix(const PlacementView& v, float out[16]);

// The placement dispatches, when wanted, the preset has trees and a heightmap exists, and the
// lists of the last placement no longer serve this frame's view. Returns whether trees are drawn
// this frame (from lists placed now or earlier).
bool placeTrees(const FrameUniforms& frame, bool wanted);
// True when this frame draws trees.
bool treesPlacedThisFrame();
// True when the placement dispatches ran in this frame.
bool placementRanThisFrame();
// The start of a frame: takes the newest finished crown-height map, if it is newer than the one
// held, without waiting for the graphics card.
void readCanopy();
const CanopyMap& canopyMap();
